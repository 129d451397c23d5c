// The current user's Recycle Bin on every local fixed drive, as one entry of
// the list: what it holds, the paths a job shreds for it, and the word to the
// shell once it is emptied. Another user's bin folder is never read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fs/RecycleBinFolders.h"

// How the bin travels where a path would (a drop, the command line, a
// hand-over to the running window): the shell's own name for it.
inline constexpr const wchar_t* kRecycleBinEntry = L"::{645FF040-5081-101B-9F08-08002B30309D}";
// The command-line switch that lists it (case does not matter).
inline constexpr const wchar_t* kRecycleBinSwitch = L"/RecycleBin";

// The SID of the user this process runs as ("S-1-5-21-..."), "" when the
// system does not tell.
std::wstring CurrentUserSid();

struct TRecycleBin {
    std::vector<TRecycleBinFolder> Folders;

    unsigned ItemCount() const;
    int64_t Size() const;
    // What a job shreds: each item's content, then its $I file, folder by
    // folder in drive order. The bin folders themselves are not among them.
    std::vector<std::wstring> Paths() const;
    // The same, each with the entry as its bin folder's listing showed it,
    // that folder held: a job opens them from it, so that a bin folder
    // swapped for a link since it was read leads nowhere else.
    struct TItemEntry {
        std::wstring Path;
        TListedEntry Entry;
    };
    std::vector<TItemEntry> Entries() const;
};

// The current user's bin folders on the local fixed drives, as they are now.
TRecycleBin ReadRecycleBin();

// Tells the shell the bin has changed, so that Explorer shows it as it now is.
void NotifyRecycleBinChanged();
