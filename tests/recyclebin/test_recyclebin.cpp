// The Recycle Bin as one entry of the main window, on the Windows layout
// run.sh made (this user's bin on C: and Y:, another user's on C:), and the
// record of a job: written only when asked, its lines against the job.
#include <doctest/doctest.h>

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <string>
#include <vector>

#include "base/Utf8.h"
#include "base/Version.h"
#include "shred/Obj_FileDsty.h"
#include "sys/RecycleBin.h"
#include "tests/ui/mainwindow/MainWindowTest.h"
#include "tests/support/LinuxSide.h"
#include "tests/support/TempDir.h"

namespace {

std::vector<uint8_t> Filled(size_t Size, char C) { return std::vector<uint8_t>(Size, uint8_t(C)); }

std::wstring Fixture() { return FixtureFolder("ZT_RB_FIXTURE"); }

void PumpFor(DWORD Ms) { PumpUntil([] { return false; }, Ms); }

// The bin folders run.sh made for this user under the name ZT-USER, given
// the user's SID as Windows names them (the SID also left for run.sh).
struct TBinLayout {
    std::wstring Sid = CurrentUserSid();
    std::wstring C = L"C:\\$Recycle.Bin\\" + Sid;
    std::wstring Y = L"Y:\\$Recycle.Bin\\" + Sid;
    std::wstring Other = L"C:\\$Recycle.Bin\\S-1-5-21-1-2-3-1001";
    TBinLayout()
    {
        REQUIRE(Sid.rfind(L"S-1-5-", 0) == 0);
        for (const wchar_t* drive : {L"C:", L"Y:"}) {
            const std::wstring from = std::wstring(drive) + L"\\$Recycle.Bin\\ZT-USER";
            if (DirectoryExists(from)) REQUIRE(MoveFileW(from.c_str(), (std::wstring(drive) + L"\\$Recycle.Bin\\" + Sid).c_str()));
        }
        const std::string text = WideToUtf8(Sid);
        WriteFileBytes(Fixture() + L"\\sid.txt", std::vector<uint8_t>(text.begin(), text.end()));
    }
};

bool Has(const std::vector<std::wstring>& Lines, const std::wstring& Line)
{
    return std::find(Lines.begin(), Lines.end(), Line) != Lines.end();
}

}  // namespace

TEST_CASE("the Recycle Bin: one row from Add Folder's menu; Start shreds this user's items on both drives and keeps the bin folders")
{
    TBinLayout bins;
    const std::wstring outside = Fixture() + L"\\outside";
    TMainWindow w;
    // The menu hangs on Add Folder's arrow; the button stays where it was.
    CHECK((GetWindowLongW(w.Form->btnAddFolder->Handle(), GWL_STYLE) & BS_TYPEMASK) == BS_SPLITBUTTON);

    // Six items: a file, a folder (its size as its $I file records it), odd
    // names, a link (listed with the size of what it leads to, 4 bytes), and
    // Y:'s file: 1100 + 5000 + 10 + 10 + 4 + 2000 bytes. Asked again, the one row is read anew.
    SendMessageW(w.Form->Handle(), WM_COMMAND, TFrmFilesDsty::kMenuRecycleBin, 0);
    SendMessageW(w.Form->Handle(), WM_COMMAND, TFrmFilesDsty::kMenuRecycleBin, 0);
    CHECK(w.Rows() == std::vector<TRow>{{L"Recycle Bin", L"6 items", L"8K", true}});
    CHECK(w.Messages().empty());

    // Explorer is told once the bin is emptied.
    struct TNotified {
        HWND Window = nullptr;
        ULONG Id = 0;
        bool bSeen = false;
    } notified;
    static TNotified* seen = &notified;
    notified.Window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    REQUIRE(notified.Window != nullptr);
    SetWindowLongPtrW(notified.Window, GWLP_WNDPROC, LONG_PTR(+[](HWND W, UINT M, WPARAM P, LPARAM L) -> LRESULT {
                          if (M == WM_APP + 7) seen->bSeen = true;
                          return DefWindowProcW(W, M, P, L);
                      }));
    PIDLIST_ABSOLUTE binPidl = nullptr;
    REQUIRE(SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_BITBUCKET, &binPidl)));
    SHChangeNotifyEntry entry{binPidl, FALSE};
    notified.Id = SHChangeNotifyRegister(notified.Window, SHCNRF_ShellLevel | SHCNRF_InterruptLevel, SHCNE_UPDATEDIR,
                                         WM_APP + 7, 1, &entry);
    CHECK(notified.Id != 0);
    PumpFor(200);
    CHECK(!notified.bSeen);

    w.Start();
    CHECK(PumpUntil([&] { return notified.bSeen; }));
    SHChangeNotifyDeregister(notified.Id);
    DestroyWindow(notified.Window);
    ILFree(binPidl);

    const std::wstring link = bins.C + L"\\$RLNK.txt";
    REQUIRE(w.Messages().size() == 1);
    CHECK(w.Messages()[0] == L"1 file was not shredded: 1 link left untouched.\n" + link + L": link left untouched");
    // The bin folders stay, with what is not an item; the link is listed as left.
    CHECK(FolderNames(bins.C) == std::vector<std::wstring>{L"$RLNK.txt", L"desktop.ini"});
    CHECK(FolderNames(bins.Y).empty());
    CHECK(ReadFileBytes(bins.C + L"\\desktop.ini") == Filled(20, 'K'));
    CHECK(w.Rows() == std::vector<TRow>{{L"$RLNK.txt", link, L"link", true}});
    // So it is already while the result shows: the bin row is not left
    // saying "6 items" of a bin that is empty but for the link.
    const auto result = std::find_if(w.Asked.begin(), w.Asked.end(),
                                     [](const TAsked& a) { return !a.Request.ActionButton.empty(); });
    REQUIRE(result != w.Asked.end());
    CHECK(result->Rows == std::vector<TRow>{{L"$RLNK.txt", link, L"link", true}});
    CHECK(ReadFileBytes(outside + L"\\target.txt") == Filled(4, 'T'));
    // Another user's bin is never touched.
    CHECK(FolderNames(bins.Other) == std::vector<std::wstring>{L"$IOTHER.txt", L"$ROTHER.txt"});
    CHECK(ReadFileBytes(bins.Other + L"\\$ROTHER.txt") == Filled(500, 'O'));
}

