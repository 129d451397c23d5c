// A folder held open as itself: the walk enters folders and the removals
// remove them through such a handle, checked at the moment it is opened, so
// that a folder swapped for a link since it was listed is never entered or
// removed, and a deep folder is reached from its parent's handle, not by a
// path looked up again from the root.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "base/WinHandles.h"
#include "fs/FileSystem.h"

// Why a folder could not be held: the system's error code, or
// ERROR_DIRECTORY when the object opened is not the folder asked for (a file,
// a link, a link's target, another folder swapped in since it was listed).
class TFolderHandle {
public:
    TFolderHandle() = default;

    // The real folder Path names, as the user gave it; the folders on the way
    // to it are taken as they are. Not a link at its end, nor what one leads
    // to (under Wine every open follows a Linux link: the object's own name
    // gives it away). bForRemoval: held so that Remove can remove it.
    static TFolderHandle Open(const std::wstring& Path, bool bForRemoval);

    // The entry where Listing (a listing of this handle) stands, opened from
    // this handle: held only when the listing showed a real folder (no link)
    // with one name of its own, and the object opened is still that folder
    // (the same file index as listed). Under Wine the open follows a link
    // swapped in since, to a target of another index.
    TFolderHandle OpenListed(const TFolderListing& Listing, bool bForRemoval) const;

    explicit operator bool() const { return bool(FHandle); }
    HANDLE Get() const { return FHandle.Get(); }
    DWORD Error() const { return FError; }
    // The folder's file index on its volume.
    uint64_t Index() const { return FIndex; }

    // Removes the folder through the handle, which is closed then: no name is
    // looked up again. The system refuses a folder that is not empty
    // (ERROR_DIR_NOT_EMPTY). Under Wine the removal itself happens as the
    // handle closes, by the host name the open resolved: a folder on the way
    // to it swapped for a link between this call and the close (microseconds)
    // is followed. Windows removes the object held.
    TFsResult Remove();

    // The folder Path names, links on the way and at its end followed as the
    // user chose them: a parent to make new entries in (MakeFolder, MakeFile).
    static TFolderHandle OpenToMakeIn(const std::wstring& Path);
    // A new folder Name made inside this one and held for removal; never one
    // that was there (ERROR_ALREADY_EXISTS then), never through a link.
    TFolderHandle MakeFolder(const std::wstring& Name) const;
    // A new file Name made inside this one and opened to be written, shared
    // with no one; never one that was there.
    TKernelHandle MakeFile(const std::wstring& Name) const;
    // The real folder Name inside this one, held only while it is the one a
    // listing of this handle showed with ListedId (as OpenListed).
    TFolderHandle OpenFolder(const std::wstring& Name, uint64_t ListedId, bool bForRemoval) const;
    // The plain file Name inside this one, held to be deleted (DeleteOpened),
    // only when it is the entry listed with ListedId itself, no link and no
    // link's target, with no other name (hard link); empty otherwise.
    TKernelHandle OpenOwnFile(const std::wstring& Name, uint64_t ListedId) const;
    // Whether Object, opened from this handle as Name, is that entry itself:
    // under Wine an open follows a Linux link, whose listing shows its
    // target's index, and only the name the system keeps tells.
    bool IsOwnEntry(HANDLE Object, const std::wstring& Name) const;

private:
    TFolderHandle(TKernelHandle H, DWORD Error);
    // Name opened or made (Disposition: FILE_OPEN or FILE_CREATE) from this
    // handle, a link at it not followed where the system allows; the NTSTATUS.
    long OpenChild(const std::wstring& Name, DWORD Access, DWORD Share, DWORD Disposition, DWORD Options,
                   HANDLE& Out) const;
    // Keeps the handle only when it holds a real folder (and the one expected).
    void Check(const uint64_t* Expected);

    TKernelHandle FHandle;
    DWORD FError = ERROR_SUCCESS;
    uint64_t FIndex = 0;
};
