// A folder held open as itself: the walk enters folders and the removals
// remove them through such a handle, checked at the moment it is opened, so
// that a folder swapped for a link since it was listed is never entered or
// removed, and a deep folder is reached from its parent's handle, not by a
// path looked up again from the root.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "base/LockHeld.h"
#include "base/WinHandles.h"
#include "fs/FileSystem.h"

// Every call that can fail answers in a TFsResult: the system's error code,
// or ERROR_DIRECTORY when the object opened is not the one asked for (a file
// where a folder was asked, a link, a link's target, another object swapped
// in since it was listed). What a call opens or makes comes back through
// Out, which holds it exactly when the answer is ERROR_SUCCESS.
class TFolderHandle {
public:
    TFolderHandle() = default;

    // The real folder Path names, as the user gave it; the folders on the way
    // to it are taken as they are. Not a link at its end, nor what one leads
    // to (under Wine every open follows a Linux link: the object's own name
    // gives it away). bForRemoval: held so that Remove can remove it.
    [[nodiscard]] static TFsResult Open(const std::wstring& Path, bool bForRemoval, TFolderHandle& Out);

    // The entry where Listing (a listing of this handle) stands, opened from
    // this handle: held only when the listing showed a real folder (no link)
    // with one name of its own, and the object opened is still that folder
    // (the same file index as listed). Under Wine the open follows a link
    // swapped in since, to a target of another index.
    [[nodiscard]] TFsResult OpenListed(const TFolderListing& Listing, bool bForRemoval, TFolderHandle& Out) const;

    // The entry Name (one name of this folder, as its listing gave it) opened
    // from this handle, with Access and Share: the system resolves nothing
    // but that name, and a link at it is opened as itself where the system
    // allows (Wine follows it: IsEntryObject tells). A folder only with
    // bFolderToo.
    [[nodiscard]] TFsResult OpenEntry(const std::wstring& Name, DWORD Access, DWORD Share, TKernelHandle& Out,
                                      bool bFolderToo = false) const;
    // Whether Object, opened by OpenEntry(Name), is that very entry of this
    // folder and not what a link there leads to: under Wine every open
    // follows a Linux link, and the object's own name then names the target.
    // Own gets the object's name when it is the entry; bNameless is set when
    // the system gives no name for it (a path past the host's limit), so
    // that nothing can tell.
    bool IsEntryObject(HANDLE Object, const std::wstring& Name, std::wstring* Own = nullptr,
                       bool* bNameless = nullptr) const;
    // Whether Path, as the system resolves it now (links followed), leads to
    // this very folder. Under Wine a rename or deletion through a handle acts
    // on the host name it was opened by: a folder moved aside and replaced
    // by a link since would take it to the link's target.
    [[nodiscard]] bool IsReachedBy(const std::wstring& Path) const;
    // Whether an open from this handle with no name still finds this very
    // folder, so that a name not found from this handle is gone from it,
    // however the system resolves names from a handle (Wine resolves some by
    // the host name the folder was reached by, which a folder moved aside no
    // longer answers to). Always on Windows.
    [[nodiscard]] bool IsStillReached() const;
    // Whether renaming the object Opened onto Name in this folder, without
    // replacing, lands on that object itself: the system does nothing when
    // Name already leads to that very object, and refuses a name that leads
    // to any other (under Wine Name is resolved by the host name this folder
    // was reached by, links followed, so a folder swapped for a link since
    // is refused too). Where Name is gone, Windows gives the object that name
    // again and answers true; Wine renames nothing and answers false. One
    // request, where opening the name and the folder by their paths takes
    // six; a false answer says only that the cheap question failed, not why.
    [[nodiscard]] bool RenamesOntoItself(HANDLE Opened, const std::wstring& Name) const;
    // Renames the object Opened, an entry of this folder, to NewName in this
    // folder (one name), never over a name that is there: nothing a name
    // there leads to is replaced. Under Wine the rename acts on the host name
    // the entry was opened by, as it resolves now.
    [[nodiscard]] TFsResult RenameEntry(HANDLE Opened, const std::wstring& NewName) const;

