// What a folder held as itself does with its entries, one table per
// primitive, on real files: OpenEntry, IsEntryObject, RenameEntry,
// RenamesOntoItself, IsReachedBy and OpenAgain. The names a Linux disk can hold
// come from tests/support/make_odd_trees.sh; the moves and links that change a
// folder while it is held are made from the Linux side (tests/support/LinuxSide).
#include <doctest/doctest.h>

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/SysUtils.h"
#include "base/Utf8.h"
#include "fs/FileSystem.h"
#include "fs/FolderHandle.h"
#include "fs/LinkCheck.h"
#include "fs/LongPaths.h"
#include "tests/fs/LinuxScratch.h"
#include "tests/support/LinuxSide.h"
#include "tests/support/TempDir.h"

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::wstring OddTrees() { return FixtureFolder("ZT_ODD_TREES"); }

// Each entry's file index as a listing of Folder's handle gives it.
std::map<std::wstring, uint64_t> ListedIndexes(const TFolderHandle& Folder)
{
    std::map<std::wstring, uint64_t> Out;
    for (TFolderListing List = TFolderListing::OfHandle(Folder.Get()); List.Have(); List.Next())
        Out[List.Data().cFileName] = List.FileId();
    return Out;
}

uint64_t IndexOfHandle(HANDLE Object)
{
    uint64_t Index = 0;
    REQUIRE(IndexOf(Object, Index));
    return Index;
}

// Every file directly in Folder with its bytes: what "nothing changed" compares.
std::map<std::wstring, std::vector<uint8_t>> Contents(const std::wstring& Folder)
{
    std::map<std::wstring, std::vector<uint8_t>> Out;
    for (const std::wstring& Name : FolderNames(Folder))
        if (FileExists(Folder + L"\\" + Name)) Out[Name] = ReadFileBytes(Folder + L"\\" + Name);
    return Out;
}

std::vector<uint8_t> Bytes(size_t Size, char Fill) { return std::vector<uint8_t>(Size, uint8_t(Fill)); }

}  // namespace

TEST_CASE("OpenEntry opens exactly one listed name of its folder, a folder only when asked, and nothing that reads as a path")
{
    TempDir Dir;
    WriteFileBytes(Dir / L"file.txt", 10, 'f');
    WriteFileBytes(Dir / L"sub\\inner.txt", 10, 'i');
    const std::wstring Odd = OddTrees() + L"\\odd";
    struct TRow {
        std::wstring Folder;
        const wchar_t* Name;
        bool bFolderToo;
        DWORD Error;  // ERROR_SUCCESS: opened, and the very entry listed by that name
    };
    const TRow Rows[] = {
        {Dir.Path(), L"file.txt", false, ERROR_SUCCESS},
        {Dir.Path(), L"sub", true, ERROR_SUCCESS},
        {Dir.Path(), L"sub", false, ERROR_ACCESS_DENIED},
        {Dir.Path(), L"missing.txt", false, ERROR_FILE_NOT_FOUND},
        {Dir.Path(), L"sub\\inner.txt", false, ERROR_INVALID_NAME},
        {Dir.Path(), L"..\\file.txt", false, ERROR_INVALID_NAME},
        {Dir.Path(), L".", true, ERROR_INVALID_NAME},
        {Dir.Path(), L"", true, ERROR_INVALID_NAME},
        // Names the path layer would rewrite, each the file of its own name.
        {Odd, L"dot.", false, ERROR_SUCCESS},
        {Odd, L"space ", false, ERROR_SUCCESS},
        {Odd, L"con", false, ERROR_SUCCESS},
        {Odd, L"NUL.txt", false, ERROR_SUCCESS},
        {Odd, L"folder.", true, ERROR_SUCCESS},
    };
    for (const TRow& Row : Rows) {
        CAPTURE(WideToUtf8(Row.Folder));
        CAPTURE(WideToUtf8(Row.Name));
        TFolderHandle Folder;
        REQUIRE(TFolderHandle::Open(Row.Folder, false, Folder));
        TKernelHandle Opened;
        CHECK(Folder.OpenEntry(Row.Name, FILE_READ_ATTRIBUTES, kShareAll, Opened, Row.bFolderToo).Error == Row.Error);
        CHECK(bool(Opened) == (Row.Error == ERROR_SUCCESS));
        if (Opened) CHECK(IndexOfHandle(Opened.Get()) == ListedIndexes(Folder).at(Row.Name));
    }
}

