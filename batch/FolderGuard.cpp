#include "batch/FolderGuard.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <deque>
#include <optional>

#include "base/SysUtils.h"
#include "fs/FileSystem.h"
#include "fs/FolderWalk.h"
#include "fs/LinkCheck.h"
#include "fs/LongPaths.h"
#include "sys/ShellHelpers.h"

namespace {

std::wstring ShellFolder(int Csidl)
{
    wchar_t Path[MAX_PATH];
    return SUCCEEDED(SHGetFolderPathW(nullptr, Csidl, nullptr, SHGFP_TYPE_CURRENT, Path)) ? Path : L"";
}

bool Contains(const std::vector<uint64_t>& Set, uint64_t Index)
{
    return std::find(Set.begin(), Set.end(), Index) != Set.end();
}

}  // namespace

namespace {

bool StartsWithIgnoringCase(const std::wstring& S, const wchar_t* Prefix)
{
    const size_t n = wcslen(Prefix);
    return S.size() >= n && SameTextAscii(S.substr(0, n), Prefix);
}

// Path in the literal form with the system's other spellings of it undone:
// the device and object-manager prefixes read as the literal one, "/" as "\",
// and "." and ".." resolved as the path layer resolves them in a plain path.
// Only for telling what a path is: the system itself may read such a path
// otherwise, or not at all.
std::wstring Resolved(const std::wstring& Given)
{
    std::wstring Path = Given;
    for (wchar_t& c : Path)
        if (c == L'/') c = L'\\';
    for (const wchar_t* Prefix : {L"\\\\?\\GLOBALROOT\\??\\", L"\\\\?\\GLOBALROOT\\DosDevices\\",
                                  L"\\\\?\\GLOBALROOT\\GLOBAL??\\", L"\\\\.\\GLOBALROOT\\??\\", L"\\\\.\\", L"\\??\\"}) {
        if (StartsWithIgnoringCase(Path, Prefix)) {
            Path = L"\\\\?\\" + Path.substr(wcslen(Prefix));
            break;
        }
    }
    if (StartsWithIgnoringCase(Path, L"\\\\?\\UNC\\")) return LiteralPath(L"\\\\" + Path.substr(8));
    if (Path.size() >= 6 && StartsWithIgnoringCase(Path, L"\\\\?\\") && Path[5] == L':') {
        std::wstring Plain = Path.substr(4);
        if (Plain.size() == 2) Plain += L'\\';
        return LiteralPath(Plain);
    }
    // Wine's name of the host's file system: \\?\unix\tmp\.. is its root.
    if (StartsWithIgnoringCase(Path, L"\\\\?\\unix") && (Path.size() == 8 || Path[8] == L'\\')) {
        std::vector<std::wstring> Parts;
        for (size_t Start = 9; Start < Path.size();) {
            size_t End = Path.find(L'\\', Start);
            if (End == std::wstring::npos) End = Path.size();
            const std::wstring Part = Path.substr(Start, End - Start);
            if (Part == L"..") {
                if (!Parts.empty()) Parts.pop_back();
            } else if (!Part.empty() && Part != L".") {
                Parts.push_back(Part);
            }
            Start = End + 1;
        }
        std::wstring Out = L"\\\\?\\unix";
        for (const std::wstring& Part : Parts) Out += L"\\" + Part;
        return Parts.empty() ? Out + L"\\" : Out;
    }
    return LiteralPath(Path);
}

}  // namespace

bool IsRootByName(const std::wstring& Given)
{
    std::wstring Path = Resolved(Given);
    if (SameTextAscii(Path, L"\\\\?\\unix\\")) return true;
    if (Path.rfind(L"\\\\?\\UNC\\", 0) == 0) Path = L"\\\\" + Path.substr(8);
    else if (Path.rfind(L"\\\\?\\", 0) == 0) Path = Path.substr(4);
    Path = WithoutTrailingSeparator(Path);
    if (Path.size() >= 2 && Path[1] == L':') return Path.size() == 2 || (Path.size() == 3 && Path[2] == L'\\');
    if (Path.size() > 2 && Path[0] == L'\\' && Path[1] == L'\\') {
        // server, share: one more separator at most.
        return std::count(Path.begin() + 2, Path.end(), L'\\') <= 1;
    }
    return false;
}

