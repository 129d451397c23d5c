#include "batch/Obj_SearchEngine.h"

#include "base/Exception.h"
#include "base/SysUtils.h"
#include "fs/FileSystem.h"
#include "fs/LongPaths.h"

namespace {

TSearchRec RecOf(const WIN32_FIND_DATAW& Data)
{
    TSearchRec rec;
    rec.Name = Data.cFileName;
    rec.Attr = Data.dwFileAttributes;
    rec.Size = int64_t((uint64_t(Data.nFileSizeHigh) << 32) | Data.nFileSizeLow);
    rec.LastWriteTime = Data.ftLastWriteTime;
    return rec;
}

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

void TFileSearchEngine::Search(const std::wstring& ARootDir, bool bIncludeSubDir, bool bNoOnResponDir)
{
    struct TWorkingGuard {
        bool& Flag;
        ~TWorkingGuard() { Flag = false; }
    } guard{FWorking};

    FAborted = false;
    FWorking = true;
    FbIncludeSubDir = bIncludeSubDir;
    FbNoOnResponDir = bNoOnResponDir;

    // With a trailing "\" the system would look through a link at its target.
    const std::wstring Root = WithoutTrailingSeparator(ARootDir);
    const TAttributes attr = GetAttributes(Root);
    if (!attr.Exists()) {
        // A path past the system's limit, or below a folder that may not be
        // searched, is there all the same: it is said, not skipped.
        if (!NothingThere(attr.Error) && FOnUnread) FOnUnread(this, ARootDir, false, attr.Error);
        return;
    }
    if (attr.IsRealFolder()) {
        SearchDir(ARootDir);
        return;
    }
    // A single file, or a root that is itself a link, is reported once,
    // whatever the switches and the keywords say; a link is never followed.
    const TFolderListing one = TFolderListing::Entry(Root);
    if (one.Have()) DoFound(ExtractFilePath(Root), RecOf(one.Data()));
}

void TFileSearchEngine::SearchDir(std::wstring Dir)
{
    if (Dir.empty() || Dir.back() != L'\\') Dir += L'\\';

    // The listing asks for the literal name, which reaches names the plain
    // form would rewrite and paths of any length; the reports keep Dir as given.
    TFolderListing list(Dir);
    // A folder that cannot be listed (access denied, a path past the limit)
    // holds files the walk never sees: it is said, and nothing in it is touched.
    if (!NothingThere(list.Error())) {
        if (FOnUnread) FOnUnread(this, WithoutTrailingSeparator(Dir), true, list.Error());
        return;
    }
    for (; list.Have(); list.Next()) {
        if (FAborted) return;
        const WIN32_FIND_DATAW& data = list.Data();

        // A folder whose listed name is no name of its own ("..\out" from a
        // Linux disk) is never entered: joined to Dir it would name a folder
        // elsewhere. It is reported as the leaf it is, and reaches nothing.
        if (IsRealFolder(data.dwFileAttributes) && IsOneName(data.cFileName)) {
            TSearchRec rec = RecOf(data);
            if (FbIncludeSubDir) SearchDir(Dir + rec.Name + L"\\");
            // An abort inside the subtree reports nothing more, not even the folder that held it.
            if (!FbNoOnResponDir && !FAborted) DoFound(Dir, rec);
        } else {
            // Files, and links to folders: a junction or folder link could lead
            // the walk out of the root and hand files elsewhere to the shredder,
            // so it is not entered but reported as the link it is, for the
            // shredder to remove as a link or leave.
            if (FFilterKWList && ContainsKeyword(data.cFileName, FFilterKWList)) continue;
            DoFound(Dir, RecOf(data));
        }
    }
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