TEST_CASE("IsEntryObject: the object opened is that very entry, not what a link there leads to, nor a namesake, nor an entry of another folder")
{
    const std::wstring Trees = OddTrees();
    struct TRow {
        const wchar_t* Folder;
        const wchar_t* Name;
        bool bItself;
    };
    const TRow Rows[] = {
        {L"links", L"own.txt", true},    {L"links", L"filelink.txt", false}, {L"links", L"dirlink", false},
        {L"namesake", L"dot", true},     {L"namesake", L"dot.", false},      {L"namesake", L"Case", true},
        {L"namesake", L"case", false},   {L"odd", L"dot.", true},            {L"odd", L"space ", true},
        {L"odd", L"con", true},          {L"odd", L"folder.", true},
    };
    SUBCASE("entries of the trees made on the Linux side")
    {
        for (const TRow& Row : Rows) {
            CAPTURE(WideToUtf8(Row.Folder));
            CAPTURE(WideToUtf8(Row.Name));
            TFolderHandle Folder;
            REQUIRE(TFolderHandle::Open(Trees + L"\\" + Row.Folder, false, Folder));
            TKernelHandle Object;
            REQUIRE(Folder.OpenEntry(Row.Name, FILE_READ_ATTRIBUTES, kShareAll, Object, true));
            std::wstring Own;
            bool bNameless = false;
            CHECK(Folder.IsEntryObject(Object.Get(), Row.Name, &Own, &bNameless) == Row.bItself);
            CHECK_FALSE(bNameless);
            // The name the system keeps for it, which Wine hands out without trailing dots.
            if (Row.bItself)
                CHECK(WithoutTrailingDotsAndSpaces(ExtractFileName(Own)) == WithoutTrailingDotsAndSpaces(Row.Name));
        }
    }
    SUBCASE("an entry of another folder, asked by its own name")
    {
        TFolderHandle Links, Outside;
        REQUIRE(TFolderHandle::Open(Trees + L"\\links", false, Links));
        REQUIRE(TFolderHandle::Open(Trees + L"\\outside", false, Outside));
        TKernelHandle Target;
        REQUIRE(Outside.OpenEntry(L"target.txt", FILE_READ_ATTRIBUTES, kShareAll, Target));
        CHECK(Outside.IsEntryObject(Target.Get(), L"target.txt"));
        CHECK_FALSE(Links.IsEntryObject(Target.Get(), L"target.txt"));
    }
    SUBCASE("past the host's path limit the system names neither: nothing can tell, and it says so")
    {
        // Reached a folder at a time from the handle of the one above.
        TFolderHandle Folder;
        REQUIRE(TFolderHandle::Open(Trees + L"\\unseen\\beyond", false, Folder));
        for (int Depth = 0;; ++Depth) {
            REQUIRE(Depth < 30);
            TFolderHandle Next;
            // One not held leaves the next one listed to be tried.
            for (TFolderListing List = TFolderListing::OfHandle(Folder.Get()); List.Have() && !Next; List.Next())
                if (IsRealFolder(List.Data().dwFileAttributes)) static_cast<void>(Folder.OpenListed(List, false, Next));
            if (!Next) break;
            Folder = std::move(Next);
        }
        TKernelHandle Far;
        REQUIRE(Folder.OpenEntry(L"far.txt", FILE_READ_ATTRIBUTES, kShareAll, Far));
        bool bNameless = false;
        CHECK_FALSE(Folder.IsEntryObject(Far.Get(), L"far.txt", nullptr, &bNameless));
        CHECK(bNameless);
    }
}

