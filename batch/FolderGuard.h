// The folders a shred job must never take as an entry, nor remove once they
// are empty. One press on Start over a drive root would wipe a disk (under
// Wine Z:\ is the whole Linux file system), and a removal that walks up from
// a shredded file must stop below the user's own folders.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "fs/FolderHandle.h"
#include "fs/FolderWalk.h"

// X:, X:\, \\server\share and \\server\share\ (any letter case), however
// written: with "/", with "." or ".." in it, in the literal or device form
// (\\?\, \\.\, \??\, \\?\GLOBALROOT\??\), and under Wine \\?\unix, the host's
// root. A share is known by its name alone, so \\server\share\a\.. reads as
// one too.
bool IsRootByName(const std::wstring& Path);

// What a removal of an empty folder did.
enum class TFolderRemoval {
    Removed,   // gone
    NotEmpty,  // something is still in it
    Busy,      // in use: under Wine a listing still open on it keeps it
    Kept,      // one the guard keeps (a root, a system or known folder, a link), or not there
    Failed,    // the system refused for another reason
    Moved,     // the path opens another folder than the one listed: nothing removed
};

class TFolderGuard {
public:
    // Reads the system's folders once: make one guard per drop, pick or job.
    TFolderGuard();

    // A drive root, a network share's root, the Windows folder, a Program
    // Files folder, the folder of the user profiles, the user's own profile,
    // the running program's own folder, or a folder that holds one of them;
    // under Wine also the host folders that hold the system's drive (the
    // prefix, the home, reached as Z:\...) or the program's folder, and the
    // host's home when Desktop or Documents lead there: never shredded.
    // Known by what Path opens (links followed), compared by identity (volume
    // and index), so that no other spelling of one (8.3, \\?\unix\...,
    // \\?\GLOBALROOT\...) and no link to one passes; a folder that opens but
    // will not say what it is is refused too.
    bool Refuses(const std::wstring& Path) const;

    // Whether Folder may go once it is empty: a real folder (no link: under
    // Wine a removal through a link to an empty folder removes that folder)
    // that Refuses does not name and that is none of the user's known
    // folders (Desktop, Documents, Downloads, Pictures, Music, Videos).
    bool MayRemove(const std::wstring& Folder) const;

    // Removes Folder when it is empty and MayRemove allows it. Asked anew each
    // time, of the folder held at that moment: a link swapped in since the
    // last question is never removed, nor what it leads to.
    [[nodiscard]] TFolderRemoval RemoveEmptyFolder(const std::wstring& Folder);

    // Removes every empty folder under Folder, deepest first, and Folder itself
    // last when that leaves it empty, and says what became of Folder. Each
    // folder is entered and removed through its parent's handle, only while
    // it is the real folder listed there; a link is never entered. A folder
    // whose listing showed nothing but folders that all went, and that still
    // would not go as not empty, is added to HidingNames: it holds names its
    // listing does not show. With Only, just the folders it names (spelt as
    // Folder + "\\" + the listed names) are removed, and only the folders on
    // the way to them are entered.
    // Gaining: the folders that would not go as not empty and whose listing
    // showed more than folders (files the job left, or added since it counted).
    // Expected: what Folder was when it was listed; a path that opens another
    // folder now removes nothing.
    [[nodiscard]] TFolderRemoval RemoveEmptyTree(const std::wstring& Folder, std::vector<std::wstring>* HidingNames = nullptr,
                                   const std::set<std::wstring>* Only = nullptr,
                                   std::vector<std::wstring>* Gaining = nullptr, const TListedIdentity& Expected = {});

    // Raised at every folder of a tree removal: a deep tree takes a while, and
    // the window must answer meanwhile.
    void SetOnPump(std::function<void()> Value) { FOnPump = std::move(Value); }

private:
    // What the removal of the folder held by Folder did (the handle is closed then).
    TFolderRemoval RemoveHeld(TFolderHandle& Folder) const;
    bool MayRemoveIndex(uint64_t Index) const;

    // Refuses the folder Path opens, and every folder that holds it when bHolders.
    void Refuse(const std::wstring& Path, bool bHolders);
    bool OpensRefused(const std::wstring& Path) const;

    // File indexes without the volume serial, for the removals: under Wine one
    // folder reached through two drives (C:\users\me\Desktop and Z:\home\me) may
    // carry two volume serials. An index that happens to match elsewhere keeps
    // a folder; it never loses one.
    std::vector<uint64_t> FRefused;
    // The same folders by a path that opens them, for Refuses: an index
    // matched is confirmed by the volume, asked for only then (it costs a
    // round trip to Wine's mount manager), so that a folder of another volume
    // that shares an index (every ext4 root is 2) is not refused for it.
    struct TRefusedFolder {
        uint64_t Index;
        std::wstring Path;
    };
    std::vector<TRefusedFolder> FRefusedFolders;
    std::vector<uint64_t> FKept;
    std::function<void()> FOnPump;
};
