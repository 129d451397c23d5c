#include "batch/Obj_SearchEngine.h"


#include "base/Exception.h"
#include "base/Finally.h"
#include "base/SysUtils.h"
#include "fs/FileSystem.h"
#include "fs/LongPaths.h"

namespace {

// Nothing to read rather than something that cannot be read: the path is
// not there (any more), or the folder holds nothing.
bool NothingThere(DWORD Error)
{
    return Error == ERROR_SUCCESS || Error == ERROR_FILE_NOT_FOUND || Error == ERROR_PATH_NOT_FOUND ||
           Error == ERROR_NO_MORE_FILES;
}

}  // namespace

TFileSearchEngine::TFileSearchEngine(TStrings* FilterKWList) : TComponent(nullptr), FFilterKWList(FilterKWList) {}

void TFileSearchEngine::SetAborted(bool Value)
{
    if (FAborted != Value) FAborted = Value;
}

void TFileSearchEngine::DoFound(const std::wstring& BasePath, const TSearchRec& FoundRec)
{
    if (FOnFound) FOnFound(this, BasePath, FoundRec);
}

void TFileSearchEngine::Begin(bool bIncludeSubDir, bool bNoOnResponDir)
{
    FAborted = false;
    FbEnteredRoot = false;
    FbIncludeSubDir = bIncludeSubDir;
    FbNoOnResponDir = bNoOnResponDir;
}

void TFileSearchEngine::Search(const std::wstring& ARootDir, bool bIncludeSubDir, bool bNoOnResponDir)
{
    Search(ARootDir, bIncludeSubDir, bNoOnResponDir, TListedIdentity{});
}

void TFileSearchEngine::Search(const std::wstring& ARootDir, bool bIncludeSubDir, bool bNoOnResponDir,
                               const TListedIdentity& Expected)
{
    FWorking = true;
    TFinally working{[this] { FWorking = false; }};
    Begin(bIncludeSubDir, bNoOnResponDir);

    // With a trailing "\" the system would look through a link at its target.
    const std::wstring Root = WithoutTrailingSeparator(ARootDir);
    const TAttributes attr = GetAttributes(Root);
    if (!attr.Exists()) {
        RootNotReached(ARootDir, ARootDir, false, attr.Error);
        return;
    }
    auto Changed = [&](const TListedIdentity& Now) {
        if (Expected.SameAs(Now)) return false;
        if (FOnChanged) FOnChanged(ARootDir);
        return true;
    };
    if (attr.IsRealFolder()) {
        // Entered only when the folder held is the entry itself, no link swapped in since.
        TFolderHandle Folder;
        const TFsResult Opened = TFolderHandle::Open(Root, false, Folder);
        if (Folder) {
            if (Expected.Known() && Changed(IdentityOfHandle(Folder.Get()))) return;
            SearchDir(std::move(Folder), Root.back() == L'\\' ? Root : Root + L"\\");
            return;
        }
        // A folder that cannot be opened (access denied) is said, as one that cannot be listed.
        if (Opened.Error != ERROR_DIRECTORY) {
            if (!NothingThere(Opened.Error) && FOnUnread) FOnUnread(this, Root, true, Opened.Error);
            return;
        }
    }
    // A single file, or a root that is itself a link, is reported once,
    // whatever the switches and the keywords say; a link is never followed.
    // Its folder is held from here on, as a walk holds the folders it lists.
    if (Expected.Known() && Changed(IdentityOf(Root))) return;
    DWORD Error = ERROR_SUCCESS;
    TListedEntry One = ListedEntryOf(Root, Error);
    if (One.Name.empty()) {
        // Its folder cannot be held as itself (a link in its place): said, never passed over.
        RootNotReached(ARootDir, ARootDir, false, Error);
        return;
    }
    // Whoever acts on it opens it again: checked against the same index then.
    if (Expected.Known() && One.Index == 0 && !(One.Attr & FILE_ATTRIBUTE_REPARSE_POINT)) One.Index = Expected.Id.Index;
    Report(ExtractFilePath(Root), One);
}

void TFileSearchEngine::Search(const TListedEntry& Root, const std::wstring& RootPath, bool bIncludeSubDir,
                               bool bNoOnResponDir)
{
    FWorking = true;
    TFinally working{[this] { FWorking = false; }};
    Begin(bIncludeSubDir, bNoOnResponDir);
    const std::wstring Path = WithoutTrailingSeparator(RootPath);
    if (!Root.Folder || !*Root.Folder || !IsOneName(Root.Name)) {
        if (FOnUnread) FOnUnread(this, RootPath, false, ERROR_INVALID_NAME);
        return;
    }
    if (IsRealFolder(Root.Attr)) {
        TFolderHandle Folder;
        const TFsResult Opened = Root.Folder->OpenFolder(Root.Name, Root.Index, false, Folder);
        if (Folder) {
            SearchDir(std::move(Folder), Path + L"\\");
            return;
        }
        if (Opened.Error != ERROR_DIRECTORY) {
            RootNotReached(RootPath, Path, true, Opened.Error);
            return;
        }
        // No longer the folder listed: reported as the link it now is, for
        // the shredder to leave.
        TListedEntry Now = Root;
        Now.Attr |= FILE_ATTRIBUTE_REPARSE_POINT;
        Report(ExtractFilePath(Path), Now);
        return;
    }
    Report(ExtractFilePath(Path), Root);
}