TEST_CASE("RenameEntry renames the opened entry within the held folder, whatever the current folder, never over a name")
{
    TempDir Dir, Elsewhere;
    struct TRow {
        const char* What;
        const wchar_t* NewName;
        DWORD Error;
        std::vector<std::wstring> After;  // the folder's names afterwards
    };
    const TRow Rows[] = {
        {"a free name", L"new.txt", ERROR_SUCCESS, {L"new.txt", L"other.txt"}},
        {"a free name with a trailing dot, kept", L"new.", ERROR_SUCCESS, {L"new.", L"other.txt"}},
        {"its own name", L"x.txt", ERROR_SUCCESS, {L"other.txt", L"x.txt"}},
        {"a name that is there", L"other.txt", ERROR_ALREADY_EXISTS, {L"other.txt", L"x.txt"}},
        {"a path into a subfolder", L"sub\\x.txt", ERROR_INVALID_NAME, {L"other.txt", L"x.txt"}},
        {"a path to the folder above", L"..\\x.txt", ERROR_INVALID_NAME, {L"other.txt", L"x.txt"}},
        {"no name", L"", ERROR_INVALID_NAME, {L"other.txt", L"x.txt"}},
    };
    // A relative name read against the current folder would land here.
    wchar_t Previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, Previous);
    REQUIRE(SetCurrentDirectoryW(Elsewhere.Path().c_str()));
    unsigned Count = 0;
    for (const TRow& Row : Rows) {
        CAPTURE(std::string(Row.What));
        const std::wstring Folder = Dir / (L"f" + std::to_wstring(++Count));
        WriteFileBytes(Folder + L"\\x.txt", 100, 'x');
        WriteFileBytes(Folder + L"\\other.txt", 200, 'o');
        TFolderHandle Held;
        REQUIRE(TFolderHandle::Open(Folder, false, Held));
        TKernelHandle X;
        REQUIRE(Held.OpenEntry(L"x.txt", DELETE | FILE_READ_ATTRIBUTES, kShareAll, X));
        const uint64_t Index = IndexOfHandle(X.Get());

        CHECK(Held.RenameEntry(X.Get(), Row.NewName).Error == Row.Error);
        X.Reset();
        CHECK(FolderNames(Folder) == Row.After);
        const std::wstring Now = Row.Error == ERROR_SUCCESS ? std::wstring(Row.NewName) : L"x.txt";
        CHECK(ReadFileBytes(LiteralPath(Folder + L"\\" + Now)) == Bytes(100, 'x'));
        uint64_t NowIndex = 0;
        CHECK(GetFileIndex(Folder + L"\\" + Now, NowIndex));
        CHECK(NowIndex == Index);
        if (Row.Error != ERROR_SUCCESS || Now != L"other.txt")
            CHECK(ReadFileBytes(Folder + L"\\other.txt") == Bytes(200, 'o'));
        CHECK(FolderNames(Elsewhere.Path()).empty());
    }
    SetCurrentDirectoryW(Previous);
}

