#include "fs/FileSystem.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "base/LockHeld.h"
#include "fs/LongPaths.h"

namespace {

// The caller's temporary path strings live until its whole return expression ends, so freeing them
// cannot disturb the last error before it is read here.
TFsResult Result(BOOL Done) { return TFsResult{Done ? DWORD(ERROR_SUCCESS) : GetLastError()}; }

}  // namespace

TAttributes GetAttributes(const std::wstring& Path)
{
    TAttributes Out;
    Out.Attr = GetFileAttributesW(LiteralPath(WithoutTrailingSeparator(Path)).c_str());
    if (Out.Attr == INVALID_FILE_ATTRIBUTES) Out.Error = GetLastError();
    return Out;
}

TFsResult SetAttributes(const std::wstring& Path, DWORD Attr)
{
    return Result(SetFileAttributesW(LiteralPath(Path).c_str(), Attr));
}

TKernelHandle OpenPath(const std::wstring& Path, DWORD Access, DWORD Share, DWORD Flags, DWORD Disposition)
{
    // Disposition comes last in this function so that it can have a default, while CreateFileW
    // takes it before the flags.
    return TKernelHandle(CreateFileW(LiteralPath(Path).c_str(), Access, Share, nullptr, Disposition, Flags, nullptr));
}

TKernelHandle OpenForAttributes(const std::wstring& Path)
{
    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS.
    return OpenPath(Path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    FILE_FLAG_BACKUP_SEMANTICS);
}

TFsResult MakeFolderPath(const std::wstring& Path)
{
    // Makes the last folder of the path only: its parent must exist, and a name already taken
    // gives ERROR_ALREADY_EXISTS.
    return Result(CreateDirectoryW(LiteralPath(WithoutTrailingSeparator(Path)).c_str(), nullptr));
}

TFsResult RenamePath(const std::wstring& From, const std::wstring& To)
{
    // MoveFileW does not replace an existing target, and it cannot move a folder to another
    // volume.
    return Result(MoveFileW(LiteralPath(From).c_str(), LiteralPath(To).c_str()));
}

TKernelHandle OpenForRemoval(const std::wstring& Path)
{
    // Without FILE_FLAG_BACKUP_SEMANTICS this serves files, not folders.
    return OpenPath(Path, DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_FLAG_OPEN_REPARSE_POINT);
}

TFsResult RenameOpened(HANDLE Opened, const std::wstring& To)
{
    // The object manager's spelling of the literal form: a relative name would
    // be taken as the file's own folder on Windows but as the current folder
    // under Wine (measured: the file left its folder).
    std::wstring Target = LiteralPath(To);
    if (Target.rfind(L"\\\\?\\", 0) == 0) Target.replace(0, 4, L"\\??\\");
    // The structure ends in a variable-length name, so the buffer is sized for both, and its zero
    // fill leaves a terminator after the name. FileNameLength counts bytes without that
    // terminator: 12 characters give 24.
    std::vector<uint8_t> Buffer(sizeof(FILE_RENAME_INFO) + (Target.size() + 1) * sizeof(wchar_t));
    auto* Info = reinterpret_cast<FILE_RENAME_INFO*>(Buffer.data());
    Info->ReplaceIfExists = FALSE;
    Info->RootDirectory = nullptr;
    Info->FileNameLength = DWORD(Target.size() * sizeof(wchar_t));
    std::copy(Target.begin(), Target.end(), Info->FileName);
    return Result(SetFileInformationByHandle(Opened, FileRenameInfo, Info, DWORD(Buffer.size())));
}

TFsResult DeleteOpened(HANDLE Opened)
{
    FILE_DISPOSITION_INFO Disposition{};
    Disposition.DeleteFile = TRUE;
    return Result(SetFileInformationByHandle(Opened, FileDispositionInfo, &Disposition, sizeof(Disposition)));
}

// The system refuses a file marked read-only, so that attribute has to be cleared first.
TFsResult DeletePath(const std::wstring& Path) { return Result(DeleteFileW(LiteralPath(Path).c_str())); }

TFsResult RemoveFolderPath(const std::wstring& Path)
{
    // Through a separator at its end the system would remove a link's target.
    return Result(RemoveDirectoryW(LiteralPath(WithoutTrailingSeparator(Path)).c_str()));
}

