#include "batch/ShredJob.h"

#include <algorithm>
#include <unordered_map>

#include "base/Finally.h"
#include "base/SysUtils.h"
#include "fs/FileSystem.h"
#include "fs/LongPaths.h"

bool LeftReasonOf(const TShredOutcome& Outcome, TLeftReason& Reason)
{
    switch (Outcome.End) {
    // A name that leads to another object than the count listed was swapped since.
    case TShredEnd::LeftLink: Reason = Outcome.bNotAsListed ? TLeftReason::ChangedSinceListed : TLeftReason::Link; return true;
    case TShredEnd::Unreachable: Reason = TLeftReason::Unreachable; return true;
    case TShredEnd::NotRemoved: Reason = Outcome.bKeptRunning ? TLeftReason::KeptRunning : TLeftReason::NotRemoved; return true;
    case TShredEnd::OtherNames: Reason = TLeftReason::OtherNames; return true;
    case TShredEnd::Changed: Reason = TLeftReason::Changed; return true;
    case TShredEnd::AtRestart:
    case TShredEnd::Gone:
        // Deleted now or at the restart, its old bytes stay on the disk.
        if (Outcome.bOverwritten) return false;
        Reason = Outcome.bKeptRunning ? TLeftReason::KeptRunning : TLeftReason::NotOverwritten;
        return true;
    // Nothing there to leave; after an abort the user chose to stop.
    case TShredEnd::Absent:
    case TShredEnd::Aborted: return false;
    // Not yet seen gone (the job confirms it first): not passed off as shredded.
    case TShredEnd::DeletedUnconfirmed: Reason = TLeftReason::NotRemoved; return true;
    }
    return false;
}

namespace {

// Whether Folder is Entry or lies inside it, both as the walk spells them
// (the walk's paths begin with the entry as it stands in the list).
bool InsideEntry(const std::wstring& Folder, const std::wstring& Entry)
{
    const std::wstring F = WithoutTrailingSeparator(Folder);
    if (F.size() < Entry.size() || F.compare(0, Entry.size(), Entry) != 0) return false;
    return F.size() == Entry.size() || F[Entry.size()] == L'\\' || F[Entry.size()] == L'/';
}

}  // namespace

TShredJob::TShredJob(TFilesDestroy& Engine) : FEngine(Engine)
{
    FEngine.SetConfirmsGoneLater(true);
    FEngine.SetFilesInFlight(FilesInFlight);
}

void TShredJob::Begin()
{
    FTally = TJobTally{};
    FShreddedDirs.clear();
    FLastDir.clear();
    FHeldDir.clear();
    FHeldIndex = 0;
    FHeld.clear();
    FBatches.clear();
    FLastFile.clear();
    FLeft.clear();
    FStopped.clear();
    FKeptDirs.clear();
    // Read when the job first removes a folder: a job of files alone needs
    // none of it, and under Wine the read takes longer than many a small file.
    FGuard.reset();
}

TFolderGuard& TShredJob::Guard()
{
    if (!FGuard) {
        FGuard.emplace();
        // A deep tree's removal pumps where the engine's passes do.
        FGuard->SetOnPump([this] {
            if (FEngine.OnPump()) FEngine.OnPump()();
        });
    }
    return *FGuard;
}

void TShredJob::ShredFile(const std::wstring& FileAdd, const TListedEntry* Listed, size_t EntryNo)
{
    // The walk hands a folder's files on one after another; each is counted
    // once every file in flight has ended.
    std::wstring Folder = WithoutTrailingSeparator(ExtractFileDir(FileAdd));
    // The folder before is counted before this file is begun: its count waits
    // for its own files only.
    HoldIn(Folder, Listed && Listed->Folder ? Listed->Folder->Index() : 0);
    FHeld.push_back(THeldFile{FileAdd, Listed ? FEngine.Begin(FileAdd, *Listed) : FEngine.Begin(FileAdd), {}, false,
                              false, EntryNo});
    // The next file is handed on once a place is free; the file begun is
    // held whatever the pump meanwhile raises.
    FEngine.WaitForPlace();
    FLastFile = FileAdd;
    if (Folder == FLastDir) return;
    FLastDir = Folder;
    FShreddedDirs.insert(std::move(Folder));
}

void TShredJob::Count(const std::wstring& FileAdd, const TShredOutcome& Outcome)
{
    if (Outcome.End != TShredEnd::Gone && Outcome.End != TShredEnd::Absent) FKeptDirs.insert(ExtractFileDir(FileAdd));
    if (Outcome.End == TShredEnd::AtRestart) ++FTally.AtRestart;
    if (Outcome.End == TShredEnd::Absent) ++FTally.Absent;
    if (Outcome.End == TShredEnd::Aborted) ++FTally.Stopped;
    TLeftReason Reason;
    if (!LeftReasonOf(Outcome, Reason)) {
        if (Outcome.End == TShredEnd::Gone || Outcome.End == TShredEnd::AtRestart) ++FTally.Shredded;
        return;
    }
    // Under the name it has now: one that stays after its rename (handed to
    // the restart or not) stays under its temporary name, which is what a
    // later Start finds.
    const bool bAtRestart = Outcome.End == TShredEnd::AtRestart;
    const bool bStays = bAtRestart || Outcome.End == TShredEnd::NotRemoved;
    RecordLeft(bStays && !Outcome.RemovedAs.empty() ? Outcome.RemovedAs : FileAdd, Reason, bAtRestart, Outcome.Index,
               Outcome.Error);
}

