#include "batch/Obj_SearchEngine.h"

#include "base/Exception.h"
#include "base/SysUtils.h"
#include "fs/LongPaths.h"

namespace {

// Every attribute bit a listing can carry: with this mask no entry is held
// back, hidden, system and read-only ones included.
constexpr DWORD faAnyFile = 0x1FF;

// One open listing; closed on every way out, an error from a handler included.
class TFindListing {
public:
    // Lists Pattern, keeping the entries that Attr admits.
    TFindListing(const std::wstring& Pattern, DWORD Attr)
        : FHandle(FindFirstFileW(Pattern.c_str(), &FData)),
          // Only hidden, system and folder entries can be held back, and only
          // when Attr lacks their bit.
          FExclude(~Attr & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY))
    {
        FHave = FHandle != INVALID_HANDLE_VALUE;
        if (FHave && !Admitted()) Next();
    }
    ~TFindListing()
    {
        if (FHandle != INVALID_HANDLE_VALUE) FindClose(FHandle);
    }
    TFindListing(const TFindListing&) = delete;
    TFindListing& operator=(const TFindListing&) = delete;

    bool Have() const { return FHave; }
    const WIN32_FIND_DATAW& Data() const { return FData; }
    void Next()
    {
        do FHave = FindNextFileW(FHandle, &FData) != FALSE;
        while (FHave && !Admitted());
    }
    TSearchRec Rec() const
    {
        TSearchRec rec;
        rec.Name = FData.cFileName;
        rec.Attr = FData.dwFileAttributes;
        rec.Size = int64_t((uint64_t(FData.nFileSizeHigh) << 32) | FData.nFileSizeLow);
        rec.LastWriteTime = FData.ftLastWriteTime;
        return rec;
    }

private:
    bool Admitted() const { return (FData.dwFileAttributes & FExclude) == 0; }

    WIN32_FIND_DATAW FData{};
    HANDLE FHandle;
    DWORD FExclude;
    bool FHave = false;
};

bool IsFolderToEnter(DWORD Attr)
{
    return (Attr & FILE_ATTRIBUTE_DIRECTORY) && !(Attr & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool IsDotEntry(const wchar_t* Name)
{
    return (Name[0] == L'.' && Name[1] == L'\0') || (Name[0] == L'.' && Name[1] == L'.' && Name[2] == L'\0');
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
    DWORD attr = GetFileAttributesW(LiteralPath(Root).c_str());
    if (attr == INVALID_FILE_ATTRIBUTES) return;
    if (IsFolderToEnter(attr)) {
        SearchDir(ARootDir);
        return;
    }
    // A single file, or a root that is itself a link, is reported once,
    // whatever the switches and the keywords say; a link is never followed.
    TFindListing one(LiteralPath(Root), faAnyFile);
    if (one.Have()) DoFound(ExtractFilePath(Root), one.Rec());
}

void TFileSearchEngine::SearchDir(std::wstring Dir)
{
    if (Dir.empty() || Dir.back() != L'\\') Dir += L'\\';

    // A folder that cannot be listed (gone, access denied) is skipped in silence.
    // The listing asks for the literal name, which reaches names the plain
    // form would rewrite and paths of any length; the reports keep Dir as given.
    for (TFindListing list(LiteralPath(Dir) + L"*", faAnyFile); list.Have(); list.Next()) {
        if (FAborted) return;
        const WIN32_FIND_DATAW& data = list.Data();
        if (IsDotEntry(data.cFileName)) continue;

        // A folder whose listed name is no name of its own ("..\out" from a
        // Linux disk) is never entered: joined to Dir it would name a folder
        // elsewhere. It is reported as the leaf it is, and reaches nothing.
        if (IsFolderToEnter(data.dwFileAttributes) && IsOneName(data.cFileName)) {
            TSearchRec rec = list.Rec();
            if (FbIncludeSubDir) SearchDir(Dir + rec.Name + L"\\");
            // An abort inside the subtree reports nothing more, not even the folder that held it.
            if (!FbNoOnResponDir && !FAborted) DoFound(Dir, rec);
        } else {
            // Files, and links to folders: a junction or folder link could lead
            // the walk out of the root and hand files elsewhere to the shredder,
            // so it is not entered but reported as the link it is, for the
            // shredder to remove as a link or leave.
            if (FFilterKWList && ContainsKeyword(data.cFileName, FFilterKWList)) continue;
            DoFound(Dir, list.Rec());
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
