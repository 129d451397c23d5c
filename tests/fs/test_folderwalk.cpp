// The one walk over a tree, on real trees: its order (depth first, each
// folder's own Done after its entries), what it refuses to enter (links,
// folders the caller declines, a folder swapped since it was listed, names
// that are no name of their folder), and folders held so that Done can remove
// them. Links and swaps are made from the Linux side (tests/support/LinuxSide).
#include <doctest/doctest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/SysUtils.h"
#include "base/Utf8.h"
#include "fs/FolderHandle.h"
#include "fs/FolderWalk.h"
#include "tests/fs/LinuxScratch.h"
#include "tests/support/LinuxSide.h"
#include "tests/support/TempDir.h"

namespace {

enum class TKind { Entered, Leaf, Done };

struct TEvent {
    TKind Kind;
    std::wstring Path;  // relative to the root; "" is the root
    DWORD Error = ERROR_SUCCESS;  // Entered: the listing's; Leaf: the open's
    bool bRemovable = false;      // Entered
    DWORD Attr = 0;               // Leaf
};

// Records what the walk tells, paths relative to its root.
class TRecorder : public TWalkVisitor {
public:
    explicit TRecorder(std::wstring Root) : FRoot(std::move(Root)) {}

    std::vector<TEvent> Events;
    std::vector<std::wstring> Asked;  // Enter's questions
    std::function<bool(const std::wstring& Relative)> OnEnter;
    std::function<void(TFolderHandle& Held, const TListedEntry& AsListed, const std::wstring& Relative)> OnDone;

    bool Enter(const TListedEntry&, const std::wstring& Path) override
    {
        Asked.push_back(Relative(Path));
        return OnEnter ? OnEnter(Relative(Path)) : true;
    }
    void Entered(const std::wstring& Path, DWORD ListError, bool bRemovable) override
    {
        Events.push_back({TKind::Entered, Relative(Path), ListError, bRemovable});
    }
    void Leaf(const TListedEntry& Entry, const std::wstring& Dir, DWORD OpenError) override
    {
        TEvent E{TKind::Leaf, Relative(Dir + Entry.Name), OpenError};
        E.Attr = Entry.Attr;
        Events.push_back(E);
    }
    void Done(TFolderHandle& Held, const TListedEntry& AsListed, const std::wstring&, const std::wstring& Path) override
    {
        Events.push_back({TKind::Done, Relative(Path)});
        if (AsListed.Folder) CHECK(AsListed.Index == Held.Index());
        if (OnDone) OnDone(Held, AsListed, Relative(Path));
    }

    const TEvent* LeafAt(const std::wstring& Relative) const
    {
        for (const TEvent& E : Events)
            if (E.Kind == TKind::Leaf && E.Path == Relative) return &E;
        return nullptr;
    }
    std::set<std::wstring> Paths(TKind Kind) const
    {
        std::set<std::wstring> Out;
        for (const TEvent& E : Events)
            if (E.Kind == Kind) Out.insert(E.Path);
        return Out;
    }
    // Any path the walk told of that starts with Prefix.
    bool Reached(const std::wstring& Prefix) const
    {
        for (const TEvent& E : Events)
            if (E.Path.rfind(Prefix, 0) == 0) return true;
        return false;
    }

private:
    std::wstring Relative(const std::wstring& Path) const
    {
        if (Path.size() <= FRoot.size()) return L"";
        return Path.substr(FRoot.size() + 1);
    }
    std::wstring FRoot;
};

void Walk(const std::wstring& Root, TRecorder& Recorder, bool bForRemoval = false)
{
    TFolderHandle Held;
    REQUIRE(TFolderHandle::Open(Root, bForRemoval, Held));
    WalkFolder(std::move(Held), Root, false, bForRemoval, Recorder);
}

std::wstring ParentOf(const std::wstring& Relative)
{
    const size_t Cut = Relative.find_last_of(L'\\');
    return Cut == std::wstring::npos ? L"" : Relative.substr(0, Cut);
}

}  // namespace

