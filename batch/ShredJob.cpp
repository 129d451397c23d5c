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
    FGuard = TFolderGuard{};
}

void TShredJob::ShredFile(const std::wstring& FileAdd)
{
    FEngine.DestroyFile(FileAdd);
    FTally.Add(FEngine.LastOutcome());
    // The walk hands a folder's files on one after another.
    std::wstring Folder = ExtractFileDir(FileAdd);
    if (Folder == FLastDir) return;
    FLastDir = Folder;
    FShreddedDirs.insert(std::move(Folder));
}

void TShredJob::CountUnreachable(const std::wstring&) { ++FTally.Unreachable; }

void TShredJob::EntryFinished(const std::wstring& ItemText, bool bStopped)
{
    const std::wstring Entry = WithoutTrailingSeparator(ItemText);
    std::vector<std::wstring> Folders;
    for (const std::wstring& Folder : FShreddedDirs)
        if (InsideEntry(Folder, Entry)) Folders.push_back(Folder);
    FShreddedDirs.clear();
    FLastDir.clear();
    // A folder entry leaves no empty tree behind, whose folder names can tell
    // as much as file names: once its walk is over, every folder in it that is
    // now empty goes, deepest first, the entry's own last (the folders of its
    // shredded files among them). Never through a link: an entry that is one
    // was left as it is.
    if (!bStopped && GetAttributes(Entry).IsRealFolder()) {
        FGuard.RemoveEmptyTree(Entry);
        return;
    }
    // After a stop, the folders that shredding emptied; deepest first, so
    // that a folder emptied by its subfolder's removal goes too.
    std::sort(Folders.begin(), Folders.end(),
              [](const std::wstring& A, const std::wstring& B) { return A.size() > B.size(); });
    for (const std::wstring& Folder : Folders) FGuard.RemoveEmptyFolder(Folder);
}
