// The file-system edge on real files: the wrappers reach names the path layer
// would rewrite, say what happened, and the one listing and the link check
// tell an entry from what a Linux link leads to (tests/support/make_odd_trees.sh).
#include <doctest/doctest.h>

#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "base/Utf8.h"
#include "fs/FileSystem.h"
#include "fs/FolderHandle.h"
#include "fs/LinkCheck.h"
#include "tests/support/TempDir.h"

namespace {

std::wstring OddTrees() { return FixtureFolder("ZT_ODD_TREES"); }

// A set makes the comparison independent of the order in which the listing returns entries. A
// folder that cannot be listed also comes back as an empty set, so a test that needs the reason
// has to ask the listing itself for its error.
std::set<std::wstring> Listed(const std::wstring& Folder)
{
    std::set<std::wstring> Names;
    for (TFolderListing List(Folder); List.Have(); List.Next()) Names.insert(List.Data().cFileName);
    return Names;
}

}  // namespace

TEST_CASE("the wrappers reach the very name given and say what happened")
{
    const std::wstring Odd = OddTrees() + L"\\odd";
    // Ordinary Win32 path handling drops a trailing dot or space and takes con and NUL.txt for
    // devices, so finding a plain file under each name shows that the name went through unaltered.
    for (const wchar_t* Name : {L"dot.", L"space ", L"con", L"NUL.txt"}) {
        CAPTURE(WideToUtf8(Name));
        const TAttributes Attr = GetAttributes(Odd + L"\\" + Name);
        CHECK(Attr.Exists());
        CHECK_FALSE(Attr.IsFolder());
    }
    // From here the steps build on one another: each result depends on which files the calls
    // before it have left.
    TempDir Dir;
    WriteFileBytes(Dir / L"a.txt", 10, 'a');
    MakeDirs(Dir / L"sub");
    WriteFileBytes(Dir / L"sub\\b.txt", 10, 'b');

    const TAttributes Missing = GetAttributes(Dir / L"missing.txt");
    CHECK_FALSE(Missing.Exists());
    CHECK(Missing.NotFound());
    CHECK(GetAttributes(Dir / L"sub\\").IsRealFolder());

    CHECK(RenamePath(Dir / L"a.txt", Dir / L"c.txt"));
    CHECK(FileExists(Dir / L"c.txt"));
    // The rename above took a.txt away, so the source is what is missing here; d.txt is never
    // made.
    CHECK(RenamePath(Dir / L"a.txt", Dir / L"d.txt").NotFound());
    // sub still holds b.txt, so the removal has to fail with the folder intact; once the file is
    // deleted the same folder goes, even when named with a trailing separator.
    CHECK(RemoveFolderPath(Dir / L"sub").Error == ERROR_DIR_NOT_EMPTY);
    CHECK(DeletePath(Dir / L"sub\\b.txt"));
    CHECK(RemoveFolderPath(Dir / L"sub\\"));
    CHECK_FALSE(DirectoryExists(Dir / L"sub"));
    CHECK(DeletePath(Dir / L"c.txt"));
    CHECK(DeletePath(Dir / L"c.txt").NotFound());
    CHECK(SetAttributes(Dir / L"c.txt", FILE_ATTRIBUTE_NORMAL).NotFound());

    // A folder made by the very name given, a trailing dot kept.
    CHECK(MakeFolderPath(Dir / L"made."));
    // Comparing with a single name works only because c.txt and sub were removed above.
    CHECK(FolderNames(Dir.Path()) == std::vector<std::wstring>{L"made."});
    CHECK(MakeFolderPath(Dir / L"made.").Error == ERROR_ALREADY_EXISTS);
    // Only the last part of a path is made: the parent none does not exist and is not created on
    // the way.
    CHECK(MakeFolderPath(Dir / L"none\\made").NotFound());
    CHECK(RemoveFolderPath(Dir / L"made."));
}

TEST_CASE("a volume's space: its root with its separator, what may be written on it, a sector of a power of two")
{
    TempDir Dir;
    const TVolumeSpace Space = VolumeSpace(Dir.Path());
    REQUIRE(Space);
    // The shortest drive root, such as C:\, has three characters.
    CHECK(Space.Root.size() >= 3);
    CHECK(Space.Root.back() == L'\\');
    // The root is where the folder's path begins.
    CHECK(Dir.Path().compare(0, Space.Root.size() - 1, Space.Root, 0, Space.Root.size() - 1) == 0);
    CHECK(Space.FreeToCaller > 0);
    CHECK(Space.SectorSize >= 512);
    // A power of two shares no bit with the number below it: 512 & 511 is 0, while 520 & 519 is
    // 512. Zero would pass too, which the lower bound above rules out.
    CHECK((Space.SectorSize & (Space.SectorSize - 1)) == 0);
    CHECK_FALSE(VolumeSpace(Dir / L"missing"));
}

