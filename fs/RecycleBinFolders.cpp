#include "fs/RecycleBinFolders.h"

#include <windows.h>

#include <map>

#include "base/SysUtils.h"
#include "fs/FileSystem.h"
#include "fs/FolderHandle.h"
#include "fs/LinkCheck.h"
#include "fs/LongPaths.h"

namespace {

constexpr const wchar_t* kBinName = L"$Recycle.Bin";

// "$R" or "$I" followed by the item's own part, or 0 for another name.
wchar_t ItemKind(const std::wstring& Name)
{
    if (Name.size() < 3 || Name[0] != L'$') return 0;
    const wchar_t c = Name[1];
    if (c == L'R' || c == L'r') return L'R';
    if (c == L'I' || c == L'i') return L'I';
    return 0;
}

// The original size an $I file records: a version number (1 or 2) in its
// first 8 bytes, the size in the next 8. Read only from a plain file that
// is the very entry listed (a link to a device or a pipe could block).
bool RecordedSize(const std::wstring& Info, int64_t& Size)
{
    TKernelHandle H = OpenPath(Info, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               FILE_FLAG_OPEN_REPARSE_POINT);
    if (!H || GetFileType(H.Get()) != FILE_TYPE_DISK || !TLinkCheck().IsNamedObject(H.Get(), Info)) return false;
    int64_t Header[2] = {0, 0};
    DWORD Read = 0;
    if (!ReadFile(H.Get(), Header, sizeof(Header), &Read, nullptr) || Read != sizeof(Header)) return false;
    if ((Header[0] != 1 && Header[0] != 2) || Header[1] < 0) return false;
    Size = Header[1];
    return true;
}

}  // namespace

std::vector<std::wstring> LocalFixedDrives()
{
    std::vector<std::wstring> Drives;
    const DWORD Mask = GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if (!(Mask & (1u << i))) continue;
        const std::wstring Root = std::wstring(1, wchar_t(L'A' + i)) + L":\\";
        if (GetDriveTypeW(Root.c_str()) == DRIVE_FIXED) Drives.push_back(Root);
    }
    return Drives;
}

bool ListRecycleBinFolder(const std::wstring& Root, const std::wstring& Sid, TRecycleBinFolder& Out)
{
    Out = TRecycleBinFolder{};
    if (Sid.empty() || !IsOneName(Sid)) return false;
    std::wstring Base = Root;
    if (Base.empty() || Base.back() != L'\\') Base += L'\\';
    const TFolderListing Bin = TFolderListing::Entry(Base + kBinName);
    if (!Bin.Have() || !IsRealFolder(Bin.Data().dwFileAttributes)) return false;
    const std::wstring Folder = Base + Bin.Data().cFileName + L"\\" + Sid;
    // Held as itself: a link in the user's folder's place leads elsewhere.
    auto Held = std::make_shared<TFolderHandle>();
    if (!TFolderHandle::Open(Folder, false, *Held)) return false;
    Out.Folder = Folder + L"\\";
    Out.Held = Held;

    // The items by their own part, in the order first listed.
    std::map<std::wstring, size_t> ByKey;
    for (TFolderListing L = TFolderListing::OfHandle(Held->Get()); L.Have(); L.Next()) {
        const WIN32_FIND_DATAW& D = L.Data();
        const std::wstring Name = D.cFileName;
        const wchar_t Kind = ItemKind(Name);
        if (!Kind || !IsOneName(Name)) continue;
        const std::wstring Key = UpperCaseAscii(Name.substr(2));
        auto [At, bNew] = ByKey.emplace(Key, Out.Items.size());
        if (bNew) Out.Items.emplace_back();
        TRecycledItem& Item = Out.Items[At->second];
        const std::wstring Path = Out.Folder + Name;
        TListedEntry Entry;
        Entry.Folder = Held;
        Entry.Name = Name;
        Entry.Index = L.FileId();
        Entry.Attr = D.dwFileAttributes;
        Entry.Size = int64_t(uint64_t(D.nFileSizeHigh) << 32 | D.nFileSizeLow);
        Entry.LastWriteTime = D.ftLastWriteTime;
        if (Kind == L'I') {
            Item.Info = Path;
            Item.InfoEntry = std::move(Entry);
            continue;
        }
        Item.Content = Path;
        Item.ContentEntry = std::move(Entry);
        Item.bFolder = IsRealFolder(D.dwFileAttributes);
        if (!Item.bFolder) Item.Size = int64_t(uint64_t(D.nFileSizeHigh) << 32 | D.nFileSizeLow);
    }
    for (TRecycledItem& Item : Out.Items) {
        int64_t Recorded = 0;
        if (Item.bFolder && !Item.Info.empty() && RecordedSize(Item.Info, Recorded)) Item.Size = Recorded;
    }
    return true;
}