void TShredJob::HoldIn(const std::wstring& Folder, uint64_t FolderIndex)
{
    if (Folder == FHeldDir) return;
    // The folder before is counted once its files have ended, with no wait
    // for them: the files in flight go on meanwhile. A folder met again (the
    // walk back from a subfolder) has its files met so far counted first,
    // each ended: its listing must show only what its own files left, never
    // a temporary name that a later file of it has now. Only the folders up
    // to that one are waited for; the files begun since go on.
    const std::wstring Upper = UpperCaseAscii(Folder);
    size_t MetUpTo = 0;
    for (size_t i = 0; i < FBatches.size(); ++i)
        if ((FolderIndex != 0 && FBatches[i].FolderIndex == FolderIndex) || UpperCaseAscii(FBatches[i].Dir) == Upper)
            MetUpTo = i + 1;
    if (MetUpTo > 0) {
        FEngine.WaitUntil([&] {
            return std::all_of(FBatches.begin(), FBatches.begin() + std::ptrdiff_t(MetUpTo),
                               [](const TBatch& Batch) { return Ended(Batch); });
        });
    }
    SetAsideHeld();
    CountEnded();
    FHeldDir = Folder;
    FHeldIndex = FolderIndex;
}

void TShredJob::CountHeld()
{
    // Every outcome final: each folder met is counted, in the order met.
    FEngine.FinishAll();
    SetAsideHeld();
    CountEnded();
}

void TShredJob::SetAsideHeld()
{
    if (!FHeld.empty()) FBatches.push_back(TBatch{std::move(FHeldDir), FHeldIndex, std::move(FHeld)});
    FHeld.clear();
    FHeldDir.clear();
    FHeldIndex = 0;
}

bool TShredJob::Ended(const TBatch& Batch)
{
    return std::all_of(Batch.Files.begin(), Batch.Files.end(),
                       [](const THeldFile& File) { return !File.Pending || File.Pending->Ended(); });
}

void TShredJob::CountEnded()
{
    while (!FBatches.empty() && Ended(FBatches.front())) {
        TBatch Batch = std::move(FBatches.front());
        FBatches.pop_front();
        CountBatch(Batch);
    }
}

void TShredJob::CountBatch(TBatch& Batch)
{
    std::vector<THeldFile>& Held = Batch.Files;
    // The folder the files were shredded in.
    std::shared_ptr<const TFolderHandle> Folder;
    for (THeldFile& File : Held) {
        if (!File.Pending) continue;
        File.Outcome = std::move(File.Pending->Outcome);
        File.Pending.reset();
        if (File.Outcome.Folder) Folder = File.Outcome.Folder;
    }
    // Which temporary names the folder still lists. Each name is looked for
    // only at its last use: a later file renamed to the same name found it
    // free, so the file that had it before was gone by then. Later in time:
    // files in flight are renamed in no set order.
    std::unordered_map<std::wstring, size_t> LastUse;
    for (size_t i = 0; i < Held.size(); ++i) {
        if (Held[i].Outcome.End != TShredEnd::DeletedUnconfirmed) continue;
        auto [It, bNew] = LastUse.emplace(UpperCaseAscii(ExtractFileName(Held[i].Outcome.RemovedAs)), i);
        if (!bNew && Held[It->second].Outcome.RenameOrder < Held[i].Outcome.RenameOrder) It->second = i;
    }
    std::vector<bool> Listed(Held.size(), false);
    if (!LastUse.empty()) {
        // Through the folder the files were shredded in, held: spelt again,
        // its path may lead elsewhere by now.
        TFolderHandle Fresh;
        // Why it cannot be held anew does not matter: its names are asked one by one then.
        if (Folder) static_cast<void>(Folder->OpenAgain(Fresh));
        TFolderListing Now = Fresh ? TFolderListing::OfHandle(Fresh.Get()) : TFolderListing(Batch.Dir);
        if (Now.Error() == ERROR_SUCCESS && (Fresh || !Folder)) {
            for (; Now.Have(); Now.Next())
                if (auto It = LastUse.find(UpperCaseAscii(Now.Data().cFileName)); It != LastUse.end())
                    Listed[It->second] = true;
        } else {
            // No listing (the folder itself gone, or closed to us): each name
            // is asked, of the folder held.
            for (const auto& [Name, At] : LastUse) Listed[At] = FEngine.StillThere(Held[At].Outcome);
        }
    }
    for (size_t i = 0; i < Held.size(); ++i) {
        THeldFile& File = Held[i];
        if (File.bUnreachable) {
            // A folder is no file: it is counted with what the job could not see.
            RecordLeft(File.Path, File.bFolder ? TLeftReason::UnreachableFolder : TLeftReason::Unreachable);
            continue;
        }
        if (File.Outcome.End == TShredEnd::DeletedUnconfirmed) File.Outcome.End = FEngine.ConfirmDeleted(File.Outcome, Listed[i]);
        Count(File.Path, File.Outcome);
        if (File.Outcome.End == TShredEnd::Aborted) FStopped.push_back(TStoppedFile{File.Path, File.Outcome.Index, File.EntryNo});
    }
}