TEST_CASE("RenamesOntoItself: true only while the name, as the system resolves it now, leads to the object held, and nothing changes either way")
{
    // Each row: a folder "f" holding x.txt, held, and x.txt opened from it;
    // Change alters what the name or the folder's path leads to (from the
    // Linux side, past the handle's sharing). The folder's contents, and
    // those of the folders beside it, are compared before and after the
    // question.
    struct TRow {
        const char* What;
        std::function<void(const std::wstring& Base)> Change;
        bool bLeads;
        const wchar_t* Asked = L"x.txt";
    };
    const TRow Rows[] = {
        {"the name leads to the object held", [](const std::wstring&) {}, true},
        {"another file has the name now",
         [](const std::wstring& Base) {
             MoveOnLinuxSide(Base + L"\\f\\x.txt", Base + L"\\f\\x.away");
             WriteFileBytes(Base + L"\\f\\x.txt", 50, 'n');
         },
         false},
        {"another name of the same file (a hard link)",
         [](const std::wstring& Base) {
             REQUIRE(CreateHardLinkW((Base + L"\\f\\y.txt").c_str(), (Base + L"\\f\\x.txt").c_str(), nullptr));
         },
         // The same object by another name: Wine's rename does nothing then,
         // as for the name itself; Windows would refuse the name that is there.
         true, L"y.txt"},
        {"the name is gone: its file moved to another name of the folder",
         [](const std::wstring& Base) { MoveOnLinuxSide(Base + L"\\f\\x.txt", Base + L"\\f\\x.away"); },
         // Wine renames the host name the file was opened by, which is gone;
         // Windows would move the file held back to the name.
         false},
        {"the name is gone: its file moved out of the folder",
         [](const std::wstring& Base) { MoveOnLinuxSide(Base + L"\\f\\x.txt", Base + L"\\x.away"); },
         false},
        {"the folder's path leads to another folder with a file of that name",
         [](const std::wstring& Base) {
             MoveOnLinuxSide(Base + L"\\f", Base + L"\\f.away");
             WriteFileBytes(Base + L"\\f\\x.txt", 50, 'n');
         },
         false},
        {"the folder's path leads to nothing",
         [](const std::wstring& Base) { MoveOnLinuxSide(Base + L"\\f", Base + L"\\f.away"); }, false},
        {"the folder's path is a link to the folder held",
         [](const std::wstring& Base) {
             MoveOnLinuxSide(Base + L"\\f", Base + L"\\f.away");
             LinkOnLinuxSide(Base + L"\\f", Base + L"\\f.away");
         },
         // Through the link the name leads to the very file held.
         true},
    };
    for (const TRow& Row : Rows) {
        CAPTURE(std::string(Row.What));
        const std::wstring Base = LinuxScratch();
        WriteFileBytes(Base + L"\\f\\x.txt", 100, 'x');
        TFolderHandle Held;
        REQUIRE(TFolderHandle::Open(Base + L"\\f", false, Held));
        TKernelHandle X;
        REQUIRE(Held.OpenEntry(L"x.txt", DELETE | FILE_READ_ATTRIBUTES, kShareAll, X));
        Row.Change(Base);
        const auto Before = Contents(Base + L"\\f");
        const auto BeforeAway = Contents(Base + L"\\f.away");
        const auto BeforeBase = Contents(Base);

        CHECK(Held.RenamesOntoItself(X.Get(), Row.Asked) == Row.bLeads);
        CHECK(Contents(Base + L"\\f") == Before);
        CHECK(Contents(Base + L"\\f.away") == BeforeAway);
        CHECK(Contents(Base) == BeforeBase);
    }
}

TEST_CASE("IsReachedBy: whether a path, links followed, leads now to the very folder held")
{
    struct TRow {
        const char* What;
        std::function<void(const std::wstring& Base)> Change;
        std::vector<std::pair<const wchar_t*, bool>> Paths;  // relative to Base
    };
    const TRow Rows[] = {
        {"as it was", [](const std::wstring&) {},
         {{L"f", true}, {L"f\\", true}, {L"f\\sub\\..", true}, {L"f\\sub", false}, {L"", false}, {L"missing", false}}},
        {"moved aside", [](const std::wstring& Base) { MoveOnLinuxSide(Base + L"\\f", Base + L"\\f.away"); },
         {{L"f", false}, {L"f.away", true}}},
        {"moved aside, another folder in its place",
         [](const std::wstring& Base) {
             MoveOnLinuxSide(Base + L"\\f", Base + L"\\f.away");
             MakeDirs(Base + L"\\f");
         },
         {{L"f", false}, {L"f.away", true}}},
        {"moved aside, a link to it in its place",
         [](const std::wstring& Base) {
             MoveOnLinuxSide(Base + L"\\f", Base + L"\\f.away");
             LinkOnLinuxSide(Base + L"\\f", Base + L"\\f.away");
         },
         {{L"f", true}, {L"f.away", true}}},
        {"a link to another folder in its place",
         [](const std::wstring& Base) {
             MoveOnLinuxSide(Base + L"\\f", Base + L"\\f.away");
             LinkOnLinuxSide(Base + L"\\f", Base + L"\\other");
         },
         {{L"f", false}, {L"f.away", true}}},
    };
    for (const TRow& Row : Rows) {
        CAPTURE(std::string(Row.What));
        const std::wstring Base = LinuxScratch();
        MakeDirs(Base + L"\\f\\sub");
        MakeDirs(Base + L"\\other");
        TFolderHandle Held;
        REQUIRE(TFolderHandle::Open(Base + L"\\f", false, Held));
        Row.Change(Base);
        for (const auto& [Relative, bReached] : Row.Paths) {
            CAPTURE(WideToUtf8(Relative));
            CHECK(Held.IsReachedBy(*Relative ? Base + L"\\" + Relative : Base) == bReached);
        }
    }
    CHECK_FALSE(TFolderHandle().IsReachedBy(OddTrees()));
}

