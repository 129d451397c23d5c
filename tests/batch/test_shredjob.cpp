// The shred job without a window: driven as the runner drives it (the walk
// hands each file on, then the entry is finished) over real trees, with the
// real engine, the real folder guard and the real registry.
#include <doctest/doctest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/SysUtils.h"
#include "base/Utf8.h"
#include "batch/Obj_SearchEngine.h"
#include "batch/ShredJob.h"
#include "fs/LongPaths.h"
#include "tests/support/CallSeam.h"
#include "tests/support/FlushGate.h"
#include "tests/support/HelperProcess.h"
#include "tests/support/KnownFolderMoved.h"
#include "tests/support/LinuxSide.h"
#include "tests/support/TempDir.h"

namespace {

// One entry as the runner walks it and the main window finishes it, without the window.
void WalkEntry(TShredJob& Job, const std::wstring& Entry, bool bStopped = false)
{
    TFileSearchEngine Walk(nullptr);
    Walk.SetOnListed([&](TObject*, const std::wstring& Base, const TListedEntry& Rec) {
        if (IsOneName(Rec.Name)) Job.ShredFile(Base + Rec.Name, &Rec);
        else Job.CountUnreachable(Base + Rec.Name);
    });
    Walk.Search(Entry, true, true);
    Job.EntryFinished(Entry, bStopped);
}

// The same, and its files counted, as the main window counts them after the walk.
void RunEntry(TShredJob& Job, const std::wstring& Entry, bool bStopped = false)
{
    WalkEntry(Job, Entry, bStopped);
    Job.ConfirmAndCountAll();
}

bool Exists(const std::wstring& Path) { return FileExists(Path) || DirectoryExists(Path); }

struct TTallyCounts {
    unsigned Links, Unreachable, NotOverwritten, NotRemoved, AtRestart;
    bool operator==(const TTallyCounts&) const = default;
};

TTallyCounts Counts(const TJobTally& T) { return {T.Links, T.Unreachable, T.NotOverwritten, T.NotRemoved, T.AtRestart}; }

}  // namespace

TEST_CASE("folders a job removes: only chosen ones, a folder entry's empty tree and the entry; never the folder holding an entry")
{
    struct TCase {
        const char* Name;
        std::vector<std::wstring> Files;    // made with content
        std::vector<std::wstring> Folders;  // made empty
        std::vector<std::wstring> Entries;
        bool bStopped;
        std::vector<std::wstring> Gone;
        std::vector<std::wstring> Stay;  // "" is the test folder itself
    };
    const TCase Cases[] = {
        {"a\\b, its files directly in it: b goes, a (which holds the entry) stays",
         {L"a\\b\\f1.bin", L"a\\b\\f2.bin"}, {}, {L"a\\b"}, false, {L"a\\b"}, {L"a", L""}},
        {"a holds a file that is not in the job: a stays", {L"a\\b\\f1.bin", L"a\\kept.txt"}, {}, {L"a\\b"}, false,
         {L"a\\b"}, {L"a", L"a\\kept.txt"}},
        {"a file entry alone in its folder: the folder stays", {L"p\\f.bin"}, {}, {L"p\\f.bin"}, false, {L"p\\f.bin"},
         {L"p", L""}},
        {"only folders in it: the whole tree goes, its parent stays", {}, {L"x\\e1\\e2", L"x\\e3"}, {L"x"}, false,
         {L"x\\e1\\e2", L"x\\e1", L"x\\e3", L"x"}, {L""}},
        {"an empty folder beside the files goes with them", {L"a\\b\\f.bin"}, {L"a\\b\\empty"}, {L"a\\b"}, false,
         {L"a\\b\\f.bin", L"a\\b\\empty", L"a\\b"}, {L"a"}},
        {"an entry written with a final backslash: it goes, its parent stays", {L"t\\u\\f.bin"}, {}, {L"t\\u\\"}, false,
         {L"t\\u"}, {L"t"}},
        {"after a stop the empty tree stays; the folders of shredded files still go", {L"s\\f\\f.bin"}, {L"s\\e"},
         {L"s"}, true, {L"s\\f"}, {L"s", L"s\\e"}},
        {"after a stop, a file entry's folder stays too", {L"q\\f.bin"}, {}, {L"q\\f.bin"}, true, {L"q\\f.bin"}, {L"q"}},
        {"two entries side by side: each goes, the common parent stays",
         {L"m\\one\\f.bin", L"m\\two\\g.bin"}, {}, {L"m\\one", L"m\\two"}, false, {L"m\\one", L"m\\two"}, {L"m"}},
        {"two file entries in one folder: it stays empty", {L"w\\f.bin", L"w\\g.bin"}, {}, {L"w\\f.bin", L"w\\g.bin"},
         false, {L"w\\f.bin", L"w\\g.bin"}, {L"w"}},
    };
    for (const TCase& C : Cases) {
        CAPTURE(C.Name);
        TempDir Dir;
        auto Path = [&](const std::wstring& Rel) { return Rel.empty() ? Dir.Path() : Dir / Rel; };
        for (const auto& F : C.Files) WriteFileBytes(Path(F), 1500, 'q');
        for (const auto& F : C.Folders) MakeDirs(Path(F));
        TFilesDestroy Engine(3);
        TShredJob Job(Engine);
        Job.Begin();
        for (const auto& E : C.Entries) RunEntry(Job, Path(E), C.bStopped);
        CHECK(Job.Tally().Left() == 0);
        for (const auto& G : C.Gone) {
            CAPTURE(WideToUtf8(G));
            CHECK_FALSE(Exists(Path(G)));
        }
        for (const auto& S : C.Stay) {
            CAPTURE(WideToUtf8(S));
            CHECK(Exists(Path(S)));
        }
    }
}

