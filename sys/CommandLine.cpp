#include "sys/CommandLine.h"

#include <windows.h>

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
    auto White = [](wchar_t c) { return c == L' ' || c == L'\t'; };
    const wchar_t* p = CommandLine;
    // The program's own name: quoted up to the next quote, or up to a space; no escapes.
    if (*p == L'"') {
        for (++p; *p && *p != L'"'; ++p) {
        }
        if (*p) ++p;
    }
    while (*p && !White(*p)) ++p;
    for (;;) {
        while (White(*p)) ++p;
        if (!*p) return Arguments;
        std::wstring Argument;
        bool bQuoted = false;
        while (*p && (bQuoted || !White(*p))) {
            if (*p == L'\\') {
                size_t n = 0;
                while (p[n] == L'\\') ++n;
                if (p[n] != L'"') {
                    Argument.append(n, L'\\');
                    p += n;
                    continue;
                }
                Argument.append(n / 2, L'\\');
                p += n;
                if (n % 2 == 0) continue;  // the quote opens or closes
                const wchar_t After = p[1];
                if (bQuoted && (!After || White(After))) {
                    // "C:\" as typed: the backslash stays and the quote ends the argument.
                    Argument += L'\\';
                    bQuoted = false;
                } else {
                    Argument += L'"';
                }
                ++p;
                continue;
            }
            if (*p == L'"') {
                if (bQuoted && p[1] == L'"') {
                    Argument += L'"';
                    p += 2;
                    continue;
                }
                bQuoted = !bQuoted;
                ++p;
                continue;
            }
            Argument += *p++;
        }
        Arguments.push_back(std::move(Argument));
    }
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

TGivenPaths GivenPathsOf(const wchar_t* Line, const std::wstring& CurrentDir)
{
    TGivenPaths Given;
    if (Line && wcslen(Line) >= kLongestCommandLine) {
        Given.bTooLong = true;
        return Given;
    }
    for (const std::wstring& Argument : CommandLineArguments(Line)) {
        // The switch that lists the Recycle Bin travels as the bin's own name.
        if (SameTextAscii(Argument, kRecycleBinSwitch)) Given.Paths.push_back(kRecycleBinEntry);
        else Given.Paths.push_back(AbsolutePathOf(Argument, CurrentDir));
    }
    return Given;
}

TGivenPaths CommandLinePaths()
{
    wchar_t Buffer[MAX_PATH * 4];
    const DWORD n = GetCurrentDirectoryW(DWORD(std::size(Buffer)), Buffer);
    return GivenPathsOf(GetCommandLineW(), n > 0 && n < std::size(Buffer) ? std::wstring(Buffer, n) : std::wstring());
}

bool PathNamesNothing(const std::wstring& Path)
{
    const bool bLiteral = StartsWith(Path, L"\\\\?\\") || StartsWith(Path, L"\\\\.\\") || StartsWith(Path, L"\\??\\");
    const bool bAbsolute = bLiteral || (Path.size() > 2 && IsSeparator(Path[0]) && IsSeparator(Path[1])) ||
                           (Path.size() >= 3 && IsDriveLetter(Path[0]) && Path[1] == L':' && IsSeparator(Path[2]));
    // A hand-over's relative path would be taken against this process's current folder, not the sender's.
    if (!bAbsolute) return true;
    if (Path.find_first_of(L"\"*?<>|", bLiteral ? 4 : 0) != std::wstring::npos) return true;
    const TAttributes Got = GetAttributes(Path);
    if (Got.Exists()) return false;
    switch (Got.Error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_REM_NOT_LIST:
    case ERROR_BAD_DEV_TYPE:
    case ERROR_NETWORK_UNREACHABLE:
        return true;
    default:
        return false;
    }
}
