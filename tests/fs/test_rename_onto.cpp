// The renames of a held folder's entries: the rename of a file onto its own
// name, which asks whether that name still leads to it (RenamesOntoItself),
// and the rename onto a new name, which never replaces and, under Wine, reads
// the folder no more once the folder has had one.
#include <doctest/doctest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "base/Utf8.h"
#include "fs/FolderHandle.h"
#include "fs/LinkCheck.h"
#include "tests/support/LinuxSide.h"
#include "tests/support/TempDir.h"

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool IsLinkNow(const std::wstring& Path)
{
    const DWORD Attr = GetFileAttributesW(Path.c_str());
    return Attr != INVALID_FILE_ATTRIBUTES && (Attr & FILE_ATTRIBUTE_REPARSE_POINT);
}

uint64_t IndexAt(const std::wstring& Path)
{
    uint64_t Index = 0;
    return GetFileIndex(Path, Index) ? Index : 0;
}

}  // namespace

TEST_CASE("a file renamed onto its own name: true only while the name leads to that very file, and nothing moves")
{
    const std::vector<uint8_t> Mine(3000, 'a'), Another(4000, 'b'), Theirs(5000, 'O');
    struct TCase {
        const char* What;
        // Made from the Linux side once the file is held, in Dir: sel is the
        // folder, outside a folder beside it holding an a.txt of its own.
        void (*Change)(TLinuxScript& Script, const std::wstring& Dir);
        bool bAnswer;
        // Where each file is afterwards: the held one, and whatever else has the name.
        const wchar_t* MineAt;
        const wchar_t* NameHolds;  // what sel\a.txt leads to afterwards: "mine", "another", "theirs", ""
    };
    const TCase Cases[] = {
        {"the name leads to the file: nothing changes", nullptr, true, L"sel\\a.txt", L"mine"},
        {"another file has the name: false, that file untouched",
         [](TLinuxScript& S, const std::wstring& Dir) {
             S << L"mv" << Dir + L"\\sel\\a.txt" << Dir + L"\\sel\\moved.txt" << L"&& head -c 4000 /dev/zero | tr '\\0' b >"
               << Dir + L"\\made" << L"&& mv" << Dir + L"\\made" << Dir + L"\\sel\\a.txt";
         },
         false, L"sel\\moved.txt", L"another"},
        // Windows would give the file that name again and answer true.
        {"the name is gone: under Wine false, and the file keeps the name it has",
         [](TLinuxScript& S, const std::wstring& Dir) {
             S << L"mv" << Dir + L"\\sel\\a.txt" << Dir + L"\\sel\\moved.txt";
         },
         false, L"sel\\moved.txt", L""},
        {"the folder moved aside and a link to another folder put in its place: false, what it leads to untouched",
         [](TLinuxScript& S, const std::wstring& Dir) {
             S << L"mv" << Dir + L"\\sel" << Dir + L"\\sel.away" << L"&& ln -s" << Dir + L"\\outside" << Dir + L"\\sel";
         },
         false, L"sel.away\\a.txt", L"theirs"},
        {"the folder moved aside, its path leading nowhere: false",
         [](TLinuxScript& S, const std::wstring& Dir) { S << L"mv" << Dir + L"\\sel" << Dir + L"\\sel.away"; },
         false, L"sel.away\\a.txt", L""},
    };
    for (const TCase& C : Cases) {
        CAPTURE(std::string(C.What));
        TempDir Dir;
        const std::wstring Sel = Dir / L"sel", Outside = Dir / L"outside";
        WriteFileBytes(Sel + L"\\a.txt", Mine);
        WriteFileBytes(Outside + L"\\a.txt", Theirs);
        const uint64_t MineIndex = IndexAt(Sel + L"\\a.txt");
        TFolderHandle Folder;
        REQUIRE(TFolderHandle::Open(Sel, false, Folder));
        TKernelHandle File;
        REQUIRE(Folder.OpenEntry(L"a.txt", DELETE | FILE_READ_ATTRIBUTES, kShareAll, File));
        const std::wstring Holds = C.NameHolds;
        if (C.Change) {
            TLinuxScript Script;
            C.Change(Script, Dir.Path());
            const std::wstring MineNow = Dir / C.MineAt;
            RunOnLinuxSide(Script.Text, [&] {
                return IndexAt(MineNow) == MineIndex && (Holds != L"theirs" || IsLinkNow(Sel)) &&
                       (Holds != L"another" || FileExists(Sel + L"\\a.txt"));
            });
        }
        CHECK(Folder.RenamesOntoItself(File.Get(), L"a.txt") == C.bAnswer);
        CHECK(ReadFileBytes(Dir / C.MineAt) == Mine);
        CHECK(IndexAt(Dir / C.MineAt) == MineIndex);
        if (Holds == L"") CHECK_FALSE(FileExists(Sel + L"\\a.txt"));
        if (Holds == L"mine") CHECK(FolderNames(Sel) == std::vector<std::wstring>{L"a.txt"});
        if (Holds == L"another") CHECK(ReadFileBytes(Sel + L"\\a.txt") == Another);
        if (Holds == L"theirs") CHECK(IsLinkNow(Sel));
        CHECK(FolderNames(Outside) == std::vector<std::wstring>{L"a.txt"});
        CHECK(ReadFileBytes(Outside + L"\\a.txt") == Theirs);
    }
}

