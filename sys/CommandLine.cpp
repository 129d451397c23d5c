#include "sys/CommandLine.h"

#include <windows.h>
#include <shellapi.h>

#include "base/SysUtils.h"
#include "fs/FileSystem.h"
#include "fs/LongPaths.h"
#include "sys/RecycleBin.h"

namespace {

bool StartsWith(const std::wstring& S, const wchar_t* Prefix) { return S.rfind(Prefix, 0) == 0; }

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// The plain spelling of a literal path, as the list shows paths.
std::wstring PlainSpelling(const std::wstring& Literal)
{
    if (StartsWith(Literal, L"\\\\?\\UNC\\")) return L"\\\\" + Literal.substr(8);
    if (StartsWith(Literal, L"\\\\?\\") && Literal.size() >= 6 && Literal[5] == L':') return Literal.substr(4);
    return Literal;
}

}  // namespace

std::vector<std::wstring> CommandLineArguments(const wchar_t* CommandLine)
{
    std::vector<std::wstring> Arguments;
    if (!CommandLine || !*CommandLine) return Arguments;
    int Count = 0;
    LPWSTR* Argv = CommandLineToArgvW(CommandLine, &Count);
    if (!Argv) return Arguments;
    for (int i = 1; i < Count; ++i) Arguments.emplace_back(Argv[i]);
    LocalFree(Argv);
    return Arguments;
}

std::wstring AbsolutePathOf(const std::wstring& Argument, const std::wstring& CurrentDir)
{
    const std::wstring& A = Argument;
    // An empty argument names nothing, not the current folder.
    if (A.empty()) return A;
    // The literal and device forms are already what the file system reads.
    if (A.size() >= 4 && IsSeparator(A[0]) && IsSeparator(A[1]) && (A[2] == L'?' || A[2] == L'.') && IsSeparator(A[3]))
        return A;
    const bool bUnc = A.size() > 2 && IsSeparator(A[0]) && IsSeparator(A[1]);
    const bool bDrive = A.size() >= 2 && IsDriveLetter(A[0]) && A[1] == L':';
    std::wstring Joined;
    if (bUnc || (bDrive && A.size() >= 3 && IsSeparator(A[2]))) {
        Joined = A;
    } else if (bDrive) {
        // "D:x" is relative to the current folder of drive D:, which only the
        // system knows. Not rewritten by name: only the folder part is asked for.
        wchar_t Buffer[MAX_PATH * 4];
        const std::wstring Drive = A.substr(0, 2);
        const DWORD n = GetFullPathNameW(Drive.c_str(), DWORD(std::size(Buffer)), Buffer, nullptr);
        Joined = (n > 0 && n < std::size(Buffer) ? std::wstring(Buffer, n) : Drive + L"\\") + L"\\" + A.substr(2);
    } else if (!A.empty() && IsSeparator(A[0])) {
        // Rooted on the current folder's drive or share.
        const std::wstring Current = PlainSpelling(LiteralPath(CurrentDir));
        size_t RootEnd = 2;
        if (StartsWith(Current, L"\\\\")) {
            RootEnd = Current.find(L'\\', 2);
            RootEnd = RootEnd == std::wstring::npos ? Current.size() : Current.find(L'\\', RootEnd + 1);
            if (RootEnd == std::wstring::npos) RootEnd = Current.size();
        }
        Joined = Current.substr(0, RootEnd) + A;
    } else {
        Joined = CurrentDir + L"\\" + A;
    }
    return PlainSpelling(LiteralPath(Joined));
}

std::vector<std::wstring> CommandLinePaths()
{
    std::vector<std::wstring> Paths;
    const std::vector<std::wstring> Arguments = CommandLineArguments(GetCommandLineW());
    if (Arguments.empty()) return Paths;
    wchar_t Buffer[MAX_PATH * 4];
    const DWORD n = GetCurrentDirectoryW(DWORD(std::size(Buffer)), Buffer);
    const std::wstring Current = n > 0 && n < std::size(Buffer) ? std::wstring(Buffer, n) : std::wstring();
    for (const std::wstring& Argument : Arguments) {
        // The switch that lists the Recycle Bin travels as the bin's own name.
        if (SameTextAscii(Argument, kRecycleBinSwitch)) Paths.push_back(kRecycleBinEntry);
        else Paths.push_back(AbsolutePathOf(Argument, Current));
    }
    return Paths;
}

bool PathIsMissing(const std::wstring& Path)
{
    if (Path.empty()) return true;
    const TAttributes Got = GetAttributes(Path);
    return !Got.Exists() && Got.NotFound();
}