TEST_CASE("the walk goes depth first: every entry once, inside its folder's Entered and Done, each folder's Done after its entries")
{
    TempDir Dir;
    const std::wstring Root = Dir.Path();
    for (const wchar_t* File : {L"a\\a1.txt", L"a\\aa\\aa1.txt", L"a\\aa\\aa2.txt", L"c\\c1.txt", L"f.txt", L"g.txt"})
        WriteFileBytes(Dir / File, 10, 'x');
    MakeDirs(Dir / L"a\\aa\\ab");
    MakeDirs(Dir / L"b");

    TRecorder Recorder(Root);
    Walk(Root, Recorder);

    CHECK(Recorder.Paths(TKind::Entered) == std::set<std::wstring>{L"", L"a", L"a\\aa", L"a\\aa\\ab", L"b", L"c"});
    CHECK(Recorder.Paths(TKind::Done) == Recorder.Paths(TKind::Entered));
    CHECK(Recorder.Paths(TKind::Leaf) ==
          std::set<std::wstring>{L"a\\a1.txt", L"a\\aa\\aa1.txt", L"a\\aa\\aa2.txt", L"c\\c1.txt", L"f.txt", L"g.txt"});
    CHECK(Recorder.Events.size() == 6 + 6 + 6);
    CHECK(Recorder.Asked.size() == 5);

    // Read as a stack: an entry belongs to the folder entered last and not
    // yet done; a folder is done only once everything in it was told.
    std::vector<std::wstring> Open;
    for (size_t i = 0; i < Recorder.Events.size(); ++i) {
        const TEvent& E = Recorder.Events[i];
        CAPTURE(WideToUtf8(E.Path));
        CHECK(E.Error == ERROR_SUCCESS);
        if (E.Kind == TKind::Entered) {
            if (!E.Path.empty()) {
                REQUIRE_FALSE(Open.empty());
                CHECK(ParentOf(E.Path) == Open.back());
            }
            Open.push_back(E.Path);
        } else if (E.Kind == TKind::Leaf) {
            REQUIRE_FALSE(Open.empty());
            CHECK(ParentOf(E.Path) == Open.back());
        } else {
            REQUIRE_FALSE(Open.empty());
            CHECK(E.Path == Open.back());
            Open.pop_back();
        }
    }
    CHECK(Open.empty());
    CHECK(Recorder.Events.front().Kind == TKind::Entered);
    CHECK(Recorder.Events.back().Kind == TKind::Done);
    CHECK(Recorder.Events.back().Path.empty());
}

TEST_CASE("the walk refuses to enter a link, a folder its caller declines, a folder swapped since it was listed, and a name that is no name of its folder")
{
    // Each row: a root holding "sel" (a folder with in.txt) and "keep.txt",
    // beside it "outside" (out.txt) that nothing may reach. Prepare changes
    // the root before the walk, AtEnter when the walk asks to enter "sel".
    struct TRow {
        const char* What;
        std::function<void(const std::wstring& Root, const std::wstring& Outside)> Prepare;
        std::function<bool(const std::wstring& Root, const std::wstring& Outside)> AtEnter;
        bool bAsked;   // whether the walk asks to enter "sel" at all
        DWORD Error;   // what its Leaf says
    };
    const TRow Rows[] = {
        {"a Linux link to a folder, listed as a link",
         [](const std::wstring& Root, const std::wstring& Outside) {
             RemoveTree(Root + L"\\sel");
             LinkOnLinuxSide(Root + L"\\sel", Outside);
         },
         nullptr, false, ERROR_SUCCESS},
        {"a real folder its caller declines", nullptr, [](const std::wstring&, const std::wstring&) { return false; },
         true, ERROR_SUCCESS},
        {"a folder swapped for a link to another folder after the listing",
         [](const std::wstring& Root, const std::wstring& Outside) {
             LinkOnLinuxSide(ExtractFileDir(Root) + L"\\spare-link", Outside);
         },
         [](const std::wstring& Root, const std::wstring&) {
             SwapForLinkOnLinuxSide(Root + L"\\sel", ExtractFileDir(Root) + L"\\spare-link");
             return true;
         },
         true, ERROR_DIRECTORY},
        {"a folder swapped for another real folder after the listing", nullptr,
         [](const std::wstring& Root, const std::wstring& Outside) {
             MoveOnLinuxSide(Root + L"\\sel", ExtractFileDir(Root) + L"\\sel.away");
             MoveOnLinuxSide(Outside, Root + L"\\sel");
             return true;
         },
         true, ERROR_DIRECTORY},
    };
    SUBCASE("links and swaps made from the Linux side, and a folder declined")
    {
        for (const TRow& Row : Rows) {
            CAPTURE(std::string(Row.What));
            const std::wstring Base = LinuxScratch(), Root = Base + L"\\root", Outside = Base + L"\\outside";
            WriteFileBytes(Root + L"\\sel\\in.txt", 10, 'i');
            WriteFileBytes(Root + L"\\keep.txt", 10, 'k');
            WriteFileBytes(Outside + L"\\out.txt", 10, 'o');
            if (Row.Prepare) Row.Prepare(Root, Outside);

            TRecorder Recorder(Root);
            Recorder.OnEnter = [&](const std::wstring& Relative) {
                return Relative == L"sel" && Row.AtEnter ? Row.AtEnter(Root, Outside) : true;
            };
            Walk(Root, Recorder);

            CHECK((std::count(Recorder.Asked.begin(), Recorder.Asked.end(), L"sel") == 1) == Row.bAsked);
            const TEvent* Sel = Recorder.LeafAt(L"sel");
            CHECK(Sel);
            if (Sel) CHECK(Sel->Error == Row.Error);
            // Neither what was there nor what is there now is entered.
            CHECK_FALSE(Recorder.Reached(L"sel\\"));
            CHECK(Recorder.Paths(TKind::Entered).count(L"sel") == 0);
            CHECK(Recorder.LeafAt(L"keep.txt"));
            CHECK(Recorder.Events.back().Kind == TKind::Done);
        }
    }

    SUBCASE("names a Linux disk lists that read as paths once joined: \"..\\out\" is never entered nor joined")
    {
        const std::wstring Root = FixtureFolder("ZT_ODD_TREES") + L"\\escape\\sel";
        TRecorder Recorder(Root);
        Walk(Root, Recorder);
        // The folder "..\out" is listed as a real folder and handed on as a
        // leaf, never asked about; what it holds, and the folder beside the
        // root it would name, are never reached.
        CHECK(Recorder.Asked.empty());
        const TEvent* Out = Recorder.LeafAt(L"..\\out");
        REQUIRE(Out);
        CHECK(IsRealFolder(Out->Attr));
        CHECK(Recorder.Paths(TKind::Leaf) ==
              std::set<std::wstring>{L"plain.txt", L"..\\out", L"..\\out\\victim.txt", L"col:on"});
        CHECK(Recorder.Paths(TKind::Entered) == std::set<std::wstring>{L""});
    }
}

