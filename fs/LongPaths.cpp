#include "fs/LongPaths.h"

#include <vector>

#include "base/SysUtils.h"
#include "base/WinHandles.h"

namespace {

bool StartsWith(const std::wstring& S, const wchar_t* Prefix) { return S.rfind(Prefix, 0) == 0; }

bool SameIndex(HANDLE A, HANDLE B)
{
    BY_HANDLE_FILE_INFORMATION InfoA, InfoB;
    return GetFileInformationByHandle(A, &InfoA) && GetFileInformationByHandle(B, &InfoB) &&
           InfoA.dwVolumeSerialNumber == InfoB.dwVolumeSerialNumber && InfoA.nFileIndexHigh == InfoB.nFileIndexHigh &&
           InfoA.nFileIndexLow == InfoB.nFileIndexLow;
}

}  // namespace

bool ObjectName(HANDLE H, std::wstring& Name)
{
    std::vector<uint8_t> Buffer(sizeof(FILE_NAME_INFO) + 1024 * sizeof(wchar_t));
    for (;;) {
        if (GetFileInformationByHandleEx(H, FileNameInfo, Buffer.data(), DWORD(Buffer.size()))) break;
        if (GetLastError() != ERROR_MORE_DATA || Buffer.size() > 256 * 1024) return false;
        Buffer.resize(Buffer.size() * 4);
    }
    const auto* Info = reinterpret_cast<const FILE_NAME_INFO*>(Buffer.data());
    Name.assign(Info->FileName, Info->FileNameLength / sizeof(wchar_t));
    return true;
}

