// The folders a shred job must never take as an entry, nor remove once they
// are empty. One press on Start over a drive root would wipe a disk (under
// Wine Z:\ is the whole Linux file system), and a removal that walks up from
// a shredded file must stop below the user's own folders.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class TFolderGuard {
public:
    // The system's folders are read when first needed, and kept: make one
    // guard per drop, pick or job.
    TFolderGuard() = default;

    // A drive root, a network share's root, the Windows folder, a Program
    // Files folder, the folder of the user profiles, the user's own profile,
    // or a folder that holds one of them: never shredded.
    bool Refuses(const std::wstring& Path) const;

    // Removes Folder when it is empty, unless it is one Refuses names, one of
    // the user's known folders (Desktop, Documents, Downloads, Pictures,
    // Music, Videos) or a link (under Wine a removal through a link to an
    // empty folder removes that folder). False as RemoveDirectoryW gives it,
    // with its error; a kept folder fails with ERROR_ACCESS_DENIED.
    bool RemoveEmptyFolder(const std::wstring& Folder) const;

    // Removes every empty folder under Folder, deepest first, and Folder itself
    // last when that leaves it empty; never enters a link.
    void RemoveEmptyTree(const std::wstring& Folder) const;

private:
    void Load() const;
    bool MayRemove(const std::wstring& Folder) const;

    mutable bool FbLoaded = false;
    // File indexes without the volume serial: under Wine one folder reached through
    // two drives (C:\users\me\Desktop and Z:\home\me) may carry two volume
    // serials. An index that happens to match elsewhere keeps a folder; it
    // never loses one.
    mutable std::vector<uint64_t> FRefused;
    mutable std::vector<uint64_t> FKept;
    // Removals ask about the same folder once per shredded file.
    mutable std::map<std::wstring, bool> FMayRemove;
};

// The message naming folders that were not taken into the list.
std::wstring RefusedFoldersMessage(const std::vector<std::wstring>& Folders);