void TFolderGuard::Refuse(const std::wstring& Path, bool bHolders)
{
    std::wstring Folder = Path;
    while (!Folder.empty()) {
        uint64_t Index;
        if (GetFileIndex(Folder, Index)) {
            FRefused.push_back(Index);
            FRefusedFolders.push_back({Index, Folder});
        }
        if (!bHolders) return;
        const std::wstring Up = ExtractFileDir(Folder);
        if (Up == Folder) break;
        Folder = Up;
    }
}

TFolderGuard::TFolderGuard()
{
    // A drive without a disk in it must not ask the user to insert one.
    const UINT OldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    wchar_t Drives[512] = {};
    const DWORD Length = GetLogicalDriveStringsW(DWORD(std::size(Drives)), Drives);
    for (const wchar_t* d = Drives; Length > 0 && Length < std::size(Drives) && *d; d += wcslen(d) + 1) {
        const UINT Type = GetDriveTypeW(d);
        // Under Wine a drive letter is a folder of the Linux system: known by its identity too.
        if (Type == DRIVE_FIXED || Type == DRIVE_REMOVABLE || Type == DRIVE_RAMDISK) Refuse(d, false);
    }
    std::vector<std::wstring> System = {ShellFolder(CSIDL_WINDOWS), ShellFolder(CSIDL_PROGRAM_FILES),
                                        ShellFolder(CSIDL_PROGRAM_FILESX86), KnownFolderPath(FOLDERID_UserProfiles),
                                        ShellFolder(CSIDL_PROFILE)};
    // The folder and every folder that holds it, up to its root.
    for (const std::wstring& Folder : System) Refuse(Folder, true);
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
        Refuse(Anchor, true);
        for (const std::wstring& Host : HostFoldersHolding(Anchor)) Refuse(Host, false);
    }
    const std::wstring Desktop = ShellFolder(CSIDL_DESKTOPDIRECTORY);
    const std::wstring Documents = ShellFolder(CSIDL_PERSONAL);
    // Wine leads Desktop and Documents to the host's home when it has no
    // folders of those names: shredding one of them would then take every
    // file of the user's. Wine names the home in a variable of its own.
    wchar_t Home[MAX_PATH * 4];
    const DWORD HomeLength = GetEnvironmentVariableW(L"WINEHOMEDIR", Home, DWORD(std::size(Home)));
    if (HomeLength > 0 && HomeLength < std::size(Home)) {
        const std::wstring HomeFolder = Resolved(Home);
        TFileIdentity OfHome, Led;
        if (GetFileIdentity(HomeFolder, OfHome))
            for (const std::wstring& Known : {Desktop, Documents})
                if (!Known.empty() && GetFileIdentity(Known, Led) && Led == OfHome) {
                    Refuse(HomeFolder, true);
                    break;
                }
    }
    for (const std::wstring& Folder : {Desktop, Documents, KnownFolderPath(FOLDERID_Downloads),
                                       ShellFolder(CSIDL_MYPICTURES), ShellFolder(CSIDL_MYMUSIC), ShellFolder(CSIDL_MYVIDEO)}) {
        uint64_t Index;
        if (!Folder.empty() && GetFileIndex(Folder, Index)) FKept.push_back(Index);
    }
    SetErrorMode(OldMode);
}

