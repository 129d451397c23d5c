#include "shred/FreeSpace.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "base/SysUtils.h"
#include "base/WinHandles.h"
#include "fs/FileSystem.h"
#include "fs/LongPaths.h"

namespace {

// The names a run gives what it makes; a leftover's removal takes no other.
const wchar_t* const kFillPrefix = L"fill";
const wchar_t* const kRecordPrefix = L"r";
const wchar_t* const kRecordFolders[] = {L"d0", L"d1"};

bool IsNumbered(const std::wstring& Name, const wchar_t* Prefix)
{
    const size_t n = std::wcslen(Prefix);
    if (Name.size() <= n || Name.compare(0, n, Prefix) != 0) return false;
    return std::all_of(Name.begin() + n, Name.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

// CREATE_NEW: a name that exists is refused, never opened.
TKernelHandle MakeFile(const std::wstring& Path)
{
    return OpenPath(Path, GENERIC_WRITE, 0, FILE_ATTRIBUTE_NORMAL, CREATE_NEW);
}

// Removes what a run makes inside Folder and then Folder itself: fill and
// record files, record folders; anything else stays, and so does its folder.
// A link is never entered or removed.
bool RemoveOwnTree(const std::wstring& Folder)
{
    struct TEntry {
        std::wstring Name;
        DWORD Attr;
    };
    std::vector<TEntry> Entries;
    {
        // Gathered, and the listing closed, before anything in it goes.
        for (TFolderListing List(Folder); List.Have(); List.Next())
            Entries.push_back({List.Data().cFileName, List.Data().dwFileAttributes});
    }
    for (const TEntry& e : Entries) {
        if (e.Attr & FILE_ATTRIBUTE_REPARSE_POINT) continue;
        const std::wstring Path = Folder + L"\\" + e.Name;
        if (e.Attr & FILE_ATTRIBUTE_DIRECTORY) {
            if (std::any_of(std::begin(kRecordFolders), std::end(kRecordFolders),
                            [&](const wchar_t* n) { return e.Name == n; }))
                RemoveOwnTree(Path);
        } else if (IsNumbered(e.Name, kFillPrefix) || IsNumbered(e.Name, kRecordPrefix)) {
            DeletePath(Path);
        }
    }
    return bool(RemoveFolderPath(Folder));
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

bool TFreeSpaceWipe::RemoveLeftover(const std::wstring& WorkFolder)
{
    const TAttributes Attr = GetAttributes(WorkFolder);
    if (!Attr.Exists()) return Attr.NotFound();
    // Something of that name that a run does not make is not ours to remove.
    if (!Attr.IsRealFolder()) return false;
    return RemoveOwnTree(WorkFolder);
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
    const std::wstring Work = WorkFolderOf(Folder);

    // A crash's leftover first: its files hold space that would otherwise
    // count as taken and stay unwritten.
    if (!RemoveLeftover(Work)) {
        FOut.End = TWipeEnd::Refused;
        FOut.Error = ERROR_ALREADY_EXISTS;
        FOut.bRemoved = false;
        return FOut;
    }
    const TVolumeSpace Space = VolumeSpace(Folder);
    const TFsResult Made = Space ? MakeFolderPath(Work) : TFsResult{Space.Error};
    if (!Made) {
        FOut.End = TWipeEnd::Refused;
        FOut.Error = Made.Error;
        return FOut;
    }
    FOut.FreeBefore = Space.FreeToCaller;
    FSector = Space.SectorSize;

    // From here on, whatever happens, everything made is removed before the
    // run returns; an error from a handler is passed on after that.
    std::exception_ptr Error;
    try {
        TWriteEnd End = TWriteEnd::FileDone;
        for (unsigned Index = 0; End == TWriteEnd::FileDone; ++Index) {
            DWORD Why = 0;
            if (!FillFile(Work, Index, End, Why)) {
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
            FillRecords(Work, 0);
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
    FOut.bRemoved = RemoveOwnTree(Work);
    if (Error) std::rethrow_exception(Error);
    return FOut;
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

bool TFreeSpaceWipe::FillFile(const std::wstring& Work, unsigned Index, TWriteEnd& End, DWORD& Error)
{
    TKernelHandle File = MakeFile(Work + L"\\" + kFillPrefix + std::to_wstring(Index));
    if (!File) {
        Error = GetLastError();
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
void TFreeSpaceWipe::FillRecords(const std::wstring& Folder, unsigned Depth)
{
    if (Depth < RecordDepth) {
        for (const wchar_t* Name : kRecordFolders) {
            if (FbRecordsOver || FAbort) return;
            const std::wstring Sub = Folder + L"\\" + Name;
            if (!MakeFolderPath(Sub)) break;
            ++FOut.Records;
            FillRecords(Sub, Depth + 1);
        }
    }
    for (unsigned n = 0; !FbRecordsOver && !FAbort; ++n)
        if (!RecordFile(Folder + L"\\" + kRecordPrefix + std::to_wstring(n))) break;
}

bool TFreeSpaceWipe::RecordFile(const std::wstring& Path)
{
    TKernelHandle File = MakeFile(Path);
    if (!File) return false;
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
