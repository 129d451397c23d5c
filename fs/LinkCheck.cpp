#include "fs/LinkCheck.h"

#include <vector>

#include "base/SysUtils.h"
#include "base/WinHandles.h"
#include "fs/FileSystem.h"
#include "fs/LongPaths.h"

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

namespace {

bool SameTextIgnoringCase(const std::wstring& A, const std::wstring& B)
{
    return CompareStringOrdinal(A.c_str(), int(A.size()), B.c_str(), int(B.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

bool TLinkCheck::IsNamedObject(HANDLE Object, const std::wstring& Path, std::wstring* Name)
{
    const std::wstring Folder = ExtractFileDir(Path);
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
    const std::wstring Entry = ExtractFileName(Path);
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
        const TFolderListing Listed = TFolderListing::Entry(Path);
        if (!Listed.Have() || WithoutTrailingDotsAndSpaces(Listed.Data().cFileName) != OwnEntry) return false;
    }
    // "dot." and "dot" compare equal above: the object must not be the
    // namesake (a link "dot." to "dot" would otherwise pass).
    if (Bare != Entry) {
        TKernelHandle Namesake(OpenForAttributes(ExtractFilePath(Path) + Bare));
        TObjectLook Own, Other;
        if (Namesake && LookAt(Namesake.Get(), Other) && LookAt(Object, Own) && Own.Index == Other.Index) return false;
    }
    if (Name) *Name = Own;
    return true;
}

namespace {

// The index alone, as the system's own file information class gives it.
struct TInternalInformation {
    LARGE_INTEGER IndexNumber;
};
struct TIoStatus {
    ULONG_PTR Status;
    ULONG_PTR Information;
};
using TNtQueryInformationFile = LONG(WINAPI*)(HANDLE, TIoStatus*, void*, ULONG, int);
constexpr int FileInternalInformationClass = 6;

TNtQueryInformationFile NtQueryInformationFileEntry()
{
    static const TNtQueryInformationFile Entry = reinterpret_cast<TNtQueryInformationFile>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile")));
    return Entry;
}

}  // namespace

bool IndexOf(HANDLE Object, uint64_t& Index)
{
    TInternalInformation Internal;
    TIoStatus Io{};
    const TNtQueryInformationFile Query = NtQueryInformationFileEntry();
    if (!Query || Query(Object, &Io, &Internal, sizeof(Internal), FileInternalInformationClass) < 0) return false;
    Index = uint64_t(Internal.IndexNumber.QuadPart);
    return true;
}

bool LookAt(HANDLE Object, TObjectLook& Look)
{
    FILE_BASIC_INFO Basic;
    FILE_STANDARD_INFO Standard;
    if (!IndexOf(Object, Look.Index) || !GetFileInformationByHandleEx(Object, FileBasicInfo, &Basic, sizeof(Basic)) ||
        !GetFileInformationByHandleEx(Object, FileStandardInfo, &Standard, sizeof(Standard)))
        return false;
    Look.Names = Standard.NumberOfLinks;
    Look.Attributes = Basic.FileAttributes;
    return true;
}

bool GetFileIdentity(const std::wstring& Path, TFileIdentity& Identity)
{
    TKernelHandle H(OpenForAttributes(Path));
    return H && GetHandleIdentity(H.Get(), Identity);
}

bool GetHandleIdentity(HANDLE Object, TFileIdentity& Identity)
{
    BY_HANDLE_FILE_INFORMATION Info;
    if (!GetFileInformationByHandle(Object, &Info)) return false;
    Identity.Volume = Info.dwVolumeSerialNumber;
    Identity.Index = (uint64_t(Info.nFileIndexHigh) << 32) | Info.nFileIndexLow;
    return true;
}

bool GetFileIndex(const std::wstring& Path, uint64_t& Index)
{
    // The index alone, through the look the passes take: under Wine the volume
    // serial that GetFileInformationByHandle adds costs a round trip to the
    // mount manager, and the guard asks for the index of every folder it
    // refuses or keeps at every drop and every Start.
    TKernelHandle H(OpenForAttributes(Path));
    TObjectLook Look;
    if (!H || !LookAt(H.Get(), Look)) return false;
    Index = Look.Index;
    return true;
}