TEST_CASE("Add Folder's arrow opens its menu, and its Recycle Bin lists the bin")
{
    TBinLayout bins;
    TMainWindow w;
    HWND button = w.Form->btnAddFolder->Handle();
    // Plays the user in the menu: the first item, then Enter.
    std::atomic<bool> bMenuShown{false};
    std::thread player([&] {
        for (int i = 0; i < 250 && !bMenuShown; ++i) {
            HWND menu = FindWindowW(L"#32768", nullptr);
            DWORD pid = 0;
            if (menu) GetWindowThreadProcessId(menu, &pid);
            if (menu && pid == GetCurrentProcessId() && IsWindowVisible(menu)) {
                bMenuShown = true;
                Sleep(100);
                PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
                PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
                return;
            }
            Sleep(20);
        }
    });
    RECT r{};
    GetClientRect(button, &r);
    const LPARAM arrow = MAKELPARAM(r.right - 6, r.bottom / 2);
    SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, arrow);
    SendMessageW(button, WM_LBUTTONUP, 0, arrow);
    player.join();
    CHECK(bMenuShown);
    CHECK(PumpUntil([&] { return !w.Rows().empty(); }));
    REQUIRE(w.Rows().size() == 1);
    CHECK(w.Rows()[0].Caption == L"Recycle Bin");
    // The folder picker did not open: the arrow is not the button's face.
    CHECK(w.Pickers().empty());
}

TEST_CASE("an empty or unchecked Recycle Bin row: Start shreds nothing of the bin; a stray name is not an item")
{
    TBinLayout bins;
    const std::wstring stray = bins.Y + L"\\not-an-item.txt";
    WriteFileBytes(stray, 30, 'S');
    WriteFileBytes(bins.Y + L"\\$RKEEP.txt", 40, 'R');
    TMainWindow w;
    w.Form->ListGivenPaths({kRecycleBinEntry}, false);
    PumpUntil([&] { return !w.Rows().empty(); });
    REQUIRE(w.Rows().size() == 1);
    CHECK(w.Rows()[0].Caption == L"Recycle Bin");
    w.SetChecked(0, false);
    w.Start();
    CHECK(w.Messages().empty());
    CHECK(ReadFileBytes(bins.Y + L"\\$RKEEP.txt") == Filled(40, 'R'));
    w.SetChecked(0, true);
    w.Start();
    CHECK(!FileExists(bins.Y + L"\\$RKEEP.txt"));
    CHECK(ReadFileBytes(stray) == Filled(30, 'S'));
    RemoveTree(stray);
}

