// The engine's renames against a Linux process that changes the folder at
// the exact moment the engine closes a file under its temporary name: no
// rename may destroy or move anything the engine did not write.
#include <doctest/doctest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/SysUtils.h"
#include "fs/FolderWalk.h"
#include "shred/Obj_FileDsty.h"
#include "tests/support/CallSeam.h"
#include "tests/support/HelperProcess.h"
#include "tests/support/LinuxSide.h"
#include "tests/support/TempDir.h"

namespace {

// The files of Folder as a listing through its held handle shows them, in
// that order, as the walk hands them on.
std::vector<TListedEntry> ListedFiles(const std::wstring& Folder)
{
    auto Held = std::make_shared<TFolderHandle>();
    REQUIRE(TFolderHandle::Open(Folder, true, *Held));
    std::vector<TListedEntry> Out;
    for (TFolderListing List = TFolderListing::OfHandle(Held->Get()); List.Have(); List.Next()) {
        TListedEntry Entry;
        Entry.Folder = Held;
        Entry.Name = List.Data().cFileName;
        Entry.Index = List.FileId();
        Entry.Attr = List.Data().dwFileAttributes;
        Out.push_back(std::move(Entry));
    }
    return Out;
}

// Shreds Folder's files one after another as a job does: each file's
// deletion left for a listing of the folder to confirm.
void ShredListed(TFilesDestroy& Engine, const std::wstring& Folder)
{
    Engine.SetConfirmsGoneLater(true);
    // What each file came to is looked at on the disk.
    for (const TListedEntry& Entry : ListedFiles(Folder))
        static_cast<void>(Engine.DestroyFile(Folder + L"\\" + Entry.Name, Entry));
}

bool IsLinkNow(const std::wstring& Path)
{
    const DWORD Attr = GetFileAttributesW(Path.c_str());
    return Attr != INVALID_FILE_ATTRIBUTES && (Attr & FILE_ATTRIBUTE_REPARSE_POINT);
}

// -1 when nothing is there.
int64_t SizeOf(const std::wstring& Path)
{
    WIN32_FILE_ATTRIBUTE_DATA Data;
    if (!GetFileAttributesExW(Path.c_str(), GetFileExInfoStandard, &Data)) return -1;
    return int64_t(Data.nFileSizeHigh) << 32 | Data.nFileSizeLow;
}

const std::vector<uint8_t> Chosen(3000, 'c'), Theirs(3000, 'O'), TheirsAtTheName(5000, 'T'), Users(5000, 'U');

std::vector<std::wstring> Sorted(std::vector<std::wstring> Names)
{
    std::sort(Names.begin(), Names.end());
    return Names;
}

}  // namespace

TEST_CASE("the folder swapped for a link to a folder outside right after a file under its temporary name is closed: nothing outside is renamed or replaced")
{
    TempDir Dir;
    const std::wstring Folder = Dir / L"sel", Outside = Dir / L"outside";
    for (int i = 0; i < 4; ++i) {
        WriteFileBytes(Folder + L"\\f" + std::to_wstring(i) + L".txt", Chosen);
        WriteFileBytes(Outside + L"\\f" + std::to_wstring(i) + L".txt", Theirs);
    }
    // At the first close of a file under its temporary name, the folder
    // outside gets a file of that name of its own, and the chosen folder is
    // moved aside, a link to the outside one put in its place.
    std::wstring Taken;
    TCloseSeam Seam(IsTemporaryName, nullptr, [&](const std::wstring& Name) {
        Taken = Name.substr(Name.find_last_of(L'\\') + 1);
        TLinuxScript Script;
        Script << L"head -c 5000 /dev/zero | tr '\\0' T >" << Dir / L"made" << L"&& mv" << Dir / L"made"
               << Outside + L"\\" + Taken << L"&& mv" << Folder << Folder + L".away" << L"&& ln -s" << Outside << Folder;
        RunOnLinuxSide(Script.Text, [&] { return IsLinkNow(Folder); });
    });
    {
        TFilesDestroy Engine(3);
        ShredListed(Engine, Folder);
    }
    REQUIRE(Seam.Failure() == "");
    REQUIRE(Seam.Fired() == 1);
    // Outside, every file whole under its own name, the one of the
    // temporary name included.
    CHECK(FolderNames(Outside) ==
          Sorted({L"f0.txt", L"f1.txt", L"f2.txt", L"f3.txt", Taken}));
    for (int i = 0; i < 4; ++i) CHECK(ReadFileBytes(Outside + L"\\f" + std::to_wstring(i) + L".txt") == Theirs);
    CHECK(ReadFileBytes(Outside + L"\\" + Taken) == TheirsAtTheName);
}

