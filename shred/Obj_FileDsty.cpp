#include "shred/Obj_FileDsty.h"

#include <windows.h>

#include <algorithm>
#include <random>
#include <utility>

#include "base/LockHeld.h"
#include "base/PumpPacer.h"
#include "base/SysUtils.h"
#include "base/WinHandles.h"
#include "fs/FileSystem.h"
#include "fs/LongPaths.h"

namespace {

constexpr int64_t PageSize = 4096;
// What the engine gathers before it writes, as a raw copy would: with the
// pumps paced, the writes, not the pumps, were what a pass spent beyond the
// disk's own time, one per 10 chunks.
constexpr int64_t WriteStretch = 1 << 20;
// Enough for a stretch, the 10 chunks (the most between two event points)
// that may take it past its length and a held-back tail of under a page,
// starting at any phase of the chunk.
constexpr size_t RunChunks = WriteStretch / TFilesDestroy::ChunkSize + 12;
// What a cut before the deletion gives back at once: small enough that no
// window notices the Wine server's pause for it.
constexpr int64_t CutStretch = int64_t(64) << 20;

// Writes one pass from a run buffer, a stretch at a time. Every call ends on a
// page boundary of the file and the unaligned rest is held back: a write that
// ends inside a page the cache does not hold makes the system read that page
// from the disk first, which for a cold file costs more than the writing.
// WriteTail puts everything counted on the file wherever someone may look at it.
class TPassWriter {
public:
    // Writes from From on, the pattern in the phase it has there in a pass.
    TPassWriter(HANDLE File, const std::vector<uint8_t>& Run, int64_t From) : FFile(File), FRun(Run)
    {
        LARGE_INTEGER At{};
        At.QuadPart = From;
        FbFailed = !SetFilePointerEx(File, At, nullptr, FILE_BEGIN);
        FEnd = FDone = From;
    }

    // Counts Chunks more chunks as written; once a stretch has gathered,
    // writes what ends on a page.
    void Append(int64_t Chunks)
    {
        FEnd += Chunks * TFilesDestroy::ChunkSize;
        const int64_t Aligned = FEnd & ~(PageSize - 1);
        if (Aligned - FDone >= WriteStretch) Put(Aligned);
    }
    void WriteTail()
    {
        if (FEnd > FDone) Put(FEnd);
    }
    // Writes everything up to End.
    void WriteUpTo(int64_t End)
    {
        FEnd = std::max(FEnd, End);
        WriteTail();
    }
    // End of what is on the file.
    int64_t Done() const { return FDone; }

private:
    void Put(int64_t UpTo)
    {
        // After a failed write the file position is no longer ours to trust, and
        // the next write would fail alike (a full disk): the pass writes no more,
        // but runs to its end unnoticed, as the engine always has.
        while (!FbFailed && FDone < UpTo) {
            const size_t Phase = size_t(FDone % TFilesDestroy::ChunkSize);
            const DWORD Len = DWORD(std::min<int64_t>(UpTo - FDone, int64_t(FRun.size() - Phase)));
            DWORD Written = 0;
            if (!WriteFile(FFile, FRun.data() + Phase, Len, &Written, nullptr) || Written == 0) {
                FbFailed = true;
                return;
            }
            FDone += Written;
        }
    }

    HANDLE FFile;
    const std::vector<uint8_t>& FRun;
    int64_t FEnd = 0;   // end of the chunks counted as written
    int64_t FDone = 0;  // end of what is on the file
    bool FbFailed = false;
};

// Writes Pattern over the Size bytes a file under InPlaceBelow holds, without
// growing it, and flushes. Such a file may keep its bytes inside the file
// system's own records: NTFS keeps a small file in its file record, of 1 KiB
// or at most 4 KiB, beside the record's own header and attributes. Pass 1 grows
// every file in its first write, and a file that outgrows its record is moved
// out to clusters with its old bytes left in the record's unused tail, where no
// later pass reaches; written over in place first, they are gone before the
// move. No larger file can be inside a record, so it is spared the extra write
// and flush. Leaves the position at the start; failures are ignored, as the
// passes' own writes are.
template <class TFlush>
void OverwriteInPlace(HANDLE File, int64_t Size, const std::vector<uint8_t>& Pattern, TFlush Flush)
{
    if (Size <= 0 || Size >= TFilesDestroy::InPlaceBelow) return;
    DWORD Written = 0;
    if (WriteFile(File, Pattern.data(), DWORD(Size), &Written, nullptr)) Flush(File, Size);
    SetFilePointer(File, 0, nullptr, FILE_BEGIN);
}

uint32_t StartupSeed()
{
    LARGE_INTEGER Counter{};
    QueryPerformanceCounter(&Counter);
    return uint32_t(Counter.QuadPart) ^ uint32_t(Counter.QuadPart >> 32) ^ (GetCurrentProcessId() << 16) ^
           GetTickCount();
}

// A temporary name in a file's folder: meaningless, and drawn by whichever
// thread shreds the file.
std::wstring FreshTempName()
{
    // Seeded once, when the program starts.
    static std::minstd_rand Random(StartupSeed());
    static SRWLOCK Lock = SRWLOCK_INIT;
    unsigned Drawn = 0;
    {
        TLockHeld Held(Lock);
        Drawn = unsigned(Random() % 1000);
    }
    return L"1070E08F" + std::to_wstring(Drawn);
}

// What a file in flight may hold at most: less than a stretch, whose passes
// take a few milliseconds of the disk's time that a bar of its own would not
// show. A larger file's bar moves through its passes on the window's thread,
// and its flushes are waited for with the window answering.
constexpr int64_t AsideBelow = WriteStretch;

// Threads of the engine's files in flight: a file's shredding goes through
// a few system calls that each want a little stack, no more.
constexpr SIZE_T kWorkerStack = 256 * 1024;

uint8_t Percentage(unsigned Pass, int64_t N, int64_t I, unsigned Times)
{
    // Exact integer form of trunc(((Pass-1)*N + I) / (N*Times) * 100): a double
    // gives 28.999... for 29/100*100, so a report would repeat and one be skipped.
    return uint8_t((int64_t(Pass - 1) * N + I) * 100 / (N * int64_t(Times)));
}

}  // namespace

