#include "fs/FolderHandle.h"

#include <winternl.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "fs/LinkCheck.h"
#include "fs/LongPaths.h"

namespace {

constexpr DWORD kFolderAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
// Shared every way: a walk or a removal never keeps another program from its files.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

DWORD Access(bool bForRemoval) { return kFolderAccess | (bForRemoval ? DELETE : 0); }


// Whether Name (relative to Root, or whole when Root is null) opens, as a
// folder, the object of file index Index.
bool OpensFolderOfIndex(HANDLE Root, UNICODE_STRING& Name, uint64_t Index)
{
    OBJECT_ATTRIBUTES Attributes;
    InitializeObjectAttributes(&Attributes, &Name, 0, Root, nullptr);
    IO_STATUS_BLOCK Status;
    HANDLE H = nullptr;
    const NTSTATUS Opened = NtCreateFile(&H, FILE_READ_ATTRIBUTES | SYNCHRONIZE, &Attributes, &Status, nullptr, 0,
                                         kShareAll, FILE_OPEN,
                                         FILE_DIRECTORY_FILE | FILE_OPEN_FOR_BACKUP_INTENT | FILE_SYNCHRONOUS_IO_NONALERT,
                                         nullptr, 0);
    const TKernelHandle There(NT_SUCCESS(Opened) ? H : nullptr);
    uint64_t Found = 0;
    return There && IndexOf(There.Get(), Found) && Found == Index;
}

}  // namespace

TFsResult TFolderHandle::Hold(TKernelHandle H, TFsResult Opened, const uint64_t* Expected, TFolderHandle& Out)
{
    // Made apart from Out, which may be the very handle it was opened from.
    TFolderHandle Held;
    Held.FHandle = std::move(H);
    const TFsResult Done = Held.FHandle ? Held.Check(Expected) : Opened;
    Out = std::move(Held);
    return Done;
}