TEST_CASE("a user's file put at a temporary name right after the file under it is closed is never replaced")
{
    TempDir Dir;
    TPendingCleanup Cleanup(Dir);
    const std::wstring Folder = Dir / L"sel";
    for (int i = 0; i < 4; ++i) WriteFileBytes(Folder + L"\\f" + std::to_wstring(i) + L".txt", Chosen);
    // The file under the temporary name, where it is still there, is moved
    // out of the folder, and a file of the user's takes its name.
    std::wstring Taken;
    TCloseSeam Seam(IsTemporaryName, nullptr, [&](const std::wstring& Name) {
        Taken = Folder + L"\\" + Name.substr(Name.find_last_of(L'\\') + 1);
        TLinuxScript Script;
        Script << L"mv" << Taken << Dir / L"moved" << L"2>/dev/null; head -c 5000 /dev/zero | tr '\\0' U >"
               << Dir / L"made" << L"&& mv" << Dir / L"made" << Taken;
        RunOnLinuxSide(Script.Text, [&] { return SizeOf(Taken) == int64_t(Users.size()); });
    });
    {
        TFilesDestroy Engine(3);
        ShredListed(Engine, Folder);
    }
    REQUIRE(Seam.Failure() == "");
    REQUIRE(Seam.Fired() == 1);
    CHECK(ReadFileBytes(Taken) == Users);
    CHECK_FALSE(DeletionPending(Taken));
}

TEST_CASE("a file's folder moved aside just before the file, under its temporary name, is let go: left, not passed off as gone")
{
    TempDir Dir;
    TPendingCleanup Cleanup(Dir);
    const std::wstring Folder = Dir / L"sel", Path = Folder + L"\\f.txt";
    WriteFileBytes(Path, Chosen);
    // Under Wine the deletion is made as the handle closes, by the host name
    // the file has then: its folder moved aside, nothing is deleted.
    TCloseSeam Seam(IsTemporaryName, [&](const std::wstring&) { MoveOnLinuxSide(Folder, Folder + L".away"); }, nullptr);
    TFilesDestroy Engine(3);
    const bool bAnswer = Engine.DestroyFile(Path);
    REQUIRE(Seam.Failure() == "");
    REQUIRE(Seam.Fired() == 1);
    const std::vector<std::wstring> Names = FolderNames(Folder + L".away");
    REQUIRE(Names.size() == 1);
    CHECK(IsTemporaryName(Names[0]));
    CHECK(Engine.LastOutcome().End == TShredEnd::NotRemoved);
    CHECK_FALSE(bAnswer);
    // Not handed to the restart by a path that leads nowhere now.
    CHECK_FALSE(DeletionPending(Engine.LastOutcome().RemovedAs));
    CHECK(ExtractFileName(Engine.LastOutcome().RemovedAs) == Names[0]);
}

TEST_CASE("the folder swapped for a link at the very moment of the rename onto a temporary name: nothing is replaced, and the file is left")
{
    // The rename's check and the rename are two requests; a swap between
    // them takes the rename into the folder the link leads to. There it is
    // refused where the name is taken, and otherwise may move the file of the
    // same name to the temporary name, whole: under Wine the server renames
    // by host names, but never over a name, since no rename asks it to. The
    // deletion that follows leaves that file: under Wine it is made only
    // while the name still leads to the file the handle holds.
    for (const bool bNameTaken : {true, false}) {
        CAPTURE(bNameTaken);
        TempDir Dir;
        TPendingCleanup Cleanup(Dir);
        const std::wstring Folder = Dir / L"sel", Outside = Dir / L"outside";
        WriteFileBytes(Folder + L"\\f.txt", Chosen);
        WriteFileBytes(Outside + L"\\f.txt", Theirs);
        std::wstring Taken;
        TRenameSeam Seam(IsTemporaryName, [&](const std::wstring&, const std::wstring& NewName) {
            Taken = NewName.substr(NewName.find_last_of(L'\\') + 1);
            TLinuxScript Script;
            if (bNameTaken)
                Script << L"head -c 5000 /dev/zero | tr '\\0' T >" << Dir / L"made" << L"&& mv" << Dir / L"made"
                       << Outside + L"\\" + Taken << L"&&";
            Script << L"mv" << Folder << Folder + L".away" << L"&& ln -s" << Outside << Folder;
            RunOnLinuxSide(Script.Text, [&] { return IsLinkNow(Folder); });
        });
        TFilesDestroy Engine(3);
        const bool bAnswer = Engine.DestroyFile(Folder + L"\\f.txt");
        REQUIRE(Seam.Failure() == "");
        REQUIRE(Seam.Fired() == 1);
        // Every byte outside is still there, under a name of its folder.
        if (bNameTaken) {
            CHECK(FolderNames(Outside) == Sorted({L"f.txt", Taken}));
            CHECK(ReadFileBytes(Outside + L"\\f.txt") == Theirs);
            CHECK(ReadFileBytes(Outside + L"\\" + Taken) == TheirsAtTheName);
        } else {
            // Moved whole to the temporary name, or (Wine refusing the folder's
            // handle once the folder is gone from its path) left as it was.
            const std::vector<std::wstring> Names = FolderNames(Outside);
            REQUIRE(Names.size() == 1);
            CHECK((Names[0] == L"f.txt" || Names[0] == Taken));
            CHECK(ReadFileBytes(Outside + L"\\" + Names[0]) == Theirs);
        }
        CHECK_FALSE(DeletionPending(Outside + L"\\" + Taken));
        // The chosen file, overwritten, stays in the folder moved aside, counted as left.
        CHECK(FolderNames(Folder + L".away") == std::vector<std::wstring>{L"f.txt"});
        CHECK(ReadFileBytes(Folder + L".away\\f.txt") == std::vector<uint8_t>(8091 * 3, 0));
        CHECK(Engine.LastOutcome().End == TShredEnd::NotRemoved);
        CHECK_FALSE(bAnswer);
    }
}