void TShredJob::ConfirmAndCountAll() { CountHeld(); }

void TShredJob::RecordLeft(const std::wstring& Path, TLeftReason Reason, bool bAtRestart, uint64_t Index, DWORD Error)
{
    FTally.Count(Reason);
    FKeptDirs.insert(WithoutTrailingSeparator(Path));
    FKeptDirs.insert(WithoutTrailingSeparator(ExtractFileDir(Path)));
    FLeft.push_back(TLeftFile{Path, Reason, bAtRestart, Index, Error});
}

void TShredJob::CountUnreachable(const std::wstring& FileAdd, bool bFolder)
{
    HoldIn(WithoutTrailingSeparator(ExtractFileDir(FileAdd)), 0);
    FHeld.push_back(THeldFile{FileAdd, nullptr, {}, true, bFolder});
}

void TShredJob::CountMissing(const std::wstring& Path)
{
    CountHeld();
    RecordLeft(Path, TLeftReason::EntryNotFound);
}

void TShredJob::CountChanged(const std::wstring& Path)
{
    CountHeld();
    RecordLeft(Path, TLeftReason::EntryChanged);
}

void TShredJob::CountUnread(const std::wstring& Path, bool bFolder, DWORD Error)
{
    // An entry whose own name no path can express ("what?.txt" from a Linux
    // disk, listed again after a job) is the name it was in its folder.
    if (!bFolder && Error == ERROR_INVALID_NAME) {
        CountUnreachable(Path);
        return;
    }
    CountHeld();
    RecordLeft(Path, bFolder ? TLeftReason::FolderUnlisted : TLeftReason::EntryUnreachable, false, 0, Error);
}

void TShredJob::EntryFinished(const std::wstring& ItemText, bool bStopped, const TListedIdentity& Expected)
{
    const std::wstring Entry = WithoutTrailingSeparator(ItemText);
    const bool bFileEntry = Entry == FLastFile;
    TFinally nextEntry{[this] { FKeptDirs.clear(); }};
    FLastFile.clear();
    std::set<std::wstring> Emptied;
    for (const std::wstring& Folder : FShreddedDirs)
        if (InsideEntry(Folder, Entry)) Emptied.insert(Folder);
    FShreddedDirs.clear();
    FLastDir.clear();
    // A file entry removes nothing, and its name, gone now, is not looked up
    // again: its file is confirmed with the others of its folder, so that
    // files chosen one by one from one folder share one listing too.
    if (bFileEntry) return;
    // The folders' removals below need their files counted first.
    CountHeld();
    // A folder entry leaves no empty tree behind, whose folder names can tell
    // as much as file names: once its walk is over, every folder in it that is
    // now empty goes, deepest first, the entry's own last. After a stop only
    // the folders its shredded files emptied. Never through a link: an entry
    // that is one, or a file entry, is no folder to remove.
    if (bStopped && Emptied.empty()) return;
    if (!GetAttributes(Entry).IsRealFolder()) return;
    if (bStopped) {
        // What stays is listed anyway: the files the Stop kept from the job.
        static_cast<void>(Guard().RemoveEmptyTree(Entry, nullptr, &Emptied, nullptr, Expected));
        return;
    }
    // A folder that will not go although its listing holds nothing holds
    // names the listing does not show: under Wine, dangling links and link
    // loops. It is left, and said so.
    std::vector<std::wstring> Hiding;
    std::vector<std::wstring> Gaining;
    const TFolderRemoval Removal = Guard().RemoveEmptyTree(Entry, &Hiding, nullptr, &Gaining, Expected);
    // The chosen folder itself, where nothing in it says why it stays.
    if (Removal == TFolderRemoval::Moved) RecordLeft(Entry, TLeftReason::EntryChanged);
    else if (Removal == TFolderRemoval::Busy || Removal == TFolderRemoval::Failed)
        RecordLeft(Entry, TLeftReason::FolderNotRemoved);
    for (const std::wstring& Folder : Hiding) {
        RecordLeft(Folder, TLeftReason::FolderHidesNames);
    }
    // A folder that stays for what the job left in it is said with those
    // files; one that holds none of them holds what came after the count,
    // which the job was not asked about and did not touch.
    for (const std::wstring& Folder : Gaining) {
        bool bHoldsLeft = false;
        for (const std::wstring& Kept : FKeptDirs) bHoldsLeft = bHoldsLeft || InsideEntry(Kept, Folder);
        if (bHoldsLeft) continue;
        RecordLeft(Folder, TLeftReason::FolderGained);
    }
}
