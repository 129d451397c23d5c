// The paths given on the program's command line (zentrill.exe [PATH...]):
// split as Windows splits a command line, each made absolute against the
// current folder, and told apart from those that name nothing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The longest command line Windows passes to a program, its final null not
// counted. Wine passes a longer one on cut to exactly this length, inside a
// path: a line this long is taken for a cut one (at Windows' very limit it
// would be one path in thousands, never typed).
constexpr size_t kLongestCommandLine = 32766;

// The arguments after the program's own name, by Windows' rules (quotes,
// spaces, backslashes before quotes), but for one: a quote that a backslash
// would make part of the argument although it ends it ("C:\" followed by a
// space or the end) closes the argument and the backslash stays, since no
// name holds a quote: "C:\" is C:\ as typed.
std::vector<std::wstring> CommandLineArguments(const wchar_t* CommandLine);

// Argument as an absolute path: a relative one is taken against CurrentDir.
// The components "." and ".." are resolved and doubled separators go; every
// other name stays as typed, a trailing dot or space included, since the path
// layer's rewriting ("a." to "a") would name another file.
std::wstring AbsolutePathOf(const std::wstring& Argument, const std::wstring& CurrentDir);

// The arguments of the command line Line (this process's, by default) as
// absolute paths against CurrentDir, in their order; none when the line is
// too long to be whole (bTooLong): a cut one names what was never typed.
// The switch /RecycleBin comes as the Recycle Bin's entry name (sys/RecycleBin.h).
struct TGivenPaths {
    std::vector<std::wstring> Paths;
    bool bTooLong = false;
};
TGivenPaths GivenPathsOf(const wchar_t* Line, const std::wstring& CurrentDir);
TGivenPaths CommandLinePaths();

// True when the path names nothing the system can look up: not absolute, a
// character no Windows name may hold (" * ? < > |), or a look-up that finds
// no such file, folder, drive, server or share. An entry that merely cannot
// be reached (no rights, in use) names something: it is listed, as a drop
// lists it.
bool PathNamesNothing(const std::wstring& Path);
