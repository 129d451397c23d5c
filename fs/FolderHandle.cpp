#include "fs/FolderHandle.h"

#include <winternl.h>

#include <utility>

#include "fs/LinkCheck.h"
#include "fs/LongPaths.h"

namespace {

constexpr DWORD kFolderAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
// Shared every way: a walk or a removal never keeps another program from its files.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

DWORD Access(bool bForRemoval) { return kFolderAccess | (bForRemoval ? DELETE : 0); }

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
    return IsOwnEntry(File.Get(), Name) ? std::move(File) : TKernelHandle();
}

bool TFolderHandle::IsOwnEntry(HANDLE Object, const std::wstring& Name) const
{
    std::wstring Own, Folder;
    if (!ObjectName(Object, Own) || !ObjectName(FHandle.Get(), Folder)) return false;
    if (Folder.empty() || Folder.back() != L'\\') Folder += L'\\';
    return Own == Folder + Name;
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