TEST_CASE("the removals leave the user's known folders in place, even when a job empties them")
{
    for (const wchar_t* Value : {L"Desktop", L"Personal"}) {
        CAPTURE(WideToUtf8(Value));
        TempDir Dir;
        const std::wstring Known = Dir / L"Known";
        WriteFileBytes(Known + L"\\sel\\f.bin", 3000, 'k');
        WriteFileBytes(Known + L"\\single.bin", 3000, 'k');
        TKnownFolderMoved Moved(Value, Known);
        TFilesDestroy Engine(3);
        TShredJob Job(Engine);
        Job.Begin();
        RunEntry(Job, Known + L"\\single.bin");
        RunEntry(Job, Known + L"\\sel");
        CHECK_FALSE(Exists(Known + L"\\single.bin"));
        CHECK_FALSE(Exists(Known + L"\\sel"));
        CHECK(DirectoryExists(Known));
    }
}

TEST_CASE("the tally: links, unreachable names, files with other names, a held file at the restart, a file gone already; Begin starts counting afresh")
{
    const std::wstring Trees = FixtureFolder("ZT_ODD_TREES");
    TFilesDestroy Engine(3);
    TShredJob Job(Engine);
    Job.Begin();
    RunEntry(Job, Trees + L"\\links");
    RunEntry(Job, Trees + L"\\escape\\sel");
    CHECK(Counts(Job.Tally()) == TTallyCounts{2, 3, 0, 0, 0});
    // Links are left as they are: the folder that holds them stays.
    CHECK(FolderNames(Trees + L"\\links") == std::vector<std::wstring>{L"dirlink", L"filelink.txt"});
    // An entry that is a link to an empty folder, with separators at its end, leaves that folder.
    RunEntry(Job, Trees + L"\\emptylink\\\\");
    CHECK(DirectoryExists(Trees + L"\\emptylink"));
    CHECK(DirectoryExists(Trees + L"\\outside\\empty"));
    CHECK(Job.Tally().Links == 3);
    // Files with other names are left, their content whole under every name.
    RunEntry(Job, Trees + L"\\shared\\sel");
    CHECK(Job.Tally().OtherNames == 2);
    CHECK(Job.Tally().Left() == 3 + 3 + 2);
    CHECK(FolderNames(Trees + L"\\shared\\sel") == std::vector<std::wstring>{L"one.txt", L"two.txt"});
    CHECK(ReadFileBytes(Trees + L"\\shared\\outside\\two.txt") == std::vector<uint8_t>(3000, 'b'));

    TempDir Dir;
    TPendingCleanup Cleanup(Dir);
    const std::wstring Held = Dir / L"held\\locked.bin";
    WriteFileBytes(Held, 7000, 'h');
    WriteFileBytes(Dir / L"free.bin", 7000, 'f');
    auto Holder = std::make_unique<TChild>(ShredHelperExe(), L"hold \"" + Held + L"\"");
    Job.Begin();
    RunEntry(Job, Held);
    RunEntry(Job, Dir / L"free.bin");
    // Handed on again once it is gone: nothing is there to shred.
    Job.ShredFile(Dir / L"free.bin");
    Job.ConfirmAndCountAll();
    CHECK(Counts(Job.Tally()) == TTallyCounts{0, 0, 1, 0, 1});
    // Shredded is only what was overwritten and is gone.
    CHECK(Job.Tally().Shredded == 1);
    CHECK(Job.Tally().Absent == 1);
    CHECK(Job.Tally().Stopped == 0);
    CHECK(DeletionPending(Held));
    CHECK_FALSE(FileExists(Dir / L"free.bin"));
    // Its folder stays with it until the restart.
    Holder.reset();
    CHECK(ReadFileBytes(Held) == std::vector<uint8_t>(7000, 'h'));
}

