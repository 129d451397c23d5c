// The program's one edge to the file system: every call that names a file or
// a folder to the system goes through here. Each takes a path as the user
// chose it (or as the program joined it from listed names) and spells it in
// its literal form inside (LiteralPath), so that no caller can forget it and
// act on another file or on a device. Each says what happened.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/WinHandles.h"

// What a call that names a path did: ERROR_SUCCESS, or the system's error
// code taken right after the call. Whether a name was made, moved or is
// gone is never to be dropped unread.
struct [[nodiscard]] TFsResult {
    DWORD Error = ERROR_SUCCESS;

    explicit operator bool() const { return Error == ERROR_SUCCESS; }
    // Nothing by that name, rather than a name that cannot be reached.
    bool NotFound() const { return Error == ERROR_FILE_NOT_FOUND || Error == ERROR_PATH_NOT_FOUND; }
};

// The one test of "a folder to enter or remove": a folder entry that is not
// a link (junction, symbolic link, or a Linux link as Wine shows it).
inline bool IsRealFolder(DWORD Attr)
{
    return Attr != INVALID_FILE_ATTRIBUTES && (Attr & FILE_ATTRIBUTE_DIRECTORY) && !(Attr & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A directory entry's attributes as the system gives them for its name.
struct TAttributes : TFsResult {
    DWORD Attr = INVALID_FILE_ATTRIBUTES;

    bool Exists() const { return Attr != INVALID_FILE_ATTRIBUTES; }
    bool IsFolder() const { return Exists() && (Attr & FILE_ATTRIBUTE_DIRECTORY); }
    bool IsLink() const { return Exists() && (Attr & FILE_ATTRIBUTE_REPARSE_POINT); }
    bool IsRealFolder() const { return ::IsRealFolder(Attr); }
};

// A path given with separators at its end names what a link leads to: those
// are dropped first (WithoutTrailingSeparator), so that the answer is the
// entry's own.
TAttributes GetAttributes(const std::wstring& Path);
TFsResult SetAttributes(const std::wstring& Path, DWORD Attr);

// CreateFileW on Path; an empty handle when it fails (GetLastError tells why).
TKernelHandle OpenPath(const std::wstring& Path, DWORD Access, DWORD Share, DWORD Flags,
                       DWORD Disposition = OPEN_EXISTING);
// Opened for its attributes only, folders too; a link is followed to what
// it leads to.
TKernelHandle OpenForAttributes(const std::wstring& Path);

TFsResult MakeFolderPath(const std::wstring& Path);
TFsResult RenamePath(const std::wstring& From, const std::wstring& To);
// Opened to be renamed and deleted through the handle (DELETE access), every
// kind of sharing allowed; a Windows link is opened as itself, not followed.
TKernelHandle OpenForRemoval(const std::wstring& Path);
// Renames the object Opened (from OpenForRemoval) to the path To, never over
// an existing name: the program makes no rename that replaces. Under Wine the
// rename acts on the name the handle was opened by (as it resolves now), not
// on the object itself.
TFsResult RenameOpened(HANDLE Opened, const std::wstring& To);
// Marks the object Opened (from OpenForRemoval) for deletion when its last
// handle closes.
TFsResult DeleteOpened(HANDLE Opened);
TFsResult DeletePath(const std::wstring& Path);
TFsResult RemoveFolderPath(const std::wstring& Path);
// Hands Path to the system for deletion at the next restart.
TFsResult DeleteAtRestart(const std::wstring& Path);

// One folder's listing, "." and ".." left out, closed on every way out.
// The only listing of the program: the walk, the folder removals and the
// link check read folders through it.
class TFolderListing {
public:
    // Lists the entries of Folder (with or without its final separator).
    explicit TFolderListing(const std::wstring& Folder);
    // Lists the one entry Path names, as its folder's listing has it.
    static TFolderListing Entry(const std::wstring& Path);
    // Lists the entries of the folder held open as Folder (borrowed: it stays
    // open while the listing is read), each with its file index. No name is
    // looked up again, so a deep folder costs no more than a shallow one.
    static TFolderListing OfHandle(HANDLE Folder);
    ~TFolderListing();
    TFolderListing(TFolderListing&& Other) noexcept;
    TFolderListing(const TFolderListing&) = delete;
    TFolderListing& operator=(const TFolderListing&) = delete;
    TFolderListing& operator=(TFolderListing&&) = delete;

    bool Have() const { return FbHave; }
    const WIN32_FIND_DATAW& Data() const { return FData; }
    void Next();
    // Why the listing could not be opened (ERROR_SUCCESS when it was).
    DWORD Error() const { return FError; }
    // Closes the listing before its end: under Wine an open listing keeps its
    // folder from being removed.
    void Close();
    // The entry's file index on its volume, as listed (a listing of a handle
    // only; 0 otherwise). Under Wine a Linux link lists its target's.
    uint64_t FileId() const { return FFileId; }

private:
    struct TLiteral {};
    TFolderListing(TLiteral, const std::wstring& Pattern);
    explicit TFolderListing(HANDLE Folder);
    bool Advance();
    bool ReadFromHandle(bool bRestart);
    void TakeHandleEntry();
    void SkipDotEntries();

    WIN32_FIND_DATAW FData{};
    HANDLE FHandle = INVALID_HANDLE_VALUE;
    DWORD FError = ERROR_SUCCESS;
    bool FbHave = false;
    // A listing of a handle: the folder (borrowed), the entries read so far
    // and where the next one starts.
    HANDLE FFolder = nullptr;
    std::vector<uint8_t> FBuffer;
    size_t FAt = 0;
    uint64_t FFileId = 0;
};

// The volume that holds the folder Path: its root as the system names it (a
// drive, or the folder it is mounted on; with its final separator), what
// this user may still write on it (a quota counts) and its sector size.
struct TVolumeSpace : TFsResult {
    std::wstring Root;
    uint64_t FreeToCaller = 0;
    uint32_t SectorSize = 512;
};
TVolumeSpace VolumeSpace(const std::wstring& Path);

// Whether the volume that holds Path finds names without regard to case, so
// that two spellings of a folder differing in case are one folder there.
// False when that cannot be told: names are then told apart by case.
bool VolumeIgnoresCase(const std::wstring& Path);
// Whether the volume that holds Path is read-only (a read-only mount), where
// nothing can be written or removed. False when that cannot be told.
bool VolumeIsReadOnly(const std::wstring& Path);

// Under Wine, the folders of the host system that hold Path: the host folder
// Path is, then each one up to the host's root, every one as a Windows path
// (Wine's C: drive is a folder of the host, reached too as Z:\...). Empty
// where the system is no Wine, or where Wine cannot name them.
std::vector<std::wstring> HostFoldersHolding(const std::wstring& Path);
