// Whether an opened object is the very directory entry it was opened by, and
// the identities the checks compare.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// The name the system keeps for an open file or folder, relative to its
// volume's root ("\a\b.txt"). Unlike the final path it has no length limit
// under Wine.
bool ObjectName(HANDLE Object, std::wstring& Name);

// Tells whether an object opened through a name without following a link is
// that very directory entry and not what a link leads to. Under Wine every
// open follows a Linux symbolic link whatever its flags; the object's own
// name then names the target and gives it away. A Windows link opened so is
// the entry itself (its reparse attribute says it is a link).
class TLinkCheck {
public:
    // Object was opened through Path (as the user gave it or as joined from
    // listed names). Name gets the object's name
    // when it is the entry itself.
    bool IsNamedObject(HANDLE Object, const std::wstring& Path, std::wstring* Name = nullptr);

private:
    // A job asks about many files of one folder in a row.
    std::wstring FFolder;
    std::wstring FFolderName;
};

// What tells one file or folder from every other while it exists: its
// volume's serial number and its index on that volume. Under Wine, the
// device and inode of the Linux file.
struct TFileIdentity {
    DWORD Volume = 0;
    uint64_t Index = 0;
    bool operator==(const TFileIdentity&) const = default;
};

// The identity of the opened object, and from the same look the number of
// names it has (hard links) and its attributes; false when the system does
// not say.
bool GetIdentity(HANDLE Object, TFileIdentity& Identity, DWORD* Names = nullptr, DWORD* Attributes = nullptr);

// The index of an existing file or folder on its volume; false when the path
// cannot be opened. Links are followed, so a folder reached under two names
// (Wine's Desktop and the Linux home it leads to) has one index.
bool GetFileIndex(const std::wstring& Path, uint64_t& Index);