TEST_CASE("a folder's deletions are confirmed from one listing of it: no file's name is looked for after it")
{
    // The folder as one entry, and each of its files as an entry of its own
    // (chosen one by one through the file picker).
    for (const bool bFileEntries : {false, true}) {
        CAPTURE(bFileEntries);
        TempDir Dir;
        TPendingCleanup Cleanup(Dir);
        const std::wstring Folder = Dir / L"many";
        constexpr int Files = 150;
        std::vector<std::wstring> Paths;
        for (int i = 0; i < Files; ++i) {
            Paths.push_back(Folder + L"\\f" + std::to_wstring(i) + L".dat");
            WriteFileBytes(Paths.back(), 100 + i, 'm');
        }
        // Held open elsewhere with every sharing: renamed and marked, it stays
        // until that program lets go; the listing must see it there.
        const std::wstring Held = Folder + L"\\f7.dat";
        auto Holder = std::make_unique<TChild>(ShredHelperExe(), L"holdshared \"" + Held + L"\"");
        TFilesDestroy Engine(3);
        TShredJob Job(Engine);
        Job.Begin();
        unsigned Reads = 0;
        {
            TFolderReadCount Count(Folder);
            if (bFileEntries)
                for (const std::wstring& Path : Paths) WalkEntry(Job, Path);
            else
                WalkEntry(Job, Folder);
            Job.ConfirmAndCountAll();
            Reads = Count.Stop();
        }
        // Under Wine a name the folder does not hold costs a read of the whole
        // folder: each file's rename to its temporary name needs one, the walk
        // and the listing that confirms one each (151-154 reads seen). With a
        // second look-up per file, 299-302.
        INFO("the folder was read " << Reads << " times for " << Files << " files");
        CHECK(Reads < Files * 3 / 2);
        // The held file was not passed off as gone: its temporary name waits for the restart.
        CHECK(Counts(Job.Tally()) == TTallyCounts{0, 0, 0, 0, 1});
        const std::vector<std::wstring> Names = FolderNames(Folder);
        REQUIRE(Names.size() == 1);
        CHECK(Names[0].rfind(L"1070E08F", 0) == 0);
        CHECK(DeletionPending(Folder + L"\\" + Names[0]));
        CHECK(Job.Left().empty());
    }
}

TEST_CASE("a folder's files cost the same few folder reads at any size of it")
{
    // Under Wine a name the folder does not hold costs a read of the whole
    // folder; a rename onto a name that is there does not.
    for (const int Files : {40, 400}) {
        CAPTURE(Files);
        TempDir Dir;
        const std::wstring Folder = Dir / L"many";
        for (int i = 0; i < Files; ++i) WriteFileBytes(Folder + L"\\f" + std::to_wstring(i) + L".dat", 50 + i % 7, 'm');
        TFilesDestroy Engine(3);
        TShredJob Job(Engine);
        Job.Begin();
        unsigned Reads = 0;
        {
            TFolderReadCount Count(Folder);
            RunEntry(Job, Folder);
            Reads = Count.Stop();
        }
        // The walk, the first file's fresh temporary name, the listing that
        // confirms and the folder's removal: one read or two each (4-5 seen;
        // with a fresh name for every file, one more for each).
        INFO("the folder was read " << Reads << " times");
        CHECK(Reads <= 8);
        CHECK(Counts(Job.Tally()) == TTallyCounts{0, 0, 0, 0, 0});
        CHECK(Job.Left().empty());
        CHECK_FALSE(Exists(Folder));
    }
}