TFsResult TFolderHandle::Open(const std::wstring& Path, bool bForRemoval, TFolderHandle& Out)
{
    const std::wstring Folder = WithoutTrailingSeparator(Path);
    TKernelHandle H = OpenPath(Folder, Access(bForRemoval), kShareAll,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    const DWORD Error = GetLastError();
    const TFsResult Done = Hold(std::move(H), TFsResult{Error}, nullptr, Out);
    if (Done && !TLinkCheck().IsNamedObject(Out.Get(), Folder)) {
        Out.FHandle.Reset();
        return TFsResult{ERROR_DIRECTORY};
    }
    return Done;
}

TFsResult TFolderHandle::OpenListed(const TFolderListing& Listing, bool bForRemoval, TFolderHandle& Out) const
{
    const WIN32_FIND_DATAW& Data = Listing.Data();
    if (!Listing.Have() || !IsRealFolder(Data.dwFileAttributes)) {
        Out = TFolderHandle();
        return TFsResult{ERROR_DIRECTORY};
    }
    return OpenFolder(Data.cFileName, Listing.FileId(), bForRemoval, Out);
}

TFsResult TFolderHandle::OpenChild(const std::wstring& Name, DWORD Access, DWORD Share, DWORD Disposition,
                                   DWORD Options, TKernelHandle& Out) const
{
    Out.Reset();
    if (!FHandle) return TFsResult{ERROR_INVALID_HANDLE};
    if (!IsOneName(Name)) return TFsResult{ERROR_INVALID_NAME};
    // One name inside this folder, opened from its handle: the system resolves
    // nothing but that name, and a link at it is not followed where the
    // system allows (Wine follows it; the callers' checks catch that).
    UNICODE_STRING Text;
    Text.Buffer = const_cast<PWSTR>(Name.c_str());
    Text.Length = Text.MaximumLength = USHORT(Name.size() * sizeof(wchar_t));
    OBJECT_ATTRIBUTES Attributes;
    InitializeObjectAttributes(&Attributes, &Text, 0, FHandle.Get(), nullptr);
    IO_STATUS_BLOCK Status;
    HANDLE H = nullptr;
    const NTSTATUS Opened = NtCreateFile(&H, Access, &Attributes, &Status, nullptr, FILE_ATTRIBUTE_NORMAL, Share,
                                         Disposition, Options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT,
                                         nullptr, 0);
    if (!NT_SUCCESS(Opened)) return TFsResult{RtlNtStatusToDosError(Opened)};
    Out.Reset(H);
    return TFsResult{};
}

TFsResult TFolderHandle::OpenFolder(const std::wstring& Name, uint64_t ListedId, bool bForRemoval,
                                    TFolderHandle& Out) const
{
    TKernelHandle H;
    const TFsResult Opened = OpenChild(Name, Access(bForRemoval), kShareAll, FILE_OPEN,
                                       FILE_DIRECTORY_FILE | FILE_OPEN_FOR_BACKUP_INTENT, H);
    return Hold(std::move(H), Opened, &ListedId, Out);
}

TFsResult TFolderHandle::OpenEntry(const std::wstring& Name, DWORD Access, DWORD Share, TKernelHandle& Out,
                                   bool bFolderToo) const
{
    // Synchronous, so that the handle reads and writes as one from CreateFileW.
    return OpenChild(Name, Access | SYNCHRONIZE, Share, FILE_OPEN,
                     bFolderToo ? ULONG(FILE_OPEN_FOR_BACKUP_INTENT) : ULONG(FILE_NON_DIRECTORY_FILE), Out);
}

bool TFolderHandle::IsEntryObject(HANDLE Object, const std::wstring& Name, std::wstring* Own, bool* bNameless) const
{
    std::wstring Got, Folder;
    if (FHandle) {
        TLockHeld Held(FLazy);
        if (FObjectName.empty()) static_cast<void>(ObjectName(FHandle.Get(), FObjectName));
        Folder = FObjectName;
    }
    if (Folder.empty() || !ObjectName(Object, Got)) {
        if (bNameless) *bNameless = true;
        return false;
    }
    // The folder as the system names it, then exactly the listed name: a link
    // "case" beside "Case" on a disk that tells case apart, or one that
    // leads anywhere else, names another object.
    const size_t Cut = Got.find_last_of(L'\\');
    if (Cut == std::wstring::npos) return false;
    while (Folder.size() > 1 && Folder.back() == L'\\') Folder.pop_back();
    const std::wstring GotFolder = Got.substr(0, Cut == 0 ? 1 : Cut);
    if (CompareStringOrdinal(GotFolder.c_str(), int(GotFolder.size()), Folder.c_str(), int(Folder.size()), TRUE) !=
        CSTR_EQUAL)
        return false;
    const std::wstring Bare = WithoutTrailingDotsAndSpaces(Name);
    if (WithoutTrailingDotsAndSpaces(Got.substr(Cut + 1)) != Bare) return false;
    // "dot." and "dot" compare equal above: the object must not be the
    // namesake (a link "dot." to "dot" would otherwise pass).
    if (Bare != Name && !Bare.empty()) {
        TKernelHandle Namesake;
        // Only whether a namesake is there and is the object matters, not why none opened.
        static_cast<void>(OpenEntry(Bare, FILE_READ_ATTRIBUTES, kShareAll, Namesake, true));
        TObjectLook Mine, Other;
        if (Namesake && LookAt(Namesake.Get(), Other) && LookAt(Object, Mine) && Mine.Index == Other.Index) return false;
    }
    if (Own) *Own = std::move(Got);
    return true;
}

bool TFolderHandle::IsReachedBy(const std::wstring& Path) const
{
    if (!FHandle) return false;
    TKernelHandle Now = OpenForAttributes(Path);
    uint64_t Index = 0;
    return Now && IndexOf(Now.Get(), Index) && Index == FIndex;
}

bool TFolderHandle::IsStillReached() const
{
    if (!FHandle) return false;
    // No name at all, relative to this handle: the folder itself, as an open
    // by name from it finds it.
    UNICODE_STRING Text{};
    return OpensFolderOfIndex(FHandle.Get(), Text, FIndex);
}

bool TFolderHandle::RenamesOntoItself(HANDLE Opened, const std::wstring& Name) const
{
    // A name that leads to the object is there, and found without a read of
    // the folder in either spelling.
    return bool(Rename(Opened, Name, L""));
}

TFsResult TFolderHandle::RenameEntry(HANDLE Opened, const std::wstring& NewName) const
{
    // Under Wine a name the folder does not hold is looked for by reading the
    // whole folder, since names are found there without regard to case: a
    // fresh name for every file made a folder's job grow with the square of
    // its size. A name in Wine's namespace of host names is taken as it is,
    // one look at the host. A folder of one file gains nothing from finding
    // that spelling, so it is sought at the second new name.
    std::wstring Host;
    {
        // Files of one folder are renamed on several threads at once.
        TLockHeld Held(FLazy);
        if (++FRenames == 2) FHostSpelling = HostSpelling();
        Host = FHostSpelling;
    }
    return Rename(Opened, NewName, Host);
}

TFsResult TFolderHandle::Rename(HANDLE Opened, const std::wstring& Name, const std::wstring& Host) const
{
    const bool bHost = !Host.empty();
    if (!FHandle || !IsOneName(Name)) return TFsResult{ERROR_INVALID_NAME};
    // Straight to the system: the Win32 call reads a relative name against
    // the current folder under Wine, whatever the root folder given.
    const std::wstring Target = bHost ? Host + L"\\" + Name : Name;
    std::vector<uint8_t> Buffer(sizeof(FILE_RENAME_INFO) + (Target.size() + 1) * sizeof(wchar_t));
    auto* Info = reinterpret_cast<FILE_RENAME_INFO*>(Buffer.data());
    // Never over a name that is there. Under Wine the server looks at the new
    // name and renames by the host names in two steps, and a replacing rename
    // removes whatever the name leads to when it comes, unless it is open:
    // a check of ours before it could never cover the time between
    // (docs/wine.md).
    Info->ReplaceIfExists = FALSE;
    Info->RootDirectory = bHost ? nullptr : FHandle.Get();
    Info->FileNameLength = DWORD(Target.size() * sizeof(wchar_t));
    std::copy(Target.begin(), Target.end(), Info->FileName);
    IO_STATUS_BLOCK Status;
    const NTSTATUS Done = NtSetInformationFile(Opened, &Status, Info, ULONG(Buffer.size()), FileRenameInformation);
    return TFsResult{NT_SUCCESS(Done) ? DWORD(ERROR_SUCCESS) : RtlNtStatusToDosError(Done)};
}

std::wstring TFolderHandle::HostSpelling() const
{
    // Wine's own translation of its paths to the host's; it exists only under Wine.
    using TToHost = char*(CDECL*)(LPCWSTR);
    static const auto ToHost = reinterpret_cast<TToHost>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!ToHost || !FHandle) return {};
    std::vector<wchar_t> Path(1024);
    for (;;) {
        const DWORD Length = GetFinalPathNameByHandleW(FHandle.Get(), Path.data(), DWORD(Path.size()), 0);
        if (Length == 0) return {};
        if (Length < Path.size()) break;
        Path.resize(Length + 1);
    }
    char* Host = ToHost(Path.data());
    if (!Host) return {};
    const int Wide = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Host, -1, nullptr, 0);
    std::wstring Spelt(Wide > 0 ? size_t(Wide) : 0, L'\0');
    if (Wide > 0) MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Host, -1, Spelt.data(), Wide);
    HeapFree(GetProcessHeap(), 0, Host);
    if (Spelt.empty()) return {};
    Spelt.pop_back();
    // A host name may hold a backslash, which would split it in two here.
    if (Spelt.find(L'\\') != std::wstring::npos || Spelt.empty() || Spelt[0] != L'/') return {};
    std::replace(Spelt.begin(), Spelt.end(), L'/', L'\\');
    while (!Spelt.empty() && Spelt.back() == L'\\') Spelt.pop_back();
    Spelt = L"\\??\\unix" + Spelt;
    if (Spelt.size() * sizeof(wchar_t) > 0xFFFE) return {};
    // Used only while it leads to this very folder.
    UNICODE_STRING Text;
    Text.Buffer = Spelt.data();
    Text.Length = Text.MaximumLength = USHORT(Spelt.size() * sizeof(wchar_t));
    return OpensFolderOfIndex(nullptr, Text, FIndex) ? Spelt : std::wstring();
}