TFilesDestroy::TFilesDestroy(uint8_t ErasedTimes) : FErasedTimes(ErasedTimes)
{
    Fbuffer_0.fill(0x00);
    for (size_t i = 0; i < Fbuffer_1.size(); ++i) Fbuffer_1[i] = (i % 2 == 0) ? 0x01 : 0x00;
    FRun_0.resize(RunChunks * ChunkSize);
    FRun_1.resize(RunChunks * ChunkSize);
    for (size_t c = 0; c < RunChunks; ++c) {
        std::copy_n(Fbuffer_0.begin(), ChunkSize, FRun_0.begin() + c * ChunkSize);
        std::copy_n(Fbuffer_1.begin(), ChunkSize, FRun_1.begin() + c * ChunkSize);
    }
}

TFilesDestroy::~TFilesDestroy()
{
    // Every file handed over is seen through: a thread ended in the middle of
    // a file would leave it half done and untold.
    WaitInFlight(0, false);
    AcquireSRWLockExclusive(&FLock);
    FbQuit = true;
    ReleaseSRWLockExclusive(&FLock);
    WakeAllConditionVariable(&FWork);
    for (HANDLE Worker : FWorkers) {
        WaitForSingleObject(Worker, INFINITE);
        CloseHandle(Worker);
    }
}

void TFilesDestroy::AbortNow(TObject* /*Sender*/) { FAbort = true; }

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool NotFound(DWORD Error) { return Error == ERROR_FILE_NOT_FOUND || Error == ERROR_PATH_NOT_FOUND; }

}  // namespace

bool TFilesDestroy::ListedByPath(const std::wstring& FileAdd, TListedEntry& Own, TShredOutcome& Out)
{
    // A file chosen by its path: the path is looked up once, here, and its
    // folder held as the walk holds the folders it lists.
    DWORD Error = ERROR_SUCCESS;
    Own = ListedEntryOf(FileAdd, Error);
    if (!Own.Name.empty() && Own.Folder) return true;
    Out = TShredOutcome{};
    // A name the walk listed but no path can express ("star*.txt", a line
    // break in it) is left, and is not passed off as done.
    Out.End = NotFound(Error) ? TShredEnd::Absent : TShredEnd::Unreachable;
    return false;
}

bool TFilesDestroy::DestroyFile(const std::wstring& FileAdd)
{
    TListedEntry Own;
    if (ListedByPath(FileAdd, Own, FLastOutcome)) return DestroyFile(FileAdd, Own);
    FAbort = false;
    return true;
}

bool TFilesDestroy::DestroyFile(const std::wstring& FileAdd, const TListedEntry& Listed)
{
    // One file at a time: those handed over before it end first.
    WaitInFlight(0, false);
    FAbort = false;
    FLastOutcome = TShredOutcome{};
    // The entry as its folder's listing showed it, that folder held: every
    // open below is of that one name inside that folder, so a folder on the
    // way swapped for a link since leads nowhere else. FileAdd is only what
    // is shown and counted.
    TFileAtHand File{Listed, FileAdd, FLastOutcome};
    return Destroy(File);
}

