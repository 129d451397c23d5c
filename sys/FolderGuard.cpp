#include "sys/FolderGuard.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>

#include "base/SysUtils.h"
#include "fs/LongPaths.h"

namespace {

std::wstring ShellFolder(int Csidl)
{
    wchar_t Path[MAX_PATH];
    return SUCCEEDED(SHGetFolderPathW(nullptr, Csidl, nullptr, SHGFP_TYPE_CURRENT, Path)) ? Path : L"";
}

std::wstring KnownFolder(REFKNOWNFOLDERID Id)
{
    PWSTR Path = nullptr;
    std::wstring Out;
    if (SUCCEEDED(SHGetKnownFolderPath(Id, 0, nullptr, &Path)) && Path) Out = Path;
    CoTaskMemFree(Path);
    return Out;
}

// X:, X:\, \\server\share and \\server\share\ (any letter case), however
// written: with "/", with "." or ".." in it, or in the literal form. A share
// is known by its name alone, so \\server\share\a\.. must read as one too.
bool IsRootByName(const std::wstring& Given)
{
    std::wstring Path = LiteralPath(Given);
    if (Path.rfind(L"\\\\?\\UNC\\", 0) == 0) Path = L"\\\\" + Path.substr(8);
    else if (Path.rfind(L"\\\\?\\", 0) == 0 || Path.rfind(L"\\\\.\\", 0) == 0) Path = Path.substr(4);
    for (wchar_t& c : Path)
        if (c == L'/') c = L'\\';
    Path = WithoutTrailingSeparator(Path);
    if (Path.size() >= 2 && Path[1] == L':') return Path.size() == 2 || (Path.size() == 3 && Path[2] == L'\\');
    if (Path.size() > 2 && Path[0] == L'\\' && Path[1] == L'\\') {
        // server, share: one more separator at most.
        return std::count(Path.begin() + 2, Path.end(), L'\\') <= 1;
    }
    return false;
}

bool Contains(const std::vector<uint64_t>& Set, uint64_t Index)
{
    return std::find(Set.begin(), Set.end(), Index) != Set.end();
}

}  // namespace

void TFolderGuard::Load() const
{
    if (FbLoaded) return;
    FbLoaded = true;
    // A drive without a disk in it must not ask the user to insert one.
    const UINT OldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    wchar_t Drives[512] = {};
    const DWORD Length = GetLogicalDriveStringsW(DWORD(std::size(Drives)), Drives);
    for (const wchar_t* d = Drives; Length > 0 && Length < std::size(Drives) && *d; d += wcslen(d) + 1) {
        const UINT Type = GetDriveTypeW(d);
        uint64_t Index;
        // Under Wine a drive letter is a folder of the Linux system: known by its index too.
        if ((Type == DRIVE_FIXED || Type == DRIVE_REMOVABLE || Type == DRIVE_RAMDISK) && GetFileIndex(d, Index))
            FRefused.push_back(Index);
    }
    std::vector<std::wstring> System = {ShellFolder(CSIDL_WINDOWS), ShellFolder(CSIDL_PROGRAM_FILES),
                                        ShellFolder(CSIDL_PROGRAM_FILESX86), KnownFolder(FOLDERID_UserProfiles),
                                        ShellFolder(CSIDL_PROFILE)};
    for (std::wstring Folder : System) {
        // The folder and every folder that holds it, up to its root.
        while (!Folder.empty()) {
            uint64_t Index;
            if (GetFileIndex(Folder, Index)) FRefused.push_back(Index);
            const std::wstring Up = ExtractFileDir(Folder);
            if (Up == Folder) break;
            Folder = Up;
        }
    }
    for (const std::wstring& Folder :
         {ShellFolder(CSIDL_DESKTOPDIRECTORY), ShellFolder(CSIDL_PERSONAL), KnownFolder(FOLDERID_Downloads),
          ShellFolder(CSIDL_MYPICTURES), ShellFolder(CSIDL_MYMUSIC), ShellFolder(CSIDL_MYVIDEO)}) {
        uint64_t Index;
        if (!Folder.empty() && GetFileIndex(Folder, Index)) FKept.push_back(Index);
    }
    SetErrorMode(OldMode);
}

bool TFolderGuard::Refuses(const std::wstring& Path) const
{
    if (IsRootByName(Path)) return true;
    const DWORD Attr = GetFileAttributesW(LiteralPath(Path).c_str());
    // Only a folder can be one of them; a file costs no more than this.
    if (Attr == INVALID_FILE_ATTRIBUTES || !(Attr & FILE_ATTRIBUTE_DIRECTORY)) return false;
    Load();
    uint64_t Index;
    return GetFileIndex(Path, Index) && Contains(FRefused, Index);
}

bool TFolderGuard::MayRemove(const std::wstring& Folder) const
{
    // Folder comes without its trailing separators (RemoveEmptyFolder): with
    // one, the attributes and the index would be those of a link's target.
    auto Known = FMayRemove.find(Folder);
    if (Known != FMayRemove.end()) return Known->second;
    bool bMay = false;
    const DWORD Attr = GetFileAttributesW(LiteralPath(Folder).c_str());
    if (Attr != INVALID_FILE_ATTRIBUTES && (Attr & FILE_ATTRIBUTE_DIRECTORY) && !(Attr & FILE_ATTRIBUTE_REPARSE_POINT) &&
        !IsRootByName(Folder)) {
        Load();
        uint64_t Index;
        bMay = GetFileIndex(Folder, Index) && !Contains(FRefused, Index) && !Contains(FKept, Index);
    }
    // A folder that is not there now is asked about again later.
    if (Attr != INVALID_FILE_ATTRIBUTES) FMayRemove.emplace(Folder, bMay);
    return bMay;
}

bool TFolderGuard::RemoveEmptyFolder(const std::wstring& Given) const
{
    // Through a separator at its end a removal takes a link's target.
    const std::wstring Folder = WithoutTrailingSeparator(Given);
    if (!MayRemove(Folder)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return RemoveDirectoryW(LiteralPath(Folder).c_str()) != FALSE;
}

void TFolderGuard::RemoveEmptyTree(const std::wstring& Folder) const
{
    std::wstring Base = Folder;
    if (Base.empty() || Base.back() != L'\\') Base += L'\\';
    std::vector<std::wstring> Subfolders;
    {
        WIN32_FIND_DATAW Data;
        const HANDLE Find = FindFirstFileW((LiteralPath(Base) + L"*").c_str(), &Data);
        if (Find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring Name = Data.cFileName;
                // "." and "..", and a name such as "..\out" that joined to
                // Base would name a folder elsewhere.
                if (!IsOneName(Name)) continue;
                if ((Data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(Data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                    Subfolders.push_back(Base + Name);
            } while (FindNextFileW(Find, &Data));
            // Closed before any removal: Wine's listings do not share deletion.
            FindClose(Find);
        }
    }
    for (const std::wstring& Sub : Subfolders) RemoveEmptyTree(Sub);
    RemoveEmptyFolder(Folder);
}

std::wstring RefusedFoldersMessage(const std::vector<std::wstring>& Folders)
{
    std::wstring Text;
    for (const std::wstring& Folder : Folders) {
        if (!Text.empty()) Text += L"\n";
        Text += L"\"" + Folder + L"\" cannot be shredded: it is a drive or share root, a system folder or a folder that holds one.";
    }
    return Text;
}