TFsResult TFolderHandle::OpenAgain(TFolderHandle& Out) const
{
    if (!FHandle) {
        Out = TFolderHandle();
        return TFsResult{ERROR_INVALID_HANDLE};
    }
    // No name at all, relative to this handle: the folder itself.
    UNICODE_STRING Text{};
    OBJECT_ATTRIBUTES Attributes;
    InitializeObjectAttributes(&Attributes, &Text, 0, FHandle.Get(), nullptr);
    IO_STATUS_BLOCK Status;
    HANDLE H = nullptr;
    const NTSTATUS Opened = NtCreateFile(&H, kFolderAccess, &Attributes, &Status, nullptr, 0, kShareAll, FILE_OPEN,
                                         FILE_DIRECTORY_FILE | FILE_OPEN_FOR_BACKUP_INTENT | FILE_SYNCHRONOUS_IO_NONALERT,
                                         nullptr, 0);
    const uint64_t Expected = FIndex;
    return Hold(TKernelHandle(NT_SUCCESS(Opened) ? H : nullptr), TFsResult{RtlNtStatusToDosError(Opened)}, &Expected,
                Out);
}

TFsResult TFolderHandle::OpenToMakeIn(const std::wstring& Path, TFolderHandle& Out)
{
    TKernelHandle H = OpenPath(WithoutTrailingSeparator(Path), kFolderAccess, kShareAll, FILE_FLAG_BACKUP_SEMANTICS);
    const DWORD Error = GetLastError();
    return Hold(std::move(H), TFsResult{Error}, nullptr, Out);
}