TEST_CASE("a walk for removal: every folder held so that its Done removes it once empty; one another handle keeps is walked all the same")
{
    TempDir Dir;
    const std::wstring Root = Dir / L"root";
    for (const wchar_t* Folder : {L"a\\b\\c", L"a\\d", L"e", L"busy\\inner"}) MakeDirs(Root + L"\\" + Folder);
    // Held by another handle that does not share its deletion.
    const HANDLE Busy = CreateFileW((Root + L"\\busy").c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    REQUIRE(Busy != INVALID_HANDLE_VALUE);

    TRecorder Recorder(Root);
    std::map<std::wstring, DWORD> Removed;
    Recorder.OnDone = [&](TFolderHandle& Held, const TListedEntry& AsListed, const std::wstring& Relative) {
        if (AsListed.Folder) Removed[Relative] = Held.Remove().Error;
    };
    Walk(Root, Recorder, true);
    CloseHandle(Busy);

    std::map<std::wstring, bool> Removable;
    for (const TEvent& E : Recorder.Events)
        if (E.Kind == TKind::Entered) Removable[E.Path] = E.bRemovable;
    CHECK(Removable == std::map<std::wstring, bool>{{L"", false},
                                                     {L"a", true},
                                                     {L"a\\b", true},
                                                     {L"a\\b\\c", true},
                                                     {L"a\\d", true},
                                                     {L"e", true},
                                                     {L"busy", false},
                                                     {L"busy\\inner", true}});
    // Deepest first, each once its listing is closed: all but the busy one
    // went, and the busy one was held only to be walked.
    CHECK(Removed[L"a\\b\\c"] == ERROR_SUCCESS);
    CHECK(Removed[L"a\\b"] == ERROR_SUCCESS);
    CHECK(Removed[L"a"] == ERROR_SUCCESS);
    CHECK(Removed[L"e"] == ERROR_SUCCESS);
    CHECK(Removed[L"busy\\inner"] == ERROR_SUCCESS);
    CHECK(Removed[L"busy"] != ERROR_SUCCESS);
    CHECK(FolderNames(Root) == std::vector<std::wstring>{L"busy"});
    CHECK(FolderNames(Root + L"\\busy").empty());
}