TEST_CASE("one listing: every entry but . and .., names as they are, the one entry of a path, and why a folder cannot be listed")
{
    TempDir Dir;
    MakeDirs(Dir / L"sub");
    WriteFileBytes(Dir / L"x.txt", 3, 'x');
    CHECK(Listed(Dir.Path()) == std::set<std::wstring>{L"sub", L"x.txt"});
    CHECK(Listed(Dir.Path() + L"\\") == std::set<std::wstring>{L"sub", L"x.txt"});
    CHECK(Listed(Dir / L"sub").empty());
    // Backslashes and a colon are legal in a Linux file name, so ..\out\victim.txt is a single
    // entry here and must be listed whole, though joined to the folder it would read as a path
    // leading out.
    CHECK(Listed(OddTrees() + L"\\escape\\sel") ==
          std::set<std::wstring>{L"plain.txt", L"..\\out", L"..\\out\\victim.txt", L"col:on"});

    const TFolderListing One = TFolderListing::Entry(OddTrees() + L"\\odd\\dot.");
    REQUIRE(One.Have());
    CHECK(std::wstring(One.Data().cFileName) == L"dot.");

    const TFolderListing None(Dir / L"missing");
    CHECK_FALSE(None.Have());
    CHECK(None.Error() != ERROR_SUCCESS);
}

TEST_CASE("the link check: an entry is itself, a Linux link is not, nor a namesake that differs by a dot or by case")
{
    const std::wstring Trees = OddTrees();
    const struct {
        const wchar_t* Path;
        bool bItself;
    } Cases[] = {
        {L"links\\own.txt", true},          {L"links\\filelink.txt", false}, {L"namesake\\dot", true},
        {L"namesake\\dot.", false},         {L"namesake\\Case", true},       {L"namesake\\case", false},
        {L"odd\\dot.", true},               {L"odd\\space ", true},          {L"odd\\con", true},
        {L"rolinks\\readonlylink.txt", false},
    };
    // One object serves all the rows, so whatever it keeps from one path must not change the
    // answer for the next.
    TLinkCheck Check;
    for (const auto& C : Cases) {
        CAPTURE(WideToUtf8(C.Path));
        const std::wstring Path = Trees + L"\\" + C.Path;
        TKernelHandle Object = OpenPath(Path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        FILE_FLAG_OPEN_REPARSE_POINT);
        // The rows expected to be false must open as well, so that their answer comes from the
        // check and not from a failed open.
        REQUIRE(Object);
        CHECK(Check.IsNamedObject(Object.Get(), Path) == C.bItself);
    }
}

TEST_CASE("a folder held as itself: listed through its handle with indexes, entered only as the real folder listed, removed through it")
{
    TempDir Dir;
    MakeDirs(Dir / L"sub\\deeper");
    WriteFileBytes(Dir / L"x.txt", 3, 'x');
    TFolderHandle Folder;
    REQUIRE(TFolderHandle::Open(Dir.Path() + L"\\", true, Folder));
    std::set<std::wstring> Names;
    TFolderHandle Sub;
    for (TFolderListing List = TFolderListing::OfHandle(Folder.Get()); List.Have(); List.Next()) {
        const std::wstring Name = List.Data().cFileName;
        Names.insert(Name);
        TFolderHandle Held;
        const TFsResult Opened = Folder.OpenListed(List, true, Held);
        CAPTURE(WideToUtf8(Name));
        // A file is no folder to enter.
        CHECK(bool(Opened) == (Name == L"sub"));
        CHECK(bool(Held) == bool(Opened));
        if (!Held) continue;
        // Equal indexes show that the folder entered is the one the listing reported, not merely
        // one of the same name.
        CHECK(Held.Index() == List.FileId());
        // Held ends with this pass of the loop, so the handle is moved out to be used after the
        // listing; only sub gets this far.
        Sub = std::move(Held);
    }
    CHECK(Names == std::set<std::wstring>{L"sub", L"x.txt"});
    REQUIRE(Sub);
    CHECK(Sub.Remove().Error == ERROR_DIR_NOT_EMPTY);
    CHECK(DirectoryExists(Dir / L"sub\\deeper"));
    TFolderHandle Deeper;
    REQUIRE(TFolderHandle::Open(Dir / L"sub\\deeper", true, Deeper));
    CHECK(Deeper.Remove());
    // Deeper is still in scope, so the name has to be gone once Remove returns, not only when the
    // object is destroyed.
    CHECK_FALSE(DirectoryExists(Dir / L"sub\\deeper"));
    TFolderHandle File;
    CHECK_FALSE(TFolderHandle::Open(Dir / L"x.txt", false, File));
    CHECK_FALSE(File);

    // Links made on the Linux side: a path ending in one is not held, nor is
    // one through a listing; what they lead to stays.
    const std::wstring Links = OddTrees() + L"\\links";
    TFolderHandle Link;
    CHECK(TFolderHandle::Open(Links + L"\\dirlink", false, Link).Error == ERROR_DIRECTORY);
    // A trailing separator commonly makes a path resolve through a link to its target, so this
    // form has to be refused as well.
    CHECK(TFolderHandle::Open(Links + L"\\dirlink\\", true, Link).Error == ERROR_DIRECTORY);
    CHECK_FALSE(Link);
    TFolderHandle LinksFolder;
    REQUIRE(TFolderHandle::Open(Links, false, LinksFolder));
    unsigned Seen = 0;
    for (TFolderListing List = TFolderListing::OfHandle(LinksFolder.Get()); List.Have(); List.Next()) {
        ++Seen;
        TFolderHandle Held;
        CHECK_FALSE(LinksFolder.OpenListed(List, true, Held));
    }
    // Without this count an empty listing would pass the loop without checking anything. The three
    // are own.txt, refused as a file, and filelink.txt and dirlink, refused as links.
    CHECK(Seen == 3);
    CHECK(DirectoryExists(OddTrees() + L"\\outside\\dir"));
}
