// The folder walk on real trees: order, switches, single-file roots, keywords,
// abort, errors from the handler, and folder links that must not be followed.
#include <doctest/doctest.h>

#include <windows.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Exception.h"
#include "base/SysUtils.h"
#include "batch/Obj_SearchEngine.h"
#include "tests/support/TempDir.h"

namespace {

struct Found {
    std::wstring Base;
    std::wstring Name;
    uint32_t Attr;
    int64_t Size;
    bool IsDir() const { return Attr & FILE_ATTRIBUTE_DIRECTORY; }
};

std::vector<Found> Collect(TFileSearchEngine& Engine, const std::wstring& Root, bool bIncludeSubDir,
                           bool bNoOnResponDir)
{
    std::vector<Found> out;
    Engine.SetOnFound([&](TObject* Sender, const std::wstring& Base, const TSearchRec& Rec) {
        CHECK(Sender == &Engine);
        out.push_back({Base, Rec.Name, Rec.Attr, Rec.Size});
    });
    Engine.Search(Root, bIncludeSubDir, bNoOnResponDir);
    return out;
}

// Reported paths relative to Root, "\"-separated, folders without a trailing "\".
std::vector<std::wstring> Relative(const std::vector<Found>& Items, const std::wstring& Root)
{
    std::vector<std::wstring> out;
    for (const Found& f : Items) {
        std::wstring full = f.Base + f.Name;
        REQUIRE(full.compare(0, Root.size() + 1, Root + L"\\") == 0);
        out.push_back(full.substr(Root.size() + 1));
    }
    return out;
}

std::vector<std::wstring> Walk(const std::wstring& Root, bool bIncludeSubDir, bool bNoOnResponDir,
                               TStrings* Keywords = nullptr)
{
    TFileSearchEngine engine(Keywords);
    return Relative(Collect(engine, Root, bIncludeSubDir, bNoOnResponDir), Root);
}

std::set<std::wstring> AsSet(const std::vector<std::wstring>& V) { return {V.begin(), V.end()}; }

// The file system's own order of a folder's entries. The walk must follow it,
// and under Wine on ext4 it is not alphabetical, so expectations are built from it.
std::vector<std::wstring> ListingOrder(const std::wstring& Dir)
{
    std::vector<std::wstring> out;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((Dir + L"\\*.*").c_str(), &fd);
    REQUIRE(h != INVALID_HANDLE_VALUE);
    do {
        std::wstring n = fd.cFileName;
        if (n != L"." && n != L"..") out.push_back(n);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return out;
}

void MakeTree(const TempDir& Dir, const std::vector<std::wstring>& Entries)
{
    // A trailing "\" makes a folder; anything else a small file.
    for (const std::wstring& e : Entries) {
        if (e.back() == L'\\') MakeDirs(Dir / e.substr(0, e.size() - 1));
        else WriteFileBytes(Dir / e, 3, 'z');
    }
}

std::wstring ParentOf(const std::wstring& Rel)
{
    size_t p = Rel.find_last_of(L'\\');
    return p == std::wstring::npos ? std::wstring() : Rel.substr(0, p);
}

}  // namespace

TEST_CASE("a folder is reported after its contents, at the place its entry has among its siblings")
{
    SUBCASE("the two-level example: x.txt, y.txt, sub when sub is listed after x.txt")
    {
        TempDir dir;
        MakeTree(dir, {L"a\\x.txt", L"a\\sub\\y.txt"});
        std::vector<std::wstring> order = ListingOrder(dir / L"a");
        bool xFirst = order == std::vector<std::wstring>{L"x.txt", L"sub"};
        std::vector<std::wstring> expected = xFirst
            ? std::vector<std::wstring>{L"x.txt", L"sub\\y.txt", L"sub"}
            : std::vector<std::wstring>{L"sub\\y.txt", L"sub", L"x.txt"};
        CHECK(Walk(dir / L"a", true, false) == expected);
    }

    SUBCASE("a deeper tree: every subtree is one block right before its folder, siblings in listing order")
    {
        TempDir dir;
        const std::vector<std::wstring> tree = {
            L"1.txt", L"2.txt", L"d1\\3.txt", L"d1\\d2\\4.txt", L"d1\\d2\\5.txt", L"d1\\e\\", L"d3\\6.txt",
            L"d3\\7.txt", L"d3\\d4\\d5\\8.txt", L"9.txt"};
        MakeTree(dir, tree);
        std::vector<std::wstring> got = Walk(dir.Path(), true, false);

        std::set<std::wstring> all;
        for (std::wstring e : tree) {
            if (e.back() == L'\\') e.pop_back();
            for (std::wstring p = e; !p.empty(); p = ParentOf(p)) all.insert(p);
        }
        REQUIRE(got.size() == all.size());
        CHECK(AsSet(got) == all);

        // Everything beneath a folder fills the positions just before it, and nothing else does.
        for (size_t i = 0; i < got.size(); ++i) {
            if (!DirectoryExists(dir / got[i])) continue;
            const std::wstring prefix = got[i] + L"\\";
            std::set<std::wstring> beneath;
            for (const std::wstring& e : all)
                if (e.compare(0, prefix.size(), prefix) == 0) beneath.insert(e);
            CAPTURE(WideToUtf8(got[i]));
            REQUIRE(i >= beneath.size());
            CHECK(std::set<std::wstring>(got.begin() + long(i - beneath.size()), got.begin() + long(i)) == beneath);
        }
        // The children of each folder appear in the order the file system lists them.
        std::set<std::wstring> folders = {L""};
        for (const std::wstring& e : all)
            if (DirectoryExists(dir / e)) folders.insert(e);
        for (const std::wstring& f : folders) {
            std::vector<std::wstring> children;
            for (const std::wstring& e : got)
                if (ParentOf(e) == f) children.push_back(f.empty() ? e : e.substr(f.size() + 1));
            CHECK(children == ListingOrder(f.empty() ? dir.Path() : dir / f));
        }
    }
}

TEST_CASE("the two switches choose whether subfolders are entered and folders reported; the root never is")
{
    TempDir dir;
    MakeTree(dir, {L"top.txt", L"sub\\inner.txt", L"sub\\deep\\leaf.txt", L"empty\\"});
    using S = std::set<std::wstring>;
    struct Case {
        bool bIncludeSubDir, bNoOnResponDir;
        S expected;
    } cases[] = {
        {true, false, {L"top.txt", L"sub", L"sub\\inner.txt", L"sub\\deep", L"sub\\deep\\leaf.txt", L"empty"}},
        {true, true, {L"top.txt", L"sub\\inner.txt", L"sub\\deep\\leaf.txt"}},
        {false, false, {L"top.txt", L"sub", L"empty"}},
        {false, true, {L"top.txt"}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.bIncludeSubDir);
        CAPTURE(c.bNoOnResponDir);
        std::vector<std::wstring> got = Walk(dir.Path(), c.bIncludeSubDir, c.bNoOnResponDir);
        CHECK(got.size() == c.expected.size());  // each entry once
        CHECK(AsSet(got) == c.expected);
    }
    // Only folders beneath: nothing at all when files are all that is reported.
    CHECK(Walk(dir / L"empty", true, true).empty());
    CHECK(Walk(dir / L"empty", true, false).empty());
}

TEST_CASE("a root that is a file is reported once with its folder, whatever the switches and keywords")
{
    TempDir dir;
    const std::wstring file = dir / L"notes.TMP.txt";
    WriteFileBytes(file, 1234, 'q');
    // Hidden and read-only: the single listing leaves nothing out either.
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
    TStringList keywords;
    keywords.Add(L"tmp");
    for (bool inc : {false, true})
        for (bool noDir : {false, true}) {
            CAPTURE(inc);
            CAPTURE(noDir);
            TFileSearchEngine engine(&keywords);
            std::vector<Found> got = Collect(engine, file, inc, noDir);
            REQUIRE(got.size() == 1);
            CHECK(got[0].Base == dir.Path() + L"\\");
            CHECK(got[0].Name == L"notes.TMP.txt");
            CHECK(got[0].Size == 1234);
            CHECK_FALSE(got[0].IsDir());
            CHECK_FALSE(engine.Working());
        }
}

TEST_CASE("a root written with or without its final backslash gives the same reports")
{
    TempDir dir;
    MakeTree(dir, {L"Data\\a.txt", L"Data\\s\\b.txt", L"Data\\s\\t\\"});
    const std::wstring root = dir / L"Data";
    TFileSearchEngine engine(nullptr);
    std::vector<Found> plain = Collect(engine, root, true, false);
    std::vector<Found> slashed = Collect(engine, root + L"\\", true, false);
    REQUIRE(plain.size() == 4);
    REQUIRE(slashed.size() == plain.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        CHECK(plain[i].Base == slashed[i].Base);
        CHECK(plain[i].Name == slashed[i].Name);
        CHECK(plain[i].Base.compare(0, root.size() + 1, root + L"\\") == 0);
        CHECK(plain[i].Base.find(L"\\\\") == std::wstring::npos);
        CHECK(plain[i].Base.back() == L'\\');
    }
}

TEST_CASE("keywords leave files out by name, never folders")
{
    TempDir dir;
    MakeTree(dir, {L"a.tmp", L"Tmpfile.doc", L"keep.doc", L"tmp\\report.doc", L"tmp\\old.Tmp", L"tmp\\x\\"});
    using S = std::set<std::wstring>;

    SUBCASE("TMP in any ASCII case")
    {
        TStringList kw;
        kw.Add(L"TMP");
        CHECK(AsSet(Walk(dir.Path(), true, false, &kw)) == S{L"keep.doc", L"tmp", L"tmp\\report.doc", L"tmp\\x"});
    }
    SUBCASE("a list holding only an empty line leaves nothing out")
    {
        TStringList kw;
        kw.Add(L"");
        CHECK(Walk(dir.Path(), true, true, &kw).size() == 5);
    }
    SUBCASE("an empty list leaves nothing out")
    {
        TStringList kw;
        CHECK(Walk(dir.Path(), true, true, &kw).size() == 5);
    }
}

TEST_CASE("ContainsKeyword: substring of the name, ASCII letters folded only")
{
    SUBCASE("no list object at all is an error")
    {
        try {
            ContainsKeyword(L"a.txt", nullptr);
            FAIL("no error raised");
        } catch (const Exception& e) {
            CHECK(e.Message() == L"ERROR! Keyword List is empty");
        }
    }

    struct Case {
        const wchar_t* Name;
        std::vector<std::wstring> Lines;
        bool Expected;
    } cases[] = {
        {L"a.txt", {}, false},
        {L"", {L"a"}, false},
        {L"", {L""}, false},
        {L"a.txt", {L""}, false},
        {L"report.tmp", {L"TMP"}, true},
        {L"ReTmPort", {L"tmp"}, true},
        {L"report.doc", {L"xls", L"", L"ORT."}, true},
        {L"report.doc", {L"xls", L"pdf"}, false},
        // Only a-z fold: é and É stay different, ß is not SS.
        {L"\u00C9t\u00E9.txt", {L"\u00E9T\u00E9"}, false},
        {L"\u00C9t\u00E9.txt", {L"\u00C9T\u00E9"}, true},
        {L"stra\u00DFe", {L"STRASSE"}, false},
        {L"Stra\u00DFe", {L"STRA\u00DF"}, true},
    };
    for (const Case& c : cases) {
        CAPTURE(WideToUtf8(c.Name));
        TStringList kw;
        for (const std::wstring& l : c.Lines) kw.Add(l);
        CHECK(ContainsKeyword(c.Name, &kw) == c.Expected);
    }
}

TEST_CASE("an abort from the handler stops the walk at every depth, until the next Search")
{
    TempDir dir;
    MakeTree(dir, {L"t1.txt", L"t2.txt", L"t3.txt", L"a\\f.txt", L"a\\b\\g.txt", L"a\\b\\c\\deep.txt",
                   L"a\\b\\c\\deep2.txt", L"a\\b\\h.txt", L"z\\z.txt"});
    const std::wstring stopAt = dir / L"a\\b\\c\\";

    TFileSearchEngine engine(nullptr);
    std::vector<std::wstring> got;
    bool aborted = false;
    engine.SetOnFound([&](TObject*, const std::wstring& Base, const TSearchRec& Rec) {
        CHECK_FALSE(aborted);  // nothing after the abort
        got.push_back(Base + Rec.Name);
        if (Base == stopAt) {
            engine.SetAborted(true);
            aborted = true;
        }
    });
    // Set while no search runs: no effect on the next one.
    engine.Abort();
    CHECK(engine.Aborted());
    engine.Search(dir.Path(), true, false);
    REQUIRE(aborted);
    CHECK(engine.Aborted());
    CHECK_FALSE(engine.Working());
    CHECK(got.back().compare(0, stopAt.size(), stopAt) == 0);
    // The folders a, a\b and a\b\c hold the abort point and must not be reported either.
    CHECK(std::find(got.begin(), got.end(), dir / L"a\\b\\c") == got.end());
    CHECK(std::find(got.begin(), got.end(), dir / L"a") == got.end());

    // The next Search clears the switch and walks everything.
    got.clear();
    engine.SetOnFound([&](TObject*, const std::wstring& Base, const TSearchRec& Rec) { got.push_back(Base + Rec.Name); });
    engine.Search(dir.Path(), true, false);
    CHECK_FALSE(engine.Aborted());
    CHECK(got.size() == 13);
}

TEST_CASE("hidden, system and read-only entries are listed like any other")
{
    TempDir dir;
    MakeTree(dir, {L"plain.txt", L"hidden.txt", L"system.txt", L"ro.txt", L"hid\\inside.txt"});
    struct {
        const wchar_t* Name;
        DWORD Attr;
    } marks[] = {{L"hidden.txt", FILE_ATTRIBUTE_HIDDEN},
                 {L"system.txt", FILE_ATTRIBUTE_SYSTEM},
                 {L"ro.txt", FILE_ATTRIBUTE_READONLY},
                 {L"hid", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY}};
    for (auto& m : marks) REQUIRE(SetFileAttributesW((dir / m.Name).c_str(), m.Attr));

    TFileSearchEngine engine(nullptr);
    std::vector<Found> got = Collect(engine, dir.Path(), true, false);
    std::map<std::wstring, uint32_t> attr;
    for (const Found& f : got) attr[f.Name] = f.Attr;
    CHECK(attr.size() == 6);
    CHECK(attr.count(L"inside.txt") == 1);
    for (auto& m : marks) {
        CAPTURE(WideToUtf8(m.Name));
        REQUIRE(attr.count(m.Name) == 1);
        CHECK((attr[m.Name] & m.Attr) == m.Attr);
    }
}

TEST_CASE("an error from the handler ends the walk, closes every listing and reaches the caller")
{
    TempDir dir;
    MakeTree(dir, {L"d1\\d2\\d3\\boom.txt", L"d1\\d2\\other.txt"});

    // The check below relies on an open listing keeping its folder from being removed.
    {
        WIN32_FIND_DATAW fd;
        MakeDirs(dir / L"probe");
        HANDLE h = FindFirstFileW((dir / L"probe\\*.*").c_str(), &fd);
        REQUIRE(h != INVALID_HANDLE_VALUE);
        REQUIRE_FALSE(RemoveDirectoryW((dir / L"probe").c_str()));
        FindClose(h);
    }

    TFileSearchEngine engine(nullptr);
    bool workingInside = false;
    engine.SetOnFound([&](TObject*, const std::wstring&, const TSearchRec& Rec) {
        workingInside = engine.Working();
        if (Rec.Name == L"boom.txt") throw std::runtime_error("handler failed");
    });
    CHECK_THROWS_WITH_AS(engine.Search(dir / L"d1", true, true), "handler failed", std::runtime_error);
    CHECK(workingInside);
    CHECK_FALSE(engine.Working());

    // Every level's listing was closed: each folder can go at once.
    REQUIRE(DeleteFileW((dir / L"d1\\d2\\d3\\boom.txt").c_str()));
    CHECK(RemoveDirectoryW((dir / L"d1\\d2\\d3").c_str()));
    REQUIRE(DeleteFileW((dir / L"d1\\d2\\other.txt").c_str()));
    CHECK(RemoveDirectoryW((dir / L"d1\\d2").c_str()));
    CHECK(RemoveDirectoryW((dir / L"d1").c_str()));

    SUBCASE("also for a single-file root")
    {
        WriteFileBytes(dir / L"one\\boom.txt", 1, 'b');
        CHECK_THROWS_AS(engine.Search(dir / L"one\\boom.txt", false, true), std::runtime_error);
        CHECK_FALSE(engine.Working());
        REQUIRE(DeleteFileW((dir / L"one\\boom.txt").c_str()));
        CHECK(RemoveDirectoryW((dir / L"one").c_str()));
    }
}

TEST_CASE("a root that does not exist reports nothing and raises nothing")
{
    TempDir dir;
    for (const std::wstring& root : {dir / L"missing", dir / L"missing\\", dir / L"missing\\deeper\\x.txt"}) {
        CAPTURE(WideToUtf8(root));
        TFileSearchEngine engine(nullptr);
        CHECK(Collect(engine, root, true, false).empty());
        CHECK_FALSE(engine.Working());
    }
}

namespace {
// Records what passes through DoFound and, when asked, keeps it from OnFound.
class TRecordingEngine : public TFileSearchEngine {
public:
    using TFileSearchEngine::TFileSearchEngine;
    bool bSwallow = false;
    std::vector<std::wstring> Seen;

protected:
    void DoFound(const std::wstring& BasePath, const TSearchRec& FoundRec) override
    {
        Seen.push_back(BasePath + FoundRec.Name);
        if (!bSwallow) TFileSearchEngine::DoFound(BasePath, FoundRec);
    }
};
}  // namespace

TEST_CASE("every report passes through the overridable DoFound")
{
    TempDir dir;
    MakeTree(dir, {L"a.txt", L"s\\b.txt"});
    for (bool swallow : {false, true}) {
        CAPTURE(swallow);
        TRecordingEngine engine(nullptr);
        engine.bSwallow = swallow;
        std::vector<std::wstring> events;
        engine.SetOnFound([&](TObject*, const std::wstring& B, const TSearchRec& R) { events.push_back(B + R.Name); });
        engine.Search(dir.Path(), true, false);
        engine.Search(dir / L"a.txt", false, false);
        CHECK(engine.Seen.size() == 4);
        CHECK(events == (swallow ? std::vector<std::wstring>{} : engine.Seen));
    }
}

TEST_CASE("a folder link is never entered but reported as the link it is, inside the root or as the root; a file link is a file")
{
    SUBCASE("links made on the Linux side before the test")
    {
        // tests/batch/search/CMakeLists.txt builds this tree with symbolic links before the test runs.
        const std::wstring root = FixtureFolder("ZT_LINK_TREE") + L"\\root";
        REQUIRE(DirectoryExists(root + L"\\real"));
        DWORD linkAttr = GetFileAttributesW((root + L"\\dirlink").c_str());
        REQUIRE(linkAttr != INVALID_FILE_ATTRIBUTES);
        // Wine shows a Unix link to a folder as a folder reparse point.
        REQUIRE((linkAttr & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
                (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
        // The link does lead outside: a walk that followed it would hand this file on.
        REQUIRE(FileExists(root + L"\\dirlink\\secret.txt"));

        using S = std::set<std::wstring>;
        // Reported like a file, so that the shredder can remove it as a link or leave it.
        CHECK(AsSet(Walk(root, true, false)) == S{L"real", L"real\\file.txt", L"filelink.txt", L"dirlink"});
        CHECK(AsSet(Walk(root, false, false)) == S{L"real", L"filelink.txt", L"dirlink"});
        CHECK(AsSet(Walk(root, true, true)) == S{L"real\\file.txt", L"filelink.txt", L"dirlink"});
        TFileSearchEngine engine(nullptr);
        for (const Found& f : Collect(engine, root, true, true))
            if (f.Name == L"filelink.txt") CHECK(f.Size == 6);  // the size of what it points at

        // A list entry that is itself a link to a folder: one report, the link, with or without final "\"s.
        for (const std::wstring& entry : {root + L"\\dirlink", root + L"\\dirlink\\", root + L"\\dirlink\\\\"}) {
            CAPTURE(WideToUtf8(entry));
            const std::vector<Found> got = Collect(engine, entry, true, true);
            REQUIRE(got.size() == 1);
            CHECK(got[0].Base == root + L"\\");
            CHECK(got[0].Name == L"dirlink");
        }
    }

    SUBCASE("a link made through the Windows call, where the system can make one")
    {
        TempDir dir;
        MakeTree(dir, {L"outside\\secret.txt", L"root\\kept.txt"});
        BOOLEAN made = CreateSymbolicLinkW((dir / L"root\\link").c_str(), (dir / L"outside").c_str(),
                                           SYMBOLIC_LINK_FLAG_DIRECTORY);
        DWORD attr = GetFileAttributesW((dir / L"root\\link").c_str());
        if (attr == INVALID_FILE_ATTRIBUTES || !(attr & FILE_ATTRIBUTE_REPARSE_POINT)) {
            // Wine 8 answers TRUE without making anything; nothing to walk then.
            MESSAGE("CreateSymbolicLinkW made no folder link here (returned " << int(made) << ")");
        } else {
            CHECK(Walk(dir / L"root", true, false) == std::vector<std::wstring>{L"kept.txt"});
        }
    }
}

TEST_CASE("a listed name holding a separator, a colon or dots is reported as it is and never entered")
{
    // Names a Linux disk allows and Windows archives leave behind: joined to
    // their folder they read as paths out of it (tests/support/make_odd_trees.sh).
    const std::wstring escape = FixtureFolder("ZT_ODD_TREES") + L"\\escape";
    REQUIRE(FileExists(escape + L"\\sel\\..\\out\\victim.txt"));  // what "..\out\victim.txt" would reach
    std::wstring up;
    for (int i = 0; i < 30; ++i) up += L"..\\";
    const struct {
        const wchar_t* Root;
        std::set<std::wstring> Names;
    } Cases[] = {
        {L"sel", {L"plain.txt", L"..\\out", L"..\\out\\victim.txt", L"col:on"}},
        // Resolved, this one would be the machine's own /etc/apt.
        {L"far", {up + L"etc\\apt"}},
    };
    TFileSearchEngine engine(nullptr);
    for (const auto& C : Cases) {
        for (bool bNoDirs : {true, false}) {
            CAPTURE(WideToUtf8(C.Root));
            CAPTURE(bNoDirs);
            const std::wstring root = escape + L"\\" + C.Root;
            std::set<std::wstring> names;
            for (const Found& f : Collect(engine, root, true, bNoDirs)) {
                CHECK(f.Base == root + L"\\");  // nothing from a folder the names lead to
                names.insert(f.Name);
            }
            CHECK(names == C.Names);
        }
    }
}
