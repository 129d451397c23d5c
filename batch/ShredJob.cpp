#include "batch/ShredJob.h"

#include "base/SysUtils.h"
#include "fs/FileSystem.h"
#include "fs/LongPaths.h"

bool LeftReasonOf(const TShredOutcome& Outcome, TLeftReason& Reason)
{
    switch (Outcome.End) {
    case TShredEnd::LeftLink: Reason = TLeftReason::Link; return true;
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
    }
    return false;
}

void TJobTally::Add(const TShredOutcome& Outcome)
{
    switch (Outcome.End) {
    case TShredEnd::LeftLink: ++Links; return;
    case TShredEnd::Unreachable: ++Unreachable; return;
    case TShredEnd::NotRemoved: ++NotRemoved; return;
    case TShredEnd::OtherNames: ++OtherNames; return;
    case TShredEnd::Changed: ++Changed; return;
    case TShredEnd::AtRestart: ++AtRestart; break;
    case TShredEnd::Gone: break;
    case TShredEnd::Absent:
    case TShredEnd::Aborted: return;
    }
    // Deleted now or at the restart, its old bytes stay on the disk.
    if (!Outcome.bOverwritten) ++NotOverwritten;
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

TShredJob::TShredJob(TFilesDestroy& Engine) : FEngine(Engine) {}

void TShredJob::Begin()
{
    FTally = TJobTally{};
    FShreddedDirs.clear();
    FLastDir.clear();
    FLeft.clear();
    FGuard = TFolderGuard{};
    // A deep tree's removal pumps where the engine's passes do.
    FGuard.SetOnPump([this] {
        if (FEngine.OnPump()) FEngine.OnPump()();
    });
}

void TShredJob::ShredFile(const std::wstring& FileAdd)
{
    FEngine.DestroyFile(FileAdd);
    const TShredOutcome& Outcome = FEngine.LastOutcome();
    FTally.Add(Outcome);
    TLeftReason Reason;
    if (LeftReasonOf(Outcome, Reason)) Leave(FileAdd, Reason, Outcome.End == TShredEnd::AtRestart);
    // The walk hands a folder's files on one after another.
    std::wstring Folder = WithoutTrailingSeparator(ExtractFileDir(FileAdd));
    if (Folder == FLastDir) return;
    FLastDir = Folder;
    FShreddedDirs.insert(std::move(Folder));
}

void TShredJob::Leave(const std::wstring& Path, TLeftReason Reason, bool bAtRestart)
{
    FLeft.push_back(TLeftFile{Path, Reason, bAtRestart});
}

void TShredJob::CountUnreachable(const std::wstring& FileAdd)
{
    ++FTally.Unreachable;
    Leave(FileAdd, TLeftReason::Unreachable);
}

void TShredJob::CountUnread(const std::wstring& Path, bool bFolder, DWORD Error)
{
    // An entry whose own name no path can express ("what?.txt" from a Linux
    // disk, listed again after a job) is the name it was in its folder.
    if (!bFolder && Error == ERROR_INVALID_NAME) {
        CountUnreachable(Path);
        return;
    }
    ++(bFolder ? FTally.FoldersUnlisted : FTally.EntriesUnreachable);
    Leave(Path, bFolder ? TLeftReason::FolderUnlisted : TLeftReason::EntryUnreachable);
}

void TShredJob::EntryFinished(const std::wstring& ItemText, bool bStopped)
{
    const std::wstring Entry = WithoutTrailingSeparator(ItemText);
    std::set<std::wstring> Emptied;
    for (const std::wstring& Folder : FShreddedDirs)
        if (InsideEntry(Folder, Entry)) Emptied.insert(Folder);
    FShreddedDirs.clear();
    FLastDir.clear();
    // A folder entry leaves no empty tree behind, whose folder names can tell
    // as much as file names: once its walk is over, every folder in it that is
    // now empty goes, deepest first, the entry's own last. After a stop only
    // the folders its shredded files emptied. Never through a link: an entry
    // that is one, or a file entry, is no folder to remove.
    if (bStopped && Emptied.empty()) return;
    if (!GetAttributes(Entry).IsRealFolder()) return;
    if (bStopped) {
        FGuard.RemoveEmptyTree(Entry, nullptr, &Emptied);
        return;
    }
    // A folder that will not go although its listing holds nothing holds
    // names the listing does not show: under Wine, dangling links and link
    // loops. It is left, and said so.
    std::vector<std::wstring> Hiding;
    FGuard.RemoveEmptyTree(Entry, &Hiding);
    for (const std::wstring& Folder : Hiding) {
        ++FTally.FoldersHidingNames;
        Leave(Folder, TLeftReason::FolderHidesNames);
    }
}
