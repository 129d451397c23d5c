#include "sys/RecycleBin.h"

#include <windows.h>
#include <sddl.h>
#include <shlobj.h>

#include <vector>

#include "base/WinHandles.h"

std::wstring CurrentUserSid()
{
    HANDLE Raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &Raw)) return L"";
    TKernelHandle Token(Raw);
    DWORD Needed = 0;
    GetTokenInformation(Token.Get(), TokenUser, nullptr, 0, &Needed);
    if (Needed == 0) return L"";
    std::vector<BYTE> Buffer(Needed);
    if (!GetTokenInformation(Token.Get(), TokenUser, Buffer.data(), Needed, &Needed)) return L"";
    LPWSTR Text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(Buffer.data())->User.Sid, &Text)) return L"";
    std::wstring Sid = Text;
    LocalFree(Text);
    return Sid;
}

unsigned TRecycleBin::ItemCount() const
{
    unsigned n = 0;
    for (const TRecycleBinFolder& F : Folders) n += unsigned(F.Items.size());
    return n;
}

int64_t TRecycleBin::Size() const
{
    int64_t n = 0;
    for (const TRecycleBinFolder& F : Folders)
        for (const TRecycledItem& I : F.Items) n += I.Size;
    return n;
}

std::vector<std::wstring> TRecycleBin::Paths() const
{
    std::vector<std::wstring> Out;
    for (const TRecycleBinFolder& F : Folders) {
        for (const TRecycledItem& I : F.Items) {
            if (!I.Content.empty()) Out.push_back(I.Content);
            if (!I.Info.empty()) Out.push_back(I.Info);
        }
    }
    return Out;
}

std::vector<TRecycleBin::TItemEntry> TRecycleBin::Entries() const
{
    std::vector<TItemEntry> Out;
    for (const TRecycleBinFolder& F : Folders) {
        for (const TRecycledItem& I : F.Items) {
            if (!I.Content.empty()) Out.push_back(TItemEntry{I.Content, I.ContentEntry});
            if (!I.Info.empty()) Out.push_back(TItemEntry{I.Info, I.InfoEntry});
        }
    }
    return Out;
}

TRecycleBin ReadRecycleBin()
{
    TRecycleBin Bin;
    const std::wstring Sid = CurrentUserSid();
    if (Sid.empty()) return Bin;
    for (const std::wstring& Root : LocalFixedDrives()) {
        TRecycleBinFolder Folder;
        if (ListRecycleBinFolder(Root, Sid, Folder)) Bin.Folders.push_back(std::move(Folder));
    }
    return Bin;
}

void NotifyRecycleBinChanged()
{
    PIDLIST_ABSOLUTE Bin = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_BITBUCKET, &Bin)) || !Bin) return;
    SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_IDLIST, Bin, nullptr);
    ILFree(Bin);
}