bool TFilesDestroy::Destroy(TFileAtHand& File)
{
    const TListedEntry& Entry = File.Entry;
    const std::wstring& FileAdd = File.FileAdd;
    TShredOutcome& Out = File.Out;
    // Taken once, so that a change from inside a handler waits for the next file.
    const unsigned Times = FErasedTimes;
    // A name that is no name of its folder ("..\out") is never opened.
    if (!Entry.Folder || !*Entry.Folder || !IsOneName(Entry.Name)) {
        Out.End = TShredEnd::Unreachable;
        return true;
    }
    // A link is never written, and not even its target's attributes are touched.
    if (Entry.Attr & FILE_ATTRIBUTE_REPARSE_POINT) {
        Out.End = RemoveLink(File, (Entry.Attr & FILE_ATTRIBUTE_DIRECTORY) != 0);
        return Out.End != TShredEnd::AtRestart && Out.End != TShredEnd::NotRemoved;
    }
    if (Entry.Attr & FILE_ATTRIBUTE_DIRECTORY) return true;
    // Whether the attribute change went through: a file whose attributes
    // cannot be changed (immutable, on a read-only mount) cannot be shredded,
    // and no program is ended for it.
    bool bChangeable = true;
    FILE_BASIC_INFO Basic{};
    // 16 replaces every attribute, which clears read-only, hidden and system;
    // the directory bit itself cannot be set on a file. Outcome ignored.
    Basic.FileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    // Pass 1's own open comes first: a file that opens for writing at once is
    // checked and has its attributes changed through that very handle, before
    // anything is written. Under Wine each open and each look at an opened
    // object's name is a round trip to its server, and a separate probe adds
    // its round trips to every small file. One that does not open so
    // (read-only, locked, immutable) takes the probe, and pass 1 tries anew.
    // Every pass writes through the handle the first that opened the file got.
    DWORD OpenError = ERROR_SUCCESS;
    TKernelHandle Passes = Times > 0 ? OpenForPass(File, OpenError) : TKernelHandle();
    // Under Wine an open by name from a folder's handle resolves the host name
    // that folder was reached by: a folder moved aside since (and a link put
    // in its place) shows its files as gone, or as what the link leads to.
    // Its files are left then, and counted, never passed off as done.
    auto LeftInMovedFolder = [&] {
        if (Entry.Folder->IsReachedBy(ExtractFileDir(FileAdd))) return false;
        Out.End = TShredEnd::NotRemoved;
        Out.bOverwritten = false;
        return true;
    };
    // Gone since it was listed: nothing to do.
    if (Times > 0 && !Passes && NotFound(OpenError)) {
        LeftInMovedFolder();
        return true;
    }
    // Nothing is written, not even the attributes, before the object is
    // known to be the file itself and its content the chosen name's alone:
    // a file with other names (hard links) shares it with names outside the
    // choice.
    auto Leave = [&](TObjectIs Is) {
        if (Is == TObjectIs::Elsewhere && LeftInMovedFolder()) return true;
        Out.End = Is == TObjectIs::OtherNames ? TShredEnd::OtherNames
                  : Is == TObjectIs::Nameless ? TShredEnd::Unreachable
                                              : TShredEnd::LeftLink;
        Out.bOverwritten = Is != TObjectIs::OtherNames;
        return true;
    };
    // A listed name the system refuses to open as a name ("what?.txt" from a
    // Linux disk) is one no path can reach: left, and said so.
    if (Times > 0 && !Passes && OpenError == ERROR_INVALID_NAME) {
        Out.End = TShredEnd::Unreachable;
        return true;
    }
    // The file's identity, for the program that may be running it.
    TFileIdentity Identity;
    bool bIdentity = false;
    if (Passes) {
        if (const TObjectIs Is = Examine(File, Passes.Get()); Is != TObjectIs::TheFile) return Leave(Is);
        bChangeable = SetFileInformationByHandle(Passes.Get(), FileBasicInfo, &Basic, sizeof(Basic));
    } else {
        // Under Wine a Linux link to a file looks like the file: only the
        // opened object's own name shows where it leads. Its attributes are
        // changed through the same handle, so they are the file's own.
        TKernelHandle Probe;
        const TFsResult Probed = Entry.Folder->OpenEntry(Entry.Name, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                                         kShareAll, Probe);
        if (Probe) {
            if (const TObjectIs Is = Examine(File, Probe.Get()); Is != TObjectIs::TheFile) return Leave(Is);
            bChangeable = SetFileInformationByHandle(Probe.Get(), FileBasicInfo, &Basic, sizeof(Basic));
            bIdentity = GetHandleIdentity(Probe.Get(), Identity);
        } else {
            if (NotFound(Probed.Error)) {
                LeftInMovedFolder();
                return true;
            }
            if (Probed.Error == ERROR_INVALID_NAME) {
                Out.End = TShredEnd::Unreachable;
                return true;
            }
            // One that cannot be looked at now (locked) is checked by the first
            // pass that opens it; its attributes are not to be changed.
            bChangeable = false;
        }
    }

    bool bCovered = Times == 0;
    // The program running the file is looked for once per file.
    bool bReleaseTried = false;
    for (unsigned Pass = 1; Pass <= Times; ++Pass) {
        // Every pass after the first that opened the file writes through that
        // same handle, so it writes the object checked and no name put in its
        // place since; under Wine each open and each look at it costs a round
        // trip to its server.
        const TPassEnd End = OverwritePass(File, Pass, Times, Passes);
        if (End == TPassEnd::Aborted) {
            Out.End = TShredEnd::Aborted;
            // The file stays under its own name: known by what it is.
            Out.Index = File.bIdentified ? File.Index : Entry.Index;
            return true;
        }
        if (End == TPassEnd::Link || End == TPassEnd::OtherNames) {
            // Swapped for a link or another file after the check above, or
            // given another name: what earlier passes wrote went to the file
            // itself, nothing goes to another.
            Out.End = End == TPassEnd::Link ? TShredEnd::LeftLink : TShredEnd::OtherNames;
            Out.bOverwritten = false;
            return true;
        }
        if (End == TPassEnd::Changed) {
            // Still being written by someone else: what they add after a
            // deletion would stay on the disk, so the file stays and says so.
            Out.End = TShredEnd::Changed;
            Out.bOverwritten = false;
            return true;
        }
        if (End == TPassEnd::Done) bCovered = true;
        // Only a file that could be shredded once its program is gone is worth
        // ending a program for: held by a running program (a sharing
        // violation, not a refusal of access as for an immutable file), its
        // attributes changeable and its volume writable.
        // Asked of the user, on the calling thread only (a program file never goes aside).
        if (End == TPassEnd::Failed && !bReleaseTried && !File.bAside && File.OpenError == ERROR_SHARING_VIOLATION && bChangeable &&
            bIdentity && SameTextAscii(ExtractFileExt(Entry.Name), L".exe") && !VolumeIsReadOnly(FileAdd)) {
            bReleaseTried = true;
            if (FOnReleaseRunning && FOnReleaseRunning(Identity, FileAdd)) {
                // The user keeps the program: its file stays as it is, under
                // its own name, to be shredded by a Start once it has ended.
                // Renamed or handed to the restart, it would leave the
                // program's own file, unwritten, where no later Start finds it.
                Out.bKeptRunning = true;
                Out.bOverwritten = false;
                Out.End = TShredEnd::NotRemoved;
                return false;
            }
        }
    }
    // A large file is cut before its deletion, a stretch at a time from its
    // end with the owner's queue pumped in between: under Wine the file's
    // blocks are given back by the Wine server, for a deletion at the close
    // as for a cut, and every window of the session waits for the server
    // meanwhile.
    // Its bytes are the last pass's, on the disk by now; should the file
    // stay after all, it stays empty.
    if (bCovered && Passes) CutInStretches(File, Passes.Get());
    Out.bOverwritten = bCovered;
    // Why no pass could write it, as the system said (in use, access denied).
    if (!bCovered) Out.Error = File.OpenError;
    // The handle that wrote renames and deletes where it may; otherwise it
    // is closed before the rename, for it does not share deletion.
    if (!File.bPassesMayDelete) Passes.Reset();
    Out.End = RemoveFile(File, false, std::move(Passes));
    return Out.End != TShredEnd::AtRestart && Out.End != TShredEnd::NotRemoved;
}