TEST_CASE("the record: offered by the result, written only when asked, its lines the job's outcomes")
{
    const std::wstring dir = Fixture() + L"\\record\\dir";
    TempDir out;
    const std::wstring record = out / L"record é.txt";

    SUBCASE("not asked: the result offers it, no picker opens, nothing is written")
    {
        TempDir files;
        WriteFileBytes(files / L"a.txt", 10, 'a');
        TMainWindow w;
        w.AddFiles({files / L"a.txt"});
        w.Start();
        // The Add Files picker, the question before Start, the result.
        REQUIRE(w.Asked.size() == 3);
        REQUIRE(w.StartQuestions().size() == 1);
        CHECK(w.Asked[2].Request.Text == L"Successfully shred all the files");
        CHECK(w.Asked[2].Request.ActionButton == TFrmFilesDsty::kSaveRecordButton);
        CHECK(w.Pickers().size() == 1);  // the Add Files picker only
        CHECK(FolderNames(out.Path()).empty());
    }
    SUBCASE("the picker cancelled: nothing is written")
    {
        TMainWindow w;
        TempDir files;
        WriteFileBytes(files / L"a.txt", 10, 'a');
        w.AddFiles({files / L"a.txt"});
        w.Picks.push_back(std::nullopt);
        auto inner = SetModalAnswerer(nullptr);
        SetModalAnswerer([&](TModalRequest& R) {
            if (R.OnAction) R.OnAction();
            return inner(R);
        });
        w.Start();
        SetModalAnswerer(inner);
        CHECK(w.Pickers().back().Kind == TModalKind::SaveFile);
        CHECK(FolderNames(out.Path()).empty());
    }
    SUBCASE("asked: one file shredded, one link and one with another name left, each line as the job had it")
    {
        TMainWindow w;
        w.AddFolder(dir);
        TSaveRecordAnswer save(w, record);
        w.Start();
        REQUIRE(save.Offered == std::vector<std::wstring>{L"Save Record..."});
        REQUIRE(save.SaveRequests.size() == 1);
        CHECK(save.SaveRequests[0].Files.front().find(L"Zentrill record ") == 0);
        CHECK(!FileExists(dir + L"\\gone.txt"));

        const std::vector<std::wstring> lines = RecordLines(record);
        REQUIRE(lines.size() > 12);
        CHECK(lines[0] == L"Zentrill " ZT_VERSION_WTEXT L": a record of a shredding job");
        wchar_t computer[64];
        DWORD n = 64;
        REQUIRE(GetComputerNameW(computer, &n));
        CHECK(Has(lines, L"Computer: " + std::wstring(computer)));
        wchar_t user[257];
        n = 257;
        REQUIRE(GetUserNameW(user, &n));
        CHECK(Has(lines, L"User:     " + std::wstring(user)));
        CHECK(Has(lines, L"Program:  Zentrill " ZT_VERSION_WTEXT));
        CHECK(std::count_if(lines.begin(), lines.end(), [](const std::wstring& L) { return L.rfind(L"Started:  20", 0) == 0; }) == 1);
        // The method as the job ran it, read for its facts, not its wording:
        // one line a pass, numbered in order, each naming the bytes that pass
        // writes, the engine's chunk and the flush after it.
        std::vector<std::wstring> patterns;
        for (auto at = std::find(lines.begin(), lines.end(), L"Method:"); at != lines.end() && !at->empty(); ++at) {
            if (at->rfind(L"  Pass ", 0) != 0) continue;
            const std::wstring& pass = *at;
            CAPTURE(WideToUtf8(pass));
            CHECK(pass.rfind(L"  Pass " + std::to_wstring(patterns.size() + 1) + L": ", 0) == 0);
            const size_t from = pass.find(L"bytes ") + 6;
            const size_t to = pass.find_first_not_of(L"0123456789ABCDEF ", from);
            REQUIRE(to != std::wstring::npos);
            patterns.push_back(pass.substr(from, pass.find_last_not_of(L' ', to - 1) + 1 - from));
            CHECK(pass.find(std::to_wstring(TFilesDestroy::ChunkSize)) != std::wstring::npos);
            CHECK(pass.find(L"flushed") != std::wstring::npos);
        }
        CHECK(patterns == std::vector<std::wstring>{L"00", L"01 00", L"00"});
        CHECK(std::any_of(lines.begin(), lines.end(), [](const std::wstring& L) { return L.find(L"renamed in its own folder to 1070E08F") != std::wstring::npos; }));

        // The job's own outcomes, line for line.
        std::vector<std::wstring> left;
        for (const TRow& r : w.Rows()) left.push_back(L"  " + r.Path + L": " + (r.Size == L"link" ? L"link left untouched" : L"has other names"));
        REQUIRE(left.size() == 2);
        auto at = std::find(lines.begin(), lines.end(), L"Files left:");
        REQUIRE(at != lines.end());
        CHECK(std::vector<std::wstring>(at + 1, at + 3) == left);
        CHECK(Has(lines, L"  " + dir + L": partly shredded: 2 files left (listed below)"));
        CHECK(Has(lines, L"  3 files met, 1 shredded, 2 left"));
    }
}

