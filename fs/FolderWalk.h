// The one walk over a folder tree: each folder entered from its parent's
// handle, only while it is the real folder its parent listed, and every entry
// handed on with the folder that listed it held open, its listed name and
// its file index, so that whoever acts on it acts on that very entry and
// never on a path spelt again. What to enter and what to do with each entry
// is the caller's; the walking is the walk's.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "fs/FolderHandle.h"
#include "fs/LinkCheck.h"

// One entry as its folder's listing showed it, with that folder held.
struct TListedEntry {
    // The folder that listed it, held open as itself (shared: whoever acts on
    // the entry later keeps it).
    std::shared_ptr<const TFolderHandle> Folder;
    // The name as listed: one name of that folder only when IsOneName says so.
    std::wstring Name;
    // Its file index as listed; 0 when it was not listed through a handle
    // (an entry the user chose by its path), and the first open tells it.
    uint64_t Index = 0;
    DWORD Attr = 0;
    int64_t Size = 0;
    FILETIME LastWriteTime{};
};

// What an entry was when it entered the list: its identity on the disk and
// whether it was a folder. A later open of the entry's path that finds
// another object (a folder moved aside and a link or another folder put in
// its place, a parent swapped for a link) is not followed. The volume is 0
// when it was not asked (an entry a job left, known by the index its
// folder's listing gave): then the index alone is compared.
struct TListedIdentity {
    TFileIdentity Id;
    bool bFolder = false;
    bool Known() const { return Id.Index != 0; }
    // Whether Now, read of the same path later, is the same object.
    bool SameAs(const TListedIdentity& Now) const
    {
        if (!Known()) return true;
        if (Now.Id.Index != Id.Index || Now.bFolder != bFolder) return false;
        return Id.Volume == 0 || Now.Id.Volume == 0 || Now.Id.Volume == Id.Volume;
    }
};

// The identity of what Path opens now (a link at its end taken as the
// system opens it); Known() is false when nothing opens.
TListedIdentity IdentityOf(const std::wstring& Path);
// The identity of the object Object holds.
TListedIdentity IdentityOfHandle(HANDLE Object);

// The entry Path names as the user chose it: its folder opened by path and
// held, the entry's listing read by its path. Folder is empty when that
// folder cannot be held (Error says why: ERROR_FILE_NOT_FOUND and
// ERROR_PATH_NOT_FOUND when nothing is there); Name is empty when the entry
// is not there.
TListedEntry ListedEntryOf(const std::wstring& Path, DWORD& Error);

// What the walk asks of its caller and tells it. Paths are as the walk spells
// them from the root it was given, for showing and counting only.
class TWalkVisitor {
public:
    virtual ~TWalkVisitor() = default;
    // A real folder listed with one name: whether to enter it.
    virtual bool Enter(const TListedEntry& Entry, const std::wstring& Path) = 0;
    // A folder was held and its listing opened (ListError: ERROR_SUCCESS, or
    // why it cannot be listed: nothing in it is handed on). bRemovable: held
    // so that it can be removed through Held.
    virtual void Entered(const std::wstring& /*Path*/, DWORD /*ListError*/, bool /*bRemovable*/) {}
    // Every entry not entered, in listing order: files, links, names that are
    // no name of their folder, folders not to be entered. OpenError is
    // ERROR_SUCCESS, or why a folder to be entered could not be held
    // (ERROR_DIRECTORY: it is no longer the real folder listed).
    virtual void Leaf(const TListedEntry& Entry, const std::wstring& Dir, DWORD OpenError) = 0;
    // A folder entered, after everything in it; Held still holds it (the
    // root's AsListed is empty). Dir is the folder that holds it.
    virtual void Done(TFolderHandle& Held, const TListedEntry& AsListed, const std::wstring& Dir,
                      const std::wstring& Path) = 0;
    // Raised at every folder entered and done: a chain of folders holds no
    // entry to hand on for a long time, and a window must answer meanwhile.
    virtual void Pump() {}
    // True ends the walk before its next entry.
    virtual bool Aborted() { return false; }
};

// Walks the folder held as Root, spelt RootPath, depth first, each folder's
// own Done after its entries. bForRemoval: each folder is held so that it
// can be removed (or, when another handle keeps it, held to be walked all
// the same). Levels live on the heap: a chain thousands of folders deep costs
// each folder the same.
void WalkFolder(TFolderHandle Root, const std::wstring& RootPath, bool bRootRemovable, bool bForRemoval,
                TWalkVisitor& Visitor);
