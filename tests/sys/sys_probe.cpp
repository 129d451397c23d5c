// A helper the sys tests start from outside. With no arguments (as the shell
// starts it) it writes its working directory to the file named by ZT_CWD_OUT;
// with "version" its exit code is 1 when IsWinVistaOrLater says so, else 0.
#include <windows.h>

#include <string>

#include "sys/ShellHelpers.h"

int wmain(int argc, wchar_t** argv)
{
    if (argc > 1 && std::wstring(argv[1]) == L"version") return IsWinVistaOrLater() ? 1 : 0;

    wchar_t out[MAX_PATH * 2];
    if (!GetEnvironmentVariableW(L"ZT_CWD_OUT", out, DWORD(std::size(out)))) return 2;
    wchar_t cwd[MAX_PATH * 2];
    DWORD n = GetCurrentDirectoryW(DWORD(std::size(cwd)), cwd);
    // Written under a temporary name and renamed, so the test never reads half a file.
    std::wstring tmp = std::wstring(out) + L".part";
    HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 3;
    DWORD written = 0;
    WriteFile(h, cwd, n * sizeof(wchar_t), &written, nullptr);
    CloseHandle(h);
    return MoveFileExW(tmp.c_str(), out, MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}