namespace {

// Wine hands out a name with the trailing dots and spaces of every component
// dropped ("dot." comes back as "dot"), so names are compared without them.
std::wstring WithoutTrailingDotsAndSpaces(const std::wstring& Path)
{
    std::wstring Out;
    size_t Start = 0;
    for (;;) {
        size_t End = Path.find(L'\\', Start);
        std::wstring Part = Path.substr(Start, End == std::wstring::npos ? std::wstring::npos : End - Start);
        while (!Part.empty() && (Part.back() == L'.' || Part.back() == L' ')) Part.pop_back();
        Out += Part;
        if (End == std::wstring::npos) return Out;
        Out += L'\\';
        Start = End + 1;
    }
}

bool SameTextIgnoringCase(const std::wstring& A, const std::wstring& B)
{
    return CompareStringOrdinal(A.c_str(), int(A.size()), B.c_str(), int(B.size()), TRUE) == CSTR_EQUAL;
}

HANDLE OpenForAttributes(const std::wstring& Path)
{
    return CreateFileW(Path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

std::wstring LiteralPath(const std::wstring& Path)
{
    if (StartsWith(Path, L"\\\\?\\") || StartsWith(Path, L"\\\\.\\")) return Path;
    std::wstring P = Path;
    for (wchar_t& c : P)
        if (c == L'/') c = L'\\';
    // //?/ and //./ are those prefixes too, not a server named "?" or ".".
    if (StartsWith(P, L"\\\\?\\") || StartsWith(P, L"\\\\.\\")) return P;
    const bool bUnc = P.size() > 2 && P[0] == L'\\' && P[1] == L'\\';
    const bool bDrive = P.size() >= 3 && P[1] == L':' && P[2] == L'\\' &&
                        ((P[0] >= L'A' && P[0] <= L'Z') || (P[0] >= L'a' && P[0] <= L'z'));
    if (!bUnc && !bDrive) return Path;

    std::vector<std::wstring> Parts;
    const size_t Fixed = bUnc ? 2 : 0;  // server and share stay, whatever ".." says
    for (size_t Start = bUnc ? 2 : 3; Start <= P.size();) {
        size_t End = P.find(L'\\', Start);
        if (End == std::wstring::npos) End = P.size();
        std::wstring Part = P.substr(Start, End - Start);
        if (Part == L"..") {
            if (Parts.size() > Fixed) Parts.pop_back();
        } else if (!Part.empty() && Part != L".") {
            Parts.push_back(Part);
        }
        Start = End + 1;
    }
    std::wstring Out = bUnc ? std::wstring(L"\\\\?\\UNC") : L"\\\\?\\" + P.substr(0, 2);
    for (const std::wstring& Part : Parts) Out += L"\\" + Part;
    if (!bUnc && Parts.empty()) Out += L"\\";
    else if (P.back() == L'\\' && !Parts.empty()) Out += L"\\";
    return Out;
}

bool IsOneName(const std::wstring& Name)
{
    return !Name.empty() && Name != L"." && Name != L".." && Name.find_first_of(L"\\/:") == std::wstring::npos;
}

std::wstring WithoutTrailingSeparator(std::wstring Path)
{
    // Every one, doubled or "/" (which the literal form turns into "\"): with
    // one left, the system would still look through a link. D:\, \\?\D:\ and
    // "\" keep the root's.
    auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    while (Path.size() > 2 && separator(Path.back()) && Path[Path.size() - 2] != L':') Path.pop_back();
    return Path;
}

bool TLinkCheck::IsNamedObject(HANDLE Object, const std::wstring& LiteralName, std::wstring* Name)
{
    const std::wstring Folder = ExtractFileDir(LiteralName);
    if (Folder != FFolder) {
        FFolder.clear();
        TKernelHandle FolderHandle(OpenForAttributes(Folder));
        if (!FolderHandle || !ObjectName(FolderHandle.Get(), FFolderName)) return false;
        FFolder = Folder;
    }
    std::wstring Own;
    if (!ObjectName(Object, Own)) return false;
    // A folder replaced by a link since it was looked at only makes its files
    // look like links: they are left, never written through.
    std::wstring Expected = FFolderName;
    if (Expected.empty() || Expected.back() != L'\\') Expected += L'\\';
    const std::wstring Entry = ExtractFileName(LiteralName);
    Expected += Entry;
    if (!SameTextIgnoringCase(WithoutTrailingDotsAndSpaces(Own), WithoutTrailingDotsAndSpaces(Expected))) return false;

    // "Case" and "case" compare equal above too, as Windows compares names;
    // on a file system that tells them apart (Linux) a link "case" to its
    // neighbour "Case" would pass for "Case" itself. Where the object's last
    // name differs from the entry's in case, the folder's listing says
    // whether the entry is that very name.
    const std::wstring Bare = WithoutTrailingDotsAndSpaces(Entry);
    const std::wstring OwnEntry = WithoutTrailingDotsAndSpaces(ExtractFileName(Own));
    if (OwnEntry != Bare) {
        WIN32_FIND_DATAW Data;
        const HANDLE Find = FindFirstFileW(LiteralName.c_str(), &Data);
        if (Find == INVALID_HANDLE_VALUE) return false;
        FindClose(Find);
        if (WithoutTrailingDotsAndSpaces(Data.cFileName) != OwnEntry) return false;
    }
    // "dot." and "dot" compare equal above: the object must not be the
    // namesake (a link "dot." to "dot" would otherwise pass).
    if (Bare != Entry) {
        TKernelHandle Namesake(OpenForAttributes(ExtractFilePath(LiteralName) + Bare));
        if (Namesake && SameIndex(Namesake.Get(), Object)) return false;
    }
    if (Name) *Name = Own;
    return true;
}

bool GetFileIndex(const std::wstring& Path, uint64_t& Index)
{
    TKernelHandle H(OpenForAttributes(LiteralPath(Path)));
    BY_HANDLE_FILE_INFORMATION Info;
    if (!H || !GetFileInformationByHandle(H.Get(), &Info)) return false;
    Index = (uint64_t(Info.nFileIndexHigh) << 32) | Info.nFileIndexLow;
    return true;
}

bool LastErrorIsNotFound()
{
    const DWORD Error = GetLastError();
    return Error == ERROR_FILE_NOT_FOUND || Error == ERROR_PATH_NOT_FOUND;
}
