#include "tests/support/LinuxSide.h"

#include <windows.h>

#include <stdexcept>

#include "base/Utf8.h"

std::string UnixPathOfWine(const std::wstring& Path)
{
    if (Path.size() < 3 || (Path[0] != L'Z' && Path[0] != L'z') || Path[1] != L':')
        throw std::runtime_error("not a path on Z:");
    std::string Out = WideToUtf8(Path.substr(2));
    for (char& c : Out)
        if (c == '\\') c = '/';
    return Out;
}

void SwapForLinkOnLinuxSide(const std::wstring& Folder, const std::wstring& Link)
{
    // Wine starts a Linux program as it is, without waiting for it or
    // telling its exit code: the test waits for what it did instead.
    const std::wstring Script = L"mv '" + Utf8ToWide(UnixPathOfWine(Folder)) + L"' '" +
                                Utf8ToWide(UnixPathOfWine(Folder)) + L".away' && mv '" +
                                Utf8ToWide(UnixPathOfWine(Link)) + L"' '" + Utf8ToWide(UnixPathOfWine(Folder)) + L"'";
    std::wstring Command = L"/bin/sh -c \"" + Script + L"\"";
    STARTUPINFOW Startup{};
    Startup.cb = sizeof(Startup);
    PROCESS_INFORMATION Process{};
    if (!CreateProcessW(L"Z:\\bin\\sh", Command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup,
                        &Process))
        throw std::runtime_error("cannot start /bin/sh");
    if (Process.hProcess) CloseHandle(Process.hProcess);
    if (Process.hThread) CloseHandle(Process.hThread);
    for (int i = 0; i < 1000; ++i) {
        const DWORD Attr = GetFileAttributesW(Folder.c_str());
        const DWORD Away = GetFileAttributesW((Folder + L".away").c_str());
        if (Attr != INVALID_FILE_ATTRIBUTES && (Attr & FILE_ATTRIBUTE_REPARSE_POINT) && Away != INVALID_FILE_ATTRIBUTES)
            return;
        Sleep(10);
    }
    throw std::runtime_error("the swap on the Linux side did not happen");
}
