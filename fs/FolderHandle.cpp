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

TFolderHandle::TFolderHandle(TKernelHandle H, DWORD Error)
    : FHandle(std::move(H)), FError(FHandle ? DWORD(ERROR_SUCCESS) : Error)
{
}

TFolderHandle TFolderHandle::Open(const std::wstring& Path, bool bForRemoval)
{
    const std::wstring Folder = WithoutTrailingSeparator(Path);
    TKernelHandle H = OpenPath(Folder, Access(bForRemoval), kShareAll,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    const DWORD Error = GetLastError();
    TFolderHandle Out(std::move(H), Error);
    Out.Check(nullptr);
    if (Out && !TLinkCheck().IsNamedObject(Out.Get(), Folder)) {
        Out.FHandle.Reset();
        Out.FError = ERROR_DIRECTORY;
    }
    return Out;
}

TFolderHandle TFolderHandle::OpenListed(const TFolderListing& Listing, bool bForRemoval) const
{
    const WIN32_FIND_DATAW& Data = Listing.Data();
    if (!Listing.Have() || !IsRealFolder(Data.dwFileAttributes)) return TFolderHandle(TKernelHandle(), ERROR_DIRECTORY);
    return OpenFolder(Data.cFileName, Listing.FileId(), bForRemoval);
}

long TFolderHandle::OpenChild(const std::wstring& Name, DWORD Access, DWORD Share, DWORD Disposition, DWORD Options,
                              HANDLE& Out) const
{
    Out = nullptr;
    if (!FHandle) return NTSTATUS(0xC0000008L);  // STATUS_INVALID_HANDLE
    if (!IsOneName(Name)) return NTSTATUS(0xC0000033L);  // STATUS_OBJECT_NAME_INVALID
    // One name inside this folder, opened from its handle: the system resolves
    // nothing but that name, and a link at it is not followed where the
    // system allows (Wine follows it; the callers' checks catch that).
    UNICODE_STRING Text;
    Text.Buffer = const_cast<PWSTR>(Name.c_str());
    Text.Length = Text.MaximumLength = USHORT(Name.size() * sizeof(wchar_t));
    OBJECT_ATTRIBUTES Attributes;
    InitializeObjectAttributes(&Attributes, &Text, 0, FHandle.Get(), nullptr);
    IO_STATUS_BLOCK Status;
    return NtCreateFile(&Out, Access, &Attributes, &Status, nullptr, FILE_ATTRIBUTE_NORMAL, Share, Disposition,
                        Options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
}

TFolderHandle TFolderHandle::OpenFolder(const std::wstring& Name, uint64_t ListedId, bool bForRemoval) const
{
    HANDLE H = nullptr;
    const NTSTATUS Opened = OpenChild(Name, Access(bForRemoval), kShareAll, FILE_OPEN,
                                      FILE_DIRECTORY_FILE | FILE_OPEN_FOR_BACKUP_INTENT, H);
    TFolderHandle Out(TKernelHandle(NT_SUCCESS(Opened) ? H : nullptr), RtlNtStatusToDosError(Opened));
    Out.Check(&ListedId);
    return Out;
}

TKernelHandle TFolderHandle::OpenEntry(const std::wstring& Name, DWORD Access, DWORD Share, DWORD& Error,
                                       bool bFolderToo) const
{
    HANDLE H = nullptr;
    // Synchronous, so that the handle reads and writes as one from CreateFileW.
    const NTSTATUS Opened = OpenChild(Name, Access | SYNCHRONIZE, Share, FILE_OPEN,
                                      bFolderToo ? ULONG(FILE_OPEN_FOR_BACKUP_INTENT) : ULONG(FILE_NON_DIRECTORY_FILE), H);
    Error = NT_SUCCESS(Opened) ? DWORD(ERROR_SUCCESS) : RtlNtStatusToDosError(Opened);
    return TKernelHandle(NT_SUCCESS(Opened) ? H : nullptr);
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
        DWORD Error = ERROR_SUCCESS;
        TKernelHandle Namesake = OpenEntry(Bare, FILE_READ_ATTRIBUTES, kShareAll, Error, true);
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

TFolderHandle TFolderHandle::OpenAgain() const
{
    if (!FHandle) return TFolderHandle(TKernelHandle(), ERROR_INVALID_HANDLE);
    // No name at all, relative to this handle: the folder itself.
    UNICODE_STRING Text{};
    OBJECT_ATTRIBUTES Attributes;
    InitializeObjectAttributes(&Attributes, &Text, 0, FHandle.Get(), nullptr);
    IO_STATUS_BLOCK Status;
    HANDLE H = nullptr;
    const NTSTATUS Opened = NtCreateFile(&H, kFolderAccess, &Attributes, &Status, nullptr, 0, kShareAll, FILE_OPEN,
                                         FILE_DIRECTORY_FILE | FILE_OPEN_FOR_BACKUP_INTENT | FILE_SYNCHRONOUS_IO_NONALERT,
                                         nullptr, 0);
    TFolderHandle Out(TKernelHandle(NT_SUCCESS(Opened) ? H : nullptr), RtlNtStatusToDosError(Opened));
    const uint64_t Expected = FIndex;
    Out.Check(&Expected);
    return Out;
}

TFolderHandle TFolderHandle::OpenToMakeIn(const std::wstring& Path)
{
    TKernelHandle H = OpenPath(WithoutTrailingSeparator(Path), kFolderAccess, kShareAll, FILE_FLAG_BACKUP_SEMANTICS);
    const DWORD Error = GetLastError();
    TFolderHandle Out(std::move(H), Error);
    Out.Check(nullptr);
    return Out;
}

TFolderHandle TFolderHandle::MakeFolder(const std::wstring& Name) const
{
    HANDLE H = nullptr;
    const NTSTATUS Made = OpenChild(Name, Access(true), kShareAll, FILE_CREATE,
                                    FILE_DIRECTORY_FILE | FILE_OPEN_FOR_BACKUP_INTENT, H);
    TFolderHandle Out(TKernelHandle(NT_SUCCESS(Made) ? H : nullptr), RtlNtStatusToDosError(Made));
    Out.Check(nullptr);
    return Out;
}

TKernelHandle TFolderHandle::MakeFile(const std::wstring& Name) const
{
    HANDLE H = nullptr;
    const NTSTATUS Made = OpenChild(Name, GENERIC_WRITE | SYNCHRONIZE | FILE_READ_ATTRIBUTES, 0, FILE_CREATE,
                                    FILE_NON_DIRECTORY_FILE, H);
    if (!NT_SUCCESS(Made)) SetLastError(RtlNtStatusToDosError(Made));
    return TKernelHandle(NT_SUCCESS(Made) ? H : nullptr);
}

TKernelHandle TFolderHandle::OpenOwnFile(const std::wstring& Name, uint64_t ListedId) const
{
    HANDLE H = nullptr;
    const NTSTATUS Opened = OpenChild(Name, DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, kShareAll, FILE_OPEN,
                                      FILE_NON_DIRECTORY_FILE, H);
    TKernelHandle File(NT_SUCCESS(Opened) ? H : nullptr);
    TObjectLook Look;
    if (!File || !LookAt(File.Get(), Look) || Look.Index != ListedId || Look.Names != 1 ||
        (Look.Attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return TKernelHandle();
    return IsEntryObject(File.Get(), Name) ? std::move(File) : TKernelHandle();
}

void TFolderHandle::Check(const uint64_t* Expected)
{
    if (!FHandle) return;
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
        FError = GetLastError();
        FHandle.Reset();
        return;
    }
    const NTSTATUS Asked = NtQueryInformationFile(FHandle.Get(), &Status, &Internal, sizeof(Internal), kFileInternalInformation);
    if (!NT_SUCCESS(Asked)) {
        FError = RtlNtStatusToDosError(Asked);
        FHandle.Reset();
        return;
    }
    FIndex = uint64_t(Internal.IndexNumber.QuadPart);
    if (!IsRealFolder(Basic.FileAttributes) || (Expected && *Expected != FIndex)) {
        FError = ERROR_DIRECTORY;
        FHandle.Reset();
    }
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
