// The Recycle Bin as the file system holds it: on each drive, one folder per
// user (X:\$Recycle.Bin\<the user's SID>\), and in it, for each deleted item,
// its content ($R...: a file or a folder) and a small file of what it was
// ($I...: its original size and path). Found here as real folders only: a
// link in their place is never followed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fs/FolderWalk.h"

// The roots ("C:\") of the local fixed drives, in drive-letter order.
std::vector<std::wstring> LocalFixedDrives();

// One deleted item: the paths of its $R and $I entries as listed (either may
// be missing, "" then), and its size: the $R file's own, or for a folder the
// size its $I file records.
struct TRecycledItem {
    std::wstring Content;
    std::wstring Info;
    // The same as the bin folder's listing showed them, that folder held:
    // a job opens them from it, never by their paths.
    TListedEntry ContentEntry;
    TListedEntry InfoEntry;
    bool bFolder = false;
    int64_t Size = 0;
};

// One user's bin folder on one drive.
struct TRecycleBinFolder {
    // With its final separator.
    std::wstring Folder;
    std::vector<TRecycledItem> Items;
    // The folder held as itself since it was read.
    std::shared_ptr<const TFolderHandle> Held;
};

// The bin folder of the user Sid on the drive Root ("C:\"), when that drive
// has one and it and its $Recycle.Bin are real folders. Its other entries
// (desktop.ini) are not items.
bool ListRecycleBinFolder(const std::wstring& Root, const std::wstring& Sid, TRecycleBinFolder& Out);