    explicit operator bool() const { return bool(FHandle); }
    HANDLE Get() const { return FHandle.Get(); }
    // The folder's file index on its volume.
    uint64_t Index() const { return FIndex; }

    // The same folder held anew from this handle, checked to be it (the same
    // file index): under Wine a listing through a handle that was listed
    // before shows the folder as it was then, not as it is now.
    [[nodiscard]] TFsResult OpenAgain(TFolderHandle& Out) const;

    // Removes the folder through the handle, which is closed then: no name is
    // looked up again. The system refuses a folder that is not empty
    // (ERROR_DIR_NOT_EMPTY). Under Wine the removal itself happens as the
    // handle closes, by the host name the open resolved: a folder on the way
    // to it swapped for a link between this call and the close (microseconds)
    // is followed. Windows removes the object held.
    [[nodiscard]] TFsResult Remove();

    // The folder Path names, links on the way and at its end followed as the
    // user chose them: a parent to make new entries in (MakeFolder, MakeFile).
    [[nodiscard]] static TFsResult OpenToMakeIn(const std::wstring& Path, TFolderHandle& Out);
    // A new folder Name made inside this one and held for removal; never one
    // that was there (ERROR_ALREADY_EXISTS then), never through a link.
    [[nodiscard]] TFsResult MakeFolder(const std::wstring& Name, TFolderHandle& Out) const;
    // A new file Name made inside this one and opened to be written, shared
    // with no one; never one that was there.
    [[nodiscard]] TFsResult MakeFile(const std::wstring& Name, TKernelHandle& Out) const;
    // The real folder Name inside this one, held only while it is the one a
    // listing of this handle showed with ListedId (as OpenListed).
    [[nodiscard]] TFsResult OpenFolder(const std::wstring& Name, uint64_t ListedId, bool bForRemoval,
                                       TFolderHandle& Out) const;
    // The plain file Name inside this one, held to be deleted (DeleteOpened),
    // only when it is the entry listed with ListedId itself, no link and no
    // link's target, with no other name (hard link).
    [[nodiscard]] TFsResult OpenOwnFile(const std::wstring& Name, uint64_t ListedId, TKernelHandle& Out) const;

private:
    // H, opened as Opened says, held in Out only when it holds a real folder
    // (and the one expected).
    static TFsResult Hold(TKernelHandle H, TFsResult Opened, const uint64_t* Expected, TFolderHandle& Out);
    // Name opened or made (Disposition: FILE_OPEN or FILE_CREATE) from this
    // handle, a link at it not followed where the system allows.
    TFsResult OpenChild(const std::wstring& Name, DWORD Access, DWORD Share, DWORD Disposition, DWORD Options,
                        TKernelHandle& Out) const;
    // Keeps the handle only when it holds a real folder (and the one expected).
    TFsResult Check(const uint64_t* Expected);
    // Renames Opened onto Name in this folder without replacing, Name spelt
    // relative to this handle, or inside Host, this folder's host spelling,
    // where that is known.
    TFsResult Rename(HANDLE Opened, const std::wstring& Name, const std::wstring& Host) const;
    // Under Wine, this folder's host path in Wine's namespace of host names
    // ("\??\unix\..."), found to lead to this very folder; empty elsewhere.
    std::wstring HostSpelling() const;

    TKernelHandle FHandle;
    uint64_t FIndex = 0;
    // What is asked once and kept, for files shredded on several threads at
    // once; FLazy guards it.
    mutable SRWLOCK FLazy = SRWLOCK_INIT;
    // The name the system keeps for the folder, asked once.
    mutable std::wstring FObjectName;
    // Renames onto new names made in this folder, and its host spelling,
    // looked for once a second one comes.
    mutable unsigned FRenames = 0;
    mutable std::wstring FHostSpelling;
};