TEST_CASE("during a folder's job no file waits under a temporary name; one held open elsewhere stays under it for the restart")
{
    TempDir Dir;
    TPendingCleanup Cleanup(Dir);
    const std::wstring Folder = Dir / L"chain";
    constexpr size_t Files = 12;
    for (size_t i = 0; i < Files; ++i) WriteFileBytes(Folder + L"\\f" + std::to_wstring(i) + L".dat", 3000, 'c');
    // Held open by another program, sharing everything: renamed and marked,
    // it stays until that program lets go.
    const std::wstring Held = Folder + L"\\f4.dat";
    auto Holder = std::make_unique<TChild>(ShredHelperExe(), L"holdshared \"" + Held + L"\"");
    TFilesDestroy Engine(3);
    TShredJob Job(Engine);
    // One at a time: what the folder holds after each file is that file's doing.
    Engine.SetFilesInFlight(1);
    Job.Begin();
    size_t Shredded = 0;
    bool bHeldDone = false;
    TFileSearchEngine Walk(nullptr);
    Walk.SetOnListed([&](TObject*, const std::wstring& Base, const TListedEntry& Rec) {
        Job.ShredFile(Base + Rec.Name, &Rec);
        ++Shredded;
        bHeldDone = bHeldDone || Base + Rec.Name == Held;
        std::vector<std::wstring> Temporary, Own;
        for (const std::wstring& Name : FolderNames(Folder))
            (Name.rfind(L"1070E08F", 0) == 0 ? Temporary : Own).push_back(Name);
        // Every file shredded before is gone under any name, but the held one.
        CAPTURE(Shredded);
        CHECK(Own.size() == Files - Shredded);
        CHECK(Temporary.size() == (bHeldDone ? 1u : 0u));
    });
    Walk.Search(Folder, true, true);
    Job.EntryFinished(Folder, false);
    Job.ConfirmAndCountAll();
    REQUIRE(bHeldDone);
    // The held one is left to the restart under its temporary name; every other file is gone.
    CHECK(Counts(Job.Tally()) == TTallyCounts{0, 0, 0, 0, 1});
    const std::vector<std::wstring> Names = FolderNames(Folder);
    REQUIRE(Names.size() == 1);
    CHECK(Names[0].rfind(L"1070E08F", 0) == 0);
    CHECK(DeletionPending(Folder + L"\\" + Names[0]));
    CHECK(Job.Left().empty());
}

TEST_CASE("a folder moved aside in the middle of its job: what was shredded before is gone, every file left in it is counted as left")
{
    TempDir Dir;
    const std::wstring Folder = Dir / L"moving";
    constexpr int Files = 6;
    for (int i = 0; i < Files; ++i) WriteFileBytes(Folder + L"\\f" + std::to_wstring(i) + L".dat", 3000, 'c');
    TFilesDestroy Engine(3);
    TShredJob Job(Engine);
    // One at a time: the folder moves between two files, none in flight.
    Engine.SetFilesInFlight(1);
    Job.Begin();
    std::vector<std::wstring> Shredded;
    TFileSearchEngine Walk(nullptr);
    Walk.SetOnListed([&](TObject*, const std::wstring& Base, const TListedEntry& Rec) {
        Job.ShredFile(Base + Rec.Name, &Rec);
        Shredded.push_back(Base + Rec.Name);
        if (Shredded.size() == 2) REQUIRE(MoveFileW(Folder.c_str(), (Folder + L".away").c_str()));
    });
    Walk.Search(Folder, true, true);
    Job.EntryFinished(Folder, false);
    Job.ConfirmAndCountAll();
    REQUIRE(Shredded.size() == size_t(Files));
    // The two files shredded are gone; the ones the job never reached stay in
    // the folder moved aside, whole, each counted among what was left.
    const std::vector<std::wstring> Names = FolderNames(Folder + L".away");
    CHECK(Names.size() == size_t(Files - 2));
    for (const std::wstring& Name : Names) CHECK(ReadFileBytes(Folder + L".away\\" + Name) == std::vector<uint8_t>(3000, 'c'));
    CHECK(Job.Tally().Left() == unsigned(Files - 2));
    std::vector<std::wstring> Named;
    for (const TLeftFile& Left : Job.Left()) Named.push_back(Left.Path);
    CHECK(Named == std::vector<std::wstring>(Shredded.begin() + 2, Shredded.end()));
}