void TFileSearchEngine::RootNotReached(const std::wstring& Given, const std::wstring& Path, bool bFolder, DWORD Error)
{
    // A path past the system's limit, or below a folder that may not be
    // searched, is there all the same: it is said, not skipped.
    if (NothingThere(Error)) {
        if (FOnMissing) FOnMissing(Given);
    } else if (FOnUnread) {
        FOnUnread(this, Path, bFolder, Error);
    }
}

void TFileSearchEngine::Report(const std::wstring& Dir, const TListedEntry& Entry)
{
    if (FOnListed) FOnListed(this, Dir, Entry);
    TSearchRec rec;
    rec.Name = Entry.Name;
    rec.Attr = Entry.Attr;
    rec.Size = Entry.Size;
    rec.LastWriteTime = Entry.LastWriteTime;
    DoFound(Dir, rec);
}

// The search's policy over the one walk: which folders it enters, what it
// reports, and what it says it could not read.
class TFileSearchEngine::TVisitor : public TWalkVisitor {
public:
    explicit TVisitor(TFileSearchEngine& Search) : S(Search) {}

    bool Enter(const TListedEntry&, const std::wstring&) override { return S.FbIncludeSubDir; }
    void Entered(const std::wstring& Path, DWORD ListError, bool) override
    {
        // A folder that cannot be listed (access denied) holds files the walk
        // never sees: it is said, and nothing in it is touched.
        if (!NothingThere(ListError) && S.FOnUnread) S.FOnUnread(&S, Path, true, ListError);
    }
    void Leaf(const TListedEntry& Entry, const std::wstring& Dir, DWORD OpenError) override
    {
        if (OpenError == ERROR_DIRECTORY) {
            // Swapped for a link since it was listed (under Wine the open
            // follows it to its target, whose index differs): reported as the
            // link it now is, for the shredder to leave.
            TListedEntry Now = Entry;
            Now.Attr |= FILE_ATTRIBUTE_REPARSE_POINT;
            S.Report(Dir, Now);
            return;
        }
        if (IsRealFolder(Entry.Attr) && IsOneName(Entry.Name)) {
            // A folder that cannot be opened (access denied) is said, as one that cannot be listed.
            if (OpenError != ERROR_SUCCESS && !NothingThere(OpenError) && S.FOnUnread)
                S.FOnUnread(&S, Dir + Entry.Name, true, OpenError);
            if (!S.FbNoOnResponDir) S.Report(Dir, Entry);
            return;
        }
        // Files, links to folders and names that are no name of their folder
        // ("..\\out" from a Linux disk): a link could lead the walk out of the
        // root, and a joined odd name would name a folder elsewhere, so none
        // is entered; each is reported as the leaf it is.
        if (S.FFilterKWList && ContainsKeyword(Entry.Name, S.FFilterKWList)) return;
        S.Report(Dir, Entry);
    }
    void Done(TFolderHandle&, const TListedEntry& AsListed, const std::wstring& Dir, const std::wstring&) override
    {
        // The root itself is never reported.
        if (AsListed.Folder && !S.FbNoOnResponDir) S.Report(Dir, AsListed);
    }
    void Pump() override
    {
        if (S.FOnPump) S.FOnPump();
    }
    bool Aborted() override { return S.FAborted; }

private:
    TFileSearchEngine& S;
};

void TFileSearchEngine::SearchDir(TFolderHandle Root, const std::wstring& Dir)
{
    FbEnteredRoot = true;
    TVisitor Visitor(*this);
    WalkFolder(std::move(Root), Dir, false, false, Visitor);
}

bool ContainsKeyword(const std::wstring& Name, TStrings* KWList)
{
    if (!KWList) throw Exception(L"ERROR! Keyword List is empty");
    if (KWList->Count() == 0 || Name.empty()) return false;
    const std::wstring name = UpperCaseAscii(Name);
    for (int i = 0; i < KWList->Count(); ++i) {
        const std::wstring keyword = UpperCaseAscii(KWList->Get(i));
        // find() would match an empty keyword everywhere; an empty line matches nothing.
        if (!keyword.empty() && name.find(keyword) != std::wstring::npos) return true;
    }
    return false;
}
