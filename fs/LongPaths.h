// Paths as the file system itself spells them. The Win32 path layer rewrites
// what it is given: it strips a trailing dot or space from a name, turns
// "con" or "NUL.txt" into a device and stops at 260 characters on Windows.
// Every call that touches a file the user chose goes through LiteralPath, so
// that it reaches the very name that was listed; what the user sees keeps
// the plain spelling.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// The literal long form of an absolute path: D:\a gives \\?\D:\a,
// \\server\share\a gives \\?\UNC\server\share\a; "/" becomes "\" and the
// components "." and ".." are resolved as the path layer would, and nothing
// else changes. A path already in that form (or a device path \\.\), written
// with "\" or "/", comes back as it is, with "\" only; a relative or
// drive-relative one (C:x) as it is too, since it has no literal form.
std::wstring LiteralPath(const std::wstring& Path);

// Whether Name, as a folder listing gives it, is one name of that folder's
// own, that can be joined to the folder. A file system that allows "\", "/"
// or ":" in a name (Linux, seen through Wine) lists a name such as "..\out",
// which joined to its folder reads as a path to the folder beside it; "." and
// ".." are the folder and its parent. Such a name is never joined, resolved
// or opened: no path reaches it.
bool IsOneName(const std::wstring& Name);

// Path without its trailing "\" or "/" separators, a root's own one kept (D:\ stays).
// With one, the system looks through a link at what it leads to.
std::wstring WithoutTrailingSeparator(std::wstring Path);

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
    // Object was opened through LiteralName. Name gets the object's name
    // when it is the entry itself.
    bool IsNamedObject(HANDLE Object, const std::wstring& LiteralName, std::wstring* Name = nullptr);

private:
    // A job asks about many files of one folder in a row.
    std::wstring FFolder;
    std::wstring FFolderName;
};

// The index of an existing file or folder on its volume; false when the path
// cannot be opened. Links are followed, so a folder reached under two names
// (Wine's Desktop and the Linux home it leads to) has one index.
bool GetFileIndex(const std::wstring& Path, uint64_t& Index);

// Whether GetFileAttributesW's failure just now means that nothing by that
// name exists, rather than that the name cannot be reached.
bool LastErrorIsNotFound();
