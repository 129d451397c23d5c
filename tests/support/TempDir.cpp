/*
 * Makes the real files and folders that tests work on, and clears them away afterwards. A TempDir
 * claims a new folder under the system's temporary path, and its destructor gives that path to
 * RemoveTree. Writing a file first makes its missing parent folders, and a file that cannot be
 * created, written in full or opened for reading throws, so a broken set-up stops the test at
 * once.
 */
#include "tests/support/TempDir.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include <doctest/doctest.h>

#include "base/SysUtils.h"
#include "fs/LongPaths.h"

TempDir::TempDir()
{
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    static unsigned counter = 0;
    for (;;) {
        std::wstring p = std::wstring(base) + L"zt-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                         std::to_wstring(GetTickCount()) + L"-" + std::to_wstring(++counter);
        // Creating the folder is itself the check that the name is free. A taken name leads to
        // another round with the next counter value; any other error would repeat for ever, so it
        // throws below.
        if (CreateDirectoryW(p.c_str(), nullptr)) {
            wchar_t full[MAX_PATH * 2];
            GetFullPathNameW(p.c_str(), MAX_PATH * 2, full, nullptr);
            FPath = full;
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("cannot make a temporary folder");
    }
}

TempDir::~TempDir() { RemoveTree(FPath); }

void MakeDirs(const std::wstring& Path)
{
    if (Path.empty() || DirectoryExists(Path)) return;
    size_t p = Path.find_last_of(L'\\');
    // Parents come first: D:\a\b makes D:\a, then itself. In D:\a the last backslash is at index
    // 2, which ends the recursion before the bare drive. A failure is not reported here;
    // WriteFileBytes notices it when the file cannot be created.
    if (p != std::wstring::npos && p > 2) MakeDirs(Path.substr(0, p));
    CreateDirectoryW(Path.c_str(), nullptr);
}

void WriteFileBytes(const std::wstring& Path, const std::vector<uint8_t>& Bytes)
{
    size_t p = Path.find_last_of(L'\\');
    if (p != std::wstring::npos) MakeDirs(Path.substr(0, p));
    HANDLE h = CreateFileW(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create a test file");
    size_t done = 0;
    while (done < Bytes.size()) {
        DWORD n = 0;
        // Pieces of at most 1 MiB keep each length within the DWORD that WriteFile takes.
        DWORD chunk = DWORD(std::min<size_t>(Bytes.size() - done, 1 << 20));
        if (!WriteFile(h, Bytes.data() + done, chunk, &n, nullptr) || n == 0) break;
        done += n;
    }
    CloseHandle(h);
    // Thrown only after the handle is closed; it shares nothing, so left open it would keep the
    // file from being deleted.
    if (done != Bytes.size()) throw std::runtime_error("cannot write a test file");
}

void WriteFileBytes(const std::wstring& Path, size_t Size, uint8_t Fill)
{
    WriteFileBytes(Path, std::vector<uint8_t>(Size, Fill));
}

std::vector<uint8_t> ReadFileBytes(const std::wstring& Path)
{
    // Shared every way: a file the program still holds (one waiting under its
    // temporary name) is read as it is.
    HANDLE h = CreateFileW(Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open a test file");
    LARGE_INTEGER size{};
    GetFileSizeEx(h, &size);
    std::vector<uint8_t> out(size_t(size.QuadPart));
    size_t done = 0;
    while (done < out.size()) {
        DWORD n = 0;
        DWORD chunk = DWORD(std::min<size_t>(out.size() - done, 1 << 20));
        if (!ReadFile(h, out.data() + done, chunk, &n, nullptr) || n == 0) break;
        done += n;
    }
    CloseHandle(h);
    // A read that fails or ends early leaves just the bytes that arrived, not a tail of zeros.
    out.resize(done);
    return out;
}

bool FileExists(const std::wstring& Path)
{
    DWORD a = GetFileAttributesW(Path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::wstring& Path)
{
    DWORD a = GetFileAttributesW(Path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would
    // pass for a folder.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

void RemoveTree(const std::wstring& Path)
{
    DWORD a = GetFileAttributesW(Path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return;
    // A read-only file would refuse DeleteFileW. The branches below go by the attributes read
    // before this reset.
    SetFileAttributesW(Path.c_str(), FILE_ATTRIBUTE_NORMAL);
    // Only a real folder is entered. Going into a folder link would delete what its target holds.
    if ((a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT)) {
        WIN32_FIND_DATAW fd;
        HANDLE f = FindFirstFileW((Path + L"\\*").c_str(), &fd);
        if (f != INVALID_HANDLE_VALUE) {
            do {
                std::wstring n = fd.cFileName;
                if (n != L"." && n != L"..") RemoveTree(Path + L"\\" + n);
            } while (FindNextFileW(f, &fd));
            // The search handle is closed before the folder is removed, as an open one would still
            // hold it.
            FindClose(f);
        }
        RemoveDirectoryW(Path.c_str());
    } else if (a & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveDirectoryW(Path.c_str());  // a folder link: remove the link, not its target
    } else {
        DeleteFileW(Path.c_str());
    }
}

std::vector<std::wstring> FolderNames(const std::wstring& Folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((LiteralPath(Folder) + L"\\*").c_str(), &fd);
    // A folder that is missing or cannot be listed gives the same empty result as an empty one.
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        std::wstring n = fd.cFileName;
        if (n != L"." && n != L"..") names.push_back(n);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    // Order is by character code, not by alphabet: "B" comes before "a".
    std::sort(names.begin(), names.end());
    return names;
}

// Expects an absolute path: /tmp/a becomes Z:\tmp\a, which UnixPathOfWine turns back.
std::wstring WinePathOfUnix(const std::string& Path)
{
    std::wstring w = L"Z:" + Utf8ToWide(Path);
    std::replace(w.begin(), w.end(), L'/', L'\\');
    return w;
}

std::wstring FixtureFolder(const char* Name)
{
    const char* unix = std::getenv(Name);
    // REQUIRE ends the test case when the variable is unset, so the conversion below does not get
    // a null pointer.
    REQUIRE_MESSAGE(unix != nullptr, Name << " is set by the fixture that makes the folder on the Linux side");
    return WinePathOfUnix(unix);
}