TEST_CASE("a file renamed onto a new name in its folder: never over a name that is there")
{
    TempDir Dir;
    const std::wstring Sel = Dir / L"sel";
    WriteFileBytes(Sel + L"\\a.txt", 3000, 'a');
    WriteFileBytes(Sel + L"\\taken.txt", 4000, 't');
    TFolderHandle Folder;
    REQUIRE(TFolderHandle::Open(Sel, false, Folder));
    TKernelHandle File;
    REQUIRE(Folder.OpenEntry(L"a.txt", DELETE | FILE_READ_ATTRIBUTES, kShareAll, File));
    // Twice each way: the second new name is spelt as the host names it, under Wine.
    for (int Round = 0; Round < 2; ++Round) {
        CAPTURE(Round);
        const TFsResult Over = Folder.RenameEntry(File.Get(), L"taken.txt");
        CHECK((Over.Error == ERROR_ALREADY_EXISTS || Over.Error == ERROR_FILE_EXISTS));
        CHECK(ReadFileBytes(Sel + L"\\taken.txt") == std::vector<uint8_t>(4000, 't'));
        const std::wstring Fresh = L"fresh" + std::to_wstring(Round);
        CHECK(Folder.RenameEntry(File.Get(), Fresh));
        CHECK(FolderNames(Sel) == std::vector<std::wstring>{Fresh, L"taken.txt"});
        CHECK(ReadFileBytes(Sel + L"\\" + Fresh) == std::vector<uint8_t>(3000, 'a'));
    }
}

TEST_CASE("under Wine, renames onto new names read a large folder once, not once each")
{
    TempDir Dir;
    const std::wstring Sel = Dir / L"sel";
    constexpr int Files = 2000, Renamed = 30;
    MakeDirs(Sel);
    for (int i = 0; i < Files; ++i) WriteFileBytes(Sel + L"\\f" + std::to_wstring(i), 1, 'x');
    TFolderHandle Folder;
    REQUIRE(TFolderHandle::Open(Sel, false, Folder));
    unsigned Reads = 0;
    {
        TFolderReadCount Count(Sel);
        for (int i = 0; i < Renamed; ++i) {
            TKernelHandle File;
            REQUIRE(Folder.OpenEntry(L"f" + std::to_wstring(i), DELETE | FILE_READ_ATTRIBUTES, kShareAll, File));
            REQUIRE(Folder.RenameEntry(File.Get(), L"n" + std::to_wstring(i)));
        }
        Reads = Count.Stop();
    }
    // A name the folder does not hold, spelt relative to the folder, is looked
    // for through the whole folder; the host's spelling is taken as it is.
    INFO("the folder was read " << Reads << " times for " << Renamed << " renames");
    CHECK(Reads <= 2);
    for (int i = 0; i < Renamed; ++i) CHECK(FileExists(Sel + L"\\n" + std::to_wstring(i)));
}
