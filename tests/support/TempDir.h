// A fresh folder per test case, removed with everything in it afterwards,
// and small helpers for real files in it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder's absolute path, without a trailing backslash.
    const std::wstring& Path() const { return FPath; }
    // Path() + "\" + Relative.
    std::wstring operator/(const std::wstring& Relative) const { return FPath + L"\\" + Relative; }

private:
    std::wstring FPath;
};

// Writes Bytes to Path, creating or replacing the file; creates missing folders.
void WriteFileBytes(const std::wstring& Path, const std::vector<uint8_t>& Bytes);
void WriteFileBytes(const std::wstring& Path, size_t Size, uint8_t Fill);
std::vector<uint8_t> ReadFileBytes(const std::wstring& Path);
bool FileExists(const std::wstring& Path);     // a file, not a folder
bool DirectoryExists(const std::wstring& Path);
void MakeDirs(const std::wstring& Path);
// Removes a file or a whole tree, clearing read-only attributes on the way.
void RemoveTree(const std::wstring& Path);
// The names in Folder (no "." or ".."), sorted, listed by the literal form so
// that names the path layer would rewrite come back as they are.
std::vector<std::wstring> FolderNames(const std::wstring& Folder);
// The Wine name of a Linux path: Z: and the path with "\" for "/".
std::wstring WinePathOfUnix(const std::string& Path);
// The folder a CTest fixture or a test script made on the Linux side and
// named in the environment variable Name; the test fails without it.
std::wstring FixtureFolder(const char* Name);