TEST_CASE("a name put where a file held elsewhere stays under its temporary name is never replaced, nor handed to the restart, and that file is not passed off as gone")
{
    // The file, held open by another program, is moved away from under its
    // temporary name, and another file moved in under that name, or a hard
    // link to a file outside the folder: what was put there stays as it is,
    // with no deletion asked for at the restart.
    for (const bool bHardLink : {false, true}) {
        CAPTURE(bHardLink);
        TempDir Dir;
        TPendingCleanup Cleanup(Dir);
        const std::wstring Folder = Dir / L"chain", Outside = Dir / L"outside.txt", Away = Dir / L"away.bin";
        constexpr int Files = 6;
        for (int i = 0; i < Files; ++i) WriteFileBytes(Folder + L"\\f" + std::to_wstring(i) + L".dat", 3000, 'c');
        const std::vector<uint8_t> Other(5000, 'Z');
        WriteFileBytes(Outside, Other);
        const std::wstring Held = Folder + L"\\f2.dat";
        auto Holder = std::make_unique<TChild>(ShredHelperExe(), L"holdshared \"" + Held + L"\"");
        TFilesDestroy Engine(3);
        TShredJob Job(Engine);
        // One at a time: the held file's temporary name is there when its turn ends.
        Engine.SetFilesInFlight(1);
        Job.Begin();
        std::wstring Taken;
        TFileSearchEngine Walk(nullptr);
        Walk.SetOnListed([&](TObject*, const std::wstring& Base, const TListedEntry& Rec) {
            Job.ShredFile(Base + Rec.Name, &Rec);
            if (Base + Rec.Name != Held) return;
            // Moved out of the folder from the Linux side, past the holder's sharing.
            for (const std::wstring& Name : FolderNames(Folder))
                if (Name.rfind(L"1070E08F", 0) == 0) Taken = Folder + L"\\" + Name;
            REQUIRE_FALSE(Taken.empty());
            MoveOnLinuxSide(Taken, Away);
            if (bHardLink) REQUIRE(CreateHardLinkW(Taken.c_str(), Outside.c_str(), nullptr));
            else WriteFileBytes(Taken, Other);
        });
        Walk.Search(Folder, true, true);
        Job.EntryFinished(Folder, false);
        Job.ConfirmAndCountAll();
        REQUIRE_FALSE(Taken.empty());
        // What took the name is there, whole, and nothing waits for the restart.
        CHECK(FolderNames(Folder) == std::vector<std::wstring>{ExtractFileName(Taken)});
        CHECK(ReadFileBytes(Taken) == Other);
        CHECK_FALSE(DeletionPending(Taken));
        CHECK(ReadFileBytes(Outside) == Other);
        // The file moved away kept the bytes of the last pass; the job counts
        // it as not removed, under the name it had, and every other file is gone.
        CHECK(ReadFileBytes(Away) == std::vector<uint8_t>(8091 * 3, 0));
        CHECK(Job.Tally().NotRemoved == 1);
        CHECK(Job.Left() == std::vector<TLeftFile>{{Taken, TLeftReason::NotRemoved}});
    }
}