TFsResult TFolderHandle::MakeFolder(const std::wstring& Name, TFolderHandle& Out) const
{
    TKernelHandle H;
    const TFsResult Made = OpenChild(Name, Access(true), kShareAll, FILE_CREATE,
                                     FILE_DIRECTORY_FILE | FILE_OPEN_FOR_BACKUP_INTENT, H);
    return Hold(std::move(H), Made, nullptr, Out);
}

TFsResult TFolderHandle::MakeFile(const std::wstring& Name, TKernelHandle& Out) const
{
    return OpenChild(Name, GENERIC_WRITE | SYNCHRONIZE | FILE_READ_ATTRIBUTES, 0, FILE_CREATE, FILE_NON_DIRECTORY_FILE,
                     Out);
}

TFsResult TFolderHandle::OpenOwnFile(const std::wstring& Name, uint64_t ListedId, TKernelHandle& Out) const
{
    TKernelHandle File;
    const TFsResult Opened = OpenChild(Name, DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, kShareAll, FILE_OPEN,
                                       FILE_NON_DIRECTORY_FILE, File);
    Out.Reset();
    if (!Opened) return Opened;
    // An object that cannot be looked at is not taken for the entry listed.
    TObjectLook Look;
    if (!LookAt(File.Get(), Look) || Look.Index != ListedId || Look.Names != 1 ||
        (Look.Attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
        !IsEntryObject(File.Get(), Name))
        return TFsResult{ERROR_DIRECTORY};
    Out = std::move(File);
    return TFsResult{};
}

TFsResult TFolderHandle::Check(const uint64_t* Expected)
{
    // The attributes and the index asked for one by one: the all-in-one
    // query spells the folder's whole name too, and under Wine that costs a
    // look at every folder above it, so a deep chain would cost its square.
    FILE_BASIC_INFO Basic;
    struct {
        LARGE_INTEGER IndexNumber;
    } Internal;
    constexpr auto kFileInternalInformation = FILE_INFORMATION_CLASS(6);
    IO_STATUS_BLOCK Status;
    if (!GetFileInformationByHandleEx(FHandle.Get(), FileBasicInfo, &Basic, sizeof(Basic))) {
        const TFsResult Failed{GetLastError()};
        FHandle.Reset();
        return Failed;
    }
    const NTSTATUS Asked = NtQueryInformationFile(FHandle.Get(), &Status, &Internal, sizeof(Internal), kFileInternalInformation);
    if (!NT_SUCCESS(Asked)) {
        FHandle.Reset();
        return TFsResult{RtlNtStatusToDosError(Asked)};
    }
    FIndex = uint64_t(Internal.IndexNumber.QuadPart);
    if (!IsRealFolder(Basic.FileAttributes) || (Expected && *Expected != FIndex)) {
        FHandle.Reset();
        return TFsResult{ERROR_DIRECTORY};
    }
    return TFsResult{};
}

TFsResult TFolderHandle::Remove()
{
    FILE_DISPOSITION_INFO Disposition{TRUE};
    const TFsResult Done{SetFileInformationByHandle(FHandle.Get(), FileDispositionInfo, &Disposition,
                                                    sizeof(Disposition))
                             ? DWORD(ERROR_SUCCESS)
                             : GetLastError()};
    FHandle.Reset();
    return Done;
}
