// The main window on real files: what Start shreds and leaves, what the list
// shows, the result messages, the folders a job removes, where the pickers
// open, the start-up hint on the list's real pixels, and closing during a job.
#include <doctest/doctest.h>

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/ShredJob.h"
#include "fs/FileSystem.h"
#include "fs/LinkCheck.h"
#include "shred/Obj_FileDsty.h"
#include "tests/ui/mainwindow/MainWindowTest.h"
#include "tests/support/DropFiles.h"
#include "tests/support/FlushGate.h"
#include "tests/support/HelperProcess.h"
#include "tests/support/KnownFolderMoved.h"
#include "tests/support/LinuxSide.h"
#include "tests/support/TempDir.h"
#include "ui/FreeSpaceRun.h"
#include "toolkit/ComCtrls.h"
#include "toolkit/Forms.h"
#include "toolkit/StdCtrls.h"

#include "base/Version.h"

namespace {

const std::wstring kAllShredded = L"Successfully shred all the files";
const std::wstring kSomeAtRestart = L"Some files will be automatically deleted after restarting the computer!";
const std::wstring kStopped = L"The operation was stopped; the remaining files were not shredded.";
const std::wstring kAtRestartUnwritten = L"will be deleted at the next restart without being overwritten";
// The same, with what the system said of the passes' open.
const std::wstring kAtRestartInUse = kAtRestartUnwritten + L" (in use)";
const std::wstring kAtRestartDenied = kAtRestartUnwritten + L" (access denied)";
// A held file cannot be opened, so the restart deletes its old bytes unoverwritten.
std::wstring HeldAtRestart(const std::wstring& Held)
{
    return L"1 file was not shredded: 1 could not be overwritten.\n" + Held + L": " + kAtRestartInUse + L"\n" +
           kSomeAtRestart;
}

// The lines of a message.
std::vector<std::wstring> Lines(const std::wstring& Text)
{
    std::vector<std::wstring> lines;
    size_t from = 0;
    for (size_t at; (at = Text.find(L'\n', from)) != std::wstring::npos; from = at + 1) lines.push_back(Text.substr(from, at - from));
    lines.push_back(Text.substr(from));
    return lines;
}

// Bytes that no pass of the engine writes (its patterns are 00 and 01).
std::vector<uint8_t> Content(size_t Size, uint8_t Seed)
{
    std::vector<uint8_t> bytes(Size);
    for (size_t i = 0; i < Size; ++i) bytes[i] = uint8_t(0x40 + (Seed + i) % 61);
    return bytes;
}

// Big enough that the engine reports percentages between 0 and 100.
constexpr size_t kSlowFile = 3 * 1024 * 1024;

// A file the engine renamed and then left behind.
bool RenamedLeftover(const std::wstring& Dir)
{
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((Dir + L"\\1070E08F*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return false;
    FindClose(h);
    return true;
}

TRow Row(const std::wstring& Path, const std::wstring& Size, bool bChecked = true)
{
    return TRow{ExtractFileName(Path), Path, Size, bChecked};
}

std::wstring Text(HWND Window)
{
    wchar_t text[512] = {};
    GetWindowTextW(Window, text, int(std::size(text)));
    return text;
}

RECT ChildRect(HWND Child)
{
    RECT r;
    GetWindowRect(Child, &r);
    MapWindowPoints(HWND_DESKTOP, GetParent(Child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// What Window shows in Area of its client area, row by row, as 0x00RRGGBB.
std::vector<uint32_t> Pixels(HWND Window, const RECT& Area)
{
    const int width = Area.right - Area.left, height = Area.bottom - Area.top;
    HDC screen = GetDC(Window);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC mem = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(mem, dib);
    BitBlt(mem, 0, 0, width, height, screen, Area.left, Area.top, SRCCOPY);
    GdiFlush();
    std::vector<uint32_t> out(static_cast<const uint32_t*>(bits), static_cast<const uint32_t*>(bits) + size_t(width) * height);
    for (uint32_t& p : out) p &= 0xFFFFFF;
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(dib);
    ReleaseDC(Window, screen);
    return out;
}

}  // namespace

TEST_CASE("start-up: the translated caption, an empty list, every button usable, the program's key made")
{
    TMainWindow w;
    CHECK(Text(w.Form->Handle()) == L"Zentrill  " ZT_VERSION_WTEXT);
    // The description's design-time entry is gone.
    CHECK(w.Rows().empty());
    CHECK(ListView_GetItemCount(w.Form->lvFilesList->Handle()) == 0);
    for (TButton* b : {w.Form->btnAddFiles, w.Form->btnAddFolder, w.Form->btnClear, w.Form->btnBeginDsty,
                       w.Form->btnFreeSpace, w.Form->btnExit})
        CHECK(IsWindowEnabled(b->Handle()));
    HKEY key = nullptr;
    CHECK(RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Zentrill", 0, KEY_READ, &key) == ERROR_SUCCESS);
    if (key) RegCloseKey(key);
    // The usage-report timer makes its one decision and is switched off.
    CHECK(PumpUntil([&] { return !w.Form->tmrUpdateUserInfo->Enabled(); }, 5000));
    // The job's progress window is made once the window is idle, not at the
    // first Start, and stays hidden and off the top band until a job.
    auto* progress = dynamic_cast<TFrmProgress*>(w.Form->FileProgress()->ProgressSink());
    REQUIRE(progress);
    CHECK(PumpUntil([&] { return progress->ExistingHandle() != nullptr; }, 5000));
    CHECK_FALSE(IsWindowVisible(progress->ExistingHandle()));
    CHECK((GetWindowLongW(progress->ExistingHandle(), GWL_EXSTYLE) & WS_EX_TOPMOST) == 0);
}

TEST_CASE("layout: the client area and every control where the layout table puts it")
{
    TMainWindow w;
    RECT client;
    GetClientRect(w.Form->Handle(), &client);
    CHECK(client.right == 513);
    // Room below the bottom row of labels (top 350, 13 high) for a margin of 3.
    CHECK(client.bottom == 366);
    const LONG style = GetWindowLongW(w.Form->Handle(), GWL_STYLE);
    CHECK((style & WS_SYSMENU) != 0);
    CHECK((style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME)) == 0);

    struct TPlace {
        TWinControl* Control;
        int Left, Top, Width, Height;
    };
    for (const TPlace& p : {TPlace{w.Form->imgIcon, 16, 8, 57, 57}, TPlace{w.Form->lvFilesList, 8, 75, 401, 261},
                            TPlace{w.Form->btnAddFiles, 425, 78, 87, 25}, TPlace{w.Form->btnAddFolder, 425, 113, 87, 25},
                            TPlace{w.Form->btnClear, 425, 148, 87, 25}, TPlace{w.Form->bvlSep, 424, 192, 87, 5},
                            TPlace{w.Form->btnBeginDsty, 425, 204, 87, 25}, TPlace{w.Form->btnExit, 424, 300, 87, 25},
                            TPlace{w.Form->Bevel1, -2, 342, 533, 2},
                            // Added: the free-space run, in the free room between Start and Exit.
                            TPlace{w.Form->btnFreeSpace, 425, 252, 87, 25}}) {
        CAPTURE(WideToUtf8(p.Control->Name()));
        RECT r = ChildRect(p.Control->Handle());
        CHECK(r.left == p.Left);
        CHECK(r.top == p.Top);
        CHECK(r.right - r.left == p.Width);
        CHECK(r.bottom - r.top == p.Height);
    }
    // Labels size themselves to their texts: the description grows downwards,
    // the two right-aligned labels keep their right edges.
    RECT descr = ChildRect(w.Form->lblSoftDescrb->Handle());
    CHECK(descr.left == 88);
    CHECK(descr.top == 13);
    CHECK(ChildRect(w.Form->LabWebName->Handle()).right == 19 + 54);
    CHECK(ChildRect(w.Form->labWebsite->Handle()).right == 76 + 145);
    CHECK(ChildRect(w.Form->LabWebName->Handle()).top == 350);

    HWND list = w.Form->lvFilesList->Handle();
    CHECK(ListView_GetColumnWidth(list, 0) == 100);
    CHECK(ListView_GetColumnWidth(list, 1) == 245);
    CHECK(ListView_GetColumnWidth(list, 2) == 50);
    const DWORD ex = ListView_GetExtendedListViewStyle(list);
    CHECK((ex & (LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT)) ==
          (LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT));
}

TEST_CASE("layout: the bottom row's text is drawn whole, above the window's lower edge")
{
    TMainWindow w;
    HWND form = w.Form->Handle();
    RedrawWindow(form, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Application->ProcessMessages();
    RECT client;
    GetClientRect(form, &client);
    // From the separator's lower edge down, across both labels of the bottom row.
    const RECT row{0, 344, 240, client.bottom};
    const int width = row.right - row.left;
    const std::vector<uint32_t> pixels = Pixels(form, row);
    // Left of "Website:" nothing is drawn.
    const uint32_t background = pixels[size_t(pixels.size() - width + 4)];
    int lowestInk = -1, inkPixels = 0;
    for (int y = 0; y < row.bottom - row.top; ++y)
        for (int x = 19; x < width; ++x)
            if (pixels[size_t(y) * width + x] != background) {
                lowestInk = row.top + y;
                ++inkPixels;
            }
    CAPTURE(lowestInk);
    CHECK(inkPixels > 100);
    // A cut text has ink in the last row of the client area; whole, it ends above it.
    CHECK(lowestInk >= 350);
    CHECK(lowestInk < client.bottom - 1);
}

TEST_CASE("each added path is one checked row: its name, its path and its size text")
{
    TempDir dir;
    struct TCase {
        const wchar_t* Name;
        int64_t Size;  // -1: a folder
        const wchar_t* SizeText;
    };
    const TCase cases[] = {
        {L"empty.bin", 0, L"0K"},         {L"one.bin", 1, L"1K"},           {L"kilo.bin", 1024, L"1K"},
        {L"kilo1.bin", 1025, L"2K"},      {L"under.bin", 1048575, L"1024K"}, {L"mega.bin", 1048576, L"1M"},
        {L"mega1.bin", 1048577, L"2M"},   {L"folder", -1, L"0K"},
    };
    std::vector<std::wstring> paths;
    std::vector<TRow> want;
    for (const TCase& c : cases) {
        const std::wstring path = dir / c.Name;
        if (c.Size < 0)
            MakeDirs(path);
        else
            WriteFileBytes(path, size_t(c.Size), 'x');
        paths.push_back(path);
        want.push_back(Row(path, c.SizeText));
    }

    TMainWindow w;
    SUBCASE("through the file picker, in the picker's order")
    {
        w.AddFiles(paths);
        CHECK(w.Rows() == want);
    }
    SUBCASE("through a drop, in the shell's order")
    {
        w.Drop(paths);
        CHECK(w.Rows() == want);
    }
    SUBCASE("a path that is gone, and a file another process holds unshared, show 0K")
    {
        const std::wstring held = dir / L"held.bin";
        WriteFileBytes(held, 5000, 'h');
        TChild holder(ShredHelperExe(), L"hold \"" + held + L"\"");
        w.AddFiles({dir / L"gone.bin", held});
        CHECK(w.Rows() == std::vector<TRow>{Row(dir / L"gone.bin", L"0K"), Row(held, L"0K")});
    }
    SUBCASE("the same file twice is two rows")
    {
        w.AddFiles({paths[1]});
        w.Drop({paths[1]});
        CHECK(w.Rows() == std::vector<TRow>{want[1], want[1]});
    }
}

TEST_CASE("many paths dropped at once are all listed, in order, and the list is drawn again after them")
{
    TempDir dir;
    std::vector<std::wstring> paths;
    std::vector<TRow> want;
    for (int i = 0; i < 300; ++i) {
        const std::wstring path = dir / (L"f" + std::to_wstring(i) + L".bin");
        WriteFileBytes(path, 10, 'x');
        paths.push_back(path);
        want.push_back(Row(path, L"1K"));
    }
    TMainWindow w;
    HWND list = w.Form->lvFilesList->Handle();
    // Held while it grows, and while a job takes its entries off it: then it
    // takes repaints again.
    auto drawn = [&] {
        CHECK(IsWindowVisible(list));
        InvalidateRect(list, nullptr, TRUE);
        CHECK(GetUpdateRect(list, nullptr, FALSE));
        CHECK(PumpUntil([&] { return !GetUpdateRect(list, nullptr, FALSE); }, 2000));
    };
    w.Drop(paths);
    CHECK(w.Rows() == want);
    drawn();
    w.Start();
    CHECK(w.Messages() == std::vector<std::wstring>{kAllShredded});
    CHECK(w.Rows().empty());
    drawn();
}

TEST_CASE("Start with no entry checked does nothing: no message, no window, the list as it was")
{
    TempDir dir;
    WriteFileBytes(dir / L"a.txt", Content(100, 1));
    TMainWindow w;
    w.AddFiles({dir / L"a.txt", dir / L"a.txt"});
    w.SetChecked(0, false);
    w.SetChecked(1, false);
    const auto before = w.Rows();
    const size_t asked = w.Asked.size();

    w.Start();
    CHECK(w.Asked.size() == asked);
    CHECK(w.Rows() == before);
    CHECK(ReadFileBytes(dir / L"a.txt") == Content(100, 1));
    CHECK_FALSE(IsWindowVisible(w.ProgressWindow()->Handle()));
    CHECK(w.Form->btnBeginDsty->Enabled());
}

TEST_CASE("Start shreds the checked entries only; the list is empty already while the result shows")
{
    TempDir dir;
    const std::wstring keep = dir / L"keep.txt";
    const std::wstring gone = dir / L"gone.txt";
    const std::wstring tree = dir / L"tree";
    WriteFileBytes(keep, Content(3000, 1));
    WriteFileBytes(gone, Content(5000, 2));
    WriteFileBytes(tree + L"\\one.bin", Content(20000, 3));
    WriteFileBytes(tree + L"\\two.bin", Content(10, 4));

    TMainWindow w;
    w.AddFiles({keep, gone});
    w.AddFolder(tree);
    w.SetChecked(0, false);
    const auto rows = w.Rows();
    w.Start();

    CHECK(w.Messages() == std::vector<std::wstring>{kAllShredded});
    const TAsked& result = w.Asked.back();
    CHECK(result.Request.Caption == Application->Title());
    CHECK((result.Request.Style & MB_ICONINFORMATION) == MB_ICONINFORMATION);
    // While the result shows, the list is already what the job left (here
    // nothing: the unchecked entry goes with the rest); the buttons are
    // still off, Exit is not.
    REQUIRE(rows.size() == 3);
    CHECK(result.Rows.empty());
    CHECK_FALSE(result.bStartEnabled);
    CHECK(result.bExitEnabled);

    CHECK(w.Rows().empty());
    CHECK(ReadFileBytes(keep) == Content(3000, 1));
    CHECK_FALSE(FileExists(gone));
    CHECK_FALSE(DirectoryExists(tree));
    CHECK_FALSE(RenamedLeftover(dir.Path()));
    for (TButton* b : {w.Form->btnAddFiles, w.Form->btnAddFolder, w.Form->btnClear, w.Form->btnBeginDsty})
        CHECK(b->Enabled());
    CHECK_FALSE(IsWindowVisible(w.ProgressWindow()->Handle()));

    SUBCASE("a second job over the entry left unshredded runs in full")
    {
        w.AddFiles({keep});
        w.Start();
        CHECK(w.Messages() == std::vector<std::wstring>{kAllShredded, kAllShredded});
        CHECK_FALSE(FileExists(keep));
    }
}

TEST_CASE("entries gone before Start are counted and named, never a success; the rest is shredded")
{
    TempDir dir;
    const std::wstring gone = dir / L"gone.bin";
    const std::wstring folder = dir / L"gone folder";
    const std::wstring kept = dir / L"kept.bin";
    WriteFileBytes(gone, Content(4000, 5));
    WriteFileBytes(folder + L"\\inner.bin", Content(100, 6));
    WriteFileBytes(kept, Content(4000, 7));
    TMainWindow w;
    w.AddFiles({gone, kept});
    w.AddFolder(folder);
    REQUIRE(w.Rows().size() == 3);
    REQUIRE(DeleteFileW(gone.c_str()));
    REQUIRE(DeleteFileW((folder + L"\\inner.bin").c_str()));
    REQUIRE(RemoveDirectoryW(folder.c_str()));
    w.Start();
    CHECK(w.Messages() == std::vector<std::wstring>{L"2 entries were not found\n" + gone + L": was not found\n" + folder +
                                                    L": was not found"});
    // Nothing there to try again.
    CHECK(w.Rows().empty());
    CHECK(FolderNames(dir.Path()).empty());
}

TEST_CASE("Start asks first, naming the counted files, folders and bytes and the first entries; only Yes starts the job")
{
    // What Escape and the close box give a box that has them: anything but Yes starts nothing.
    for (const int answer : {IDYES, IDNO, IDCANCEL}) {
        CAPTURE(answer);
        TempDir dir;
        const std::wstring a = dir / L"a.bin";
        const std::wstring tree = dir / L"tree";
        const std::wstring kept = dir / L"kept.bin";
        WriteFileBytes(a, Content(1000, 1));
        WriteFileBytes(tree + L"\\x.bin", Content(2000, 2));
        WriteFileBytes(tree + L"\\sub\\y.bin", Content(3000, 3));
        WriteFileBytes(kept, Content(10, 4));
        std::vector<std::wstring> more;
        for (int i = 1; i <= 5; ++i) {
            more.push_back(dir / (L"e" + IntToStr(i) + L".bin"));
            WriteFileBytes(more.back(), Content(10, uint8_t(i)));
        }

        TMainWindow w;
        w.StartAnswer = answer;
        w.AddFiles({kept, a});
        w.AddFolder(tree);
        w.AddFiles(more);
        w.SetChecked(0, false);
        const auto before = w.Rows();
        w.Start();

        // Asked once, with the job's buttons off and nothing touched yet;
        // the unchecked entry is neither counted nor named.
        REQUIRE(w.StartQuestions().size() == 1);
        const TAsked q = w.StartQuestions()[0];
        CHECK(q.Request.Text == L"Shred 8 files in 3 folders, 5.9 KiB in all?\n\n\"a.bin\"\n\"tree\"\n\"e1.bin\"\n"
                                L"\"e2.bin\"\n\"e3.bin\"\nand 2 more entries\n\nThey are overwritten and deleted. "
                                L"This cannot be undone.");
        CHECK((q.Request.Style & MB_TYPEMASK) == MB_YESNO);
        CHECK((q.Request.Style & MB_DEFMASK) == MB_DEFBUTTON2);
        CHECK(q.Rows == before);
        CHECK(q.bJobRunning);
        CHECK_FALSE(q.bStartEnabled);
        CHECK(w.Form->btnBeginDsty->Enabled());
        CHECK_FALSE(IsWindowVisible(w.ProgressWindow()->Handle()));
        CHECK(ReadFileBytes(kept) == Content(10, 4));
        if (answer == IDYES) {
            CHECK(w.Messages() == std::vector<std::wstring>{kAllShredded});
            CHECK_FALSE(FileExists(a));
            CHECK_FALSE(DirectoryExists(tree));
            for (const auto& m : more) CHECK_FALSE(FileExists(m));
            CHECK(w.Rows() == std::vector<TRow>{});
            continue;
        }
        // No job: no result, the list as it was, every file whole.
        CHECK(w.Messages().empty());
        CHECK(w.Rows() == before);
        CHECK(ReadFileBytes(a) == Content(1000, 1));
        CHECK(ReadFileBytes(tree + L"\\sub\\y.bin") == Content(3000, 3));
        for (int i = 1; i <= 5; ++i) CHECK(ReadFileBytes(more[size_t(i - 1)]) == Content(10, uint8_t(i)));
    }
}

TEST_CASE("one file to shred, chosen as itself or the only one in a folder: the question speaks of it in the singular")
{
    TempDir dir;
    const std::wstring file = dir / L"alone.bin";
    const std::wstring tree = dir / L"tree";
    WriteFileBytes(file, Content(1000, 1));
    WriteFileBytes(tree + L"\\sub\\only.bin", Content(2000, 2));
    struct TCase {
        std::wstring Entry;
        std::wstring Question;
    };
    for (const TCase& c : {TCase{file, L"Shred 1 file in 1 folder, 1000 bytes in all?\n\n\"alone.bin\""},
                           TCase{tree, L"Shred 1 file in 1 folder, 2.0 KiB in all?\n\n\"tree\""}}) {
        CAPTURE(c.Entry);
        TMainWindow w;
        w.StartAnswer = IDNO;
        w.Drop({c.Entry});
        REQUIRE(w.Rows().size() == 1);
        w.Start();
        REQUIRE(w.StartQuestions().size() == 1);
        CHECK(w.StartQuestions()[0].Request.Text == c.Question + L"\n\nIt is overwritten and deleted. This cannot be undone.");
    }
    CHECK(ReadFileBytes(file) == Content(1000, 1));
}

TEST_CASE("a count that takes a while shows in the progress window, hidden again for the question; a quick one shows nothing")
{
    for (const bool bSlow : {false, true}) {
        CAPTURE(bSlow);
        TempDir dir;
        const std::wstring tree = dir / L"tree";
        WriteFileBytes(tree + L"\\one\\a.bin", Content(100, 1));
        WriteFileBytes(tree + L"\\two\\b.bin", Content(100, 2));
        TMainWindow w;
        w.AddFolder(tree);
        // A slow count: every look at the job's clock finds a second gone.
        uint64_t now = 5000;
        if (bSlow) w.Form->FileProgress()->SetClock([&] { return now += 1000; });
        HWND progress = w.ProgressWindow()->Handle();
        TLabel* numbers = w.ProgressControl<TLabel>(L"lblTotalProgress");
        int shown = 0;
        TMessageHook hook(progress, [&](UINT Msg, WPARAM WParam, LPARAM) {
            if (Msg == WM_SHOWWINDOW && WParam && w.StartQuestions().empty()) ++shown;
        });
        bool bVisibleAtQuestion = true;
        std::wstring atQuestion;
        TModalAnswerer harness = SetModalAnswerer(nullptr);
        SetModalAnswerer([&](TModalRequest& Request) {
            if (IsStartQuestion(Request)) {
                bVisibleAtQuestion = IsWindowVisible(progress) != FALSE;
                atQuestion = numbers->Caption();
            }
            return harness(Request);
        });
        w.Start();
        SetModalAnswerer(harness);
        CHECK(w.Messages() == std::vector<std::wstring>{kAllShredded});
        CHECK_FALSE(bVisibleAtQuestion);
        CHECK(shown == (bSlow ? 1 : 0));
        if (bSlow) CHECK(atQuestion.starts_with(L"Progress: counting, "));
    }
}

TEST_CASE("a Stop within a folder entry keeps its files the job did not reach, each listed and checked; one Start shreds exactly those")
{
    TempDir dir;
    const std::wstring tree = dir / L"tree";
    std::vector<std::wstring> files;
    for (const wchar_t* name : {L"f1.bin", L"f2.bin", L"sub\\f3.bin", L"sub\\f4.bin"}) {
        files.push_back(tree + L"\\" + name);
        WriteFileBytes(files.back(), Content(kSlowFile, 5));
    }
    const std::wstring later = dir / L"later.bin";
    WriteFileBytes(later, Content(2000, 6));

    TMainWindow w;
    w.AddFolder(tree);
    w.AddFiles({later});
    TButton* stop = w.ProgressControl<TButton>(L"btnStop");
    std::wstring inHand;
    w.BeforeEachFile([&](const std::wstring& File) {
        if (!inHand.empty()) return;
        inHand = File;
        PostMessageW(stop->Handle(), BM_CLICK, 0, 0);
        PassPumpInterval();
    });
    w.Start();
    REQUIRE_FALSE(inHand.empty());
    CHECK(w.Messages() == std::vector<std::wstring>{kStopped + L"\n5 files were not reached and stay in the list"});
    for (const auto& f : files) CHECK(ReadFileBytes(f).size() == kSlowFile);
    // The file in hand, the rest of its folder entry as the walk meets it, then the entry not begun.
    const auto rows = w.Rows();
    REQUIRE(rows.size() == 5);
    CHECK(rows[0] == Row(inHand, L"3M"));
    std::vector<std::wstring> listed;
    for (size_t i = 0; i < 4; ++i) {
        CHECK(rows[i].bChecked);
        CHECK(rows[i].Size == L"3M");
        listed.push_back(rows[i].Path);
    }
    std::sort(listed.begin(), listed.end());
    CHECK(listed == files);
    CHECK(rows[4] == Row(later, L"2K"));

    w.Start();
    CHECK(w.StartQuestions().back().Request.Text.rfind(L"Shred 5 files in 3 folders, 12.0 MiB in all?", 0) == 0);
    CHECK(w.Messages().back() == kAllShredded);
    for (const auto& f : files) CHECK_FALSE(FileExists(f));
    CHECK_FALSE(FileExists(later));
    CHECK(w.Rows().empty());
    // The folder entry is finished whole, as the job would have finished it unstopped.
    CHECK_FALSE(DirectoryExists(tree));
    CHECK(DirectoryExists(dir.Path()));
}

TEST_CASE("the progress window counts the files done of all and, once it can tell, the time left; right at the end")
{
    struct TCase {
        uint64_t StepMs;  // what each file takes, on the job's clock
        std::vector<std::wstring> Seen;
    };
    // Equal files: after k of 4 the time left is what k took, times (4 - k) / k.
    const TCase cases[] = {
        {1000, {L"Progress: 1 of 4 files", L"Progress: 2 of 4 files", L"Progress: 3 of 4 files, a few seconds left"}},
        {20000, {L"Progress: 1 of 4 files, about 1 min left", L"Progress: 2 of 4 files, about 40 s left",
                 L"Progress: 3 of 4 files, about 20 s left"}},
        {200000, {L"Progress: 1 of 4 files, about 10 min left", L"Progress: 2 of 4 files, about 7 min left",
                  L"Progress: 3 of 4 files, about 3 min left"}},
        {2000000, {L"Progress: 1 of 4 files, about 1 h 40 min left", L"Progress: 2 of 4 files, about 1 h 7 min left",
                   L"Progress: 3 of 4 files, about 33 min left"}},
    };
    for (const TCase& c : cases) {
        CAPTURE(c.StepMs);
        TempDir dir;
        std::vector<std::wstring> files;
        for (int i = 0; i < 4; ++i) {
            files.push_back(dir / (L"f" + IntToStr(i) + L".bin"));
            WriteFileBytes(files.back(), Content(20000, uint8_t(i)));
        }
        TMainWindow w;
        w.AddFiles(files);
        TFileProgress* runner = w.Form->FileProgress();
        // The job's clock moves only when a file is done.
        uint64_t now = 1000000;
        runner->SetClock([&] { return now; });
        TLabel* numbers = w.ProgressControl<TLabel>(L"lblTotalProgress");
        std::vector<std::wstring> seen;
        w.BeforeEachFile([&](const std::wstring& File) {
            if (File != files.front()) seen.push_back(numbers->Caption());
        });
        TProceedListedEvent shred = runner->OnProceedListed();
        runner->SetOnProceedListed([&, shred](const std::wstring& File, const TListedEntry& Listed) {
            shred(File, Listed);
            now += c.StepMs;
        });
        w.Start();
        CHECK(w.Messages() == std::vector<std::wstring>{kAllShredded});
        CHECK(seen == c.Seen);
        CHECK(numbers->Caption() == L"Progress: 4 of 4 files");
    }
}

TEST_CASE("the same file listed twice: both go to the job, the second finds nothing, all is reported shredded")
{
    TempDir dir;
    const std::wstring file = dir / L"twice.bin";
    WriteFileBytes(file, Content(4000, 5));
    WriteFileBytes(dir / L"other.bin", Content(10, 6));
    TMainWindow w;
    w.AddFiles({file});
    w.AddFiles({file});
    std::vector<std::wstring> handed;
    TMessageHook names(w.ProgressControl<TLabel>(L"lblFileName")->Handle(), [&](UINT Msg, WPARAM, LPARAM LParam) {
        if (Msg == WM_SETTEXT) handed.push_back(reinterpret_cast<const wchar_t*>(LParam));
    });
    w.Start();
    // The name is shown once: the second walk finds no file.
    CHECK(handed == std::vector<std::wstring>{L"twice.bin"});
    CHECK(w.Messages() == std::vector<std::wstring>{kAllShredded});
    CHECK(w.Rows().empty());
    CHECK_FALSE(FileExists(file));
    CHECK(FileExists(dir / L"other.bin"));
}

TEST_CASE("a file left to the restart under its temporary name is listed under that name, the one it has now")
{
    TempDir dir;
    TPendingCleanup cleanup(dir);
    const std::wstring held = dir / L"held.bin";
    WriteFileBytes(held, Content(7000, 7));
    // Held by another program that lets others rename and delete it, not write it.
    auto holder = std::make_unique<TChild>(ShredHelperExe(), L"holdnowrite \"" + held + L"\"");
    TMainWindow w;
    w.AddFiles({held});
    w.Start();
    const std::vector<std::wstring> now = FolderNames(dir.Path());
    REQUIRE(now.size() == 1);
    REQUIRE(now[0].rfind(L"1070E08F", 0) == 0);
    const std::wstring renamed = dir / now[0];
    CHECK(w.Messages() == std::vector<std::wstring>{L"1 file was not shredded: 1 could not be overwritten.\n" + renamed +
                                                    L": " + kAtRestartInUse + L"\n" + kSomeAtRestart});
    CHECK(w.Rows() == std::vector<TRow>{TRow{now[0], renamed, L"restart", true}});
    CHECK(DeletionPending(renamed));
}

TEST_CASE("a file another process holds unshared is left to the restart unoverwritten, and the result says both")
{
    TempDir dir;
    TPendingCleanup cleanup(dir);
    const std::wstring held = dir / L"held\\locked.bin";
    const std::wstring free = dir / L"free.bin";
    WriteFileBytes(held, Content(7000, 7));
    WriteFileBytes(free, Content(7000, 8));
    auto holder = std::make_unique<TChild>(ShredHelperExe(), L"hold \"" + held + L"\"");

    TMainWindow w;
    w.AddFiles({held, free});
    w.Start();
    CHECK(w.Messages() == std::vector<std::wstring>{HeldAtRestart(held)});
    CHECK(DeletionPending(held));
    CHECK_FALSE(FileExists(free));
    // Still there until the restart, whole, and so is its folder.
    holder.reset();
    CHECK(ReadFileBytes(held) == Content(7000, 7));
    // Listed again, checked, with its reason in the Size column's place.
    CHECK(w.Rows() == std::vector<TRow>{TRow{L"locked.bin", held, L"restart", true}});

    SUBCASE("the next job starts counting afresh, and the file left, now free, is shredded")
    {
        const std::wstring next = dir / L"next.bin";
        WriteFileBytes(next, Content(10, 9));
        w.AddFiles({next});
        w.Start();
        CHECK(w.Messages() == std::vector<std::wstring>{HeldAtRestart(held), kAllShredded});
        CHECK_FALSE(FileExists(held));
        CHECK(w.Rows().empty());
    }
}

TEST_CASE("a Stop with several small files in flight: each stays listed under its own name and is said so; one Start then finishes the folder")
{
    TempDir dir;
    const std::wstring tree = dir / L"tree";
    std::vector<std::wstring> files;
    for (int i = 0; i < 6; ++i) {
        files.push_back(tree + L"\\f" + std::to_wstring(i) + L".bin");
        WriteFileBytes(files.back(), Content(5000, uint8_t(i + 1)));
    }
    TMainWindow w;
    REQUIRE(w.Form->Engine()->FilesInFlight() > 4);
    w.AddFolder(tree);
    std::vector<std::wstring> handed;
    {
        TFlushGate gate;
        TFileProgress* runner = w.Form->FileProgress();
        const TProceedListedEvent shred = runner->OnProceedListed();
        REQUIRE(shred);
        // Four files handed on, each waiting at its first flush: then a
        // confirmed Stop, and the disk goes on.
        runner->SetOnProceedListed([&, shred](const std::wstring& File, const TListedEntry& Listed) {
            shred(File, Listed);
            handed.push_back(File);
            if (handed.size() != 4) return;
            REQUIRE(TFlushGate::Waiting(4));
            runner->StopNow(nullptr);
            TFlushGate::Open();
        });
        w.Start();
        runner->SetOnProceedListed(shred);
    }
    REQUIRE(handed.size() == 4);
    CHECK(w.Messages() == std::vector<std::wstring>{kStopped + L"\n6 files were not reached and stay in the list"});
    // Each file in flight under its own name, pass 1 on it; the rest whole.
    for (size_t i = 0; i < files.size(); ++i) {
        const std::vector<uint8_t> bytes = ReadFileBytes(files[i]);
        if (std::find(handed.begin(), handed.end(), files[i]) != handed.end())
            CHECK(bytes == std::vector<uint8_t>(8091, 0));
        else
            CHECK(bytes == Content(5000, uint8_t(i + 1)));
    }
    std::vector<std::wstring> listed;
    for (const TRow& r : w.Rows()) listed.push_back(r.Path);
    // The files in flight first, in the order met, then what was not reached.
    REQUIRE(listed.size() == files.size());
    CHECK(std::vector<std::wstring>(listed.begin(), listed.begin() + 4) == handed);
    std::sort(listed.begin(), listed.end());
    CHECK(listed == files);
    // Taken together, they finish the folder entry as the unstopped job would.
    w.Start();
    CHECK(w.Messages().back() == kAllShredded);
    CHECK_FALSE(DirectoryExists(tree));
}

TEST_CASE("Stop in the progress window: Yes ends the job with the stop message and leaves the rest, No goes on")
{
    TempDir dir;
    const std::wstring slow = dir / L"slow.bin";
    const std::wstring later = dir / L"later.bin";
    const std::wstring tree = dir / L"tree";
    WriteFileBytes(slow, Content(kSlowFile, 1));
    WriteFileBytes(later, Content(2000, 2));
    WriteFileBytes(tree + L"\\inner.bin", Content(3000, 3));

    TMainWindow w;
    w.AddFiles({slow, later});
    w.AddFolder(tree);
    TButton* stop = w.ProgressControl<TButton>(L"btnStop");
    bool bClicked = false;
    // Stop is clicked while the engine is writing the first file.
    w.BeforeEachFile([&](const std::wstring&) {
        if (bClicked) return;
        bClicked = true;
        PostMessageW(stop->Handle(), BM_CLICK, 0, 0);
        PassPumpInterval();
    });

    SUBCASE("Yes, then one Start finishes what the job did not reach")
    {
        w.StopAnswer = IDYES;
        w.Start();
        REQUIRE(bClicked);
        const std::wstring stopped = kStopped + L"\n3 files were not reached and stay in the list";
        CHECK(w.Messages() == std::vector<std::wstring>{stopped});
        // The file in hand keeps its name and its length; the rest is untouched.
        CHECK(FileExists(slow));
        CHECK(ReadFileBytes(slow).size() == kSlowFile);
        CHECK(ReadFileBytes(later) == Content(2000, 2));
        CHECK(ReadFileBytes(tree + L"\\inner.bin") == Content(3000, 3));
        CHECK_FALSE(RenamedLeftover(dir.Path()));
        // The file in hand first, then the entries not begun, all checked.
        CHECK(w.Rows() == std::vector<TRow>{TRow{L"slow.bin", slow, L"3M", true}, TRow{L"later.bin", later, L"2K", true},
                                            TRow{L"tree", tree, L"0K", true}});
        CHECK(w.Form->btnBeginDsty->Enabled());

        w.Start();
        CHECK(w.Messages() == std::vector<std::wstring>{stopped, kAllShredded});
        CHECK_FALSE(FileExists(slow));
        CHECK_FALSE(FileExists(later));
        CHECK_FALSE(DirectoryExists(tree));
        CHECK(w.Rows().empty());
    }
    SUBCASE("No")
    {
        w.StopAnswer = IDNO;
        w.Start();
        REQUIRE(bClicked);
        CHECK(w.Messages() == std::vector<std::wstring>{kAllShredded});
        CHECK_FALSE(FileExists(slow));
        CHECK_FALSE(FileExists(later));
        CHECK_FALSE(DirectoryExists(tree));
    }
    int questions = 0;
    for (const auto& a : w.Asked) questions += a.Request.Text == kStopQuestion;
    CHECK(questions == 1);
}

TEST_CASE("during a job: a drop is listed but not shredded and stays listed, and unticking changes nothing for the job")
{
    TempDir dir;
    const std::wstring first = dir / L"first.bin";
    const std::wstring second = dir / L"second.bin";
    const std::wstring dropped = dir / L"dropped.bin";
    WriteFileBytes(first, Content(100, 1));
    WriteFileBytes(second, Content(100, 2));
    WriteFileBytes(dropped, Content(100, 3));

    TMainWindow w;
    w.AddFiles({first, second});
    bool bDone = false;
    bool bListed = false;
    // Before the first file, a real drop is posted and the second entry
    // unticked; the job is held, pumping as its own pumps do, until the drop
    // is listed, so that it is taken during the job however quick the job is.
    w.BeforeEachFile([&](const std::wstring&) {
        if (bDone) return;
        bDone = true;
        REQUIRE(PostMessageW(w.Form->Handle(), WM_DROPFILES, WPARAM(MakeDrop({dropped})), 0));
        w.SetChecked(1, false);
        const ULONGLONG deadline = GetTickCount64() + 10000;
        while (!bListed && GetTickCount64() < deadline) {
            Application->ProcessMessages();
            bListed = w.Rows().size() == 3;
            if (!bListed) Sleep(1);
        }
    });
    w.Start();
    REQUIRE(bDone);
    REQUIRE(bListed);

    REQUIRE(w.Messages() == std::vector<std::wstring>{kAllShredded});
    // The dropped entry was listed, checked, while the result showed ...
    CHECK(w.Asked.back().Rows == std::vector<TRow>{Row(dropped, L"1K")});
    // ... and stays listed after it, its file untouched, for the next Start.
    CHECK(w.Rows() == std::vector<TRow>{Row(dropped, L"1K")});
    CHECK(ReadFileBytes(dropped) == Content(100, 3));
    CHECK_FALSE(FileExists(first));
    CHECK_FALSE(FileExists(second));
}

TEST_CASE("folders a job removes: a chosen folder and its empty tree; never the folder that holds an entry")
{
    struct TCase {
        const char* Name;
        std::vector<std::wstring> Files;      // made with content
        std::vector<std::wstring> Folders;    // made empty
        std::vector<std::wstring> Unchecked;  // listed but not ticked
        std::wstring Entry;
        std::vector<std::wstring> Gone;
        std::vector<std::wstring> Stay;  // "" is the test folder itself
    };
    const TCase cases[] = {
        {"a\\b, its files directly in it: b goes, a stays", {L"a\\b\\f1.bin", L"a\\b\\f2.bin"}, {}, {}, L"a\\b",
         {L"a\\b"}, {L"a"}},
        {"a holds a file that is not in the job: a stays", {L"a\\b\\f1.bin", L"a\\kept.txt"}, {}, {L"a\\kept.txt"},
         L"a\\b", {L"a\\b"}, {L"a", L"a\\kept.txt"}},
        {"a file entry alone in its folder: the folder stays", {L"p\\f.bin"}, {}, {}, L"p\\f.bin", {L"p\\f.bin"}, {L"p"}},
        // Once a folder entry is finished, every folder in it that is now empty
        // goes, deepest first, the entry last; its parent stays.
        {"only folders in it: the whole tree goes, its parent stays", {}, {L"x\\e1\\e2", L"x\\e3"}, {}, L"x",
         {L"x\\e1\\e2", L"x\\e1", L"x\\e3", L"x"}, {L""}},
        {"an empty folder entry goes", {}, {L"e"}, {}, L"e", {L"e"}, {L""}},
        {"an empty folder beside the files goes with them", {L"a\\b\\f.bin"}, {L"a\\b\\empty"}, {}, L"a\\b",
         {L"a\\b\\f.bin", L"a\\b\\empty", L"a\\b"}, {L"a"}},
        {"files only deeper down: every folder of the entry goes", {L"n\\m\\f.bin"}, {}, {}, L"n", {L"n\\m", L"n"},
         {L""}},
        {"an entry written with a final backslash: it goes, its parent stays", {L"t\\u\\f.bin"}, {}, {}, L"t\\u\\",
         {L"t\\u"}, {L"t"}},
        {"a chain of eight folders with one file at the bottom: nothing of it stays",
         {L"c\\1\\2\\3\\4\\5\\6\\7\\f.bin", L"kept.txt"}, {}, {L"kept.txt"}, L"c", {L"c\\1", L"c"}, {L"", L"kept.txt"}},
    };
    for (const TCase& c : cases) {
        CAPTURE(c.Name);
        TempDir dir;
        auto path = [&](const std::wstring& Rel) { return Rel.empty() ? dir.Path() : dir / Rel; };
        for (const auto& f : c.Files) WriteFileBytes(path(f), Content(1500, 1));
        for (const auto& f : c.Folders) MakeDirs(path(f));

        TMainWindow w;
        w.AddFiles({path(c.Entry)});
        for (const auto& u : c.Unchecked) {
            w.Drop({path(u)});
            w.SetChecked(int(w.Rows().size()) - 1, false);
        }
        w.Start();
        CHECK(w.Messages() == std::vector<std::wstring>{kAllShredded});
        for (const auto& g : c.Gone) {
            CAPTURE(WideToUtf8(g));
            CHECK_FALSE(FileExists(path(g)));
            CHECK_FALSE(DirectoryExists(path(g)));
        }
        for (const auto& s : c.Stay) {
            CAPTURE(WideToUtf8(s));
            CHECK((FileExists(path(s)) || DirectoryExists(path(s))));
        }
    }
}

TEST_CASE("the pickers open one folder up from the last one each time, from the program's drive on")
{
    TempDir dir;
    const std::wstring a = dir / L"a";
    const std::wstring b = dir / L"a\\b";
    WriteFileBytes(b + L"\\f1.txt", Content(10, 1));
    WriteFileBytes(b + L"\\f2.txt", Content(2000, 2));
    // Where the next opening starts after a remembered folder P.
    auto up = [](const std::wstring& P) {
        std::wstring parent = P.substr(0, P.find_last_of(L'\\'));
        return parent.size() == 2 && parent[1] == L':' ? parent + L"\\" : parent;
    };

    TMainWindow w;
    w.AddFiles({b + L"\\f2.txt", b + L"\\f1.txt"});
    REQUIRE(w.Pickers().size() == 1);
    const TModalRequest files = w.Pickers()[0];
    CHECK(files.Kind == TModalKind::OpenFile);
    CHECK(files.InitialDir == OwnDrive());
    CHECK(files.Title == L"Select files to shred");
    CHECK(files.Filter == L"All Files(*.*)|*");
    CHECK(files.Options == DWORD(OFN_ALLOWMULTISELECT | OFN_ENABLESIZING | OFN_EXPLORER));
    // In the picker's order, not the disk's.
    CHECK(w.Rows() == std::vector<TRow>{Row(b + L"\\f2.txt", L"2K"), Row(b + L"\\f1.txt", L"1K")});

    // Chosen in ...\a\b: the folder picker opens at ...\a; cancelled.
    w.Picks.push_back(std::nullopt);
    w.Click(w.Form->btnAddFolder);
    REQUIRE(w.Pickers().size() == 2);
    const TModalRequest folder = w.Pickers()[1];
    CHECK(folder.Kind == TModalKind::BrowseFolder);
    CHECK(folder.InitialDir == a);
    CHECK(folder.Title == L"Select a Folder to shred");
    CHECK(folder.Root.empty());
    CHECK(folder.Options == 0x241u);
    CHECK(folder.Owner == Application->Handle());

    // Every cancelled opening moves one level further up, until the drive's root,
    // which stays.
    std::wstring expected = up(a);
    for (int i = 0; i < 40 && w.Pickers().back().InitialDir.size() > 3; ++i) {
        w.Picks.push_back(std::nullopt);
        w.Click(i % 2 ? w.Form->btnAddFolder : w.Form->btnAddFiles);
        CHECK(w.Pickers().back().InitialDir == expected);
        expected = up(expected);
    }
    const std::wstring root = w.Pickers().back().InitialDir;
    REQUIRE(root.size() == 3);
    w.Picks.push_back(std::nullopt);
    w.Click(w.Form->btnAddFiles);
    CHECK(w.Pickers().back().InitialDir == root);
    CHECK(w.Rows().size() == 2);

    // A confirmed folder is listed and remembered itself.
    w.AddFolder(a);
    CHECK(w.Rows().back() == Row(a, L"0K"));
    w.Picks.push_back(std::nullopt);
    w.Click(w.Form->btnAddFiles);
    CHECK(w.Pickers().back().InitialDir == dir.Path());
}

TEST_CASE("Free Space... is not aimed for the user: its picker opens with nothing selected, its question's default is No")
{
    TempDir dir;
    WriteFileBytes(dir / L"a\\f.txt", Content(10, 1));
    TMainWindow w;
    // No run on this machine's own drive: every question here is answered No.
    w.QuestionAnswer = IDNO;
    auto freeSpace = [&](std::optional<std::vector<std::wstring>> Pick) {
        w.Picks.push_back(std::move(Pick));
        w.Click(w.Form->btnFreeSpace);
        REQUIRE(w.Pickers().back().Kind == TModalKind::BrowseFolder);
        return w.Pickers().back();
    };
    // Not the program's drive, where the other pickers start (on Windows the system's).
    CHECK(freeSpace(std::nullopt).InitialDir.empty());
    // Nor where files were last added from.
    w.AddFiles({dir / L"a\\f.txt"});
    CHECK(freeSpace(std::nullopt).InitialDir.empty());

    const size_t asked = w.Asked.size();
    CHECK(freeSpace(std::vector<std::wstring>{dir.Path()}).InitialDir.empty());
    REQUIRE(w.Asked.size() == asked + 2);
    const TModalRequest& question = w.Asked.back().Request;
    CHECK(question.Text.starts_with(L"Overwrite the free space of the drive "));
    CHECK(question.Style == UINT(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
    CHECK(FolderNames(dir.Path()) == std::vector<std::wstring>{L"a"});
    // A folder answered No was used for no run: the next picker proposes nothing either.
    CHECK(freeSpace(std::nullopt).InitialDir.empty());
    // The other pickers go on from their own remembered folder.
    w.Picks.push_back(std::nullopt);
    w.Click(w.Form->btnAddFiles);
    CHECK(w.Pickers().back().InitialDir == dir.Path());
}

TEST_CASE("Clear empties the list and touches nothing on disk")
{
    TempDir dir;
    WriteFileBytes(dir / L"a.txt", Content(10, 1));
    TMainWindow w;
    w.AddFiles({dir / L"a.txt"});
    w.Drop({dir.Path()});
    w.Click(w.Form->btnClear);
    CHECK(w.Rows().empty());
    CHECK(ReadFileBytes(dir / L"a.txt") == Content(10, 1));
    CHECK(w.Messages().empty());
}

namespace {

BOOL CALLBACK AddShownTip(HWND Window, LPARAM Tips)
{
    wchar_t cls[64] = L"";
    GetClassNameW(Window, cls, int(std::size(cls)));
    if (SameTextAscii(cls, TOOLTIPS_CLASSW) && IsWindowVisible(Window)) reinterpret_cast<std::vector<HWND>*>(Tips)->push_back(Window);
    return TRUE;
}

// The tips this thread shows now: their windows.
std::vector<HWND> ShownTips()
{
    std::vector<HWND> tips;
    EnumThreadWindows(GetCurrentThreadId(), &AddShownTip, LPARAM(&tips));
    return tips;
}

std::wstring WindowText(HWND Window)
{
    std::wstring text(size_t(SendMessageW(Window, WM_GETTEXTLENGTH, 0, 0)) + 1, L'\0');
    text.resize(size_t(SendMessageW(Window, WM_GETTEXT, WPARAM(text.size()), LPARAM(text.data()))));
    return text;
}

// Where the list shows the text of column Column of row Row, on the screen
// (the first column's check box and picture left out).
RECT CellOnScreen(HWND List, int Row, int Column)
{
    RECT r{};
    r.top = Column;
    r.left = LVIR_LABEL;
    SendMessageW(List, Column == 0 ? LVM_GETITEMRECT : LVM_GETSUBITEMRECT, WPARAM(Row), LPARAM(&r));
    if (Column == 0) r.right = std::min<LONG>(r.right, int(SendMessageW(List, LVM_GETCOLUMNWIDTH, 0, 0)));
    MapWindowPoints(List, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

}  // namespace

TEST_CASE("a text its column cuts shows whole in a tip over its cell while the mouse rests there; one that fits shows none")
{
    TempDir dir;
    // A path short whatever the temporary folder's: on the drive run.sh maps to an empty folder.
    const std::wstring fits = L"Y:\\tip\\a.txt";
    struct TGone {
        ~TGone() { RemoveTree(L"Y:\\tip"); }
    } gone;
    const std::wstring name = L"the signed contract of the sale, second copy.pdf";
    const std::wstring cut = dir / (L"Letters from the lawyer about the sale of the house\\" + name);
    WriteFileBytes(fits, 10, 'a');
    WriteFileBytes(cut, 10, 'c');
    TMainWindow w;
    w.AddFiles({fits, cut});
    REQUIRE(w.Rows() == std::vector<TRow>{Row(fits, L"1K"), Row(cut, L"1K")});
    HWND list = w.Form->lvFilesList->Handle();
    auto width = [&](const std::wstring& Text) { return int(SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, LPARAM(Text.c_str()))); };
    const int nameColumn = int(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0));
    const int pathColumn = int(SendMessageW(list, LVM_GETCOLUMNWIDTH, 1, 0));
    // What the cases stand on: a path well inside its column, the other and its name past theirs.
    REQUIRE(width(fits) < pathColumn - 40);
    REQUIRE(width(cut) > pathColumn + 40);
    REQUIRE(width(name) > nameColumn + 40);

    // The hook sees each message after the list and its tip have taken it.
    int moves = 0, hovers = 0;
    TMessageHook hook(list, [&](UINT Msg, WPARAM, LPARAM) {
        moves += Msg == WM_MOUSEMOVE;
        hovers += Msg == WM_MOUSEHOVER;
    });
    // The mouse moved onto the cell and left to rest there until the system
    // tells the list that it rests (the hover time).
    auto restOn = [&](int Row, int Column) {
        const RECT cell = CellOnScreen(list, Row, Column);
        moves = hovers = 0;
        REQUIRE(SetCursorPos(cell.left + 25, (cell.top + cell.bottom) / 2));
        REQUIRE(PumpUntil([&] { return moves > 0; }, 5000));
        TRACKMOUSEEVENT rest{sizeof(rest), TME_HOVER, list, HOVER_DEFAULT};
        REQUIRE(TrackMouseEvent(&rest));
        REQUIRE(PumpUntil([&] { return hovers > 0; }, 5000));
        return cell;
    };
    // The one tip shown, read off the screen: the tip's colour over most of it.
    auto shownTip = [&](const RECT& Cell) {
        const std::vector<HWND> tips = ShownTips();
        REQUIRE(tips.size() == 1);
        RECT tip{};
        GetWindowRect(tips[0], &tip);
        // Laid over the cell, its text where the cell's own starts.
        CHECK(tip.top <= Cell.bottom);
        CHECK(tip.bottom >= Cell.top);
        CHECK(std::abs(tip.left - Cell.left) <= 8);
        const std::vector<uint32_t> pixels = Pixels(nullptr, tip);
        const COLORREF bk = GetSysColor(COLOR_INFOBK);
        const uint32_t rgb = (uint32_t(GetRValue(bk)) << 16) | (uint32_t(GetGValue(bk)) << 8) | GetBValue(bk);
        CHECK(std::count(pixels.begin(), pixels.end(), rgb) * 2 > std::ptrdiff_t(pixels.size()));
        return WindowText(tips[0]);
    };

    SUBCASE("the cut path, then the cut name: each whole; a cell that fits, and the mouse gone, take the tip away")
    {
        CHECK(shownTip(restOn(1, 1)) == cut);
        restOn(0, 1);
        CHECK(ShownTips().empty());
        CHECK(shownTip(restOn(1, 0)) == name);
        restOn(1, 2);
        CHECK(ShownTips().empty());
        restOn(1, 1);
        CHECK(ShownTips().size() == 1);
        RECT banner{};
        GetWindowRect(w.Form->lblSoftDescrb->Handle(), &banner);
        SetCursorPos(banner.left + 5, banner.top + 5);
        CHECK(PumpUntil([] { return ShownTips().empty(); }, 3000));
    }
    SUBCASE("the row gone from under the mouse takes its tip with it")
    {
        CHECK(shownTip(restOn(1, 1)) == cut);
        w.Click(w.Form->btnClear);
        CHECK(ShownTips().empty());
    }
}

namespace {

// Pixels of the hint's colour where the hint is drawn in the list's client area.
int HintPixels(HWND List)
{
    const std::vector<uint32_t> pixels = Pixels(List, RECT{60, 92, 400, 132});
    // 0xEE9235 as a colour value is red 53, green 146, blue 238.
    return int(std::count(pixels.begin(), pixels.end(), 0x3592EEu));
}

}  // namespace

TEST_CASE("the start-up hint is drawn over the list during the first five seconds only, entries or not")
{
    TempDir dir;
    WriteFileBytes(dir / L"a.txt", Content(10, 1));
    const DWORD created = GetTickCount();
    TMainWindow w;
    w.AddFiles({dir / L"a.txt", dir / L"a.txt"});
    HWND list = w.Form->lvFilesList->Handle();

    CHECK(PumpUntil([&] { return HintPixels(list) > 30; }, 4000));
    CHECK(w.Form->tmr1->Enabled());
    // A repaint wipes it until the next tick draws it again.
    RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    CHECK(HintPixels(list) == 0);
    CHECK(PumpUntil([&] { return HintPixels(list) > 30; }, 1000));

    REQUIRE(PumpUntil([&] { return !w.Form->tmr1->Enabled(); }, 10000));
    // 24 intervals of 200 ms come first; timers never fire early.
    CHECK(GetTickCount() - created >= 4700);
    int most = 0;
    const DWORD after = GetTickCount();
    PumpUntil([&] {
        most = std::max(most, HintPixels(list));
        return GetTickCount() - after > 1200;
    }, 3000);
    CHECK(most == 0);
}

namespace {

// A close request queued as the user makes it.
struct TCloseWay {
    const char* Name;
    void (*Ask)(TFrmFilesDsty* Form);
};

const TCloseWay kCloseWays[] = {
    {"Exit", [](TFrmFilesDsty* F) { PostMessageW(F->btnExit->Handle(), BM_CLICK, 0, 0); }},
    {"the close box", [](TFrmFilesDsty* F) { PostMessageW(F->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0); }},
    {"Alt+F4", [](TFrmFilesDsty* F) {
         PostMessageW(F->Handle(), WM_SYSKEYDOWN, VK_F4, LPARAM(1 | (MapVirtualKeyW(VK_F4, MAPVK_VK_TO_VSC) << 16) | (1u << 29)));
     }},
};

bool TakeQuit()
{
    MSG msg;
    return PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
}

}  // namespace

TEST_CASE("closing during a job asks the Stop question: Yes stops it, the result tells it as after a Stop, and the window closes once that is answered; No goes on")
{
    for (const TCloseWay& way : kCloseWays) {
        for (const int answer : {IDYES, IDNO}) {
            CAPTURE(way.Name);
            CAPTURE(answer);
            TempDir dir;
            const std::wstring slow = dir / L"slow.bin";
            const std::wstring later = dir / L"later.bin";
            const std::wstring record = dir / L"record.txt";
            WriteFileBytes(slow, Content(kSlowFile, 1));
            WriteFileBytes(later, Content(2000, 2));

            TMainWindow w;
            w.StopAnswer = answer;
            w.AddFiles({slow, later});
            TakeQuit();
            TSaveRecordAnswer save(w, record);
            // Whether the end of the loop was already asked for when the result showed.
            std::optional<bool> quitAtResult;
            TModalAnswerer inner;
            inner = SetModalAnswerer([&](TModalRequest& Request) {
                MSG msg;
                if (Request.ActionButton == TFrmFilesDsty::kSaveRecordButton)
                    quitAtResult = PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE;
                return inner(Request);
            });
            struct TRestore {
                TModalAnswerer& Inner;
                ~TRestore() { SetModalAnswerer(std::move(Inner)); }
            } restore{inner};
            int asked = 0;
            // The close is asked for while the engine is writing the first file.
            w.BeforeEachFile([&](const std::wstring&) {
                if (++asked == 1) {
                    way.Ask(w.Form);
                    PassPumpInterval();
                }
            });
            w.Start();
            REQUIRE(asked >= 1);
            int questions = 0;
            for (const auto& a : w.Asked) questions += a.Request.Text == kStopQuestion;
            CHECK(questions == 1);
            CHECK(IsWindow(w.Form->Handle()));
            CHECK(w.Form->FileProgress() != nullptr);
            CHECK_FALSE(IsWindowVisible(w.ProgressWindow()->Handle()));
            CHECK(w.Rows().empty());
            if (answer == IDNO) {
                // The job went on to its end, and the window stays.
                CHECK(w.Messages() == std::vector<std::wstring>{kAllShredded});
                CHECK_FALSE(FileExists(slow));
                CHECK_FALSE(FileExists(later));
                CHECK_FALSE(TakeQuit());
                continue;
            }
            // The job ended at the file in hand: kept under its own name, the rest untouched.
            CHECK(ReadFileBytes(slow).size() == kSlowFile);
            CHECK(ReadFileBytes(later) == Content(2000, 2));
            CHECK_FALSE(RenamedLeftover(dir.Path()));
            // The user who is leaving is told what the job did not reach, the
            // file in hand among it, as after a Stop, and may save the record;
            // the loop's end is asked for only once that is answered, with the
            // window and its parts still whole.
            REQUIRE(w.Messages().size() == 1);
            CHECK(Lines(w.Messages()[0]) ==
                  std::vector<std::wstring>{kStopped, L"2 files were not reached and stay in the list"});
            CHECK(save.Offered == std::vector<std::wstring>{TFrmFilesDsty::kSaveRecordButton});
            CHECK(quitAtResult == std::optional<bool>(false));
            const std::vector<std::wstring> lines = RecordLines(record);
            CHECK(std::find(lines.begin(), lines.end(), L"  " + later + L": not finished: the job was stopped; 1 file still there") !=
                  lines.end());
            CHECK(std::find(lines.begin(), lines.end(), L"  The job was stopped before its end.") != lines.end());
            CHECK(TakeQuit());
        }
    }
}

// ---- folders made on the Linux side (tests/support/make_odd_trees.sh) -------

namespace {

// The odd trees run.sh made for this run, as Wine names them.
std::wstring OddTrees() { return FixtureFolder("ZT_ODD_TREES"); }

std::vector<uint8_t> Filled(size_t Size, char Fill) { return std::vector<uint8_t>(Size, uint8_t(Fill)); }

// Shreds Entry alone, chosen through the folder picker, after checking that
// the list holds exactly it; gives the result's lines.
std::vector<std::wstring> ShredEntry(TMainWindow& W, const std::wstring& Entry)
{
    W.AddFolder(Entry);
    REQUIRE(W.Rows() == std::vector<TRow>{Row(Entry, L"0K")});
    W.Start();
    REQUIRE(W.Messages().size() == 1);
    return Lines(W.Messages().back());
}

// The paths of the rows, in order.
std::vector<std::wstring> RowPaths(const TMainWindow& W)
{
    std::vector<std::wstring> paths;
    for (const TRow& r : W.Rows()) paths.push_back(r.Path);
    return paths;
}

}  // namespace

TEST_CASE("names the path layer rewrites, device names, a path past 300 characters, other scripts: all shredded")
{
    const std::wstring odd = OddTrees() + L"\\odd";
    REQUIRE(FolderNames(odd).size() == 12);
    TMainWindow w;
    // Their sizes are read by their own names too.
    w.Drop({odd + L"\\dot.", odd + L"\\space ", odd + L"\\con"});
    CHECK(w.Rows() == std::vector<TRow>{Row(odd + L"\\dot.", L"5K"), Row(odd + L"\\space ", L"5K"), Row(odd + L"\\con", L"5K")});
    w.Click(w.Form->btnClear);
    CHECK(ShredEntry(w, odd) == std::vector<std::wstring>{kAllShredded});
    CHECK(w.Rows().empty());
    // Nothing of them is left, under their names or the temporary ones.
    std::vector<std::wstring> left;
    std::function<void(const std::wstring&)> collect = [&](const std::wstring& Folder) {
        for (const std::wstring& n : FolderNames(Folder)) {
            const std::wstring path = Folder + L"\\" + n;
            if (GetFileAttributesW((L"\\\\?\\" + path).c_str()) & FILE_ATTRIBUTE_DIRECTORY) collect(path);
            else left.push_back(path);
        }
    };
    collect(odd);
    CHECK(left == std::vector<std::wstring>{});
    // Nor its folders, whose names tell as much.
    CHECK_FALSE(DirectoryExists(odd));
}

TEST_CASE("links in a folder are left as they are, their targets byte-identical and in place, and the result says so")
{
    const std::wstring trees = OddTrees();
    TMainWindow w;
    const std::vector<std::wstring> lines = ShredEntry(w, trees + L"\\links");
    REQUIRE(lines.size() == 3);
    CHECK(lines[0] == L"2 files were not shredded: 2 links left untouched.");
    // Named in the order the walk met them, and listed so, each with its reason.
    const std::vector<std::wstring> met = RowPaths(w);
    REQUIRE(met.size() == 2);
    CHECK(lines[1] == met[0] + L": link left untouched");
    CHECK(lines[2] == met[1] + L": link left untouched");
    for (const TRow& r : w.Rows()) CHECK((r.Size == L"link" && r.bChecked));
    std::vector<std::wstring> sorted = met;
    std::sort(sorted.begin(), sorted.end());
    CHECK(sorted == std::vector<std::wstring>{trees + L"\\links\\dirlink", trees + L"\\links\\filelink.txt"});
    CHECK(FolderNames(trees + L"\\links") == std::vector<std::wstring>{L"dirlink", L"filelink.txt"});
    CHECK(ReadFileBytes(trees + L"\\outside\\target.txt") == Filled(4000, 'T'));
    CHECK(ReadFileBytes(trees + L"\\outside\\dir\\inside.txt") == Filled(4000, 'U'));
}

TEST_CASE("a list entry that is a link to a folder is the link: what it leads to is untouched")
{
    const std::wstring trees = OddTrees();
    TMainWindow w;
    CHECK(ShredEntry(w, trees + L"\\entrylink") ==
          std::vector<std::wstring>{L"1 file was not shredded: 1 link left untouched.",
                                    trees + L"\\entrylink: link left untouched"});
    CHECK(w.Rows() == std::vector<TRow>{TRow{L"entrylink", trees + L"\\entrylink", L"link", true}});
    CHECK(DirectoryExists(trees + L"\\entrylink"));
    CHECK(ReadFileBytes(trees + L"\\outside\\entrytarget\\one.txt") == Filled(4000, 'V'));
    CHECK(ReadFileBytes(trees + L"\\outside\\entrytarget\\sub\\two.txt") == Filled(4000, 'W'));
}

TEST_CASE("a list entry that is a link to an empty folder, written with separators at its end, leaves that folder")
{
    const std::wstring trees = OddTrees();
    REQUIRE(DirectoryExists(trees + L"\\outside\\empty"));
    TMainWindow w;
    // The removal of the entry's folder once it is done must not look through the link.
    CHECK(ShredEntry(w, trees + L"\\emptylink\\\\") ==
          std::vector<std::wstring>{L"1 file was not shredded: 1 link left untouched.",
                                    trees + L"\\emptylink: link left untouched"});
    CHECK(DirectoryExists(trees + L"\\emptylink"));
    CHECK(DirectoryExists(trees + L"\\outside\\empty"));
}

TEST_CASE("files with other names are left, counted, and their content is whole under every name")
{
    const std::wstring shared = OddTrees() + L"\\shared";
    {
        TMainWindow w;
        CHECK(ShredEntry(w, shared + L"\\single") ==
              std::vector<std::wstring>{L"1 file was not shredded: 1 has other names.",
                                        shared + L"\\single\\only.txt: has other names"});
        CHECK(w.Rows() == std::vector<TRow>{TRow{L"only.txt", shared + L"\\single\\only.txt", L"names", true}});
    }
    {
        TMainWindow w;
        const std::vector<std::wstring> lines = ShredEntry(w, shared + L"\\sel");
        REQUIRE(lines.size() == 3);
        CHECK(lines[0] == L"2 files were not shredded: 2 have other names.");
        std::vector<std::wstring> met = RowPaths(w);
        REQUIRE(met.size() == 2);
        for (size_t i = 0; i < met.size(); ++i) CHECK(lines[i + 1] == met[i] + L": has other names");
        std::sort(met.begin(), met.end());
        CHECK(met == std::vector<std::wstring>{shared + L"\\sel\\one.txt", shared + L"\\sel\\two.txt"});
    }
    CHECK(ReadFileBytes(shared + L"\\single\\only.txt") == Filled(3000, 'c'));
    CHECK(ReadFileBytes(shared + L"\\sel\\one.txt") == Filled(3000, 'a'));
    CHECK(ReadFileBytes(shared + L"\\outside\\one.txt") == Filled(3000, 'a'));
    CHECK(ReadFileBytes(shared + L"\\outside\\two.txt") == Filled(3000, 'b'));
    CHECK(ReadFileBytes(shared + L"\\outside\\only.txt") == Filled(3000, 'c'));
}

TEST_CASE("listed names that read as paths (\"..\\out\", \"a:b\") are counted, and nothing they lead to is touched, by a second Start either")
{
    const std::wstring escape = OddTrees() + L"\\escape";
    const std::wstring out = escape + L"\\out";
    TMainWindow w;
    const std::vector<std::wstring> lines = ShredEntry(w, escape + L"\\sel");
    REQUIRE(lines.size() == 5);
    // "..\out" is a folder: counted with what the job could not see, not among the files.
    CHECK(lines[0] == L"2 files were not shredded: 2 names no path can reach.");
    CHECK(lines[1] == L"1 entry was left as it is: 1 folder no path can reach.");
    const std::vector<std::wstring> met = RowPaths(w);
    REQUIRE(met.size() == 3);
    for (size_t i = 0; i < met.size(); ++i)
        CHECK(lines[i + 2] == met[i] + (met[i] == escape + L"\\sel\\..\\out" ? L": folder no path can reach"
                                                                             : L": name no path can reach"));
    // A second Start on what was left: each row is counted again as the name
    // it is, never resolved as a path (which would lead to the folder "out");
    // with nothing to overwrite there is no question, and the message says why.
    w.Start();
    REQUIRE(w.Messages().size() == 2);
    CHECK(w.StartQuestions().size() == 1);
    CHECK(Lines(w.Messages().back()) ==
          std::vector<std::wstring>{L"Nothing was shredded: the checked entries hold no file to overwrite.",
                                    L"3 names no path can reach are left as they are"});
    CHECK(RowPaths(w) == met);
    std::vector<std::wstring> sorted = met;
    std::sort(sorted.begin(), sorted.end());
    // Each by the folder and the name as listed, never as a path it would lead to.
    CHECK(sorted == std::vector<std::wstring>{escape + L"\\sel\\..\\out", escape + L"\\sel\\..\\out\\victim.txt",
                                              escape + L"\\sel\\col:on"});
    // The plain file went; the three names stay as they were.
    CHECK(FolderNames(escape + L"\\sel") ==
          std::vector<std::wstring>{L"..\\out", L"..\\out\\victim.txt", L"col:on"});
    // The folder beside the selection, which "..\out" would have reached, is whole.
    CHECK(FolderNames(out) == std::vector<std::wstring>{L"inner.txt", L"sub", L"victim.txt"});
    CHECK(ReadFileBytes(out + L"\\victim.txt") == Filled(3000, 'I'));
    CHECK(ReadFileBytes(out + L"\\inner.txt") == Filled(3000, 'J'));
    CHECK(ReadFileBytes(out + L"\\sub\\deep.txt") == Filled(3000, 'L'));
}

TEST_CASE("names no path can reach and an immutable file: no success, the files left counted")
{
    const std::wstring folder = OddTrees() + L"\\unreachable";
    const bool bImmutable = FileExists(OddTrees() + L"\\immutable-made");
    if (!bImmutable) MESSAGE("chattr +i was refused on this machine: the immutable file is an ordinary one here");
    TPendingCleanup cleanup(folder);
    TMainWindow w;
    w.AddFolder(folder);
    w.Start();
    REQUIRE(w.Messages().size() == 1);
    const std::wstring message = w.Messages().back();
    std::vector<std::wstring> stays = {L"line\nbreak.txt", L"star*.txt", L"tab\there.txt", L"what?.txt"};
    // Each left file is named after the counting line, as the walk met it (a
    // name holding a line break breaks its line).
    std::wstring named;
    for (const TRow& r : w.Rows())
        named += L"\n" + r.Path + L": " + (r.Size == L"restart" ? kAtRestartDenied : L"name no path can reach");
    if (bImmutable) {
        // Wine's DeleteFileW answers TRUE for it; it is still there, unwritten, and handed to the restart.
        CHECK(message == L"5 files were not shredded: 4 names no path can reach, 1 could not be overwritten." + named +
                             L"\n" + kSomeAtRestart);
        stays.push_back(L"immutable.txt");
        CHECK(DeletionPending(folder + L"\\immutable.txt"));
    } else {
        CHECK(message == L"4 files were not shredded: 4 names no path can reach." + named);
    }
    std::vector<std::wstring> listed;
    for (const TRow& r : w.Rows()) listed.push_back(ExtractFileName(r.Path));
    std::sort(listed.begin(), listed.end());
    std::sort(stays.begin(), stays.end());
    CHECK(listed == stays);
    std::sort(stays.begin(), stays.end());
    CHECK(FolderNames(folder) == stays);
}

// ---- roots, system folders and the user's own folders ---------------------

namespace {

std::wstring ShellFolder(int Csidl)
{
    wchar_t path[MAX_PATH];
    REQUIRE(SUCCEEDED(SHGetFolderPathW(nullptr, Csidl, nullptr, SHGFP_TYPE_CURRENT, path)));
    return path;
}

std::wstring RefusedText(const std::wstring& Folder)
{
    return L"\"" + Folder + L"\" cannot be shredded: it is a drive or share root, a system folder or a folder that holds one.";
}

}  // namespace

TEST_CASE("a root or a system folder never enters the list, from the folder picker or a drop, and is named in a message")
{
    const std::wstring driveC = FixtureFolder("WINEPREFIX") + L"\\drive_c";
    REQUIRE(DirectoryExists(driveC + L"\\windows"));
    const std::wstring windows = ShellFolder(CSIDL_WINDOWS);
    const std::wstring profile = ShellFolder(CSIDL_PROFILE);
    const std::vector<std::wstring> refused = {
        L"Z:\\",                                   // under Wine the whole Linux file system
        L"C:\\",
        L"Y:\\",                                   // a drive mapped to a folder by run.sh
        L"\\\\server\\share",
        L"\\\\server\\share\\",
        // A share is known by its name alone, however it is written.
        L"\\\\server\\share\\.",
        L"//server/share/sub/..",
        L"\\\\?\\UNC\\server\\share\\",
        L"\\\\?\\UNC\\server\\share\\.",
        // Wine's host names of the whole Linux file system, and a drive through the object manager.
        L"\\\\?\\unix\\",
        L"\\\\?\\unix\\tmp\\..",
        L"\\\\?\\GLOBALROOT\\??\\Z:\\",
        windows,
        ShellFolder(CSIDL_PROGRAM_FILES),
        ExtractFileDir(profile),                  // the folder of the profiles
        profile,
        driveC,                                    // C:\ reached through Z:, so it holds the Windows folder
        windows + L"\\..",                         // C:\ again, written another way
    };
    TempDir dir;
    const std::wstring ok = dir / L"ok";
    MakeDirs(ok);
    TMainWindow w;
    for (const std::wstring& folder : refused) {
        CAPTURE(WideToUtf8(folder));
        w.AddFolder(folder);
        CHECK(w.Rows().empty());
        REQUIRE_FALSE(w.Messages().empty());
        CHECK(w.Messages().back() == RefusedText(folder));
        w.Drop({ok, folder});
        CHECK(w.Rows() == std::vector<TRow>{Row(ok, L"0K")});
        CHECK(w.Messages().back() == RefusedText(folder));
        w.Click(w.Form->btnClear);
    }
    // An ordinary folder, and one inside the profile, are taken without a word.
    const size_t messages = w.Messages().size();
    w.AddFolder(ok);
    w.AddFolder(profile + L"\\Temp");
    CHECK(w.Rows() == std::vector<TRow>{Row(ok, L"0K"), Row(profile + L"\\Temp", L"0K")});
    CHECK(w.Messages().size() == messages);
}

TEST_CASE("a drop of paths that name nothing (a wildcard, a character no name holds, a relative path, no such share) lists none of them and names them")
{
    TempDir dir;
    const std::wstring ok = dir / L"ok.txt";
    WriteFileBytes(ok, 10, 'a');
    WriteFileBytes(dir / L"other.txt", 10, 'b');
    const std::vector<std::wstring> nothing = {dir / L"*.txt", dir / L"o?her.txt", dir / L"a|b", L"other.txt",
                                               L"\\\\zt-no-such-server\\share\\x.txt"};
    std::vector<std::wstring> dropped = nothing;
    dropped.insert(dropped.begin() + 2, ok);
    TMainWindow w;
    w.Drop(dropped);
    CHECK(w.Rows() == std::vector<TRow>{Row(ok, L"1K")});
    std::wstring text = L"These paths do not exist and were not listed:";
    for (const std::wstring& path : nothing) text += L"\n\"" + path + L"\"";
    CHECK(w.Messages() == std::vector<std::wstring>{text});
}

TEST_CASE("the removals after an entry leave a drive root and the user's known folders in place, even when empty")
{
    SUBCASE("a drive root")
    {
        const std::wstring root = OddTrees() + L"\\driveroot";
        REQUIRE(DirectoryExists(L"Y:\\"));
        WriteFileBytes(L"Y:\\sel\\f.bin", Content(3000, 1));
        REQUIRE(FileExists(root + L"\\sel\\f.bin"));
        TMainWindow w;
        CHECK(ShredEntry(w, L"Y:\\sel") == std::vector<std::wstring>{kAllShredded});
        CHECK(w.Rows().empty());
        CHECK_FALSE(DirectoryExists(L"Y:\\sel"));
        CHECK(DirectoryExists(root));
    }
    for (const wchar_t* value : {L"Desktop", L"Personal"}) {
        CAPTURE(WideToUtf8(value));
        TempDir dir;
        const std::wstring known = dir / L"Known";
        WriteFileBytes(known + L"\\sel\\f.bin", Content(3000, 2));
        WriteFileBytes(known + L"\\single.bin", Content(3000, 3));
        TKnownFolderMoved moved(value, known);
        REQUIRE(SameTextAscii(ShellFolder(std::wstring(value) == L"Desktop" ? CSIDL_DESKTOPDIRECTORY : CSIDL_PERSONAL), known));
        TMainWindow w;
        // A file entry and a folder entry: the folder of the one, the parent of the other.
        w.AddFiles({known + L"\\single.bin"});
        w.AddFolder(known + L"\\sel");
        REQUIRE(w.Rows() == std::vector<TRow>{Row(known + L"\\single.bin", L"3K"), Row(known + L"\\sel", L"0K")});
        w.Start();
        CHECK(w.Messages() == std::vector<std::wstring>{kAllShredded});
        CHECK_FALSE(FileExists(known + L"\\single.bin"));
        CHECK_FALSE(DirectoryExists(known + L"\\sel"));
        CHECK(DirectoryExists(known));
    }
}

// ---- what a job leaves: listed again, each with its reason ------------------

namespace {

// A folder's names in the order its listing gives them, which is the order a
// walk meets them.
std::vector<std::wstring> ListingOrder(const std::wstring& Folder)
{
    std::vector<std::wstring> names;
    for (TFolderListing list(Folder); list.Have(); list.Next()) names.push_back(list.Data().cFileName);
    return names;
}

struct TWhy {
    std::wstring Word;  // in the Size column's place
    std::wstring Text;  // in the message
};

}  // namespace

TEST_CASE("every reason's word fits the Size column whole")
{
    TMainWindow w;
    HWND list = w.Form->lvFilesList->Handle();
    const int column = int(SendMessageW(list, LVM_GETCOLUMNWIDTH, 2, 0));
    REQUIRE(column == 50);
    // A sub-item's text keeps a margin on each side of the column.
    constexpr int kMargins = 12;
    // Every reason a row can show, from the one table of them.
    for (const TLeftReasonRow& row : LeftReasonRows()) {
        if (!row.Word) continue;
        const TLeftReason reason = row.Reason;
        for (const bool bAtRestart : {false, true}) {
            const std::wstring word = TFrmFilesDsty::LeftReason(TLeftFile{L"", reason, bAtRestart}).Word;
            CAPTURE(WideToUtf8(word));
            CHECK(int(SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, LPARAM(word.c_str())) + kMargins) <= column);
        }
    }
}

TEST_CASE("after a job the list holds exactly the files left, checked, in the order met, each with its reason; one more Start tries them again")
{
    const std::wstring left = OddTrees() + L"\\left";
    const std::wstring held = left + L"\\held.bin";
    TPendingCleanup cleanup(left);
    auto holder = std::make_unique<TChild>(ShredHelperExe(), L"hold \"" + held + L"\"");
    const std::map<std::wstring, TWhy> why = {
        {L"held.bin", {L"restart", kAtRestartInUse}},
        {L"filelink.txt", {L"link", L"link left untouched"}},
        {L"what?.txt", {L"no path", L"name no path can reach"}},
    };
    std::vector<TRow> want, wantAfter;
    std::wstring named, namedAfter;
    for (const std::wstring& name : ListingOrder(left)) {
        auto it = why.find(name);
        if (it == why.end()) continue;
        want.push_back(TRow{name, left + L"\\" + name, it->second.Word, true});
        named += L"\n" + left + L"\\" + name + L": " + it->second.Text;
        if (name == L"held.bin") continue;
        // A second Start counts a name no path reaches as it stands, before
        // it walks anything: that one is met first.
        const bool bFirst = it->second.Word == L"no path";
        wantAfter.insert(bFirst ? wantAfter.begin() : wantAfter.end(), want.back());
        const std::wstring line = L"\n" + left + L"\\" + name + L": " + it->second.Text;
        namedAfter = bFirst ? line + namedAfter : namedAfter + line;
    }
    REQUIRE(want.size() == 3);

    TMainWindow w;
    w.AddFolder(left);
    REQUIRE(w.Rows() == std::vector<TRow>{Row(left, L"0K")});
    w.Start();
    CHECK(w.Messages() == std::vector<std::wstring>{L"3 files were not shredded: 1 link left untouched, 1 name no path "
                                                    L"can reach, 1 could not be overwritten." + named + L"\n" +
                                                    kSomeAtRestart});
    CHECK(w.Rows() == want);
    CHECK_FALSE(FileExists(left + L"\\plain1.txt"));
    CHECK_FALSE(FileExists(left + L"\\plain2.txt"));

    // The other program has let go: the same Start shreds the held file and
    // leaves the other two listed, as they were.
    holder.reset();
    CHECK(ReadFileBytes(held) == Filled(2500, 'A'));
    w.Start();
    CHECK(w.Messages().back() ==
          L"2 files were not shredded: 1 link left untouched, 1 name no path can reach." + namedAfter);
    CHECK(w.Rows() == wantAfter);
    CHECK_FALSE(FileExists(held));
    CHECK(ReadFileBytes(OddTrees() + L"\\outside\\target.txt") == Filled(4000, 'T'));
}

TEST_CASE("more than ten files left: the message names ten and says how many more; the list holds them all")
{
    const std::wstring many = OddTrees() + L"\\many";
    std::vector<std::wstring> unreachable;
    for (const std::wstring& name : ListingOrder(many))
        if (name != L"plain.txt") unreachable.push_back(many + L"\\" + name);
    REQUIRE(unreachable.size() == 12);
    TMainWindow w;
    std::vector<std::wstring> want = {L"12 files were not shredded: 12 names no path can reach."};
    for (size_t i = 0; i < 10; ++i) want.push_back(unreachable[i] + L": name no path can reach");
    want.push_back(L"and 2 more, still in the list");
    CHECK(ShredEntry(w, many) == want);
    CHECK(RowPaths(w) == unreachable);
    CHECK_FALSE(FileExists(many + L"\\plain.txt"));
}

TEST_CASE("a stopped job lists what it left before the stop, then the files it never reached")
{
    TempDir dir;
    const std::wstring link = OddTrees() + L"\\links\\filelink.txt";
    const std::wstring slow = dir / L"slow.bin";
    const std::wstring later = dir / L"later.bin";
    WriteFileBytes(slow, Content(kSlowFile, 1));
    WriteFileBytes(later, Content(2000, 2));
    TMainWindow w;
    w.AddFiles({link, slow, later});
    TButton* stop = w.ProgressControl<TButton>(L"btnStop");
    bool bClicked = false;
    w.BeforeEachFile([&](const std::wstring& File) {
        if (File != slow || bClicked) return;
        bClicked = true;
        PostMessageW(stop->Handle(), BM_CLICK, 0, 0);
        PassPumpInterval();
    });
    w.Start();
    REQUIRE(bClicked);
    CHECK(w.Messages() == std::vector<std::wstring>{kStopped + L"\n2 files were not reached and stay in the list" +
                                                    L"\n1 file was not shredded: 1 link left untouched.\n" + link +
                                                    L": link left untouched"});
    CHECK(w.Rows() == std::vector<TRow>{TRow{L"filelink.txt", link, L"link", true}, TRow{L"slow.bin", slow, L"3M", true},
                                        TRow{L"later.bin", later, L"2K", true}});
    CHECK(ReadFileBytes(slow).size() == kSlowFile);
    CHECK(ReadFileBytes(later) == Content(2000, 2));
}

TEST_CASE("what a walk cannot see is counted and listed: an entry past the length limit or in a closed folder, a folder that cannot be listed, one that hides names")
{
    const std::wstring unseen = OddTrees() + L"\\unseen";
    const std::wstring denied = unseen + L"\\denied";
    // Made on the Linux side a folder at a time: 18 names of 240 letters.
    std::wstring beyondFile = unseen + L"\\beyond";
    for (int i = 0; i < 18; ++i) beyondFile += L"\\" + std::wstring(240, L'b');
    beyondFile += L"\\far.txt";
    // Root passes a folder's mode; run.sh runs this test without that power.
    const bool bDenied = TFolderListing(denied).Error() == ERROR_ACCESS_DENIED;
    if (!bDenied) MESSAGE("this test runs with the power to list a folder of mode 000: the closed folder is an open one here");

    TMainWindow w;
    w.AddFiles({beyondFile});
    if (bDenied) w.AddFiles({denied + L"\\a.txt"});
    w.AddFolder(unseen);
    w.Start();
    REQUIRE(w.Messages().size() == 1);
    const std::vector<std::wstring> lines = Lines(w.Messages().back());
    const std::vector<TRow> rows = w.Rows();

    // The two entries first, in list order; then the walk's folders.
    std::vector<TRow> want = {TRow{L"far.txt", beyondFile, L"unread", true}};
    if (bDenied) want.push_back(TRow{L"a.txt", denied + L"\\a.txt", L"unread", true});
    REQUIRE(rows.size() >= want.size());
    CHECK(std::vector<TRow>(rows.begin(), rows.begin() + std::ptrdiff_t(want.size())) == want);
    // What the walk met inside the folder entry, in any order: the chain,
    // walked through its folders' handles past the length a path can have,
    // whose file at the end no path can name for the engine; the closed
    // folder; the two that hold only what Wine's listings leave out (a
    // dangling link, a loop of links).
    std::vector<std::wstring> walked;
    for (auto r = rows.begin() + std::ptrdiff_t(want.size()); r != rows.end(); ++r) {
        walked.push_back(r->Size + L" " + (r->Path.size() > 1000 ? L"(the chain)" : r->Path.substr(unseen.size())));
        CHECK(r->bChecked);
    }
    std::sort(walked.begin(), walked.end());
    std::vector<std::wstring> wantWalked = {L"hidden \\hiding", L"hidden \\mixed", L"no path (the chain)"};
    if (bDenied) wantWalked.push_back(L"unlisted \\denied");
    std::sort(wantWalked.begin(), wantWalked.end());
    CHECK(walked == wantWalked);

    const unsigned entries = bDenied ? 2 : 1, unlisted = bDenied ? 1 : 0;
    REQUIRE(lines.size() == 2 + rows.size());
    CHECK(lines[0] == L"1 file was not shredded: 1 name no path can reach.");
    CHECK(lines[1] == IntToStr(entries + unlisted + 2) + L" entries were left as they are: " + IntToStr(entries) +
                          L" could not be reached, " +
                          (unlisted ? IntToStr(unlisted) + L" folder could not be listed, " : std::wstring()) +
                          L"2 folders hold links that lead nowhere or names their listings hide.");
    // The closed folder, and the entry in it, with what the system said of them.
    for (size_t i = 0; i < rows.size(); ++i) {
        const bool bClosed = rows[i].Path.rfind(denied, 0) == 0;
        const std::wstring reason = rows[i].Size == L"unread"     ? L"could not be reached"
                                    : rows[i].Size == L"unlisted" ? L"folder could not be listed"
                                    : rows[i].Size == L"no path"  ? L"name no path can reach"
                                                                  : L"folder holds links that lead nowhere or names its listing hides";
        CHECK(lines[i + 2] == rows[i].Path + L": " + reason + (bClosed ? L" (access denied)" : L""));
    }
    // The one file the walk could see went, and its folder's own file too;
    // the folders that still hold something stay.
    CHECK_FALSE(FileExists(unseen + L"\\plain.txt"));
    CHECK_FALSE(FileExists(unseen + L"\\mixed\\own.txt"));
    CHECK(DirectoryExists(unseen + L"\\hiding"));
    CHECK(DirectoryExists(unseen + L"\\mixed"));
    CHECK(DirectoryExists(denied));
}

// ---- a chosen program that is running ---------------------------------------

namespace {

std::wstring EndQuestion(const std::wstring& Program)
{
    return L"The program \"" + Program + L"\" is running, so its file cannot be shredded.\n"
           L"End that program now? Anything it has not saved is lost.";
}

}  // namespace

TEST_CASE("a chosen program that is running: the user is asked, naming it; Yes ends it and shreds it, No leaves both; a Start once it has ended shreds it")
{
    for (int answer : {IDYES, IDNO}) {
        CAPTURE(answer);
        TempDir dir;
        TPendingCleanup cleanup(dir);
        // A copy of the helper in a folder of the test's own, holding its own file.
        const std::wstring program = dir / L"tool.exe";
        REQUIRE(CopyFileW(ShredHelperExe().c_str(), program.c_str(), FALSE));
        const std::vector<uint8_t> before = ReadFileBytes(program);
        std::optional<TChild> running(std::in_place, program, L"self");
        TMainWindow w;
        w.QuestionAnswer = answer;
        w.AddFiles({program});
        w.Start();
        REQUIRE(w.Messages().size() == 2);
        CHECK(w.Messages()[0] == EndQuestion(program));
        const TAsked& asked = w.Asked[w.Asked.size() - 2];
        CHECK((asked.Request.Style & (MB_TYPEMASK | MB_ICONMASK | MB_DEFMASK)) == UINT(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
        CHECK(asked.Request.Caption == Application->Title());
        CHECK(asked.bJobRunning);
        if (answer == IDYES) {
            CHECK(running->ExitCode(5000) == DWORD(ERROR_PROCESS_ABORTED));
            CHECK_FALSE(FileExists(program));
            CHECK(w.Messages()[1] == kAllShredded);
            CHECK(w.Rows().empty());
        } else {
            CHECK(running->Running());
            // Never touched, so not "could not be removed": kept running, in words of its own.
            CHECK(w.Messages()[1] == L"1 file was not shredded: 1 is in use by a program left running.\n" + program +
                                         L": a program runs it and was left running");
            CHECK(w.Rows() == std::vector<TRow>{TRow{L"tool.exe", program, L"running", true}});
            // Kept as it is: its own name, its own bytes, no restart request.
            CHECK(FolderNames(dir.Path()) == std::vector<std::wstring>{L"tool.exe"});
            CHECK_FALSE(DeletionPending(program));
            // Once the program has ended, one Start shreds it.
            running.reset();
            CHECK(ReadFileBytes(program) == before);
            w.Start();
            REQUIRE(w.Messages().size() == 3);
            CHECK(w.Messages()[2] == kAllShredded);
            CHECK(FolderNames(dir.Path()).empty());
            CHECK(w.Rows().empty());
        }
    }
}

TEST_CASE("a running program that could not be shredded anyway (immutable) is not asked about, and runs on")
{
    const std::wstring programs = OddTrees() + L"\\programs";
    if (!FileExists(programs + L"\\immutable-made")) {
        MESSAGE("chattr +i was refused on this machine: no immutable program to try");
        return;
    }
    const std::wstring program = programs + L"\\immutable.exe";
    TPendingCleanup cleanup(programs);
    TChild running(program, L"self");
    TMainWindow w;
    w.QuestionAnswer = IDYES;
    w.AddFiles({program});
    w.Start();
    CHECK(w.Messages() == std::vector<std::wstring>{L"1 file was not shredded: 1 could not be overwritten.\n" + program +
                                                    L": " + kAtRestartDenied + L"\n" + kSomeAtRestart});
    CHECK(running.Running());
    CHECK(w.Rows() == std::vector<TRow>{TRow{L"immutable.exe", program, L"restart", true}});
}

TEST_CASE("a folder left by a free-space run that died is removed at the next start, and only what a run makes")
{
    // As a power cut leaves it: fill and record files, record folders, and
    // the record of the run in the program's key, the folder's identity with it.
    TempDir dir;
    const std::wstring work = TFreeSpaceWipe::WorkFolderOf(dir.Path());
    for (const wchar_t* name : {L"fill0", L"fill1", L"r0", L"d0\\r0", L"d0\\d1\\r7", L"d1\\r2"})
        WriteFileBytes(work + L"\\" + name, 4096, 0x5A);
    auto setValue = [](const wchar_t* Name, const std::wstring& Value) {
        REQUIRE(RegSetKeyValueW(HKEY_CURRENT_USER, L"SOFTWARE\\Zentrill", Name, REG_SZ, Value.c_str(),
                                DWORD((Value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS);
    };
    TWorkFolder made{work, {}};
    REQUIRE(GetFileIdentity(work, made.Identity));
    auto recorded = [&] {
        setValue(TFreeSpaceRun::LeftoverValue, work);
        setValue(TFreeSpaceRun::LeftoverIdentityValue, made.IdentityText());
    };
    auto record = [] {
        wchar_t value[1024];
        DWORD size = sizeof(value);
        return RegGetValueW(HKEY_CURRENT_USER, L"SOFTWARE\\Zentrill", TFreeSpaceRun::LeftoverValue, RRF_RT_REG_SZ,
                            nullptr, value, &size) == ERROR_SUCCESS;
    };
    const std::vector<std::wstring> all = {L"d0", L"d1", L"fill0", L"fill1", L"r0"};

    SUBCASE("all of it a run's own: the folder goes, and the record with it")
    {
        TMainWindow w(recorded);
        CHECK_FALSE(DirectoryExists(work));
        CHECK_FALSE(record());
        CHECK(FolderNames(dir.Path()).empty());
        CHECK(w.Messages().empty());
    }
    SUBCASE("something of the user's in it stays, and so does the folder that holds it; a message names it")
    {
        WriteFileBytes(work + L"\\notes.txt", Content(300, 1));
        WriteFileBytes(work + L"\\d0\\fill", Content(300, 2));
        TMainWindow w(recorded);
        CHECK(FolderNames(work) == std::vector<std::wstring>{L"d0", L"notes.txt"});
        CHECK(FolderNames(work + L"\\d0") == std::vector<std::wstring>{L"fill"});
        CHECK(ReadFileBytes(work + L"\\notes.txt") == Content(300, 1));
        std::vector<std::wstring> named = w.Messages();
        REQUIRE(named.size() == 1);
        CHECK(named[0].starts_with(L"The free-space run's folder \"" + work +
                                   L"\" holds what Zentrill did not make there; it was left, and the folder with it:"));
        CHECK(named[0].find(L"\n\"" + work + L"\\notes.txt\"") != std::wstring::npos);
        CHECK(named[0].find(L"\n\"" + work + L"\\d0\\fill\"") != std::wstring::npos);
        // The run's own are gone: nothing is tried again.
        CHECK_FALSE(record());
    }
    const std::wstring notOurs = L"The folder \"" + work +
                                 L"\", recorded by a free-space run that did not end, is not the folder that run made; "
                                 L"nothing in it was removed.";
    SUBCASE("a record naming a folder of another identity (a changed value) removes nothing, and says so")
    {
        TWorkFolder other = made;
        other.Identity.Index += 1;
        TMainWindow w([&] {
            setValue(TFreeSpaceRun::LeftoverValue, work);
            setValue(TFreeSpaceRun::LeftoverIdentityValue, other.IdentityText());
        });
        CHECK(FolderNames(work) == all);
        CHECK(w.Messages() == std::vector<std::wstring>{notOurs});
        CHECK_FALSE(record());
    }
    SUBCASE("a record without the folder's identity removes nothing, and says so")
    {
        TMainWindow w([&] { setValue(TFreeSpaceRun::LeftoverValue, work); });
        CHECK(FolderNames(work) == all);
        CHECK(w.Messages() == std::vector<std::wstring>{notOurs});
        CHECK_FALSE(record());
    }
}

TEST_CASE("what the question counted is what is destroyed: a folder changed while the question is open")
{
    const std::vector<std::wstring> names{L"f1.txt", L"f2.txt", L"f3.txt"};
    struct TCase {
        const char* Name;
        bool bReplaceByLink;  // else a file is added
    };
    for (const TCase c : {TCase{"a file added", false}, TCase{"the folder replaced by a link to another", true}}) {
        CAPTURE(c.Name);
        TempDir dir;
        const std::wstring chosen = dir / L"chosen";
        const std::wstring outside = dir / L"outside";
        for (const std::wstring& n : names) {
            WriteFileBytes(chosen + L"\\" + n, Filled(3000, 'c'));
            WriteFileBytes(outside + L"\\" + n, Filled(5000, 'o'));
        }
        TMainWindow w;
        w.AddFolder(chosen);
        REQUIRE(RowPaths(w) == std::vector<std::wstring>{chosen});
        w.OnStartQuestion = [&] {
            if (c.bReplaceByLink) ReplaceByLinkOnLinuxSide(chosen, outside);
            else WriteFileBytes(chosen + L"\\late.txt", Filled(700, 'l'));
        };
        w.Start();
        REQUIRE(w.StartQuestions().size() == 1);
        CHECK(w.StartQuestions()[0].Request.Text.rfind(L"Shred 3 files in 1 folder, 8.8 KiB in all?", 0) == 0);
        REQUIRE(w.Messages().size() == 1);
        const std::vector<std::wstring> lines = Lines(w.Messages()[0]);
        // Nothing outside what was counted is touched.
        for (const std::wstring& n : names) CHECK(ReadFileBytes(outside + L"\\" + n) == Filled(5000, 'o'));
        if (!c.bReplaceByLink) {
            for (const std::wstring& n : names) CHECK_FALSE(FileExists(chosen + L"\\" + n));
            CHECK(ReadFileBytes(chosen + L"\\late.txt") == Filled(700, 'l'));
            CHECK(lines == std::vector<std::wstring>{L"1 entry was left as it is: 1 folder holds entries added after the count.",
                                                     chosen + L": folder holds entries added after the count, left as they are"});
            CHECK(RowPaths(w) == std::vector<std::wstring>{chosen});
        } else {
            // The chosen files, moved aside with their folder, are left and
            // counted: never passed off as shredded.
            CHECK(w.Messages()[0] != kAllShredded);
            CHECK((GetFileAttributesW(chosen.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0);
            CHECK(FolderNames(chosen + L".away") == names);
        }
    }
}

TEST_CASE("an entry whose path opens another object than when it was listed is left, named and stays listed")
{
    // Files chosen one by one; their folder then moved aside and a link to a
    // folder holding files of the same names put in its place.
    TempDir dir;
    const std::wstring chosen = dir / L"chosen";
    const std::wstring outside = dir / L"outside";
    for (const wchar_t* n : {L"a.txt", L"b.txt"}) {
        WriteFileBytes(chosen + L"\\" + n, Filled(3000, 'c'));
        WriteFileBytes(outside + L"\\" + n, Filled(4000, 'o'));
    }
    TMainWindow w;
    w.AddFiles({chosen + L"\\a.txt", chosen + L"\\b.txt"});
    REQUIRE(RowPaths(w) == std::vector<std::wstring>{chosen + L"\\a.txt", chosen + L"\\b.txt"});
    ReplaceByLinkOnLinuxSide(chosen, outside);
    w.Start();
    // Nothing is left to overwrite: no question, and the message says why.
    CHECK(w.StartQuestions().empty());
    CHECK(Lines(w.Messages().back()) ==
          std::vector<std::wstring>{L"Nothing was shredded: the checked entries hold no file to overwrite.",
                                    L"2 entries changed since they were listed and were left as they are"});
    CHECK(RowPaths(w) == std::vector<std::wstring>{chosen + L"\\a.txt", chosen + L"\\b.txt"});
    for (const wchar_t* n : {L"a.txt", L"b.txt"}) {
        CHECK(ReadFileBytes(outside + L"\\" + n) == Filled(4000, 'o'));
        CHECK(ReadFileBytes(chosen + L".away\\" + n) == Filled(3000, 'c'));
    }
}

TEST_CASE("the question counts what will be overwritten; a link is said apart, and one file is \"it\"")
{
    TempDir dir;
    const std::wstring sel = dir / L"sel";
    WriteFileBytes(sel + L"\\a.txt", Filled(1000, 'a'));
    MakeDirs(dir / L"outside");
    WriteFileBytes(dir / L"outside\\big.txt", Filled(50000, 'o'));
    LinkOnLinuxSide(sel + L"\\dirlink", dir / L"outside");
    TMainWindow w;
    w.StartAnswer = IDNO;
    w.AddFolder(sel);
    w.Start();
    REQUIRE(w.StartQuestions().size() == 1);
    CHECK(w.StartQuestions()[0].Request.Text ==
          L"Shred 1 file in 1 folder, 1000 bytes in all?\n1 link stays as it is.\n\n\"sel\"\n\n"
          L"It is overwritten and deleted. This cannot be undone.");
}

TEST_CASE("a chosen folder the system will not remove is named, never a success")
{
    TempDir dir;
    const std::wstring chosen = dir / L"chosen";
    WriteFileBytes(chosen + L"\\a.txt", Filled(1000, 'a'));
    WriteFileBytes(chosen + L"\\b.txt", Filled(2000, 'b'));
    // Another program holds the folder open without sharing its deletion.
    TChild holder(ShredHelperExe(), L"holddir \"" + chosen + L"\"");
    TMainWindow w;
    w.AddFolder(chosen);
    w.Start();
    CHECK_FALSE(FileExists(chosen + L"\\a.txt"));
    CHECK_FALSE(FileExists(chosen + L"\\b.txt"));
    CHECK(DirectoryExists(chosen));
    CHECK(Lines(w.Messages().back()) ==
          std::vector<std::wstring>{L"1 entry was left as it is: 1 folder could not be removed.",
                                    chosen + L": folder could not be removed"});
    CHECK(w.Rows() == std::vector<TRow>{TRow{L"chosen", chosen, L"stays", true}});
}

TEST_CASE("rows a Stop kept are known by what the job listed: their folder swapped for a link since leads nowhere")
{
    TempDir dir;
    const std::wstring tree = dir / L"tree";
    const std::wstring outside = dir / L"outside";
    const std::vector<std::wstring> names{L"f1.bin", L"f2.bin", L"f3.bin"};
    for (const std::wstring& n : names) {
        WriteFileBytes(tree + L"\\" + n, Content(kSlowFile, 5));
        WriteFileBytes(outside + L"\\" + n, Filled(900, 'o'));
    }
    TMainWindow w;
    w.AddFolder(tree);
    TButton* stop = w.ProgressControl<TButton>(L"btnStop");
    bool bStopped = false;
    w.BeforeEachFile([&](const std::wstring&) {
        if (bStopped) return;
        bStopped = true;
        PostMessageW(stop->Handle(), BM_CLICK, 0, 0);
        PassPumpInterval();
    });
    w.Start();
    REQUIRE(RowPaths(w).size() == 3);
    ReplaceByLinkOnLinuxSide(tree, outside);
    w.Start();
    CHECK(w.StartQuestions().size() == 1);
    CHECK(Lines(w.Messages().back()) ==
          std::vector<std::wstring>{L"Nothing was shredded: the checked entries hold no file to overwrite.",
                                    L"3 entries changed since they were listed and were left as they are"});
    for (const std::wstring& n : names) {
        CHECK(ReadFileBytes(outside + L"\\" + n) == Filled(900, 'o'));
        CHECK(ReadFileBytes(tree + L".away\\" + n).size() == kSlowFile);
    }
    CHECK(RowPaths(w).size() == 3);
}

namespace {

// Start, then Save Record... in the result message, the record saved as To;
// the save picker's request.
TModalRequest SaveRecordOfJob(TMainWindow& W, const std::wstring& To)
{
    W.Picks.push_back(std::vector<std::wstring>{To});
    TModalAnswerer inner = SetModalAnswerer(nullptr);
    SetModalAnswerer([&inner](TModalRequest& Request) {
        if (Request.OnAction) Request.OnAction();
        return inner(Request);
    });
    W.Start();
    SetModalAnswerer(std::move(inner));
    const std::vector<TModalRequest> pickers = W.Pickers();
    REQUIRE(!pickers.empty());
    REQUIRE(pickers.back().Kind == TModalKind::SaveFile);
    CHECK(FileExists(To));
    return pickers.back();
}

std::wstring ProfileFolder()
{
    PWSTR path = nullptr;
    REQUIRE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &path)));
    const std::wstring out = path;
    CoTaskMemFree(path);
    return out;
}

}  // namespace

TEST_CASE("Save Record... opens in Documents first, then where the last record went, never in a folder the job worked in")
{
    TempDir dir;
    TPendingCleanup cleanup(dir);
    const std::wstring docs = dir / L"Documents";
    const std::wstring records = dir / L"records";
    const std::wstring notes = dir / L"tree\\notes";
    for (const std::wstring& folder : {docs, records, notes, dir / L"elsewhere"}) MakeDirs(folder);
    TKnownFolderMoved moved(L"Personal", docs);
    TMainWindow w;
    // Each job one file of a folder of its own, added through the picker: the
    // folder the pickers used last is always the job's.
    auto job = [&](const std::wstring& File) {
        WriteFileBytes(File, 10, 'j');
        w.AddFiles({File});
    };

    job(dir / L"first\\a.txt");
    CHECK(SaveRecordOfJob(w, records + L"\\r1.txt").InitialDir == docs);
    job(dir / L"second\\b.txt");
    CHECK(SaveRecordOfJob(w, notes + L"\\r2.txt").InitialDir == records);
    {
        // The last record's folder lies in a folder the job shreds, and stays:
        // a file another process holds keeps it.
        const std::wstring held = notes + L"\\held.bin";
        WriteFileBytes(held, 10, 'h');
        TChild holder(ShredHelperExe(), L"hold \"" + held + L"\"");
        w.AddFolder(dir / L"tree");
        CHECK(SaveRecordOfJob(w, records + L"\\r3.txt").InitialDir == docs);
        REQUIRE(DirectoryExists(notes));
    }
    w.Click(w.Form->btnClear);
    // The last record's folder holds a file the job shreds.
    job(records + L"\\old.txt");
    CHECK(SaveRecordOfJob(w, dir / L"elsewhere\\r4.txt").InitialDir == docs);
    // The last record's folder gone.
    RemoveTree(dir / L"elsewhere");
    job(dir / L"third\\c.txt");
    CHECK(SaveRecordOfJob(w, docs + L"\\r5.txt").InitialDir == docs);
    // Documents, the last record's folder too, holds what the job shreds: the profile.
    job(docs + L"\\d.txt");
    CHECK(SaveRecordOfJob(w, records + L"\\r6.txt").InitialDir == ProfileFolder());
}
