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

// What a shredding compares between two opens of its file, and what else it
// needs to know of it, from looks that each cost a few microseconds under
// Wine. The object's index on its volume tells a hard link to another file;
// its name (ObjectName), compared beside it, a link: under Wine that name is
// the Linux path the open resolved to. The volume's serial number, the other
// half of an identity, is implied by that name; asked for, under Wine it costs
// a round trip to the mount manager, more than the rest of a small file's
// shredding (docs/wine.md).
struct TObjectLook {
    uint64_t Index = 0;
    DWORD Names = 0;  // how many names (hard links) the object has
    DWORD Attributes = 0;
};
bool LookAt(HANDLE Object, TObjectLook& Look);
// The object's index on its volume alone, one look: the Win32 classes that
// carry it ask for the volume's serial number too.
bool IndexOf(HANDLE Object, uint64_t& Index);

// Path with the trailing dots and spaces of every component dropped, as Wine
// hands out an object's name ("dot." comes back as "dot"): names are
// compared in that form.
std::wstring WithoutTrailingDotsAndSpaces(const std::wstring& Path);

// A file's identity on the disk: its volume's serial and its index there.
struct TFileIdentity {
    uint32_t Volume = 0;
    uint64_t Index = 0;
    bool operator==(const TFileIdentity&) const = default;
};
// The identity of what Path names, links followed; false when it cannot be opened.
bool GetFileIdentity(const std::wstring& Path, TFileIdentity& Identity);
// The identity of the object Object holds open.
bool GetHandleIdentity(HANDLE Object, TFileIdentity& Identity);

// The index of an existing file or folder on its volume; false when the path
// cannot be opened. Links are followed, so a folder reached under two names
// (Wine's Desktop and the Linux home it leads to) has one index.
bool GetFileIndex(const std::wstring& Path, uint64_t& Index);