namespace {

// Every file under Folder on the disk, its subfolders' too.
std::vector<std::wstring> FilesUnder(const std::wstring& Folder)
{
    std::vector<std::wstring> files;
    for (const std::wstring& name : FolderNames(Folder)) {
        const std::wstring path = Folder + L"\\" + name;
        if (DirectoryExists(path)) {
            const std::vector<std::wstring> inner = FilesUnder(path);
            files.insert(files.end(), inner.begin(), inner.end());
        } else {
            files.push_back(path);
        }
    }
    return files;
}

}  // namespace

TEST_CASE("the record after a Stop, against the disk: entries cut short or not begun are not finished with the files still there; only what is gone is shredded")
{
    TempDir dir;
    TempDir out;
    const std::wstring first = dir / L"first.bin";
    const std::wstring tree = dir / L"tree";
    const std::wstring later = dir / L"later";
    // Each file takes several chunks, so that the Stop lands inside the one in hand.
    constexpr size_t kSize = 200000;
    WriteFileBytes(first, kSize, 'F');
    for (const wchar_t* name : {L"a.bin", L"b.bin", L"sub\\c.bin", L"sub\\d.bin", L"e.bin"})
        WriteFileBytes(tree + L"\\" + name, kSize, 'Q');
    for (const wchar_t* name : {L"x.bin", L"y.bin"}) WriteFileBytes(later + L"\\" + name, kSize, 'L');
    const size_t before = 1 + FilesUnder(tree).size() + FilesUnder(later).size();
    REQUIRE(before == 8);

    TMainWindow w;
    // One file at a time, so that the file in hand is one: the Stop is taken
    // at the engine's pump points inside it.
    w.Form->Engine()->SetFilesInFlight(1);
    w.AddFiles({first});
    w.AddFolder(tree);
    w.AddFolder(later);
    REQUIRE(w.Rows().size() == 3);
    TButton* stop = w.ProgressControl<TButton>(L"btnStop");
    // The Stop is queued before the job's third file, the second of the
    // tree, and taken at the engine's first pump point inside it.
    int handed = 0;
    std::wstring inHand;
    w.BeforeEachFile([&](const std::wstring& File) {
        if (++handed != 3) return;
        inHand = File;
        PostMessageW(stop->Handle(), BM_CLICK, 0, 0);
        PassPumpInterval();
    });
    const std::wstring record = out / L"record.txt";
    TSaveRecordAnswer save(w, record);
    w.Start();
    REQUIRE(inHand.rfind(tree + L"\\", 0) == 0);
    REQUIRE(save.SaveRequests.size() == 1);

    // What the disk holds now.
    const std::vector<std::wstring> treeLeft = FilesUnder(tree), laterLeft = FilesUnder(later);
    CHECK_FALSE(FileExists(first));
    CHECK(treeLeft.size() == 4);
    CHECK(laterLeft.size() == 2);
    const size_t gone = before - treeLeft.size() - laterLeft.size();
    // The file in hand: under its own name and length, overwritten from its
    // start only as far as the pass had come.
    REQUIRE(FileExists(inHand));
    const std::vector<uint8_t> inHandBytes = ReadFileBytes(inHand);
    REQUIRE(inHandBytes.size() == kSize);
    CHECK(std::all_of(inHandBytes.begin(), inHandBytes.begin() + 8091, [](uint8_t b) { return b == 0; }));
    CHECK(inHandBytes.back() == 'Q');

    // While the result shows, the list holds exactly what is still there: the
    // tree's files one by one (its own row is not taken as done), the entry
    // not begun as it stood.
    const auto result = std::find_if(w.Asked.begin(), w.Asked.end(),
                                     [](const TAsked& a) { return !a.Request.ActionButton.empty(); });
    REQUIRE(result != w.Asked.end());
    std::vector<std::wstring> listed;
    for (const TRow& r : result->Rows) listed.push_back(r.Path);
    std::vector<std::wstring> there = treeLeft;
    there.push_back(later);
    std::sort(listed.begin(), listed.end());
    std::sort(there.begin(), there.end());
    CHECK(listed == there);

    const std::vector<std::wstring> lines = RecordLines(record);
    auto count = [](size_t n, const wchar_t* one, const wchar_t* many) { return std::to_wstring(n) + L" " + (n == 1 ? one : many); };
    CHECK(Has(lines, L"  " + first + L": shredded"));
    CHECK(Has(lines, L"  " + tree + L": not finished: the job was stopped; " +
                         count(treeLeft.size(), L"file still there", L"files still there")));
    CHECK(Has(lines, L"  " + later + L": not finished: the job was stopped; " +
                         count(laterLeft.size(), L"file still there", L"files still there")));
    CHECK(Has(lines, L"  " + inHand + L": the job was stopped while it was shredded; it stays under its own name, partly overwritten"));
    // Met: the files handed on, the one in hand among them; shredded: only what is gone.
    CHECK(Has(lines, L"  " + count(size_t(handed), L"file met", L"files met") + L", " + std::to_wstring(gone) + L" shredded, 1 left"));
    CHECK(Has(lines, L"  " + std::to_wstring(treeLeft.size() - 1 + laterLeft.size()) + L" files not reached, still there as they were"));
    CHECK(Has(lines, L"  The job was stopped before its end."));
}

