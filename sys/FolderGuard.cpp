#include "sys/FolderGuard.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>

#include "base/SysUtils.h"
#include "fs/FileSystem.h"
#include "fs/LinkCheck.h"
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

bool Contains(const std::vector<uint64_t>& Set, uint64_t Index)
{
    return std::find(Set.begin(), Set.end(), Index) != Set.end();
}

}  // namespace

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

TFolderGuard::TFolderGuard()
{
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
    // The folder and every folder that holds it, up to its root.
    auto RefuseWithHolders = [this](std::wstring Folder) {
        while (!Folder.empty()) {
            uint64_t Index;
            if (GetFileIndex(Folder, Index)) FRefused.push_back(Index);
            const std::wstring Up = ExtractFileDir(Folder);
            if (Up == Folder) break;
            Folder = Up;
        }
    };
    for (const std::wstring& Folder : System) RefuseWithHolders(Folder);
    // The running program's own folder, and under Wine the system it runs on:
    // its drive (Wine's C:) is a folder of the host, and the host folders
    // that hold it (the prefix, the home) hold the running system too.
    wchar_t Own[MAX_PATH * 4];
    const DWORD OwnLength = GetModuleFileNameW(nullptr, Own, DWORD(std::size(Own)));
    std::vector<std::wstring> Anchors;
    if (OwnLength > 0 && OwnLength < std::size(Own)) Anchors.push_back(ExtractFileDir(Own));
    const std::wstring Windows = ShellFolder(CSIDL_WINDOWS);
    if (!Windows.empty()) Anchors.push_back(ExtractFileDrive(Windows) + L"\\");
    for (const std::wstring& Anchor : Anchors) {
        RefuseWithHolders(Anchor);
        for (const std::wstring& Host : HostFoldersHolding(Anchor)) {
            uint64_t Index;
            if (GetFileIndex(Host, Index)) FRefused.push_back(Index);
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
    // Only a folder can be one of them; a file costs no more than this.
    if (!GetAttributes(Path).IsFolder()) return false;
    uint64_t Index;
    return GetFileIndex(Path, Index) && Contains(FRefused, Index);
}

bool TFolderGuard::MayRemove(const std::wstring& Given) const
{
    // Without its trailing separators: with one, the attributes and the
    // index would be those of a link's target.
    const std::wstring Folder = WithoutTrailingSeparator(Given);
    if (!GetAttributes(Folder).IsRealFolder() || IsRootByName(Folder)) return false;
    uint64_t Index;
    return GetFileIndex(Folder, Index) && !Contains(FRefused, Index) && !Contains(FKept, Index);
}

std::wstring TFolderGuard::CacheKey(const std::wstring& Folder)
{
    const std::wstring Volume = UpperCaseAscii(ExtractFileDrive(Folder));
    auto Known = FIgnoresCase.find(Volume);
    if (Known == FIgnoresCase.end()) Known = FIgnoresCase.emplace(Volume, VolumeIgnoresCase(Folder)).first;
    if (!Known->second) return Folder;
    std::wstring Key = Folder;
    CharUpperBuffW(Key.data(), DWORD(Key.size()));
    return Key;
}

TFolderRemoval TFolderGuard::RemoveEmptyFolder(const std::wstring& Given)
{
    const std::wstring Folder = WithoutTrailingSeparator(Given);
    const std::wstring Key = CacheKey(Folder);
    auto Known = FMayRemove.find(Key);
    bool bMay;
    if (Known != FMayRemove.end()) {
        bMay = Known->second;
    } else {
        bMay = MayRemove(Folder);
        // A folder that is not there now is asked about again later.
        if (GetAttributes(Folder).Exists()) FMayRemove.emplace(Key, bMay);
    }
    if (!bMay) return TFolderRemoval::Kept;
    const TFsResult Removed = RemoveFolderPath(Folder);
    if (Removed) return TFolderRemoval::Removed;
    switch (Removed.Error) {
    case ERROR_DIR_NOT_EMPTY: return TFolderRemoval::NotEmpty;
    case ERROR_SHARING_VIOLATION: return TFolderRemoval::Busy;
    default: return TFolderRemoval::Failed;
    }
}

TFolderRemoval TFolderGuard::RemoveEmptyTree(const std::wstring& Folder, std::vector<std::wstring>* HidingNames)
{
    std::wstring Base = Folder;
    if (Base.empty() || Base.back() != L'\\') Base += L'\\';
    std::vector<std::wstring> Subfolders;
    bool bOnlyFolders = true;
    {
        TFolderListing List(Base);
        if (List.Error() != ERROR_SUCCESS) bOnlyFolders = false;
        for (; List.Have(); List.Next()) {
            const WIN32_FIND_DATAW& Data = List.Data();
            // A name such as "..\out", joined to Base, would name a folder elsewhere.
            if (IsRealFolder(Data.dwFileAttributes) && IsOneName(Data.cFileName)) Subfolders.push_back(Base + Data.cFileName);
            else bOnlyFolders = false;
        }
        // Closed before any removal: Wine's listings do not share deletion.
    }
    bool bAllGone = true;
    for (const std::wstring& Sub : Subfolders)
        if (RemoveEmptyTree(Sub, HidingNames) != TFolderRemoval::Removed) bAllGone = false;
    const TFolderRemoval Removal = RemoveEmptyFolder(Folder);
    if (Removal == TFolderRemoval::NotEmpty && bOnlyFolders && bAllGone && HidingNames) HidingNames->push_back(Folder);
    return Removal;
}