TFilesDestroy::TObjectIs TFilesDestroy::Examine(TFileAtHand& File, HANDLE Object)
{
    TObjectLook Look;
    // A Windows link opened without being followed is the link itself.
    if (!LookAt(Object, Look) || (Look.Attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return TObjectIs::Elsewhere;
    if (File.bIdentified) {
        // Under Wine every open follows a link, and a name can be swapped for
        // a hard link to another file: a name that leads elsewhere now opens
        // another object.
        if (!IsRecordedObject(File, Object, Look)) return TObjectIs::Elsewhere;
    } else {
        // The object listed, by its index where the listing gave one, and
        // that very entry of its folder, not what a link there leads to.
        if (File.Entry.Index != 0 && Look.Index != File.Entry.Index) {
            File.Out.bNotAsListed = true;
            return TObjectIs::Elsewhere;
        }
        bool bNameless = false;
        if (!File.Entry.Folder->IsEntryObject(Object, File.Entry.Name, &File.ObjectName, &bNameless))
            return bNameless ? TObjectIs::Nameless : TObjectIs::Elsewhere;
        File.Index = Look.Index;
        File.bIdentified = true;
    }
    return Look.Names > 1 ? TObjectIs::OtherNames : TObjectIs::TheFile;
}

bool TFilesDestroy::IsRecordedObject(const TFileAtHand& File, HANDLE Object, const TObjectLook& Look)
{
    std::wstring Name;
    return Look.Index == File.Index && ObjectName(Object, Name) && Name == File.ObjectName;
}

TShredEnd TFilesDestroy::RemoveFile(TFileAtHand& File, bool bLink, TKernelHandle Written)
{
    const TListedEntry& Entry = File.Entry;
    const std::wstring& FileAdd = File.FileAdd;
    const TFolderHandle& Folder = *Entry.Folder;
    const std::wstring NewName = FreshTempName();
    // The rename and the deletion go through the handle the passes wrote
    // through, or else one opened from the folder's handle by the listed name
    // and checked to be the object the passes wrote. The deletion through the handle
    // removes the name only while it still leads to that object (measured
    // under Wine: a name swapped between the marking and the close stays).
    auto IsChecked = [&](HANDLE Object) {
        if (!bLink) return Examine(File, Object) != TObjectIs::Elsewhere;
        TObjectLook Look;
        return LookAt(Object, Look) && IsRecordedObject(File, Object, Look);
    };
    std::wstring Target = Entry.Name;
    bool bRenamed = false;
    // Whether the name is to go as the handle closes.
    bool bMarked = false;
    DWORD Error = ERROR_SUCCESS;
    // Under Wine the rename and the deletion act on the host name the folder
    // was reached by, as it resolves at that moment: a folder moved aside and
    // replaced by a link since would take them to a file of the same name
    // elsewhere. That the name leads to this very file now is one request;
    // only when it does not is the name opened and checked anew, and the
    // folder's path looked up: a file whose name leads elsewhere is left,
    // written over, and counted.
    TKernelHandle Opened;
    if (Written && Folder.RenamesOntoItself(Written.Get(), Entry.Name)) {
        Opened = std::move(Written);
    } else {
        Written.Reset();
        Error = Folder.OpenEntry(Entry.Name, DELETE | FILE_READ_ATTRIBUTES, kShareAll, Opened, bLink).Error;
        if (Opened && !IsChecked(Opened.Get())) return TShredEnd::LeftLink;
        if (Opened && !Folder.RenamesOntoItself(Opened.Get(), Entry.Name) && !Folder.IsReachedBy(ExtractFileDir(FileAdd)))
            return TShredEnd::NotRemoved;
    }
    if (Opened) {
        // Onto a name that is not there, never over one: no check of ours
        // could make a rename that replaces land only on a file of ours
        // (docs/wine.md). A name taken already leaves the file to be deleted
        // under its own.
        if (Folder.RenameEntry(Opened.Get(), NewName)) {
            File.Out.RenameOrder = ++FRenames;
            // Under Wine a folder swapped for a link between the check above
            // and the rename takes the rename to the file of that name where
            // the link leads: the file held keeps its own name then, and no
            // deletion follows.
            if (!Folder.RenamesOntoItself(Opened.Get(), NewName)) return TShredEnd::NotRemoved;
            Target = NewName;
            bRenamed = true;
        }
        bMarked = bool(DeleteOpened(Opened.Get()));
        // The name goes as the handle closes.
        Opened.Reset();
    } else if (NotFound(Error)) {
        return TShredEnd::Gone;
    } else {
        // Held without delete sharing by another (or not to be opened so at
        // all): by name, once the name is found to lead to the same object
        // still and its folder to the folder held.
        {
            TKernelHandle Look;
            const TFsResult Looked = Folder.OpenEntry(Entry.Name, FILE_READ_ATTRIBUTES, kShareAll, Look, bLink);
            if (!Look && NotFound(Looked.Error)) return TShredEnd::Gone;
            if (Look && !IsChecked(Look.Get())) return TShredEnd::LeftLink;
        }
        if (!Folder.IsReachedBy(ExtractFileDir(FileAdd))) return TShredEnd::NotRemoved;
        if (RenamePath(FileAdd, ExtractFilePath(FileAdd) + NewName)) {
            File.Out.RenameOrder = ++FRenames;
            Target = NewName;
            bRenamed = true;
        }
        // Wine answers TRUE for a file it cannot remove: whether the name is
        // gone is asked below.
        bMarked = bool(DeletePath(ExtractFilePath(FileAdd) + Target));
    }
    const std::wstring TargetPath = ExtractFilePath(FileAdd) + Target;
    const uint64_t Index = File.bIdentified ? File.Index : 0;
    if (bRenamed) {
        File.Out.RemovedAs = TargetPath;
        File.Out.RemovedName = Target;
        File.Out.Folder = Entry.Folder;
        File.Out.Index = Index;
    }
    // Wine answers TRUE for a file it cannot remove (immutable, on a read-only
    // mount): only a name that no longer exists counts as gone. A temporary
    // name the owner confirms from its folder's listing; a file that kept its
    // own name (the rename failed) is looked up now.
    if (FbConfirmsGoneLater && !bLink && bRenamed && bMarked) return TShredEnd::DeletedUnconfirmed;
    bool bStillThere = !bMarked;
    if (!bStillThere) {
        TKernelHandle Look;
        const TFsResult Looked = Folder.OpenEntry(Target, FILE_READ_ATTRIBUTES, kShareAll, Look, true);
        bStillThere = bool(Look) || !NotFound(Looked.Error);
    }
    if (!bStillThere) {
        // Under Wine the name is looked for by the host name the folder was
        // reached by: a folder moved aside since tells nothing of its files.
        if (Folder.IsStillReached()) {
            File.Out.RemovedAs.clear();
            File.Out.RemovedName.clear();
            File.Out.Folder.reset();
            return TShredEnd::Gone;
        }
        return TShredEnd::NotRemoved;
    }
    if (!bRenamed) File.Out.Index = Index;
    return LeftAfterDeletion(TargetPath, Index);
}

TShredEnd TFilesDestroy::LeftAfterDeletion(const std::wstring& Target, uint64_t Index)
{
    // A request by a path that leads elsewhere now would delete another file
    // at the restart, or none at all.
    uint64_t There = 0;
    if (Index == 0 || !GetFileIndex(Target, There) || There != Index) return TShredEnd::NotRemoved;
    // Left to the system at the next restart, where it can be: on a read-only
    // volume a request is taken but can never be carried out.
    if (!VolumeIsReadOnly(Target) && DeleteAtRestart(Target)) return TShredEnd::AtRestart;
    return TShredEnd::NotRemoved;
}

bool TFilesDestroy::StillThere(const TShredOutcome& Outcome)
{
    if (!Outcome.Folder) return GetAttributes(Outcome.RemovedAs).Exists();
    {
        TKernelHandle Look;
        const TFsResult Looked =
            Outcome.Folder->OpenEntry(Outcome.RemovedName, FILE_READ_ATTRIBUTES, kShareAll, Look, true);
        if (Look || !NotFound(Looked.Error)) return true;
    }
    return !Outcome.Folder->IsStillReached();
}

TShredEnd TFilesDestroy::ConfirmDeleted(const TShredOutcome& Outcome, bool bStillListed) const
{
    if (Outcome.End != TShredEnd::DeletedUnconfirmed) return Outcome.End;
    if (!bStillListed) return TShredEnd::Gone;
    // Listed a while after the deletion (or not to be told): handed on only
    // while the name still leads to that file. Another object under it now is
    // left alone, and the file is not passed off as gone.
    return LeftAfterDeletion(Outcome.RemovedAs, Outcome.Index);
}

TShredEnd TFilesDestroy::RemoveLink(TFileAtHand& File, bool bFolder)
{
    const TListedEntry& Entry = File.Entry;
    const TFolderHandle& Folder = *Entry.Folder;
    {
        TKernelHandle Link;
        const TFsResult Opened = Folder.OpenEntry(Entry.Name, FILE_READ_ATTRIBUTES, kShareAll, Link, true);
        if (!Link && NotFound(Opened.Error)) return TShredEnd::Absent;
        // Where the system opens the link itself (Windows), removing it through
        // its handle removes the link. Where it follows the link whatever it
        // is told (Wine), a removal would take the target: measured,
        // RemoveDirectoryW on a link to an empty folder removes that folder.
        // Such a link stays.
        TObjectLook Look;
        if (!Link || !Folder.IsEntryObject(Link.Get(), Entry.Name, &File.ObjectName) || !LookAt(Link.Get(), Look))
            return TShredEnd::LeftLink;
        File.Index = Look.Index;
    }
    if (!bFolder) return RemoveFile(File, true);
    {
        TKernelHandle Link;
        // Whatever keeps it from being opened so, the link stays.
        static_cast<void>(Folder.OpenEntry(Entry.Name, DELETE | FILE_READ_ATTRIBUTES, kShareAll, Link, true));
        TObjectLook Look;
        if (!Link || !LookAt(Link.Get(), Look) || !IsRecordedObject(File, Link.Get(), Look)) return TShredEnd::LeftLink;
        if (!Folder.IsReachedBy(ExtractFileDir(File.FileAdd)) || !DeleteOpened(Link.Get())) return TShredEnd::NotRemoved;
    }
    TKernelHandle Look;
    const TFsResult Looked = Folder.OpenEntry(Entry.Name, FILE_READ_ATTRIBUTES, kShareAll, Look, true);
    if (!Look && NotFound(Looked.Error)) return TShredEnd::Gone;
    return TShredEnd::NotRemoved;
}

void TFilesDestroy::CutInStretches(const TFileAtHand& Shredded, HANDLE File)
{
    LARGE_INTEGER Size{};
    if (!GetFileSizeEx(File, &Size) || Size.QuadPart <= CutStretch) return;
    for (int64_t End = Size.QuadPart; End > 0;) {
        End = std::max<int64_t>(0, End - CutStretch);
        FILE_END_OF_FILE_INFO Cut{};
        Cut.EndOfFile.QuadPart = End;
        if (!SetFileInformationByHandle(File, FileEndOfFileInfo, &Cut, sizeof(Cut))) return;
        try {
            Pump(Shredded);
        } catch (...) {
            // An error from the pump: the file goes all the same.
        }
    }
}

void TFilesDestroy::Flush(const TFileAtHand& Shredded, HANDLE File, int64_t Written)
{
    // A pass's flush of a large file takes the disk's own time, seconds for a
    // GiB; the window answers meanwhile, and the next step waits for the end.
    // Less than a stretch takes no longer than one write of the pass: handed
    // to the worker, its two wake-ups would make a small file's shredding
    // markedly slower (bench/zt_batch_bench, engine alone).
    // Aside, the caller's thread is not waiting for it.
    if (Shredded.bAside) {
        TFlushWorker::FlushNow(File);
        return;
    }
    if (Written < WriteStretch) {
        FlushFileBuffers(File);
        return;
    }
    FFlushWorker.Flush(File, FOnPump);
}

TKernelHandle TFilesDestroy::OpenForPass(TFileAtHand& File, DWORD& Error)
{
    const TListedEntry& Entry = File.Entry;
    constexpr DWORD kWrite = GENERIC_READ | GENERIC_WRITE, kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
    // Another program holding the file without sharing its deletion, or a
    // folder that refuses deletions, keeps only the right to delete from us:
    // the passes write all the same, and the removal opens it anew.
    TKernelHandle Opened;
    Error = Entry.Folder->OpenEntry(Entry.Name, kWrite | DELETE, kShare, Opened).Error;
    File.bPassesMayDelete = bool(Opened);
    if (!Opened && (Error == ERROR_SHARING_VIOLATION || Error == ERROR_ACCESS_DENIED))
        Error = Entry.Folder->OpenEntry(Entry.Name, kWrite, kShare, Opened).Error;
    return Opened;
}

TFilesDestroy::TPassEnd TFilesDestroy::OverwritePass(TFileAtHand& Shredded, unsigned Pass, unsigned Times,
                                                     TKernelHandle& Held)
{
    if (!Held) {
        TKernelHandle Opened = OpenForPass(Shredded, Shredded.OpenError);
        if (!Opened) return TPassEnd::Failed;
        // The name may have been swapped for a link since the last look; the open
        // above does not follow one on Windows, but Wine's does.
        const TObjectIs Is = Examine(Shredded, Opened.Get());
        if (Is != TObjectIs::TheFile) return Is == TObjectIs::Elsewhere ? TPassEnd::Link : TPassEnd::OtherNames;
        Held = std::move(Opened);
    }
    const HANDLE File = Held.Get();
    // The file may have gained a name while the handle was held.
    if (Pass > 1) {
        TObjectLook Look;
        if (!LookAt(File, Look)) return TPassEnd::Failed;
        if (Look.Names > 1) return TPassEnd::OtherNames;
    }
    LARGE_INTEGER Size{};
    if (!GetFileSizeEx(File, &Size)) return TPassEnd::Failed;

    const int64_t N = Size.QuadPart / ChunkSize + 1;
    int32_t K = int32_t(uint32_t(N * int64_t(Times) / 100));
    if (K <= 0) K = 1;

    const std::vector<uint8_t>& Run = Pass % 2 == 1 ? FRun_0 : FRun_1;
    // From the start: the held handle stands where the pass before ended.
    TPassWriter Writer(File, Run, 0);
    TPassEnd End = TPassEnd::Done;
    try {
        if (Pass == 1)
            OverwriteInPlace(File, Size.QuadPart, Run, [&](HANDLE F, int64_t Bytes) { Flush(Shredded, F, Bytes); });
        for (int64_t i = 1; i <= N;) {
            if (FAbort) {
                End = TPassEnd::Aborted;
                break;
            }
            if (i % K == 0) {
                // The handler may look at the file: it holds every chunk before this one.
                Writer.WriteTail();
                Progress(Shredded, Percentage(Pass, N, i, Times));
            }
            if (i % PumpEvery == 0) Pump(Shredded);
            // On the calling thread FAbort changes only in the two calls above,
            // so every chunk up to the next event point can be counted at once;
            // aside, it is looked at there all the same. An abort set just now
            // still lets this chunk through, and stops before the next.
            int64_t Next = i + 1;
            if (!FAbort) Next = std::min({N + 1, (i / K + 1) * K, (i / PumpEvery + 1) * PumpEvery});
            Writer.Append(Next - i);
            i = Next;
        }
    } catch (...) {
        // An error from a handler or from inside the pump ends the pass, never the job.
        End = TPassEnd::Failed;
    }
    Writer.WriteTail();
    // Without this, a pass followed by the deletion leaves the old content on the
    // disk: the deletion drops the pages that were never written back. A failed
    // flush is ignored like a failed write.
    try {
        Flush(Shredded, File, Writer.Done());
    } catch (...) {
        End = TPassEnd::Failed;
    }
    // A full disk stops the writes where the file grows, past its own bytes,
    // which are then overwritten all the same.
    if (End == TPassEnd::Done && Writer.Done() < Size.QuadPart) End = TPassEnd::Short;
    // What someone else adds during an earlier pass, the next pass finds.
    if (End == TPassEnd::Done && Pass == Times) End = Settle(Shredded, File, Writer.Done(), Run);
    return End;
}

TFilesDestroy::TPassEnd TFilesDestroy::Settle(const TFileAtHand& Shredded, HANDLE File, int64_t Covered,
                                              const std::vector<uint8_t>& Run)
{
    LARGE_INTEGER Now{};
    if (!GetFileSizeEx(File, &Now) || Now.QuadPart == Covered) return TPassEnd::Done;
    // Added at the end while the pass ran (a log being written), past where
    // the pass ended: written over like the rest. Cut short instead, the file
    // may hold what was written after the cut below where the pass then was:
    // all of it is written over.
    TPassWriter Again(File, Run, Now.QuadPart > Covered ? Covered : 0);
    Again.WriteUpTo(Now.QuadPart);
    try {
        Flush(Shredded, File, Again.Done());
        // What was added may have been long: the owner's queue gets its turn.
        Pump(Shredded);
    } catch (...) {
        return TPassEnd::Failed;
    }
    LARGE_INTEGER After{};
    // A writer that changed it again in the meantime is still at work.
    if (!GetFileSizeEx(File, &After) || After.QuadPart != Now.QuadPart) return TPassEnd::Changed;
    return Again.Done() < Now.QuadPart ? TPassEnd::Short : TPassEnd::Done;
}

void TFilesDestroy::Pump(const TFileAtHand& Shredded) const
{
    if (!Shredded.bAside && FOnPump) FOnPump();
}

void TFilesDestroy::Progress(const TFileAtHand& Shredded, uint8_t Percent) const
{
    if (!Shredded.bAside && FOnDestoryProgress) FOnDestoryProgress(Percent);
}

bool TFilesDestroy::GoesAside(const TListedEntry& Listed) const
{
    // Only what needs no one: a plain file small enough that its own bar
    // would show nothing, and no program file, for which the user may be
    // asked to end a program.
    return FFilesInFlight > 1 && Listed.Folder && IsOneName(Listed.Name) &&
           !(Listed.Attr & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) && Listed.Size >= 0 &&
           Listed.Size < AsideBelow && !SameTextAscii(ExtractFileExt(Listed.Name), L".exe");
}

TFilesDestroy::TPending TFilesDestroy::Begin(const std::wstring& FileAdd)
{
    TListedEntry Own;
    TPending Out = std::make_shared<TShredTicket>();
    if (ListedByPath(FileAdd, Own, Out->Outcome)) return Begin(FileAdd, Own);
    Out->SetEnded();
    return Out;
}

TFilesDestroy::TPending TFilesDestroy::Begin(const std::wstring& FileAdd, const TListedEntry& Listed)
{
    TPending Out = std::make_shared<TShredTicket>();
    const std::wstring Name = UpperCaseAscii(FileAdd);
    AcquireSRWLockExclusive(&FLock);
    const bool bClash = InFlight(Listed, Name);
    ReleaseSRWLockExclusive(&FLock);
    // The same file again (listed twice): it waits for the one in flight,
    // and finds it gone. Rare, and short: no pump, so that no Stop comes
    // between this file's hand-on and its start.
    if (bClash) WaitInFlight(0, false);
    // Never more in flight than places, whoever hands files over.
    else WaitInFlight(FFilesInFlight - 1, false);
    AcquireSRWLockExclusive(&FLock);
    // A Stop holds for the files in flight; the next job starts afresh.
    if (FWaiting.empty() && FInHand == 0) FAbort = false;
    const bool bAside = GoesAside(Listed) && WorkerReady();
    if (bAside) {
        const uint64_t Id = ++FLastId;
        FKeys.push_back(TFlightKey{Id, Listed.Index, Name});
        FWaiting.push_back(TFlight{FileAdd, Listed, Out, Id});
    }
    ReleaseSRWLockExclusive(&FLock);
    if (!bAside) {
        // Here, with its events, while the files in flight go on.
        TFileAtHand File{Listed, FileAdd, Out->Outcome};
        static_cast<void>(Destroy(File));
        Out->SetEnded();
        return Out;
    }
    WakeConditionVariable(&FWork);
    return Out;
}

void TFilesDestroy::WaitForPlace() { WaitInFlight(FFilesInFlight - 1, true); }

bool TFilesDestroy::WorkerReady()
{
    // One thread for each place, made as the places are first taken and
    // kept; none that can be made: one file at a time, here.
    if (FWorkers.size() < FFilesInFlight) {
        if (HANDLE Worker = CreateThread(nullptr, kWorkerStack, &TFilesDestroy::WorkerMain, this,
                                         STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr))
            FWorkers.push_back(Worker);
    }
    return !FWorkers.empty();
}

void TFilesDestroy::FinishAll() { WaitInFlight(0, true); }

bool TFilesDestroy::InFlight(const TListedEntry& Listed, const std::wstring& Name) const
{
    // By its index where the listing gave one, else by the name it is shown
    // by; another volume's file of the same index only waits for nothing.
    return std::any_of(FKeys.begin(), FKeys.end(), [&](const TFlightKey& Key) {
        return (Listed.Index != 0 && Key.Index == Listed.Index) || Key.Name == Name;
    });
}

void TFilesDestroy::WaitInFlight(size_t Most, bool bPump)
{
    const auto Fewer = [this, Most] { return FWaiting.size() + FInHand <= Most; };
    if (bPump) {
        WaitUntil(Fewer);
        return;
    }
    TLockHeld Held(FLock);
    while (!Fewer()) SleepConditionVariableSRW(&FEnded, &FLock, INFINITE, 0);
}

void TFilesDestroy::WaitUntil(const std::function<bool()>& Ended)
{
    std::exception_ptr Error;
    AcquireSRWLockExclusive(&FLock);
    // Asked with the lock held: a file that ends after the question wakes
    // this wait only once the lock is given up to sleep.
    while (!Ended()) {
        // Condition variables on a slim lock wait without a round trip to the
        // Wine server: a small file's wait costs next to nothing. The owner's
        // pump is paced: asked at every file that ends, it pumps once its
        // interval is over, however short each wait.
        const bool bPumping = FOnPump && !Error;
        SleepConditionVariableSRW(&FEnded, &FLock, bPumping ? PumpIntervalMs : INFINITE, 0);
        if (!bPumping) continue;
        ReleaseSRWLockExclusive(&FLock);
        try {
            FOnPump();
        } catch (...) {
            Error = std::current_exception();
        }
        AcquireSRWLockExclusive(&FLock);
    }
    ReleaseSRWLockExclusive(&FLock);
    if (Error) std::rethrow_exception(Error);
}

DWORD WINAPI TFilesDestroy::WorkerMain(void* Self)
{
    static_cast<TFilesDestroy*>(Self)->Work();
    return 0;
}

void TFilesDestroy::Work()
{
    AcquireSRWLockExclusive(&FLock);
    for (;;) {
        while (FWaiting.empty() && !FbQuit) SleepConditionVariableSRW(&FWork, &FLock, INFINITE, 0);
        if (FWaiting.empty()) break;
        TFlight Flight = std::move(FWaiting.front());
        FWaiting.pop_front();
        ++FInHand;
        ReleaseSRWLockExclusive(&FLock);
        try {
            TFileAtHand File{Flight.Entry, Flight.FileAdd, Flight.Out->Outcome};
            File.bAside = true;
            static_cast<void>(Destroy(File));
        } catch (...) {
            // Out of memory: the file is not passed off as shredded.
            Flight.Out->Outcome.End = TShredEnd::NotRemoved;
            Flight.Out->Outcome.bOverwritten = false;
        }
        Flight.Out->SetEnded();
        const uint64_t Id = Flight.Id;
        // Its folder goes with the outcome, not with this thread.
        Flight = TFlight{};
        AcquireSRWLockExclusive(&FLock);
        --FInHand;
        std::erase_if(FKeys, [Id](const TFlightKey& Key) { return Key.Id == Id; });
        WakeAllConditionVariable(&FEnded);
    }
    ReleaseSRWLockExclusive(&FLock);
}