TEST_CASE("a bin folder that is a link is not entered: what it leads to is neither counted nor shredded")
{
    TBinLayout bins;
    const std::wstring linked = Fixture() + L"\\linkedbin";
    SwapForLinkOnLinuxSide(Fixture() + L"\\driveY\\$Recycle.Bin\\" + bins.Sid, Fixture() + L"\\binlink");
    REQUIRE(FileExists(bins.Y + L"\\$RZ.txt"));
    const std::wstring own = bins.C + L"\\$RNEW.txt";
    WriteFileBytes(own, 30, 'N');
    const TRecycleBin read = ReadRecycleBin();
    for (const TRecycleBinFolder& folder : read.Folders) CHECK(folder.Folder.rfind(L"Y:", 0) != 0);

    TMainWindow w;
    SendMessageW(w.Form->Handle(), WM_COMMAND, TFrmFilesDsty::kMenuRecycleBin, 0);
    REQUIRE(w.Rows().size() == 1);
    w.Start();
    CHECK(!FileExists(own));
    CHECK(ReadFileBytes(linked + L"\\$RZ.txt") == Filled(70, 'Z'));
    CHECK(FileExists(linked + L"\\$IZ.txt"));
}

TEST_CASE("the bin folder swapped for a link while the question is open: nothing it leads to is touched, the items are left and said")
{
    TBinLayout bins;
    const std::wstring own = bins.C + L"\\$RMINE.txt";
    WriteFileBytes(own, 300, 'M');
    WriteFileBytes(bins.C + L"\\$IMINE.txt", 20, 'i');
    // A folder outside that looks like the bin folder, with items of the same names.
    const std::wstring forged = Fixture() + L"\\forgedbin";
    WriteFileBytes(forged + L"\\$RMINE.txt", 400, 'F');
    WriteFileBytes(forged + L"\\$IMINE.txt", 20, 'f');

    TMainWindow w;
    SendMessageW(w.Form->Handle(), WM_COMMAND, TFrmFilesDsty::kMenuRecycleBin, 0);
    REQUIRE(w.Rows().size() == 1);
    w.OnStartQuestion = [&] { ReplaceByLinkOnLinuxSide(bins.C, forged); };
    w.Start();
    REQUIRE(w.StartQuestions().size() == 1);
    // What the question counted was the real bin's; the forged items are whole.
    CHECK(ReadFileBytes(forged + L"\\$RMINE.txt") == Filled(400, 'F'));
    CHECK(ReadFileBytes(forged + L"\\$IMINE.txt") == Filled(20, 'f'));
    // The real items, moved aside with their folder, are not passed off as shredded.
    const std::wstring away = bins.C + L".away";
    const std::vector<std::wstring> left = FolderNames(away);
    REQUIRE(w.Messages().size() == 1);
    if (std::find(left.begin(), left.end(), L"$RMINE.txt") != left.end()) {
        CHECK(ReadFileBytes(away + L"\\$RMINE.txt") == Filled(300, 'M'));
        CHECK(w.Messages()[0].find(L"$RMINE.txt") != std::wstring::npos);
    }
    CHECK(w.Messages()[0].rfind(L"Successfully", 0) != 0);

    // The bin folder back in its place, as it was, for what runs after.
    MoveOnLinuxSide(bins.C, Fixture() + L"\\forgedbin-link");
    MoveOnLinuxSide(away, bins.C);
    for (const wchar_t* name : {L"\\$RMINE.txt", L"\\$IMINE.txt"}) DeleteFileW((bins.C + name).c_str());
}
