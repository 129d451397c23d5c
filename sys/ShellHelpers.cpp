#include "sys/ShellHelpers.h"

#include <shellapi.h>

#include <cwchar>

#include "base/SysUtils.h"
#include "base/WinHandles.h"
#include "fs/FileSystem.h"

namespace {

DWORD ReadMajorVersion()
{
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    return GetVersionExW(&info) ? info.dwMajorVersion : 0;
}

// Read once when the program starts; the answer cannot change while it runs.
const DWORD WinMajorVersion = ReadMajorVersion();

}  // namespace

bool IsWinVistaOrLater() { return WinMajorVersion > 5; }

std::wstring ShellOpenFolderOf(const std::wstring& Target) { return ExtractFileDir(Target); }

void ShellOpenFile(const std::wstring& Target)
{
    try {
        std::wstring dir = ShellOpenFolderOf(Target);
        // What the shell makes of it is its own affair; the caller is told nothing.
        ShellExecuteW(nullptr, L"open", Target.c_str(), nullptr, dir.c_str(), SW_SHOWNORMAL);
    } catch (...) {
    }
}

std::wstring FormatDateStamp(const SYSTEMTIME& Date, const std::wstring& Separator)
{
    wchar_t buf[64];
    swprintf(buf, std::size(buf), L"%02u%ls%02u%ls%02u", unsigned(Date.wMonth), Separator.c_str(),
             unsigned(Date.wDay), Separator.c_str(), unsigned(Date.wYear % 100));
    return buf;
}

std::wstring GetTodayStamp()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t sep[8] = L"";
    // LOCALE_SDATE allows up to four characters; "/" when the locale gives none.
    int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDATE, sep, int(std::size(sep)));
    return FormatDateStamp(now, n > 1 ? std::wstring(sep) : std::wstring(L"/"));
}

std::wstring KnownFolderPath(REFKNOWNFOLDERID Id)
{
    PWSTR Path = nullptr;
    std::wstring Out;
    if (SUCCEEDED(SHGetKnownFolderPath(Id, 0, nullptr, &Path)) && Path) Out = Path;
    CoTaskMemFree(Path);
    return Out;
}

int64_t GetFileSizeByName(const std::wstring& FileName)
{
    const TAttributes attr = GetAttributes(FileName);
    if (!attr.Exists() || attr.IsFolder()) return 0;

    TKernelHandle file = OpenPath(FileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_ATTRIBUTE_NORMAL);
    LARGE_INTEGER size;
    if (!file || !GetFileSizeEx(file.Get(), &size)) return -1;
    return size.QuadPart;
}

std::unique_ptr<TStream> GetSkinResourceStream()
{
    return std::make_unique<TResourceStream>(MainInstance(), L"MainSkinFile", L"SkinFile");
}
