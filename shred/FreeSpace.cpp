#include "shred/FreeSpace.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "base/SysUtils.h"
#include "base/WinHandles.h"
#include "fs/FileSystem.h"
#include "fs/FolderWalk.h"
#include "fs/LongPaths.h"

namespace {

// The names a run gives what it makes; a clean-up takes no other.
const wchar_t* const kFillPrefix = L"fill";
const wchar_t* const kRecordPrefix = L"r";
const wchar_t* const kRecordFolders[] = {L"d0", L"d1"};
// How many names a run tries for its folder before it gives up.
constexpr unsigned kWorkFolderNames = 100;

bool IsNumbered(const std::wstring& Name, const wchar_t* Prefix)
{
    const size_t n = std::wcslen(Prefix);
    if (Name.size() <= n || Name.compare(0, n, Prefix) != 0) return false;
    return std::all_of(Name.begin() + n, Name.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

bool IsRecordFolder(const std::wstring& Name)
{
    return std::any_of(std::begin(kRecordFolders), std::end(kRecordFolders), [&](const wchar_t* n) { return Name == n; });
}

// The work folder's name, the first or the Nth (from 2).
std::wstring NthWorkFolderName(unsigned Nth)
{
    return Nth <= 1 ? std::wstring(TFreeSpaceWipe::WorkFolderName)
                    : std::wstring(TFreeSpaceWipe::WorkFolderName) + L" " + std::to_wstring(Nth);
}

// Removes what a run makes inside the work folder, through the one walk:
// fill files at the top, record folders and the record files in them, each
// only as the object its listing showed, of one name, no link; then each
// folder the walk leaves empty, the work folder last. Anything else stays,
// named in Foreign, and so do the folders holding it.
class TOwnRemoval final : public TWalkVisitor {
public:
    explicit TOwnRemoval(TCleanUp& Out) : FOut(Out) {}

    bool Enter(const TListedEntry& Entry, const std::wstring&) override { return IsRecordFolder(Entry.Name); }
    void Entered(const std::wstring&, DWORD ListError, bool bRemovable) override
    {
        const bool bStuck = ListError != ERROR_SUCCESS || !bRemovable;
        if (bStuck) FOut.bOwnGone = false;
        FKept.push_back(bStuck);
    }
    void Leaf(const TListedEntry& Entry, const std::wstring& Dir, DWORD) override
    {
        const bool bTop = FKept.size() == 1;
        if (!(Entry.Attr & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
            ((bTop && IsNumbered(Entry.Name, kFillPrefix)) || IsNumbered(Entry.Name, kRecordPrefix))) {
            if (TKernelHandle File; Entry.Folder->OpenOwnFile(Entry.Name, Entry.Index, File)) {
                if (!DeleteOpened(File.Get())) FOut.bOwnGone = false;
                return;
            }
        }
        FOut.Foreign.push_back(Dir + Entry.Name);
        FKept.back() = true;
    }
    void Done(TFolderHandle& Held, const TListedEntry&, const std::wstring&, const std::wstring&) override
    {
        bool bKept = FKept.back();
        FKept.pop_back();
        if (!bKept && !Held.Remove()) {
            FOut.bOwnGone = false;
            bKept = true;
        }
        if (bKept && !FKept.empty()) FKept.back() = true;
    }

private:
    TCleanUp& FOut;
    // Per folder entered, whether something in it stays (and so does it).
    std::vector<bool> FKept;
};

void RemoveOwn(TFolderHandle Folder, const std::wstring& Path, TCleanUp& Out)
{
    TOwnRemoval Removal(Out);
    WalkFolder(std::move(Folder), Path, true, true, Removal);
}

// Left on the volume when the writes stopped, past which the volume is taken
// to have refused more than it was full: a quota, or a share that will not
// take what it says it has.
constexpr uint64_t kUnfilledAbove = 1u << 20;
// The first record file tries this much, then 8 bytes less each time it is
// refused: NTFS keeps a file's data inside its 1 KiB record (up to ~700
// bytes beside a short name) until it no longer fits.
constexpr uint32_t kRecordTry = 1024;
constexpr uint32_t kBlock = 4096;

uint32_t Seed()
{
    LARGE_INTEGER Counter{};
    QueryPerformanceCounter(&Counter);
    return uint32_t(Counter.QuadPart) ^ uint32_t(Counter.QuadPart >> 32) ^ GetTickCount() ^ 0x9E3779B9u;
}

uint8_t Share(uint64_t Part, uint64_t Whole)
{
    if (Whole == 0 || Part >= Whole) return 100;
    return uint8_t(Part * 100 / Whole);
}

}  // namespace

TFreeSpaceWipe::TFreeSpaceWipe() : FPattern(WriteSize)
{
    // xorshift32: no compressor finds anything in it.
    uint32_t x = Seed() | 1;
    for (size_t i = 0; i + 4 <= FPattern.size(); i += 4) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        std::memcpy(&FPattern[i], &x, 4);
    }
}

std::wstring TFreeSpaceWipe::WorkFolderOf(const std::wstring& Folder)
{
    const std::wstring Base = WithoutTrailingSeparator(Folder);
    const bool bRoot = !Base.empty() && (Base.back() == L'\\' || Base.back() == L'/');
    return Base + (bRoot ? L"" : L"\\") + WorkFolderName;
}

std::wstring TFreeSpaceWipe::NewWorkFolderOf(const std::wstring& Folder)
{
    const std::wstring First = WorkFolderOf(Folder);
    const std::wstring Parent = First.substr(0, First.size() - std::wcslen(WorkFolderName));
    for (unsigned Nth = 1; Nth <= kWorkFolderNames; ++Nth) {
        const std::wstring Candidate = Parent + NthWorkFolderName(Nth);
        if (GetAttributes(Candidate).NotFound()) return Candidate;
    }
    return First;
}

std::wstring TWorkFolder::IdentityText() const
{
    return Format(L"%08lX:%016llX", (unsigned long)Identity.Volume, (unsigned long long)Identity.Index);
}

bool TWorkFolder::ParseIdentity(const std::wstring& Text, TFileIdentity& Identity)
{
    if (Text.size() != 25 || Text[8] != L':') return false;
    auto Hex = [](const std::wstring& Digits, uint64_t& Value) {
        Value = 0;
        for (wchar_t c : Digits) {
            const int d = c >= L'0' && c <= L'9' ? c - L'0' : c >= L'A' && c <= L'F' ? c - L'A' + 10 : -1;
            if (d < 0) return false;
            Value = Value * 16 + uint64_t(d);
        }
        return true;
    };
    uint64_t Volume = 0, Index = 0;
    if (!Hex(Text.substr(0, 8), Volume) || !Hex(Text.substr(9), Index)) return false;
    Identity.Volume = uint32_t(Volume);
    Identity.Index = Index;
    return true;
}

TCleanUp TFreeSpaceWipe::RemoveLeftover(const TWorkFolder& Work)
{
    TCleanUp Out;
    TFolderHandle Held;
    if (const TFsResult Opened = TFolderHandle::Open(Work.Path, true, Held); !Opened) {
        const TAttributes Attr = GetAttributes(Work.Path);
        // Gone already; anything else of that name (a link, a file) is not the run's.
        if (!Attr.Exists() && Attr.NotFound()) return Out;
        if (Attr.IsRealFolder() && Opened.Error == ERROR_SHARING_VIOLATION) Out.bOwnGone = false;
        else Out.bNotOurs = true;
        return Out;
    }
    TFileIdentity Identity;
    if (!GetHandleIdentity(Held.Get(), Identity) || !(Identity == Work.Identity)) {
        Out.bNotOurs = true;
        return Out;
    }
    RemoveOwn(std::move(Held), WithoutTrailingSeparator(Work.Path), Out);
    return Out;
}

bool TFreeSpaceWipe::VolumeOf(const std::wstring& Folder, std::wstring& Root, uint64_t& Free)
{
    const TVolumeSpace Space = VolumeSpace(Folder);
    if (!Space) {
        SetLastError(Space.Error);
        return false;
    }
    Root = Space.Root;
    Free = Space.FreeToCaller;
    return true;
}

void TFreeSpaceWipe::AbortNow(TObject*) { FAbort = true; }

TWipeOutcome TFreeSpaceWipe::Run(const std::wstring& Folder)
{
    FOut = TWipeOutcome{};
    FAbort = false;
    FbRecordsOver = false;
    FRecordBytes = 0;
    FLastFile = FLastTotal = -1;
    FWork = TWorkFolder{};
    FWorkHeld = TFolderHandle();

    const TVolumeSpace Space = VolumeSpace(Folder);
    DWORD Why = Space.Error;
    if (!Space || !MakeWorkFolder(Folder, Why)) {
        FOut.End = TWipeEnd::Refused;
        FOut.Error = Why;
        return FOut;
    }
    FOut.FreeBefore = Space.FreeToCaller;
    FSector = Space.SectorSize;

    // From here on, whatever happens, everything made is removed before the
    // run returns; an error from a handler is passed on after that.
    std::exception_ptr Error;
    try {
        // Recorded before anything is written: a run that dies leaves its record.
        if (FOnWorkFolderMade) FOnWorkFolderMade(FWork);
        TWriteEnd End = TWriteEnd::FileDone;
        for (unsigned Index = 0; End == TWriteEnd::FileDone; ++Index) {
            DWORD Why = 0;
            if (!FillFile(Index, End, Why)) {
                if (Index == 0) {
                    FOut.End = TWipeEnd::Refused;
                    FOut.Error = Why;
                }
                break;
            }
        }
        // Flushed once all are written, not each when it is full: the disk then
        // writes back while the next file is written, as for any long copy;
        // a flush per GiB left it idle while the next GiB filled the cache
        // (0.83 of a plain loop's speed). Unflushed, the pages of a file
        // removed right after may never reach the disk at all.
        for (TKernelHandle& File : FFillFiles) FFlushWorker.Flush(File.Get(), FOnPump);
        FFillFiles.clear();
        if (FOut.End != TWipeEnd::Refused) {
            if (End == TWriteEnd::Aborted) {
                FOut.End = TWipeEnd::Aborted;
            } else {
                const TVolumeSpace Left = VolumeSpace(Folder);
                if (Left) FOut.FreeLeft = Left.FreeToCaller;
                if (FOut.FreeLeft > kUnfilledAbove) FOut.End = TWipeEnd::Unfilled;
            }
        }
        // Only on a volume that is full now; on one that is not, new records
        // would be new space and never end.
        if (FOut.End == TWipeEnd::Done) {
            FillRecords(FWorkHeld, 0);
            if (FAbort) FOut.End = TWipeEnd::Aborted;
        }
    } catch (...) {
        Error = std::current_exception();
    }
    // Closed, or they could not be removed.
    FFillFiles.clear();
    // The volume stays full no longer than this: removal starts at once.
    try {
        Report(TWipeStage::Removing, 0, 0);
    } catch (...) {
        if (!Error) Error = std::current_exception();
    }
    TCleanUp CleanUp;
    RemoveOwn(std::move(FWorkHeld), FWork.Path, CleanUp);
    FWorkHeld = TFolderHandle();
    FOut.bRemoved = CleanUp.bOwnGone;
    FOut.Foreign = std::move(CleanUp.Foreign);
    if (Error) std::rethrow_exception(Error);
    return FOut;
}

bool TFreeSpaceWipe::MakeWorkFolder(const std::wstring& Folder, DWORD& Error)
{
    TFolderHandle Parent;
    if (const TFsResult Opened = TFolderHandle::OpenToMakeIn(Folder, Parent); !Opened) {
        Error = Opened.Error;
        return false;
    }
    const std::wstring First = WorkFolderOf(Folder);
    const std::wstring Base = First.substr(0, First.size() - std::wcslen(WorkFolderName));
    for (unsigned Nth = 1; Nth <= kWorkFolderNames; ++Nth) {
        // Made, not found: a folder that was there, the run's name or not, is never worked in.
        TFolderHandle Made;
        if (const TFsResult Done = Parent.MakeFolder(NthWorkFolderName(Nth), Made); !Done) {
            Error = Done.Error;
            if (Error == ERROR_ALREADY_EXISTS || Error == ERROR_FILE_EXISTS) continue;
            return false;
        }
        FWork.Path = Base + NthWorkFolderName(Nth);
        if (!GetHandleIdentity(Made.Get(), FWork.Identity)) {
            Error = GetLastError();
            // The run is refused for the first error; an empty folder of its
            // own making that will not go either holds nothing of anyone's.
            static_cast<void>(Made.Remove());
            return false;
        }
        FOut.WorkFolder = FWork.Path;
        FWorkHeld = std::move(Made);
        return true;
    }
    return false;
}

bool TFreeSpaceWipe::WriteOnce(HANDLE File, uint32_t Len, uint64_t& InFile)
{
    // A number in each block, so that no two blocks of the fill are alike.
    for (uint32_t b = 0; b + sizeof(FStamp) <= Len; b += kBlock) {
        ++FStamp;
        std::memcpy(&FPattern[b], &FStamp, sizeof(FStamp));
    }
    DWORD Done = 0;
    const BOOL Ok = WriteFile(File, FPattern.data(), Len, &Done, nullptr);
    InFile += Done;
    FOut.Written += Done;
    return Ok && Done == Len;
}

bool TFreeSpaceWipe::FillFile(unsigned Index, TWriteEnd& End, DWORD& Error)
{
    TKernelHandle File;
    if (const TFsResult Made = FWorkHeld.MakeFile(kFillPrefix + std::to_wstring(Index), File); !Made) {
        Error = Made.Error;
        End = TWriteEnd::Full;
        return false;
    }
    const uint64_t Before = FOut.Written;
    // What this file is expected to take, for its bar.
    const uint64_t Target = std::min<uint64_t>(FileSize, FOut.FreeBefore > Before ? FOut.FreeBefore - Before : 0);
    uint64_t InFile = 0;
    uint32_t Len = WriteSize;
    TWipeStage Stage = TWipeStage::Filling;
    End = TWriteEnd::FileDone;
    while (InFile < FileSize) {
        if (FAbort) {
            End = TWriteEnd::Aborted;
            break;
        }
        const uint32_t Step = uint32_t(std::min<uint64_t>(Len, FileSize - InFile));
        if (!WriteOnce(File.Get(), Step, InFile)) {
            // Refused at a sector: the volume has no more room for data.
            if (Len <= FSector) {
                End = TWriteEnd::Full;
                break;
            }
            Len = std::max(Len / 2, FSector);
            Stage = TWipeStage::LastSpace;
            continue;
        }
        Report(Stage, InFile, Target);
        Pump();
    }
    FFillFiles.push_back(std::move(File));
    return true;
}

// A small file's data may have stayed inside its file record after the file
// was deleted (NTFS); only a new file in that record writes over it. Files
// are made until no record can be had. A folder's index holds a few names
// in its own record and needs a cluster to grow, which a full volume lacks,
// so the files go into a tree: each folder first makes two folders of its
// own (and fills them), then files until it takes no more.
void TFreeSpaceWipe::FillRecords(const TFolderHandle& Folder, unsigned Depth)
{
    if (Depth < RecordDepth) {
        for (const wchar_t* Name : kRecordFolders) {
            if (FbRecordsOver || FAbort) return;
            TFolderHandle Sub;
            if (!Folder.MakeFolder(Name, Sub)) break;
            ++FOut.Records;
            FillRecords(Sub, Depth + 1);
        }
    }
    for (unsigned n = 0; !FbRecordsOver && !FAbort; ++n)
        if (!RecordFile(Folder, kRecordPrefix + std::to_wstring(n))) break;
}

bool TFreeSpaceWipe::RecordFile(const TFolderHandle& Folder, const std::wstring& Name)
{
    TKernelHandle File;
    if (!Folder.MakeFile(Name, File)) return false;
    ++FOut.Records;
    uint32_t Len = FRecordBytes ? FRecordBytes : kRecordTry;
    uint64_t InFile = 0;
    while (Len > 0 && !WriteOnce(File.Get(), Len, InFile) && InFile == 0) Len -= 8;
    if (InFile == 0) {
        // A file that takes no data: this volume keeps none in its records
        // (or has no room left even there); more files would write nothing.
        FbRecordsOver = true;
    } else if (InFile == Len) {
        FRecordBytes = Len;
    }
    FFlushWorker.Flush(File.Get(), FOnPump);
    Report(TWipeStage::Records, 100, 100);
    Pump();
    return true;
}

void TFreeSpaceWipe::Report(TWipeStage Stage, uint64_t InFile, uint64_t FileTarget)
{
    const bool bFilled = Stage == TWipeStage::Records || (Stage == TWipeStage::Removing && FOut.End == TWipeEnd::Done);
    const int File = Stage == TWipeStage::Records || Stage == TWipeStage::Removing ? 100 : Share(InFile, FileTarget);
    // Once the volume refused more, all of it is written, whatever blocks the
    // file system kept for itself meanwhile.
    const int Total = bFilled ? 100 : Share(FOut.Written, FOut.FreeBefore);
    if (Stage == FLastStage && File == FLastFile && Total == FLastTotal) return;
    FLastStage = Stage;
    FLastFile = File;
    FLastTotal = Total;
    if (FOnProgress) FOnProgress(Stage, uint8_t(File), uint8_t(Total));
}

void TFreeSpaceWipe::Pump()
{
    if (FOnPump) FOnPump();
}
