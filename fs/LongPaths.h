// Paths as the file system itself spells them. The Win32 path layer rewrites
// what it is given: it strips a trailing dot or space from a name, turns
// "con" or "NUL.txt" into a device and stops at 260 characters on Windows.
// Every call that touches a file the user chose goes through LiteralPath, so
// that it reaches the very name that was listed; what the user sees keeps
// the plain spelling.
#pragma once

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