bool TFolderGuard::OpensRefused(const std::wstring& Path) const
{
    // Only a folder can be one of them, or a link to one; a file costs no more than this.
    const TAttributes Attr = GetAttributes(Path);
    if (Attr.Exists() && !Attr.IsFolder() && !Attr.IsLink()) return false;
    const TKernelHandle Opened(OpenForAttributes(Path));
    if (!Opened) return false;
    TObjectLook Look;
    // Something opens there and will not say what it is (under Wine
    // \\?\GLOBALROOT\??\Z:\ opens the drive itself): not taken.
    if (!LookAt(Opened.Get(), Look)) return true;
    if (!(Look.Attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    std::optional<TFileIdentity> Own;
    for (const TRefusedFolder& Folder : FRefusedFolders) {
        if (Folder.Index != Look.Index) continue;
        if (!Own) {
            Own.emplace();
            if (!GetHandleIdentity(Opened.Get(), *Own)) return true;
        }
        TFileIdentity Theirs;
        if (!GetFileIdentity(Folder.Path, Theirs) || Theirs == *Own) return true;
    }
    return false;
}

bool TFolderGuard::Refuses(const std::wstring& Path) const
{
    if (IsRootByName(Path)) return true;
    const std::wstring Other = Resolved(Path);
    return OpensRefused(Path) || (Other != LiteralPath(Path) && OpensRefused(Other));
}

bool TFolderGuard::MayRemoveIndex(uint64_t Index) const { return !Contains(FRefused, Index) && !Contains(FKept, Index); }

bool TFolderGuard::MayRemove(const std::wstring& Folder) const
{
    if (IsRootByName(Folder)) return false;
    TFolderHandle Held;
    return TFolderHandle::Open(Folder, false, Held) && MayRemoveIndex(Held.Index());
}

TFolderRemoval TFolderGuard::RemoveHeld(TFolderHandle& Folder) const
{
    if (!MayRemoveIndex(Folder.Index())) return TFolderRemoval::Kept;
    const TFsResult Removed = Folder.Remove();
    if (Removed) return TFolderRemoval::Removed;
    switch (Removed.Error) {
    case ERROR_DIR_NOT_EMPTY: return TFolderRemoval::NotEmpty;
    case ERROR_SHARING_VIOLATION: return TFolderRemoval::Busy;
    default: return TFolderRemoval::Failed;
    }
}

namespace {

// What a folder that could not be held for its removal is: one that another
// handle keeps (under Wine a listing still open on it), or one to keep (a
// link, not a folder, not there).
bool Busy(const TFsResult& Opened) { return Opened.Error == ERROR_SHARING_VIOLATION; }

}  // namespace

TFolderRemoval TFolderGuard::RemoveEmptyFolder(const std::wstring& Folder)
{
    if (IsRootByName(Folder)) return TFolderRemoval::Kept;
    TFolderHandle Held;
    const TFsResult Opened = TFolderHandle::Open(Folder, true, Held);
    if (Held) return RemoveHeld(Held);
    // Another handle keeps it (under Wine a listing still open on it, or the
    // system's own on its folders): busy, unless it is one to keep anyway.
    // A link, no folder, or nothing there: kept.
    if (!Busy(Opened)) return TFolderRemoval::Kept;
    TFolderHandle Looked;
    return TFolderHandle::Open(Folder, false, Looked) && MayRemoveIndex(Looked.Index()) ? TFolderRemoval::Busy
                                                                                         : TFolderRemoval::Kept;
}

namespace {

// The tree removal's policy over the one walk: which folders it enters, and
// which it removes once the walk is done with them.
class TTreeRemoval : public TWalkVisitor {
public:
    TTreeRemoval(std::function<TFolderRemoval(TFolderHandle&)> Remove, std::vector<std::wstring>* HidingNames,
                 const std::set<std::wstring>* Only, std::vector<std::wstring>* Gaining,
                 const std::function<void()>& OnPump)
        : FRemove(std::move(Remove)), FHidingNames(HidingNames), FGaining(Gaining), FOnly(Only), FOnPump(OnPump)
    {
    }

    TFolderRemoval Last = TFolderRemoval::Kept;

    bool Enter(const TListedEntry&, const std::wstring& Path) override
    {
        if (Named(Path) || Holds(Path)) return true;
        FLevels.back().bAllGone = false;
        return false;
    }
    void Entered(const std::wstring& Path, DWORD ListError, bool bRemovable) override
    {
        FLevels.push_back(TLevel{Path, bRemovable, ListError == ERROR_SUCCESS});
    }
    void Leaf(const TListedEntry& Entry, const std::wstring&, DWORD OpenError) override
    {
        // A name such as "..\out" would name a folder elsewhere; a link is never entered.
        if (!IsRealFolder(Entry.Attr) || !IsOneName(Entry.Name)) FLevels.back().bOnlyFolders = false;
        // Not held (swapped for a link since it was listed, or closed to us):
        // it stays, and so does the folder that holds it.
        else if (OpenError != ERROR_SUCCESS) FLevels.back().bAllGone = false;
    }
    void Done(TFolderHandle& Held, const TListedEntry&, const std::wstring&, const std::wstring& Path) override
    {
        // Its listing is read to the end, and what could go under it is gone.
        const TLevel Top = std::move(FLevels.back());
        FLevels.pop_back();
        TFolderRemoval Removal = TFolderRemoval::Kept;
        if (!Top.bRemovable) Removal = TFolderRemoval::Busy;
        else if (Named(Path)) Removal = FRemove(Held);
        if (Removal == TFolderRemoval::NotEmpty && Top.bOnlyFolders && Top.bAllGone && FHidingNames)
            FHidingNames->push_back(Path);
        if (Removal == TFolderRemoval::NotEmpty && !Top.bOnlyFolders && FGaining) FGaining->push_back(Path);
        if (!FLevels.empty() && Removal != TFolderRemoval::Removed) FLevels.back().bAllGone = false;
        Last = Removal;
    }
    void Pump() override
    {
        if (FOnPump) FOnPump();
    }

private:
    // With Only, whether a folder is one of them, and whether one lies below it.
    bool Named(const std::wstring& Path) const { return !FOnly || FOnly->count(Path) > 0; }
    bool Holds(const std::wstring& Path) const
    {
        if (!FOnly) return true;
        const std::wstring Below = Path + L"\\";
        const auto It = FOnly->lower_bound(Below);
        return It != FOnly->end() && It->compare(0, Below.size(), Below) == 0;
    }

    // What a folder's listing showed: only folders, and whether they all went.
    struct TLevel {
        std::wstring Path;
        bool bRemovable;
        bool bOnlyFolders;
        bool bAllGone = true;
    };
    std::vector<TLevel> FLevels;
    std::function<TFolderRemoval(TFolderHandle&)> FRemove;
    std::vector<std::wstring>* FHidingNames;
    std::vector<std::wstring>* FGaining;
    const std::set<std::wstring>* FOnly;
    const std::function<void()>& FOnPump;
};

}  // namespace

TFolderRemoval TFolderGuard::RemoveEmptyTree(const std::wstring& Given, std::vector<std::wstring>* HidingNames,
                                             const std::set<std::wstring>* Only, std::vector<std::wstring>* Gaining,
                                             const TListedIdentity& Expected)
{
    const std::wstring Folder = WithoutTrailingSeparator(Given);
    if (IsRootByName(Folder)) return TFolderRemoval::Kept;
    // A folder another handle keeps from going is still entered: what is under it may go.
    TFolderHandle Root;
    TFsResult Opened = TFolderHandle::Open(Folder, true, Root);
    const bool bRootRemovable = bool(Root);
    if (!Root && Busy(Opened)) Opened = TFolderHandle::Open(Folder, false, Root);
    if (!Root) return Busy(Opened) ? TFolderRemoval::Busy : TFolderRemoval::Kept;
    if (Expected.Known() && !Expected.SameAs(IdentityOfHandle(Root.Get()))) return TFolderRemoval::Moved;
    // Each folder is entered through its parent's handle, only while it is
    // the real folder listed there, and removed through the handle held.
    TTreeRemoval Removal([this](TFolderHandle& Held) { return RemoveHeld(Held); }, HidingNames, Only, Gaining,
                         FOnPump);
    WalkFolder(std::move(Root), Folder, bRootRemovable, true, Removal);
    return Removal.Last;
}
