#include "fs/FolderWalk.h"

#include <deque>
#include <utility>

#include "base/SysUtils.h"
#include "fs/FileSystem.h"
#include "fs/LongPaths.h"

namespace {

TListedEntry EntryOf(const std::shared_ptr<const TFolderHandle>& Folder, const WIN32_FIND_DATAW& Data,
                     uint64_t Index)
{
    TListedEntry Out;
    Out.Folder = Folder;
    Out.Name = Data.cFileName;
    Out.Index = Index;
    Out.Attr = Data.dwFileAttributes;
    Out.Size = int64_t((uint64_t(Data.nFileSizeHigh) << 32) | Data.nFileSizeLow);
    Out.LastWriteTime = Data.ftLastWriteTime;
    return Out;
}

bool Busy(const TFsResult& Opened) { return Opened.Error == ERROR_SHARING_VIOLATION; }

}  // namespace

TListedIdentity IdentityOfHandle(HANDLE Object)
{
    TListedIdentity Out;
    BY_HANDLE_FILE_INFORMATION Info;
    if (!GetFileInformationByHandle(Object, &Info)) return Out;
    Out.Id.Volume = Info.dwVolumeSerialNumber;
    Out.Id.Index = (uint64_t(Info.nFileIndexHigh) << 32) | Info.nFileIndexLow;
    Out.bFolder = (Info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return Out;
}

TListedIdentity IdentityOf(const std::wstring& Path)
{
    const TKernelHandle H = OpenForAttributes(WithoutTrailingSeparator(Path));
    return H ? IdentityOfHandle(H.Get()) : TListedIdentity{};
}

TListedEntry ListedEntryOf(const std::wstring& Given, DWORD& Error)
{
    const std::wstring Path = WithoutTrailingSeparator(Given);
    TListedEntry Out;
    // A listing by path reads "*" and "?" as patterns that match other names:
    // such a name is no path to one entry.
    const std::wstring Name = ExtractFileName(Path);
    if (Name.find_first_of(L"*?") != std::wstring::npos) {
        Error = ERROR_INVALID_NAME;
        return Out;
    }
    const TFolderListing One = TFolderListing::Entry(Path);
    if (!One.Have()) {
        Error = One.Error();
        return Out;
    }
    auto Folder = std::make_shared<TFolderHandle>();
    if (const TFsResult Opened = TFolderHandle::Open(ExtractFileDir(Path), false, *Folder); !Opened) {
        Error = Opened.Error;
        return Out;
    }
    Error = ERROR_SUCCESS;
    Out = EntryOf(std::move(Folder), One.Data(), 0);
    return Out;
}

void WalkFolder(TFolderHandle Root, const std::wstring& RootPath, bool bRootRemovable, bool bForRemoval,
                TWalkVisitor& Visitor)
{
    // One level: the folder held, its listing read through that handle, how
    // long the spelt path was before it, and the folder as its parent listed it.
    struct TLevel {
        std::shared_ptr<TFolderHandle> Folder;
        TFolderListing List;
        size_t DirLength;
        TListedEntry AsListed;
        TLevel(std::shared_ptr<TFolderHandle> F, size_t Length, TListedEntry E)
            : Folder(std::move(F)), List(TFolderListing::OfHandle(Folder->Get())), DirLength(Length),
              AsListed(std::move(E))
        {
        }
    };
    std::wstring Dir = RootPath;
    if (Dir.empty() || Dir.back() != L'\\') Dir += L'\\';
    std::deque<TLevel> Levels;
    auto Enter = [&](TFolderHandle Folder, size_t Length, TListedEntry AsListed, bool bRemovable) {
        Levels.emplace_back(std::make_shared<TFolderHandle>(std::move(Folder)), Length, std::move(AsListed));
        Visitor.Entered(WithoutTrailingSeparator(Dir), Levels.back().List.Error(), bRemovable);
        Visitor.Pump();
    };
    Enter(std::move(Root), Dir.size(), TListedEntry{}, bRootRemovable);
    while (!Levels.empty()) {
        if (Visitor.Aborted()) return;
        TLevel& Top = Levels.back();
        if (!Top.List.Have()) {
            // Its listing is read to the end.
            Top.List.Close();
            const std::wstring Path = WithoutTrailingSeparator(Dir);
            Dir.resize(Top.DirLength);
            std::shared_ptr<TFolderHandle> Held = std::move(Top.Folder);
            TListedEntry AsListed = std::move(Top.AsListed);
            Levels.pop_back();
            Visitor.Done(*Held, AsListed, Dir, Path);
            Visitor.Pump();
            continue;
        }
        TListedEntry Entry = EntryOf(Top.Folder, Top.List.Data(), Top.List.FileId());
        // A name such as "..\out" would name a folder elsewhere; a link is never entered.
        if (!IsRealFolder(Entry.Attr) || !IsOneName(Entry.Name) || !Visitor.Enter(Entry, Dir + Entry.Name)) {
            Top.List.Next();
            Visitor.Leaf(Entry, Dir, ERROR_SUCCESS);
            continue;
        }
        // Held only while it is still the folder listed: under Wine the open
        // follows a link swapped in since, to a target of another index.
        TFolderHandle Sub;
        TFsResult Opened = Top.Folder->OpenListed(Top.List, bForRemoval, Sub);
        bool bRemovable = bForRemoval && bool(Sub);
        if (!Sub && bForRemoval && Busy(Opened)) Opened = Top.Folder->OpenListed(Top.List, false, Sub);
        Top.List.Next();
        if (!Sub) {
            Visitor.Leaf(Entry, Dir, Opened.Error == ERROR_SUCCESS ? DWORD(ERROR_DIRECTORY) : Opened.Error);
            continue;
        }
        const size_t Length = Dir.size();
        Dir += Entry.Name;
        Dir += L'\\';
        Enter(std::move(Sub), Length, std::move(Entry), bRemovable);
    }
}
