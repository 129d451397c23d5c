#include "batch/Obj_SearchEngine.h"

#include <deque>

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
        // Entered only when the folder held is the entry itself, no link swapped in since.
        TFolderHandle Folder = TFolderHandle::Open(Root, false);
        if (Folder) {
            SearchDir(std::move(Folder), Root.back() == L'\\' ? Root : Root + L"\\");
            return;
        }
        // A folder that cannot be opened (access denied) is said, as one that cannot be listed.
        if (Folder.Error() != ERROR_DIRECTORY) {
            if (!NothingThere(Folder.Error()) && FOnUnread) FOnUnread(this, Root, true, Folder.Error());
            return;
        }
    }
    // A single file, or a root that is itself a link, is reported once,
    // whatever the switches and the keywords say; a link is never followed.
    const TFolderListing one = TFolderListing::Entry(Root);
    if (one.Have()) DoFound(ExtractFilePath(Root), RecOf(one.Data()));
}

void TFileSearchEngine::SearchDir(TFolderHandle Root, std::wstring Dir)
{
    // One level of the walk: the folder held, its listing read through that
    // handle, and the folder as its parent listed it (reported after its
    // contents). Levels live on the heap, not the call stack, so that a chain
    // thousands of folders deep costs each folder the same; Dir grows and
    // shrinks by one name, never rebuilt from the root.
    struct TLevel {
        TFolderHandle Folder;
        TFolderListing List;
        size_t DirLength;
        TSearchRec Rec;
        TLevel(TFolderHandle F, size_t Length, TSearchRec R)
            : Folder(std::move(F)), List(TFolderListing::OfHandle(Folder.Get())), DirLength(Length), Rec(std::move(R))
        {
        }
    };
    // A folder that cannot be listed (access denied) holds files the walk
    // never sees: it is said, and nothing in it is touched.
    auto Enter = [&](std::deque<TLevel>& Levels, TFolderHandle Folder, TSearchRec Rec) {
        Levels.emplace_back(std::move(Folder), Dir.size(), std::move(Rec));
        const DWORD Error = Levels.back().List.Error();
        if (!NothingThere(Error) && FOnUnread) FOnUnread(this, WithoutTrailingSeparator(Dir), true, Error);
        if (FOnPump) FOnPump();
    };
    std::deque<TLevel> Levels;
    Enter(Levels, std::move(Root), TSearchRec{});
    while (!Levels.empty()) {
        if (FAborted) return;
        TLevel& Top = Levels.back();
        if (!Top.List.Have()) {
            // The folder is done.
            TSearchRec Rec = std::move(Top.Rec);
            Levels.pop_back();
            if (Levels.empty()) return;
            Dir.resize(Levels.back().DirLength);
            if (!FbNoOnResponDir) DoFound(Dir, Rec);
            continue;
        }
        TSearchRec rec = RecOf(Top.List.Data());

        // A folder whose listed name is no name of its own ("..\out" from a
        // Linux disk) is never entered: joined to Dir it would name a folder
        // elsewhere. It is reported as the leaf it is, and reaches nothing.
        if (IsRealFolder(rec.Attr) && IsOneName(rec.Name)) {
            if (!FbIncludeSubDir) {
                Top.List.Next();
                if (!FbNoOnResponDir) DoFound(Dir, rec);
                continue;
            }
            // Entered through its parent's handle, and only when it is still
            // the folder listed: a folder swapped for a link since (under Wine
            // the open follows it to its target, whose index differs) is
            // reported as the link it now is, for the shredder to leave.
            TFolderHandle Sub = Top.Folder.OpenListed(Top.List, false);
            Top.List.Next();
            if (!Sub) {
                if (Sub.Error() == ERROR_DIRECTORY) {
                    DoFound(Dir, rec);
                    continue;
                }
                // A folder that cannot be opened (access denied) is said, as one that cannot be listed.
                if (!NothingThere(Sub.Error()) && FOnUnread) FOnUnread(this, Dir + rec.Name, true, Sub.Error());
                if (!FbNoOnResponDir) DoFound(Dir, rec);
                continue;
            }
            Dir += rec.Name;
            Dir += L'\\';
            Enter(Levels, std::move(Sub), std::move(rec));
        } else {
            Top.List.Next();
            // Files, and links to folders: a junction or folder link could lead
            // the walk out of the root and hand files elsewhere to the shredder,
            // so it is not entered but reported as the link it is, for the
            // shredder to remove as a link or leave.
            if (FFilterKWList && ContainsKeyword(rec.Name, FFilterKWList)) continue;
            DoFound(Dir, rec);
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
