#include "batch/ShredJob.h"

#include <algorithm>

#include "base/SysUtils.h"
#include "fs/FileSystem.h"
#include "fs/LongPaths.h"

void TJobTally::Add(const TShredOutcome& Outcome)
{
    switch (Outcome.End) {
    case TShredEnd::LeftLink: ++Links; return;
    case TShredEnd::Unreachable: ++Unreachable; return;
    case TShredEnd::NotRemoved: ++NotRemoved; return;
    case TShredEnd::AtRestart: ++AtRestart; break;
    case TShredEnd::Gone: break;
    case TShredEnd::Absent:
    case TShredEnd::Aborted: return;
    }
    // Deleted now or at the restart, its old bytes stay on the disk.
    if (!Outcome.bOverwritten) ++NotOverwritten;
}

TShredJob::TShredJob(TFilesDestroy& Engine) : FEngine(Engine) {}

void TShredJob::Begin()
{
    FTally = TJobTally{};
    FBusyDirs.clear();
    FGuard = TFolderGuard{};
}

void TShredJob::ShredFile(const std::wstring& FileAdd)
{
    FEngine.DestroyFile(FileAdd);
    FTally.Add(FEngine.LastOutcome());
    // Succeeds only once the folder is empty, so the folder goes with its last file.
    const std::wstring Folder = ExtractFileDir(FileAdd);
    if (FGuard.RemoveEmptyFolder(Folder) == TFolderRemoval::Busy) {
        // The walk is still listing this folder, and a listing that does not
        // share deletion (Wine's) keeps the folder from going: it is tried
        // again once the entry's walk has closed its listings.
        if (std::find(FBusyDirs.begin(), FBusyDirs.end(), Folder) == FBusyDirs.end()) FBusyDirs.push_back(Folder);
    }
}

void TShredJob::CountUnreachable(const std::wstring&) { ++FTally.Unreachable; }

void TShredJob::EntryFinished(const std::wstring& ItemText, bool bStopped)
{
    // Deepest first, so that a folder emptied by its subfolder's removal goes too.
    std::sort(FBusyDirs.begin(), FBusyDirs.end(),
              [](const std::wstring& A, const std::wstring& B) { return A.size() > B.size(); });
    for (const std::wstring& Folder : FBusyDirs) FGuard.RemoveEmptyFolder(Folder);
    FBusyDirs.clear();
    // A folder entry leaves no empty tree behind, whose folder names can tell
    // as much as file names: once its walk is over, every folder in it that is
    // now empty goes, deepest first, the entry's own last. Not after a Stop,
    // and never through a link (an entry that is one was left as it is).
    if (!bStopped && GetAttributes(ItemText).IsRealFolder()) FGuard.RemoveEmptyTree(ItemText);
    // The folder that holds the entry, also for one written with a final separator.
    FGuard.RemoveEmptyFolder(ExtractFileDir(WithoutTrailingSeparator(ItemText)));
}