TEST_CASE("OpenAgain holds the same folder anew, wherever it is now, its listing as it is now; never another folder put in its place")
{
    // Under Wine an open relative to the handle, with no name, follows the
    // object held and not its former path, as on Windows.
    struct TRow {
        const char* What;
        std::function<void(const std::wstring& Base)> Change;
        const wchar_t* Now;  // where the folder held is afterwards
        std::vector<std::wstring> Names;  // what its new handle lists
    };
    const TRow Rows[] = {
        {"as it was, a file made since",
         [](const std::wstring& Base) { WriteFileBytes(Base + L"\\f\\new.txt", 10, 'n'); },
         L"f",
         {L"new.txt", L"old.txt"}},
        {"moved aside, a file made in it since",
         [](const std::wstring& Base) {
             MoveOnLinuxSide(Base + L"\\f", Base + L"\\f.away");
             WriteFileBytes(Base + L"\\f.away\\new.txt", 10, 'n');
         },
         L"f.away", {L"new.txt", L"old.txt"}},
        {"moved aside, another folder in its place",
         [](const std::wstring& Base) {
             MoveOnLinuxSide(Base + L"\\f", Base + L"\\f.away");
             WriteFileBytes(Base + L"\\f\\new.txt", 10, 'n');
         },
         L"f.away", {L"old.txt"}},
        {"moved aside, a link to it in its place",
         [](const std::wstring& Base) {
             MoveOnLinuxSide(Base + L"\\f", Base + L"\\f.away");
             LinkOnLinuxSide(Base + L"\\f", Base + L"\\f.away");
             WriteFileBytes(Base + L"\\f.away\\new.txt", 10, 'n');
         },
         L"f.away", {L"new.txt", L"old.txt"}},
    };
    for (const TRow& Row : Rows) {
        CAPTURE(std::string(Row.What));
        const std::wstring Base = LinuxScratch();
        WriteFileBytes(Base + L"\\f\\old.txt", 10, 'o');
        TFolderHandle Held;
        REQUIRE(TFolderHandle::Open(Base + L"\\f", false, Held));
        // Listed once through the handle, as the walk lists it.
        CHECK(ListedIndexes(Held).size() == 1);
        Row.Change(Base);

        TFolderHandle Again;
        REQUIRE(Held.OpenAgain(Again));
        CHECK(Again.Index() == Held.Index());
        std::vector<std::wstring> Names;
        for (const auto& [Name, Index] : ListedIndexes(Again)) Names.push_back(Name);
        CHECK(Names == Row.Names);
        CHECK(Names == FolderNames(Base + L"\\" + Row.Now));
    }
    TFolderHandle Again;
    CHECK(TFolderHandle().OpenAgain(Again).Error == ERROR_INVALID_HANDLE);
    CHECK_FALSE(Again);
}
