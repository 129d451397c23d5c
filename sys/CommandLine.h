// The paths given on the program's command line (zentrill.exe [PATH...]):
// split as Windows splits a command line, each made absolute against the
// current folder, and told apart from those that name nothing.
#pragma once

#include <string>
#include <vector>

// The arguments after the program's own name, by CommandLineToArgvW's rules
// (quotes, spaces, backslashes before quotes).
std::vector<std::wstring> CommandLineArguments(const wchar_t* CommandLine);

// Argument as an absolute path: a relative one is taken against CurrentDir.
// The components "." and ".." are resolved and doubled separators go; every
// other name stays as typed, a trailing dot or space included, since the path
// layer's rewriting ("a." to "a") would name another file.
std::wstring AbsolutePathOf(const std::wstring& Argument, const std::wstring& CurrentDir);

// This process's arguments as absolute paths, in their order; the switch
// /RecycleBin as the Recycle Bin's entry name (sys/RecycleBin.h).
std::vector<std::wstring> CommandLinePaths();

// True when nothing by that name exists (an entry that merely cannot be
// reached is not missing: it is listed, as a drop lists it).
bool PathIsMissing(const std::wstring& Path);