TFsResult DeleteAtRestart(const std::wstring& Path)
{
    // The system keeps the requests in one registry value, read and written
    // whole by each: files shredded on several threads take turns.
    static SRWLOCK Lock = SRWLOCK_INIT;
    TLockHeld Held(Lock);
    return Result(MoveFileExW(LiteralPath(Path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING));
}

TFolderListing::TFolderListing(const std::wstring& Folder)
    : TFolderListing(TLiteral{}, [&] {
          std::wstring Pattern = LiteralPath(WithoutTrailingSeparator(Folder));
          if (Pattern.empty() || Pattern.back() != L'\\') Pattern += L'\\';
          return Pattern + L"*";
      }())
{
}

TFolderListing TFolderListing::Entry(const std::wstring& Path)
{
    // With no wildcard the search matches just this entry. FindFirstFileW fails on a pattern that
    // ends in a separator, hence the trimming.
    return TFolderListing(TLiteral{}, LiteralPath(WithoutTrailingSeparator(Path)));
}

// FindFirstFileW writes into FData while FHandle is being initialised, so FData must stay declared
// before FHandle; otherwise its own initialiser would wipe the first entry.
TFolderListing::TFolderListing(TLiteral, const std::wstring& Pattern)
    : FHandle(FindFirstFileW(Pattern.c_str(), &FData))
{
    FbHave = FHandle != INVALID_HANDLE_VALUE;
    if (!FbHave) FError = GetLastError();
    SkipDotEntries();
}

TFolderListing TFolderListing::OfHandle(HANDLE Folder) { return TFolderListing(Folder); }

TFolderListing::TFolderListing(HANDLE Folder) : FFolder(Folder), FBuffer(64 * 1024)
{
    // The restart form begins at the first entry even if this handle was listed before.
    FbHave = ReadFromHandle(true);
    if (FbHave) TakeHandleEntry();
    // A folder with no entries at all (a root without its dot entries) is listed, and empty.
    else if (FError == ERROR_NO_MORE_FILES) FError = ERROR_SUCCESS;
    SkipDotEntries();
}

// The source loses its handle, so its destructor does not end the search now owned here. FAt is an
// offset, not a pointer, and stays valid for the moved buffer.
TFolderListing::TFolderListing(TFolderListing&& Other) noexcept
    : FData(Other.FData), FHandle(std::exchange(Other.FHandle, INVALID_HANDLE_VALUE)), FError(Other.FError),
      FbHave(std::exchange(Other.FbHave, false)), FFolder(std::exchange(Other.FFolder, nullptr)),
      FBuffer(std::move(Other.FBuffer)), FAt(Other.FAt), FFileId(Other.FFileId)
{
}

TFolderListing::~TFolderListing() { Close(); }

// May be called repeatedly. The search handle is closed, but the borrowed folder handle is only
// forgotten, since its owner closes it. Next then finds nothing more.
void TFolderListing::Close()
{
    if (FHandle != INVALID_HANDLE_VALUE) FindClose(FHandle);
    FHandle = INVALID_HANDLE_VALUE;
    FFolder = nullptr;
    FbHave = false;
}

bool TFolderListing::ReadFromHandle(bool bRestart)
{
    // A new block starts at offset 0. The system keeps the reading position in the folder handle
    // itself, so two listings of one handle at the same time would take entries from each other.
    FAt = 0;
    if (GetFileInformationByHandleEx(FFolder, bRestart ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo,
                                     FBuffer.data(), DWORD(FBuffer.size())))
        return true;
    // Only the first read says whether the folder could be listed; a later one ends the listing.
    if (bRestart) FError = GetLastError();
    return false;
}

void TFolderListing::TakeHandleEntry()
{
    const auto* E = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(FBuffer.data() + FAt);
    // Cleared first, so that a name too long to copy leaves an empty one and not the previous
    // entry's.
    FData = WIN32_FIND_DATAW{};
    FData.dwFileAttributes = E->FileAttributes;
    FData.ftCreationTime = FILETIME{E->CreationTime.LowPart, DWORD(E->CreationTime.HighPart)};
    FData.ftLastAccessTime = FILETIME{E->LastAccessTime.LowPart, DWORD(E->LastAccessTime.HighPart)};
    FData.ftLastWriteTime = FILETIME{E->LastWriteTime.LowPart, DWORD(E->LastWriteTime.HighPart)};
    FData.nFileSizeHigh = DWORD(E->EndOfFile.HighPart);
    FData.nFileSizeLow = E->EndOfFile.LowPart;
    // The length is in bytes and the name has no terminator. 518 bytes are 259 characters, which
    // fit the 260 with the added zero; 520 bytes do not.
    const size_t Length = E->FileNameLength / sizeof(wchar_t);
    // A name longer than the entry can hold is left empty, never cut: a cut
    // name would name another file. No path reaches an empty name.
    if (Length < std::size(FData.cFileName)) {
        std::copy(E->FileName, E->FileName + Length, FData.cFileName);
        FData.cFileName[Length] = L'\0';
    }
    FFileId = uint64_t(E->FileId.QuadPart);
}

bool TFolderListing::Advance()
{
    if (!FFolder) return FHandle != INVALID_HANDLE_VALUE && FindNextFileW(FHandle, &FData) != FALSE;
    const auto* E = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(FBuffer.data() + FAt);
    // The offset counts from the current entry, and 0 marks the last one in the block, after which
    // the next block is read.
    if (E->NextEntryOffset != 0) FAt += E->NextEntryOffset;
    else if (!ReadFromHandle(false)) return false;
    TakeHandleEntry();
    return true;
}

void TFolderListing::Next()
{
    // Past the end this does nothing, as FbHave stays false.
    FbHave = FbHave && Advance();
    SkipDotEntries();
}

void TFolderListing::SkipDotEntries()
{
    // Matches the whole names only: .git and ... are kept.
    auto Dots = [this] {
        const wchar_t* N = FData.cFileName;
        return N[0] == L'.' && (N[1] == L'\0' || (N[1] == L'.' && N[2] == L'\0'));
    };
    while (FbHave && Dots()) FbHave = Advance();
}

namespace {

bool VolumeFlags(const std::wstring& Path, DWORD& Flags)
{
    wchar_t Root[MAX_PATH * 4];
    Flags = 0;
    // Root is filled by the first call, so the second must run only if that succeeded.
    return GetVolumePathNameW(LiteralPath(WithoutTrailingSeparator(Path)).c_str(), Root, DWORD(std::size(Root))) &&
           GetVolumeInformationW(Root, nullptr, 0, nullptr, nullptr, &Flags, nullptr, 0);
}

}  // namespace

bool VolumeIgnoresCase(const std::wstring& Path)
{
    DWORD Flags = 0;
    return VolumeFlags(Path, Flags) && !(Flags & FILE_CASE_SENSITIVE_SEARCH);
}

bool VolumeIsReadOnly(const std::wstring& Path)
{
    DWORD Flags = 0;
    return VolumeFlags(Path, Flags) && (Flags & FILE_READ_ONLY_VOLUME);
}

std::vector<std::wstring> HostFoldersHolding(const std::wstring& Path)
{
    // Wine's own translations between its paths and the host's; they exist only under Wine.
    using TToHost = char*(CDECL*)(LPCWSTR);
    using TFromHost = WCHAR*(CDECL*)(LPCSTR);
    const HMODULE Kernel = GetModuleHandleW(L"kernel32.dll");
    const auto ToHost = reinterpret_cast<TToHost>(reinterpret_cast<void*>(GetProcAddress(Kernel, "wine_get_unix_file_name")));
    const auto FromHost = reinterpret_cast<TFromHost>(reinterpret_cast<void*>(GetProcAddress(Kernel, "wine_get_dos_file_name")));
    std::vector<std::wstring> Out;
    if (!ToHost || !FromHost) return Out;
    char* Host = ToHost(LiteralPath(WithoutTrailingSeparator(Path)).c_str());
    if (!Host) return Out;
    std::string Folder = Host;
    // Wine allocates the returned name on the process heap and leaves freeing it to the caller, so
    // it is copied first.
    HeapFree(GetProcessHeap(), 0, Host);
    while (Folder.size() > 1 && Folder.back() == '/') Folder.pop_back();
    // /home/u/docs yields itself, /home/u, /home and /. The test for the end follows the adding,
    // so the root is included. A folder Wine cannot name is skipped and the climb goes on.
    for (;;) {
        if (WCHAR* Windows = FromHost(Folder.c_str())) {
            Out.emplace_back(Windows);
            HeapFree(GetProcessHeap(), 0, Windows);
        }
        const size_t Slash = Folder.find_last_of('/');
        if (Folder == "/" || Slash == std::string::npos) break;
        Folder = Slash == 0 ? std::string("/") : Folder.substr(0, Slash);
    }
    return Out;
}

TVolumeSpace VolumeSpace(const std::wstring& Path)
{
    TVolumeSpace Out;
    wchar_t Root[MAX_PATH * 4];
    ULARGE_INTEGER ToCaller{}, Total{}, Free{};
    // The root in the user's spelling, for what the user is told.
    if (!GetVolumePathNameW(WithoutTrailingSeparator(Path).c_str(), Root, DWORD(std::size(Root))) ||
        !GetDiskFreeSpaceExW((LiteralPath(WithoutTrailingSeparator(Path)) + L"\\").c_str(), &ToCaller, &Total, &Free)) {
        Out.Error = GetLastError();
        return Out;
    }
    Out.Root = Root;
    // As Windows gives it; Wine leaves it off for a folder that is a mount point itself.
    if (!Out.Root.empty() && Out.Root.back() != L'\\') Out.Root += L'\\';
    Out.FreeToCaller = ToCaller.QuadPart;
    DWORD PerCluster = 0, Sector = 0, FreeClusters = 0, Clusters = 0;
    // A failure here is no error: the default of 512 stays. It also stays for a size that is not a
    // power of two: 4096 & 4095 is 0 and is taken, 520 & 519 is 512 and is not.
    if (GetDiskFreeSpaceW(Out.Root.c_str(), &PerCluster, &Sector, &FreeClusters, &Clusters) && Sector >= 512 &&
        (Sector & (Sector - 1)) == 0)
        Out.SectorSize = Sector;
    return Out;
}