TEST_CASE("a folder swapped for a link while the job works: nothing outside is entered, shredded or removed")
{
    const std::wstring Race = FixtureFolder("ZT_ODD_TREES") + L"\\folder-race";
    const std::vector<uint8_t> O1(3000, 'M'), O2(3000, 'N');
    REQUIRE(ReadFileBytes(Race + L"\\out-walk\\o1.txt") == O1);
    REQUIRE(DirectoryExists(Race + L"\\out-empty"));
    TFilesDestroy Engine(3);
    TShredJob Job(Engine);
    Job.Begin();

    // The walk has listed walk\d1 and walk\d2 as folders; while it shreds the
    // first file it finds (in whichever it entered first), the other one
    // becomes a link to a folder outside the selection.
    {
        const std::wstring Entry = Race + L"\\walk";
        std::wstring Swapped;
        TFileSearchEngine Walk(nullptr);
        Walk.SetOnListed([&](TObject*, const std::wstring& Base, const TListedEntry& Rec) {
            Job.ShredFile(Base + Rec.Name, &Rec);
            if (!Swapped.empty()) return;
            Swapped = Entry + (Base.find(L"\\d1\\") != std::wstring::npos ? L"\\d2" : L"\\d1");
            SwapForLinkOnLinuxSide(Swapped, Race + L"\\spare\\walk-link");
        });
        Walk.Search(Entry, true, true);
        Job.EntryFinished(Entry, false);
        REQUIRE_FALSE(Swapped.empty());
        // The link that took the folder's place is left, and counted.
        CHECK(Job.Tally().Links == 1);
        CHECK(ReadFileBytes(Race + L"\\out-walk\\o1.txt") == O1);
        CHECK(ReadFileBytes(Race + L"\\out-walk\\inner\\o2.txt") == O2);
        CHECK(FolderNames(Race + L"\\out-walk") == std::vector<std::wstring>{L"inner", L"o1.txt"});
        // The folder moved aside was inside the selection, out of the walk's reach once moved: whole.
        CHECK(FolderNames(Swapped + L".away").size() == 1);
    }

    // A folder's last file is shredded; before the entry is finished (and its
    // empty folders removed) the folder becomes a link to an empty folder outside.
    {
        const std::wstring Entry = Race + L"\\remove";
        TFileSearchEngine Walk(nullptr);
        Walk.SetOnListed([&](TObject*, const std::wstring& Base, const TListedEntry& Rec) {
            Job.ShredFile(Base + Rec.Name, &Rec);
            SwapForLinkOnLinuxSide(Entry + L"\\sub", Race + L"\\spare\\empty-link");
        });
        Walk.Search(Entry, true, true);
        Job.EntryFinished(Entry, false);
        CHECK(DirectoryExists(Race + L"\\out-empty"));
        // The link stays as a link; the emptied folder, moved aside inside the
        // entry, is an empty folder of the entry's and goes.
        CHECK(FolderNames(Entry) == std::vector<std::wstring>{L"sub"});
        CHECK((GetFileAttributesW((Entry + L"\\sub").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0);
    }
}

TEST_CASE("a subfolder swapped for a link at the moment the walk enters it: nothing outside is touched, and no chosen file stays readable as a success")
{
    const std::wstring Race = FixtureFolder("ZT_ODD_TREES") + L"\\folder-race";
    const std::vector<uint8_t> Chosen(3000, 'c'), Outside(3000, 'O');
    struct TCase {
        const char* Name;
        const wchar_t* Tree;
        const wchar_t* Link;
        const wchar_t* Out;
        std::vector<std::wstring> OutNames;
    };
    // Outside, files of the same names as the chosen ones, or of other names.
    const TCase Cases[] = {
        {"same names outside", L"enter-same", L"same-link", L"out-same", {L"f1.txt", L"f2.txt", L"f3.txt"}},
        {"other names outside", L"enter-other", L"other-link", L"out-other", {L"g1.txt", L"g2.txt", L"g3.txt"}},
    };
    for (const TCase& C : Cases) {
        CAPTURE(std::string(C.Name));
        const std::wstring Entry = Race + L"\\" + C.Tree + L"\\sel";
        const std::wstring Sub = Entry + L"\\sub";
        const std::wstring Out = Race + L"\\" + C.Out;
        REQUIRE(ReadFileBytes(Sub + L"\\f1.txt") == Chosen);
        TFilesDestroy Engine(3);
        TShredJob Job(Engine);
        Job.Begin();
        TFileSearchEngine Walk(nullptr);
        Walk.SetOnListed([&](TObject*, const std::wstring& Base, const TListedEntry& Rec) {
            if (IsOneName(Rec.Name)) Job.ShredFile(Base + Rec.Name, &Rec);
            else Job.CountUnreachable(Base + Rec.Name);
        });
        // The walk raises its pump once it holds a folder and has read its
        // listing, before any file in it is looked at: the entry first, then
        // its one subfolder. At that moment the subfolder is moved aside and
        // a link to the folder outside put in its place.
        int Pumps = 0;
        Walk.SetOnPump([&] {
            if (++Pumps == 2) SwapForLinkOnLinuxSide(Sub, Race + L"\\spare\\" + C.Link);
        });
        Walk.Search(Entry, true, true);
        Job.EntryFinished(Entry, false);
        Job.ConfirmAndCountAll();
        REQUIRE(Pumps >= 2);
        REQUIRE((GetFileAttributesW(Sub.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0);
        // Outside: every file whole and in its place.
        CHECK(FolderNames(Out) == C.OutNames);
        for (const std::wstring& Name : C.OutNames) CHECK(ReadFileBytes(Out + L"\\" + Name) == Outside);
        // The chosen files, moved aside with their folder, were held through
        // it: each is shredded there or counted as left and named, never
        // readable while the job says it shredded them all.
        const std::wstring Away = Sub + L".away";
        const std::vector<std::wstring> Remaining = FolderNames(Away);
        CHECK(Job.Tally().Left() == Remaining.size());
        std::vector<std::wstring> Named;
        for (const TLeftFile& Left : Job.Left()) {
            // The link put in the subfolder's place, and the subfolder moved
            // aside, came after the count: the folders that hold them stay
            // for them, and say so.
            if (Left.Reason == TLeftReason::FolderGained) CHECK((Left.Path == Entry || Left.Path == Sub + L".away"));
            else Named.push_back(ExtractFileName(Left.Path));
        }
        std::sort(Named.begin(), Named.end());
        CHECK(Named == Remaining);
    }
}

TEST_CASE("the table of reasons: every reason has its row and a counter of its own, and a reason counts where its row says")
{
    std::vector<unsigned TJobTally::*> counters;
    for (int r = int(TLeftReason::Link); r <= int(TLeftReason::FolderNotRemoved); ++r) {
        const TLeftReason reason = TLeftReason(r);
        CAPTURE(r);
        const TLeftReasonRow& row = LeftReasonRow(reason);
        CHECK(row.Reason == reason);
        CHECK(std::find(counters.begin(), counters.end(), row.Counter) == counters.end());
        counters.push_back(row.Counter);
        TJobTally tally;
        tally.Count(reason);
        CHECK(tally.*row.Counter == 1);
        CHECK(tally.Left() == (row.Group == TLeftReasonRow::Files ? 1u : 0u));
        CHECK(tally.LeftUnseen() == (row.Group == TLeftReasonRow::Unseen ? 1u : 0u));
    }
    CHECK(counters.size() == LeftReasonRows().size());
}

TEST_CASE("a file under its temporary name whose folder is moved aside before it is deleted is counted as left under that name, and not handed to the restart")
{
    TempDir Dir;
    TPendingCleanup Cleanup(Dir);
    const std::wstring Folder = Dir / L"moving";
    constexpr int Files = 4;
    for (int i = 0; i < Files; ++i) WriteFileBytes(Folder + L"\\f" + std::to_wstring(i) + L".dat", 3000, 'c');
    // Just before the first file under its temporary name is let go (and so
    // deleted), its folder is moved aside from the Linux side.
    TCloseSeam Seam(IsTemporaryName, [&](const std::wstring&) { MoveOnLinuxSide(Folder, Folder + L".away"); }, nullptr);
    TFilesDestroy Engine(3);
    TShredJob Job(Engine);
    // One at a time: no other file is deleted while the folder moves.
    Engine.SetFilesInFlight(1);
    Job.Begin();
    RunEntry(Job, Folder);
    REQUIRE(Seam.Failure() == "");
    REQUIRE(Seam.Fired() == 1);
    // Every file in the folder moved aside is counted among what was left,
    // each under the name it has there; none was handed to the restart.
    const std::vector<std::wstring> Remaining = FolderNames(Folder + L".away");
    CHECK(Remaining.size() == size_t(Files));
    CHECK(Job.Tally().Left() == Remaining.size());
    CHECK(Job.Tally().AtRestart == 0);
    std::vector<std::wstring> Named;
    for (const TLeftFile& Left : Job.Left()) {
        Named.push_back(ExtractFileName(Left.Path));
        CHECK_FALSE(Left.bAtRestart);
        CHECK_FALSE(DeletionPending(Left.Path));
    }
    std::sort(Named.begin(), Named.end());
    CHECK(Named == Remaining);
    for (const std::wstring& Name : Remaining) CHECK_FALSE(DeletionPending(Folder + L".away\\" + Name));
}

TEST_CASE("files in flight: a Stop leaves each under its own name, partly overwritten and said so, and the rest whole; each is checked as itself and counted in the order met")
{
    constexpr int Files = 6;
    // Of 5000 bytes, past the size written over in place first: pass 1 grows
    // each to one chunk of zeros, then waits at its flush.
    auto MakeFolder = [](const std::wstring& Folder) {
        std::vector<std::wstring> Paths;
        for (int i = 0; i < Files; ++i) {
            Paths.push_back(Folder + L"\\f" + std::to_wstring(i) + L".dat");
            WriteFileBytes(Paths.back(), i == 0 ? 600000 : 5000, 'c');
        }
        return Paths;
    };
    SUBCASE("a Stop while four files wait for the disk")
    {
        TempDir Dir;
        const std::wstring Folder = Dir / L"stopped";
        const std::vector<std::wstring> Paths = MakeFolder(Folder);
        TFilesDestroy Engine(3);
        TShredJob Job(Engine);
        // Opened before the engine sees its files through, whatever happens.
        TFlushGate Gate;
        REQUIRE(Engine.FilesInFlight() > 4);
        Job.Begin();
        std::vector<std::wstring> Handed;
        TFileSearchEngine Walk(nullptr);
        Walk.SetOnListed([&](TObject*, const std::wstring& Base, const TListedEntry& Rec) {
            // After the Stop the runner hands nothing more on.
            if (Handed.size() == 4) return;
            Job.ShredFile(Base + Rec.Name, &Rec);
            Handed.push_back(Base + Rec.Name);
            if (Handed.size() < 4) return;
            REQUIRE(TFlushGate::Waiting(4));
            Engine.AbortNow(nullptr);
            TFlushGate::Open();
        });
        Walk.Search(Folder, true, true);
        Job.EntryFinished(Folder, true);
        Job.ConfirmAndCountAll();
        REQUIRE(Handed.size() == 4);
        CHECK(Job.Tally().Stopped == 4);
        CHECK(Job.Tally().Shredded == 0);
        CHECK(Job.Left().empty());
        std::vector<std::wstring> Stopped;
        for (const TShredJob::TStoppedFile& File : Job.StoppedInHand()) {
            Stopped.push_back(File.Path);
            CHECK(File.Index != 0);
        }
        // In the order met, each under its own name with pass 1 on it.
        CHECK(Stopped == Handed);
        for (const std::wstring& Path : Handed) {
            const std::vector<uint8_t> Bytes = ReadFileBytes(Path);
            CHECK(Bytes.size() == (Path == Paths[0] ? (600000u / 8091 + 1) * 8091 : 8091u));
            CHECK(std::all_of(Bytes.begin(), Bytes.begin() + 8091, [](uint8_t B) { return B == 0; }));
        }
        // What the job never reached is whole; no temporary name is left.
        for (const std::wstring& Path : Paths)
            if (std::find(Handed.begin(), Handed.end(), Path) == Handed.end())
                CHECK(ReadFileBytes(Path) == std::vector<uint8_t>(5000, 'c'));
        CHECK(FolderNames(Folder).size() == size_t(Files));
    }
    SUBCASE("two files replaced by others while in flight, in two folders: the others stay whole, both are left in the order met")
    {
        TempDir Dir;
        const std::wstring Folder = Dir / L"swapped";
        // Two folders of three: the second folder's files end before the
        // first folder's large file, and are counted after it all the same.
        std::vector<std::wstring> Paths;
        for (const wchar_t* Name : {L"a\\f0.dat", L"a\\f1.dat", L"a\\f2.dat", L"b\\f0.dat", L"b\\f1.dat", L"b\\f2.dat"}) {
            Paths.push_back(Folder + L"\\" + Name);
            WriteFileBytes(Paths.back(), Paths.size() == 1 ? 600000 : 5000, 'c');
        }
        const std::vector<uint8_t> Other(4000, 'Z');
        TFilesDestroy Engine(3);
        TShredJob Job(Engine);
        TFlushGate Gate;
        Job.Begin();
        std::vector<std::wstring> Handed;
        TFileSearchEngine Walk(nullptr);
        Walk.SetOnListed([&](TObject*, const std::wstring& Base, const TListedEntry& Rec) {
            Job.ShredFile(Base + Rec.Name, &Rec);
            Handed.push_back(Base + Rec.Name);
            if (Handed.size() < Paths.size()) return;
            // Every file waits at its first flush: two of them are replaced
            // from the Linux side, past the engine's handles.
            REQUIRE(TFlushGate::Waiting(int(Paths.size())));
            for (const size_t i : {size_t(0), size_t(4)}) {
                WriteFileBytes(Dir / (L"other" + std::to_wstring(i)), Other);
                MoveOnLinuxSide(Dir / (L"other" + std::to_wstring(i)), Paths[i]);
            }
            TFlushGate::Open();
        });
        Walk.Search(Folder, true, true);
        Job.EntryFinished(Folder, false);
        Job.ConfirmAndCountAll();
        std::sort(Handed.begin(), Handed.end());
        REQUIRE(Handed == Paths);
        CHECK(Job.Tally().Shredded == unsigned(Paths.size() - 2));
        std::vector<std::wstring> Left;
        for (const TLeftFile& File : Job.Left())
            if (File.Path.rfind(L".dat") == File.Path.size() - 4) Left.push_back(File.Path);
        // The large first file ends last, and is still named first.
        CHECK(Left == std::vector<std::wstring>{Paths[0], Paths[4]});
        CHECK(ReadFileBytes(Paths[0]) == Other);
        CHECK(ReadFileBytes(Paths[4]) == Other);
        CHECK(FolderNames(Folder + L"\\a") == std::vector<std::wstring>{L"f0.dat"});
        CHECK(FolderNames(Folder + L"\\b") == std::vector<std::wstring>{L"f1.dat"});
    }
}
