// Plays the user of a running zentrill.exe from another process, the way a
// person would: finds its windows by their titles, clicks buttons, types into
// the real file and folder pickers, ticks the list with the keyboard, reads
// the message boxes and answers them. Pointer-carrying list and tree messages
// are sent with their structures placed in the program's own memory, since
// they are not carried across processes.
//
//   zt_driver ready                               returns at once (the prefix is made)
//   zt_driver dump PROGRAM                        lists the program's windows
//   zt_driver shred PROGRAM FOLDER KEEP GONE TREE FOLDER holds the files KEEP and GONE, TREE is a
//                                                 folder below FOLDER's parent; adds both files
//                                                 and TREE, unticks KEEP, Start and Enter on its
//                                                 question (No), then Start, Yes, OK, closes
//   zt_driver stop PROGRAM FILE                   adds FILE, Start, Yes, Stop once it is under way,
//                                                 Yes, OK; the file stays listed
//   zt_driver held PROGRAM                        Start on the list as it is, Yes; returns once the
//                                                 job asks about a running program of its list,
//                                                 the question left open: the job waits there
//   zt_driver leaving PROGRAM                     with the job held so: Exit, Yes, No to the held
//                                                 question; returns once the stopped job's result
//                                                 shows, left open
//   zt_driver keep PROGRAM                        with the job held so: No, the program runs on and
//                                                 the job goes on
//   zt_driver exitheld PROGRAM RECORD             with the job held so: Exit, Yes to the Stop question,
//                                                 No to the held one; the result tells the stop and
//                                                 the three files of the entry not reached; Save
//                                                 Record... to RECORD, OK; the program ends
//   zt_driver sight PROGRAM STEP [PATH]           with the job held so, one step, once it has taken
//                                                 effect and the program has answered after it:
//                                                 front: the progress window brought to the front,
//                                                 its Stop's inner part printed ("AREA x y w h", on
//                                                 the screen); ask: Stop, its question left open and
//                                                 in front, its No's inner part printed so, and the
//                                                 progress window's face below it ("BELOW ...");
//                                                 activate: the main window brought to the front;
//                                                 handover PATH: PATH handed over as a later start
//                                                 does; clickpoint ROW: a point of row ROW's name,
//                                                 no other window over it, printed ("POINT x y");
//                                                 clicked ROW: that row selected by the click
//
//   Every Start here is followed by its question, answered Yes unless said.
//   zt_driver add PROGRAM FOLDER NAME...          adds the files NAME... of FOLDER to the empty list
//   zt_driver begin PROGRAM FOLDER BIG NAME...    the list holds exactly BIG and NAME... of FOLDER:
//                                                 Start (or Yes to its open question), returns
//                                                 once BIG is in hand and half-way
//   zt_driver ask PROGRAM FOLDER NAME...          the list holds exactly NAME... of FOLDER: Start,
//                                                 returns with its question open
//   zt_driver freespace PROGRAM DRIVE STEP...     Free Space..., the picker (on its root) down to C: and
//                                                 then STEP..., Yes only
//                                                 to a question naming DRIVE; returns with the
//                                                 run under way
//   zt_driver result PROGRAM                      returns once a result message shows, left open
//   zt_driver ok PROGRAM                          the same, then OK
//   zt_driver quit PROGRAM                        the close box (Yes to a Stop question, OK to the
//                                                 stopped job's result); returns once the program
//                                                 has ended
//   zt_driver listed PROGRAM [--asking] [--box TEXT]... [--] PATH...
//                                                 answers the message boxes TEXT... in order (OK);
//                                                 then the list holds exactly PATH..., ticked, in
//                                                 order, no other box is open (but the stop
//                                                 question, with --asking), one main window in all
//   zt_driver hold PROGRAM FOLDER BIG             as begin, then Stop; returns with its question
//                                                 open, which holds the job where it is
//   zt_driver resume PROGRAM                      answers that question No: the job goes on
//   zt_driver forge PROGRAM PATH                  sends the running window a hand-over of PATH that
//                                                 names a window which did not send it: refused,
//                                                 nothing listed
//   zt_driver launch COMMANDLINE                  starts COMMANDLINE as the shell starts a verb's
//                                                 command (CreateProcessW with it whole) and returns
//   zt_driver launchfile FILE                     the same with the command line FILE holds (UTF-8),
//                                                 exactly, however long
//   zt_driver handover PROGRAM PATH...            hands PATH... over to the running window as a later
//                                                 start does, exactly as given
//   zt_driver version FILE                        prints what Explorer's Properties show of FILE's
//                                                 version resource, one "Name=value" a line
//   zt_driver tip PROGRAM PATH                    rests the mouse on the Path cell of PATH's row;
//                                                 returns once the tip shows there, reading PATH
//   zt_driver finish PROGRAM TEXT [PATH...]       the job's result message is TEXT: OK, then the list
//                                                 holds exactly PATH... (added during the job), checked
//
// Timed, for bench/window_bench.py (each prints "MEASURE name value" lines):
//   zt_driver timefiles PROGRAM FOLDER NAME...    adds the files, Start to the result message
//   zt_driver timefolder PROGRAM ANCHORFOLDER ANCHOR FOLDER
//                                                 adds ANCHOR (then unticked) and FOLDER, which
//                                                 lies beside ANCHORFOLDER; Start to the result
//   zt_driver timefreespace PROGRAM DRIVE STEP... a free-space run as freespace starts it, the
//                                                 picker's OK to the result message
//   zt_driver timesilence PROGRAM FOLDER NAME     the file shredded, the window asked to answer
//                                                 throughout: its longest wait
//   zt_driver timestop PROGRAM FILE ROUNDS        ROUNDS jobs on FILE, each stopped: Stop to the
//                                                 question (Yes); the window's answers before it
//   zt_driver timestopfolder PROGRAM ANCHORFOLDER ANCHOR FOLDER
//                                                 the same once, over FOLDER added as timefolder
//                                                 adds it: a job of many files in flight
//   zt_driver timedrop PROGRAM LISTFILE [shred]   the paths of LISTFILE dropped at once, until the
//                                                 last row shows; then Clear, or with shred Start
//                                                 to the result message
//
// PROGRAM is the full path of the running zentrill.exe to drive: its windows
// are told from those of any other copy by their process's image. With
// ZT_DESKTOP set, the driver looks on that desktop (a virtual desktop of
// Wine's explorer) instead of its own.
//
// Exit code 0 when every step happened as expected; 1 with a diagnosis otherwise.
// On failure the program is ended, so that the test does not hang on it.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Utf8.h"
#include "base/Version.h"
#include "sys/HandOver.h"

namespace {

const wchar_t* const kMainTitle = L"Zentrill  " ZT_VERSION_WTEXT;
const wchar_t* const kBoxCaption = L"zentrill";
const DWORD kStepTimeout = 20000;
const wchar_t* const kStopQuestion = L"Are you sure to cancel this operation?";
const wchar_t* const kStoppedOne =
    L"The operation was stopped; the remaining files were not shredded.\n1 file was not reached and stays in the list";

DWORD gStart = GetTickCount();
std::wstring gProgramPath;
DWORD gProgramId = 0;
// Kept from the moment the window is found, so that the exit code can be read
// however soon the program ends.
HANDLE gProgram = nullptr;

std::string Utf8(const std::wstring& S)
{
    if (S.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, S.c_str(), int(S.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, S.c_str(), int(S.size()), out.data(), n, nullptr, nullptr);
    return out;
}

void Log(const char* Format, ...)
{
    std::printf("[driver %6.2f s] ", (GetTickCount() - gStart) / 1000.0);
    va_list args;
    va_start(args, Format);
    std::vprintf(Format, args);
    va_end(args);
    std::printf("\n");
    std::fflush(stdout);
}

struct TFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& What) { throw TFailure(What); }

// ---- windows of the program ------------------------------------------------

std::wstring ClassOf(HWND W)
{
    wchar_t name[128] = {};
    GetClassNameW(W, name, int(std::size(name)));
    return name;
}

// The window's text, asked of the window itself (WM_GETTEXT is carried across processes).
std::wstring TextOf(HWND W, bool* bAnswered = nullptr)
{
    wchar_t text[1024] = {};
    DWORD_PTR got = 0;
    const bool answered = SendMessageTimeoutW(W, WM_GETTEXT, std::size(text), LPARAM(text), SMTO_ABORTIFHUNG, 3000, &got);
    if (bAnswered) *bAnswered = answered;
    return answered ? text : L"";
}

DWORD ProcessOf(HWND W)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(W, &pid);
    return pid;
}

std::wstring ImageOf(DWORD Pid)
{
    HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, Pid);
    if (!p) return L"";
    wchar_t path[MAX_PATH * 2] = {};
    DWORD n = DWORD(std::size(path));
    std::wstring out = QueryFullProcessImageNameW(p, 0, path, &n) ? std::wstring(path, n) : L"";
    CloseHandle(p);
    return out;
}

struct TEnumCtx {
    DWORD Pid;
    std::vector<HWND>* Out;
};

BOOL CALLBACK CollectWindow(HWND W, LPARAM L)
{
    auto* c = reinterpret_cast<TEnumCtx*>(L);
    if (!c->Pid || ProcessOf(W) == c->Pid) c->Out->push_back(W);
    return TRUE;
}

// Top-level windows of process Pid (of every process for 0).
std::vector<HWND> TopLevels(DWORD Pid)
{
    std::vector<HWND> out;
    TEnumCtx ctx{Pid, &out};
    EnumWindows(&CollectWindow, LPARAM(&ctx));
    return out;
}

std::vector<HWND> Children(HWND Parent)
{
    std::vector<HWND> out;
    TEnumCtx ctx{0, &out};
    EnumChildWindows(Parent, &CollectWindow, LPARAM(&ctx));
    return out;
}

// Every visible top-level window of the program and its children, for a diagnosis.
void DumpWindows()
{
    for (HWND w : TopLevels(gProgramId)) {
        if (!IsWindowVisible(w)) continue;
        RECT r;
        GetWindowRect(w, &r);
        Log("  window %p class \"%s\" title \"%s\" at %ld,%ld %ldx%ld, owned by %p%s", (void*)w, Utf8(ClassOf(w)).c_str(),
            Utf8(TextOf(w)).c_str(), r.left, r.top, r.right - r.left, r.bottom - r.top, (void*)GetWindow(w, GW_OWNER),
            (GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOPMOST) ? ", topmost" : "");
        for (HWND c : Children(w))
            Log("    child %p id %d class \"%s\" text \"%s\"%s%s", (void*)c, GetDlgCtrlID(c), Utf8(ClassOf(c)).c_str(),
                Utf8(TextOf(c)).c_str(), IsWindowVisible(c) ? "" : " (hidden)", IsWindowEnabled(c) ? "" : " (disabled)");
    }
}

// Pumps our own (empty) queue and waits until Found gives a window or the time is up.
HWND WaitFor(const char* What, const std::function<HWND()>& Found, DWORD Timeout = kStepTimeout, DWORD PollMs = 50)
{
    const DWORD start = GetTickCount();
    for (;;) {
        if (HWND w = Found()) {
            Log("found %s after %.2f s", What, (GetTickCount() - start) / 1000.0);
            return w;
        }
        if (GetTickCount() - start > Timeout) {
            Log("%s did not appear within %.0f s; the program's windows:", What, Timeout / 1000.0);
            DumpWindows();
            Fail(std::string("timed out waiting for ") + What);
        }
        Sleep(PollMs);
    }
}

void WaitUntil(const char* What, const std::function<bool()>& Done, DWORD Timeout = kStepTimeout, DWORD PollMs = 50)
{
    WaitFor(What, [&] { return Done() ? HWND(1) : nullptr; }, Timeout, PollMs);
}

HWND FindTopLevel(const std::function<bool(HWND)>& Match)
{
    for (HWND w : TopLevels(gProgramId))
        if (IsWindowVisible(w) && Match(w)) return w;
    return nullptr;
}

HWND FindChild(HWND Parent, const std::wstring& Class, const std::function<bool(HWND)>& Match = nullptr)
{
    for (HWND c : Children(Parent))
        if (_wcsicmp(ClassOf(c).c_str(), Class.c_str()) == 0 && (!Match || Match(c))) return c;
    return nullptr;
}

HWND ChildByText(HWND Parent, const std::wstring& Class, const std::wstring& Text)
{
    HWND c = FindChild(Parent, Class, [&](HWND W) { return TextOf(W) == Text; });
    if (!c) {
        Log("no %s \"%s\" in window \"%s\":", Utf8(Class).c_str(), Utf8(Text).c_str(), Utf8(TextOf(Parent)).c_str());
        DumpWindows();
        Fail("missing control " + Utf8(Text));
    }
    return c;
}

// A click as the button takes it from the mouse; posted, so that a handler
// that runs a job or a modal box does not hold us up.
void Click(HWND Button)
{
    Log("click \"%s\"", Utf8(TextOf(Button)).c_str());
    if (!IsWindowEnabled(Button)) Fail("the button " + Utf8(TextOf(Button)) + " is disabled");
    PostMessageW(Button, BM_CLICK, 0, 0);
}

// A key as the keyboard queues it for the window with the focus.
void Key(HWND Window, UINT VirtualKey)
{
    const LPARAM scan = LPARAM(MapVirtualKeyW(VirtualKey, MAPVK_VK_TO_VSC)) << 16;
    PostMessageW(Window, WM_KEYDOWN, VirtualKey, 1 | scan);
    PostMessageW(Window, WM_KEYUP, VirtualKey, 1 | scan | (1u << 30) | (1u << 31));
}

void Type(HWND Window, const std::wstring& Text)
{
    for (wchar_t c : Text) PostMessageW(Window, WM_CHAR, c, 1);
}

LRESULT Ask(HWND W, UINT Msg, WPARAM WParam = 0, LPARAM LParam = 0)
{
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(W, Msg, WParam, LParam, SMTO_ABORTIFHUNG, 5000, &result)) {
        Log("message %u to window %p (%s) was not answered (error %lu); the program's windows:", Msg, (void*)W,
            IsWindow(W) ? "still there" : "gone", GetLastError());
        DumpWindows();
        Fail("the program did not answer message " + std::to_string(Msg));
    }
    return LRESULT(result);
}

void SetText(HWND W, const std::wstring& Text)
{
    Log("type \"%s\"", Utf8(Text).c_str());
    Ask(W, WM_SETTEXT, 0, LPARAM(Text.c_str()));
}

// ---- memory in the program, for list and tree messages ----------------------

class TRemote {
public:
    TRemote(DWORD Pid, size_t Size) : FSize(Size)
    {
        FProcess = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, Pid);
        if (!FProcess) Fail("cannot open the program's memory");
        FBase = VirtualAllocEx(FProcess, nullptr, Size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        if (!FBase) Fail("cannot place memory in the program");
    }
    ~TRemote()
    {
        VirtualFreeEx(FProcess, FBase, 0, MEM_RELEASE);
        CloseHandle(FProcess);
    }
    TRemote(const TRemote&) = delete;
    TRemote& operator=(const TRemote&) = delete;

    void* At(size_t Offset) const { return static_cast<char*>(FBase) + Offset; }
    void Write(size_t Offset, const void* Data, size_t Size)
    {
        if (!WriteProcessMemory(FProcess, At(Offset), Data, Size, nullptr)) Fail("cannot write the program's memory");
    }
    void Read(size_t Offset, void* Data, size_t Size)
    {
        if (!ReadProcessMemory(FProcess, At(Offset), Data, Size, nullptr)) Fail("cannot read the program's memory");
    }

private:
    HANDLE FProcess = nullptr;
    void* FBase = nullptr;
    size_t FSize;
};

struct TRow {
    std::wstring Name, Path, Size;
    bool bChecked;
};

std::vector<TRow> ListRows(HWND List)
{
    std::vector<TRow> rows;
    const int count = int(Ask(List, LVM_GETITEMCOUNT));
    TRemote mem(gProgramId, 4096);
    const size_t textAt = 512, textLen = 1024;
    for (int i = 0; i < count; ++i) {
        std::wstring cols[3];
        for (int sub = 0; sub < 3; ++sub) {
            LVITEMW item{};
            item.iSubItem = sub;
            item.pszText = static_cast<wchar_t*>(mem.At(textAt));
            item.cchTextMax = int(textLen);
            mem.Write(0, &item, sizeof(item));
            const int n = int(Ask(List, LVM_GETITEMTEXTW, WPARAM(i), LPARAM(mem.At(0))));
            std::wstring text(size_t(n > 0 ? n : 0), L'\0');
            if (n > 0) mem.Read(textAt, text.data(), size_t(n) * sizeof(wchar_t));
            cols[sub] = text;
        }
        const LRESULT state = Ask(List, LVM_GETITEMSTATE, WPARAM(i), LVIS_STATEIMAGEMASK);
        rows.push_back(TRow{cols[0], cols[1], cols[2], ((state & LVIS_STATEIMAGEMASK) >> 12) == 2});
    }
    return rows;
}

void LogRows(HWND List)
{
    for (const TRow& r : ListRows(List))
        Log("  row [%s] %s | %s | %s", r.bChecked ? "x" : " ", Utf8(r.Name).c_str(), Utf8(r.Path).c_str(),
            Utf8(r.Size).c_str());
}

// The text of the tree's selected item.
std::wstring TreeSelection(HWND Tree)
{
    const LRESULT item = Ask(Tree, TVM_GETNEXTITEM, TVGN_CARET, 0);
    if (!item) return L"";
    TRemote mem(gProgramId, 4096);
    TVITEMW tv{};
    tv.mask = TVIF_TEXT | TVIF_HANDLE;
    tv.hItem = HTREEITEM(item);
    tv.pszText = static_cast<wchar_t*>(mem.At(512));
    tv.cchTextMax = 1024;
    mem.Write(0, &tv, sizeof(tv));
    if (!Ask(Tree, TVM_GETITEMW, 0, LPARAM(mem.At(0)))) return L"";
    wchar_t text[1025] = {};
    mem.Read(512, text, 1024 * sizeof(wchar_t));
    return text;
}

// ---- the program's windows ----------------------------------------------

struct TProgram {
    HWND Main = nullptr;
    HWND List = nullptr;

    HWND Button(const std::wstring& Text) const { return ChildByText(Main, L"Button", Text); }
};

TProgram FindProgram()
{
    TProgram p;
    const DWORD start = GetTickCount();
    while (!p.Main) {
        for (HWND w : TopLevels(0)) {
            if (!IsWindowVisible(w)) continue;
            wchar_t title[64] = {};
            GetWindowTextW(w, title, int(std::size(title)));
            if (std::wstring(title) == kMainTitle && _wcsicmp(ImageOf(ProcessOf(w)).c_str(), gProgramPath.c_str()) == 0) {
                p.Main = w;
                gProgramId = ProcessOf(w);
            }
        }
        if (p.Main) break;
        if (GetTickCount() - start > 30000)
            Fail("the window \"" + Utf8(kMainTitle) + "\" of " + Utf8(gProgramPath) + " did not appear in 30 s");
        Sleep(100);
    }
    gProgram = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, gProgramId);
    if (!gProgram) Fail("cannot open the program's process");
    Log("found the main window of zentrill.exe (process %lu) after %.2f s", gProgramId, (GetTickCount() - start) / 1000.0);
    p.List = FindChild(p.Main, L"SysListView32");
    if (!p.List) Fail("the main window has no list");
    return p;
}

int RowCount(const TProgram& P) { return int(Ask(P.List, LVM_GETITEMCOUNT)); }

// A dialog box of the program whose title is Title (any title when empty).
HWND WaitDialog(const char* What, const std::wstring& Title, const std::function<bool(HWND)>& Also = nullptr,
                DWORD Timeout = kStepTimeout, DWORD PollMs = 50)
{
    return WaitFor(
        What,
        [&] {
            return FindTopLevel([&](HWND W) {
                return ClassOf(W) == L"#32770" && (Title.empty() || TextOf(W) == Title) && (!Also || Also(W));
            });
        },
        Timeout, PollMs);
}

// The program's message box: its text, once it shows. A timed step looks
// every millisecond.
HWND WaitMessageBox(const char* What, std::wstring& Text, DWORD Timeout = kStepTimeout, DWORD PollMs = 50)
{
    HWND box = WaitDialog(What, kBoxCaption, [](HWND W) { return GetDlgItem(W, 0xFFFF) != nullptr; }, Timeout, PollMs);
    Text = TextOf(GetDlgItem(box, 0xFFFF));
    Log("message box \"%s\": \"%s\"", Utf8(TextOf(box)).c_str(), Utf8(Text).c_str());
    return box;
}

void WaitGone(const char* What, HWND W)
{
    WaitUntil(What, [&] { return !IsWindow(W) || !IsWindowVisible(W); });
}

// Add Files, then the real open dialog: into the folder, then the names.
void AddFiles(const TProgram& P, const std::wstring& Folder, const std::vector<std::wstring>& Names)
{
    const int before = RowCount(P);
    Click(P.Button(L"Add Files"));
    HWND dlg = WaitDialog("the file picker", L"Select files to shred");
    // The name box is an edit, directly in the dialog or inside its combo box.
    HWND name = FindChild(dlg, L"Edit", [](HWND W) { return IsWindowVisible(W) != FALSE; });
    if (!name) {
        DumpWindows();
        Fail("the file picker has no name box");
    }
    HWND open = GetDlgItem(dlg, IDOK);
    SetText(name, Folder);
    Click(open);
    // The dialog moves into the folder and empties the box; a box of its own
    // (a folder that is not there) is a failure to report.
    WaitUntil("the picker in the folder", [&] {
        if (HWND other = FindTopLevel([&](HWND W) { return W != dlg && ClassOf(W) == L"#32770"; })) {
            Log("the picker says \"%s\": \"%s\"", Utf8(TextOf(other)).c_str(), Utf8(TextOf(GetDlgItem(other, 0xFFFF))).c_str());
            Fail("the picker did not open the folder");
        }
        if (!IsWindowVisible(dlg)) Fail("the picker closed instead of opening the folder");
        bool bAnswered = false;
        return TextOf(name, &bAnswered).empty() && bAnswered;
    });
    std::wstring names;
    for (const auto& n : Names) names += (Names.size() > 1 ? L"\"" + n + L"\" " : n);
    SetText(name, names);
    Click(open);
    WaitGone("the file picker to close", dlg);
    WaitUntil("the chosen files in the list", [&] { return RowCount(P) == before + int(Names.size()); });
}

// Add Folder, then the real folder browser: from the folder it selects at the
// start, down Steps by type-ahead (each one opened first with the right arrow).
void AddFolder(const TProgram& P, const std::vector<std::wstring>& Steps)
{
    const int before = RowCount(P);
    Click(P.Button(L"Add Folder"));
    HWND dlg = WaitDialog("the folder picker", L"", [](HWND W) { return FindChild(W, WC_TREEVIEWW) != nullptr; });
    HWND tree = FindChild(dlg, WC_TREEVIEWW);
    WaitUntil("a folder selected at the start", [&] { return !TreeSelection(tree).empty(); });
    Log("the folder picker starts at \"%s\"", Utf8(TreeSelection(tree)).c_str());
    for (const auto& step : Steps) {
        Key(tree, VK_RIGHT);
        Type(tree, step);
        WaitUntil("the type-ahead to select the folder", [&] { return _wcsicmp(TreeSelection(tree).c_str(), step.c_str()) == 0; },
                  5000);
        Log("selected \"%s\"", Utf8(step).c_str());
        // The tree's type-ahead starts a new search after a pause.
        Sleep(1100);
    }
    Click(GetDlgItem(dlg, IDOK));
    WaitGone("the folder picker to close", dlg);
    WaitUntil("the chosen folder in the list", [&] { return RowCount(P) == before + 1; });
}

// Unticks the row named Name with the keyboard: Home, Down to it, Space.
void Untick(const TProgram& P, const std::wstring& Name)
{
    auto rows = ListRows(P.List);
    int index = -1;
    for (int i = 0; i < int(rows.size()); ++i)
        if (rows[size_t(i)].Name == Name) index = i;
    if (index < 0) Fail("no row " + Utf8(Name));
    Log("untick row %d \"%s\" with the keyboard", index, Utf8(Name).c_str());
    Key(P.List, VK_HOME);
    for (int i = 0; i < index; ++i) Key(P.List, VK_DOWN);
    Key(P.List, VK_SPACE);
    WaitUntil("the row to be unticked", [&] { return !ListRows(P.List)[size_t(index)].bChecked; }, 5000);
}

void Expect(bool Condition, const std::string& What)
{
    if (!Condition) Fail(What);
}

// The program's progress window, once it shows.
HWND WaitProgress()
{
    return WaitFor("the progress window", [] {
        return FindTopLevel([](HWND W) { return TextOf(W) == L"Progress" && ClassOf(W) != L"#32770"; });
    });
}

// One of the progress window's two bars: the file's (the upper one) or the
// job's or the run's (the lower one).
HWND ProgressBar(HWND Progress, bool bLower)
{
    HWND bar = nullptr;
    int top = 0;
    for (HWND c : Children(Progress)) {
        if (ClassOf(c) != PROGRESS_CLASSW) continue;
        RECT r;
        GetWindowRect(c, &r);
        if (!bar || (bLower ? r.top > top : r.top < top)) top = r.top, bar = c;
    }
    if (!bar) Fail("the progress window has no bar");
    return bar;
}

// The file's bar (the upper one) once it has moved.
HWND WaitFileUnderWay(HWND Progress)
{
    HWND fileBar = ProgressBar(Progress, false);
    WaitUntil("the file's bar to move", [&] {
        const LRESULT pos = Ask(fileBar, PBM_GETPOS);
        return pos > 0 && pos < 100;
    });
    Log("the file's bar is at %d %%", int(Ask(fileBar, PBM_GETPOS)));
    return fileBar;
}

// The question Start asks before anything is shredded.
bool IsStartQuestion(const std::wstring& Text) { return Text.rfind(L"Shred ", 0) == 0; }

// Start, and the question it asks: Text, the box still open.
HWND AskStart(const TProgram& P, std::wstring& Text, DWORD PollMs = 50)
{
    Click(P.Button(L"Start(&S)"));
    HWND ask = WaitMessageBox("the question before Start", Text, kStepTimeout, PollMs);
    Expect(IsStartQuestion(Text), "unexpected box instead of the question before Start");
    return ask;
}

// Start, its question answered Yes: the job runs.
void PressStart(const TProgram& P, DWORD PollMs = 50)
{
    std::wstring question;
    HWND ask = AskStart(P, question, PollMs);
    Click(GetDlgItem(ask, IDYES));
    WaitGone("the question before Start to close", ask);
}

bool ProgramEnded() { return WaitForSingleObject(gProgram, 0) == WAIT_OBJECT_0; }

void WaitProgramEnd(DWORD Timeout)
{
    if (WaitForSingleObject(gProgram, Timeout) != WAIT_OBJECT_0) {
        DumpWindows();
        Fail("the program did not end");
    }
    DWORD code = 0;
    GetExitCodeProcess(gProgram, &code);
    Log("the program ended with exit code %lu", code);
    Expect(code == 0, "the program's exit code is not 0");
}

void CloseProgram(const TProgram& P)
{
    Log("close the main window");
    PostMessageW(P.Main, WM_CLOSE, 0, 0);
    WaitProgramEnd(kStepTimeout);
}

// ---- scenarios ----------------------------------------------------------

int Shred(const std::wstring& Folder, const std::wstring& Keep, const std::wstring& Gone, const std::wstring& Tree)
{
    TProgram p = FindProgram();
    Expect(RowCount(p) == 0, "the list is not empty at start");

    AddFiles(p, Folder, {Keep, Gone});
    // The folder picker opens at the parent of the files' folder; the tree's
    // folder lies below it, one step per level.
    std::vector<std::wstring> steps;
    std::wstring parent = Folder.substr(0, Folder.find_last_of(L'\\'));
    std::wstring rest = Tree.substr(parent.size() + 1);
    for (size_t at = 0; at <= rest.size();) {
        size_t end = rest.find(L'\\', at);
        if (end == std::wstring::npos) end = rest.size();
        steps.push_back(rest.substr(at, end - at));
        at = end + 1;
    }
    AddFolder(p, steps);
    LogRows(p.List);
    auto rows = ListRows(p.List);
    Expect(rows.size() == 3, "three rows expected");
    Expect(rows[2].Path == Tree && rows[2].Size == L"0K", "the folder's row is not the tree");

    Untick(p, Keep);
    LogRows(p.List);

    // Enter on the question takes its default button, No: nothing starts.
    std::wstring question;
    HWND ask = AskStart(p, question);
    Expect(question.find(L"Shred 4 files in 4 folders") == 0, "the question does not name the four files in four folders");
    Log("Enter on the question");
    Key(ask, VK_RETURN);
    WaitGone("the question to close", ask);
    Sleep(500);
    Expect(!FindTopLevel([](HWND W) { return ClassOf(W) == L"#32770"; }), "a box showed after the question was answered No");
    auto after = ListRows(p.List);
    Expect(after.size() == 3 && !after[0].bChecked && after[1].bChecked && after[2].bChecked,
           "the list changed after the question was answered No");
    Expect(IsWindowEnabled(p.Button(L"Start(&S)")) != FALSE, "Start is not usable after No");

    PressStart(p);
    std::wstring text;
    HWND box = WaitMessageBox("the result message", text);
    Expect(text == L"Successfully shred all the files", "unexpected result message");
    Expect(!IsWindowEnabled(p.Button(L"Start(&S)")), "Start is usable while the result shows");
    Click(GetDlgItem(box, IDOK));
    WaitGone("the result message to close", box);
    WaitUntil("the list to be emptied", [&] { return RowCount(p) == 0; });
    Expect(IsWindowEnabled(p.Button(L"Start(&S)")) != FALSE, "Start is not usable again");
    CloseProgram(p);
    return 0;
}

int Stop(const std::wstring& File)
{
    TProgram p = FindProgram();
    const std::wstring folder = File.substr(0, File.find_last_of(L'\\'));
    AddFiles(p, folder, {File.substr(folder.size() + 1)});
    LogRows(p.List);
    PressStart(p);
    HWND progress = WaitProgress();
    WaitFileUnderWay(progress);
    Click(ChildByText(progress, L"Button", L"Stop"));
    std::wstring question;
    HWND ask = WaitMessageBox("the stop question", question);
    Expect(question == L"Are you sure to cancel this operation?", "unexpected question");
    Click(GetDlgItem(ask, IDYES));
    WaitGone("the stop question to close", ask);
    std::wstring text;
    HWND box = WaitMessageBox("the result message", text);
    Expect(text == kStoppedOne, "unexpected result message");
    Expect(!IsWindowVisible(progress), "the progress window still shows");
    Click(GetDlgItem(box, IDOK));
    WaitGone("the result message to close", box);
    // The file in hand stays listed, checked, for one more Start.
    WaitUntil("the file listed again", [&] {
        auto rows = ListRows(p.List);
        return rows.size() == 1 && rows[0].bChecked && _wcsicmp(rows[0].Path.c_str(), File.c_str()) == 0;
    });
    CloseProgram(p);
    return 0;
}

// ---- a job held by a question about a running program --------------------

bool IsRunningQuestion(const std::wstring& Text) { return Text.rfind(L"The program \"", 0) == 0; }

HWND WaitRunningQuestion()
{
    std::wstring text;
    HWND ask = WaitMessageBox("the question about a running program", text);
    Expect(IsRunningQuestion(text), "unexpected box instead of the question about a running program");
    return ask;
}

int Held()
{
    TProgram p = FindProgram();
    LogRows(p.List);
    PressStart(p);
    WaitProgress();
    WaitRunningQuestion();
    return 0;
}

// The program has answered messages sent after whatever it was posted before.
void Settle(const TProgram& P)
{
    for (int i = 0; i < 3; ++i) Ask(P.Main, WM_NULL);
}

// With the job held so: Exit, Yes, No to the held question; returns once
// the stopped job's result shows, left open.
int Leaving()
{
    TProgram p = FindProgram();
    HWND held = WaitRunningQuestion();
    Click(p.Button(L"Exit(&E)"));
    HWND ask = WaitDialog("the stop question", kBoxCaption, [](HWND W) {
        return TextOf(GetDlgItem(W, 0xFFFF)) == kStopQuestion;
    });
    Click(GetDlgItem(ask, IDYES));
    WaitGone("the stop question to close", ask);
    Click(GetDlgItem(held, IDNO));
    WaitGone("the question about the running program to close", held);
    std::wstring text;
    WaitMessageBox("the result message", text);
    Expect(text.rfind(L"The operation was stopped", 0) == 0, "unexpected result message");
    return 0;
}

int Keep()
{
    FindProgram();
    HWND held = WaitRunningQuestion();
    Click(GetDlgItem(held, IDNO));
    WaitGone("the question about the running program to close", held);
    return 0;
}

int ExitHeld(const std::wstring& Record)
{
    TProgram p = FindProgram();
    HWND held = WaitRunningQuestion();
    Click(p.Button(L"Exit(&E)"));
    std::wstring question;
    HWND ask = WaitDialog("the stop question", kBoxCaption, [](HWND W) {
        return TextOf(GetDlgItem(W, 0xFFFF)) == kStopQuestion;
    });
    Click(GetDlgItem(ask, IDYES));
    WaitGone("the stop question to close", ask);
    // The job stops once the question it waits in is answered.
    Expect(IsWindowVisible(held) != FALSE, "the question about the running program went with the stop");
    Click(GetDlgItem(held, IDNO));
    WaitGone("the question about the running program to close", held);
    std::wstring text;
    HWND box = WaitMessageBox("the result message", text);
    Expect(text.rfind(L"The operation was stopped; the remaining files were not shredded.\n3 files were not reached", 0) == 0,
           "the result does not tell the stop and the three files not reached");
    Expect(text.find(L"viewer.exe: a program runs it and was left running") != std::wstring::npos,
           "the result does not name the program left running");
    Expect(!ProgramEnded(), "the program ended before its result was answered");
    Click(GetDlgItem(box, IDHELP));
    HWND picker = WaitDialog("the save picker", L"Save a record of this job");
    HWND name = FindChild(picker, L"Edit", [](HWND W) { return IsWindowVisible(W) != FALSE; });
    if (!name) Fail("the save picker has no name box");
    SetText(name, Record);
    Click(GetDlgItem(picker, IDOK));
    WaitGone("the save picker to close", picker);
    Expect(IsWindowVisible(box) != FALSE, "the result message went with the record");
    Expect(!ProgramEnded(), "the program ended before its result was answered");
    Click(GetDlgItem(box, IDOK));
    WaitProgramEnd(kStepTimeout);
    return 0;
}

// The screen rectangle of the name of the list's row Row.
RECT RowName(const TProgram& P, int Row)
{
    TRemote mem(gProgramId, sizeof(RECT));
    RECT r{LVIR_LABEL, 0, 0, 0};
    mem.Write(0, &r, sizeof(r));
    Expect(Ask(P.List, LVM_GETITEMRECT, WPARAM(Row), LPARAM(mem.At(0))) != 0, "the list has no such row");
    mem.Read(0, &r, sizeof(r));
    MapWindowPoints(P.List, HWND_DESKTOP, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

int Sight(const std::wstring& Step, const std::wstring& Path)
{
    TProgram p = FindProgram();
    HWND progress = WaitProgress();
    auto inFront = [](HWND W) { return [W] { return GetForegroundWindow() == W; }; };
    // Inside the frame a default button gets and the focus rectangle: only
    // the caption's part, the same whoever has the focus.
    auto printArea = [](HWND Button) {
        RECT r;
        GetWindowRect(Button, &r);
        std::printf("AREA %ld %ld %ld %ld\n", r.left + 8, r.top + 7, r.right - r.left - 16, r.bottom - r.top - 14);
    };
    if (Step == L"front") {
        SetForegroundWindow(progress);
        WaitUntil("the progress window in front", inFront(progress));
        printArea(ChildByText(progress, L"Button", L"Stop"));
    } else if (Step == L"ask") {
        Click(ChildByText(progress, L"Button", L"Stop"));
        HWND ask = WaitDialog("the stop question", kBoxCaption, [](HWND W) {
            return TextOf(GetDlgItem(W, 0xFFFF)) == kStopQuestion;
        });
        WaitUntil("the stop question in front", inFront(ask));
        printArea(GetDlgItem(ask, IDNO));
        // And the progress window's face below the question, where the main
        // window's list lies under it.
        RECT box, window;
        GetWindowRect(ask, &box);
        GetWindowRect(progress, &window);
        Expect(window.bottom - box.bottom > 14, "the question covers the progress window's lower edge");
        std::printf("BELOW %ld %ld %d %ld\n", window.left + 8, box.bottom + 2, 40, window.bottom - box.bottom - 10);
    } else if (Step == L"activate") {
        SetForegroundWindow(p.Main);
        WaitUntil("the main window in front", inFront(p.Main));
    } else if (Step == L"handover" && !Path.empty()) {
        TSingleWindowLock lock;
        Expect(HandOverToRunningWindow(lock, L"TFrmFilesDsty", {Path}, 10000), "the running window did not take the hand-over");
        WaitUntil("the path handed over listed last, the main window in front", [&] {
            auto rows = ListRows(p.List);
            return !rows.empty() && _wcsicmp(rows.back().Path.c_str(), Path.c_str()) == 0 && GetForegroundWindow() == p.Main;
        });
    } else if (Step == L"clickpoint") {
        const RECT r = RowName(p, _wtoi(Path.c_str()));
        const POINT at{r.left + 6, (r.top + r.bottom) / 2};
        HWND under = WindowFromPoint(at);
        Expect(under && GetAncestor(under, GA_ROOT) == p.Main, "another window lies over the first row's name");
        std::printf("POINT %ld %ld\n", at.x, at.y);
    } else if (Step == L"clicked") {
        WaitUntil("the row selected by the click", [&] {
            return (Ask(p.List, LVM_GETITEMSTATE, WPARAM(_wtoi(Path.c_str())), LVIS_SELECTED) & LVIS_SELECTED) != 0;
        });
    } else {
        Fail("unknown step " + Utf8(Step));
    }
    std::fflush(stdout);
    Settle(p);
    return 0;
}

// ---- for screenshots: a list to look at, and a job left running ---------

std::vector<std::wstring> PathsOf(const std::wstring& Folder, const std::vector<std::wstring>& Names)
{
    std::vector<std::wstring> paths;
    for (const auto& n : Names) paths.push_back(Folder + L"\\" + n);
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Every row ticked, and their paths exactly Paths (sorted).
bool ListHoldsExactly(const TProgram& P, const std::vector<std::wstring>& Paths)
{
    std::vector<std::wstring> listed;
    for (const TRow& r : ListRows(P.List)) {
        if (!r.bChecked) return false;
        listed.push_back(r.Path);
    }
    std::sort(listed.begin(), listed.end());
    return listed == Paths;
}

int Add(const std::wstring& Folder, const std::vector<std::wstring>& Names)
{
    TProgram p = FindProgram();
    Expect(RowCount(p) == 0, "the list is not empty at start");
    AddFiles(p, Folder, Names);
    LogRows(p.List);
    Expect(ListHoldsExactly(p, PathsOf(Folder, Names)), "the list does not hold exactly the chosen files");
    // Under Wine's virtual desktop the window is the foreground one again once
    // the picker has gone, but its caption stays drawn inactive; the user's
    // next click would activate it, and so does this.
    SetForegroundWindow(GetDesktopWindow());
    SetForegroundWindow(p.Main);
    WaitUntil("the main window to be the foreground window", [&] { return GetForegroundWindow() == p.Main; }, 5000);
    return 0;
}

int Begin(const std::wstring& Folder, const std::wstring& Big, std::vector<std::wstring> Others)
{
    TProgram p = FindProgram();
    LogRows(p.List);
    Others.push_back(Big);
    Expect(ListHoldsExactly(p, PathsOf(Folder, Others)), "the list does not hold exactly the chosen files");
    // The question may be open already (Ask left it so); it is answered Yes.
    if (HWND ask = FindTopLevel([](HWND W) {
            return ClassOf(W) == L"#32770" && IsStartQuestion(TextOf(GetDlgItem(W, 0xFFFF)));
        })) {
        Click(GetDlgItem(ask, IDYES));
        WaitGone("the question before Start to close", ask);
    } else {
        PressStart(p);
    }
    HWND progress = WaitProgress();
    // Looked for, not required: the files before it may still be in hand.
    WaitUntil("the big file to be in hand",
              [&] { return FindChild(progress, L"Static", [&](HWND W) { return TextOf(W) == Big; }) != nullptr; });
    // Half-way, where a picture shows best what the bar is for.
    HWND fileBar = WaitFileUnderWay(progress);
    WaitUntil("the file's bar half-way", [&] {
        const LRESULT pos = Ask(fileBar, PBM_GETPOS);
        return pos >= 50 && pos < 100;
    });
    Log("the file's bar is at %d %%", int(Ask(fileBar, PBM_GETPOS)));
    return 0;
}

// Start on a list that holds exactly the chosen files, its question left open.
int LeaveQuestionOpen(const std::wstring& Folder, std::vector<std::wstring> Names)
{
    TProgram p = FindProgram();
    LogRows(p.List);
    Expect(ListHoldsExactly(p, PathsOf(Folder, Names)), "the list does not hold exactly the chosen files");
    std::wstring question;
    AskStart(p, question);
    return 0;
}

// Free Space..., then its folder picker from its root down to C: and then
// Steps; returns the picker with that folder selected, not yet confirmed.
HWND PickFreeSpaceFolder(const TProgram& P, const std::vector<std::wstring>& Steps)
{
    Click(P.Button(L"Free Space..."));
    HWND dlg = WaitDialog("the folder picker", L"", [](HWND W) { return FindChild(W, WC_TREEVIEWW) != nullptr; });
    HWND tree = FindChild(dlg, WC_TREEVIEWW);
    // Nothing chosen for the user: the tree on its root, from where the
    // user goes down to a drive first.
    WaitUntil("the tree's root selected at the start", [&] { return !TreeSelection(tree).empty(); });
    Log("the folder picker starts at \"%s\"", Utf8(TreeSelection(tree)).c_str());
    Expect(Ask(tree, TVM_GETNEXTITEM, TVGN_CARET, 0) == Ask(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0),
           "the free-space picker starts elsewhere than at its root");
    Key(tree, VK_RIGHT);
    Type(tree, L"My Computer");
    WaitUntil("the type-ahead to select My Computer", [&] { return TreeSelection(tree) == L"My Computer"; }, 5000);
    Key(tree, VK_RIGHT);
    Key(tree, VK_DOWN);
    WaitUntil("the first drive selected", [&] { return TreeSelection(tree).ends_with(L"(C:)"); }, 5000);
    Sleep(1100);
    for (const auto& step : Steps) {
        Key(tree, VK_RIGHT);
        Type(tree, step);
        WaitUntil("the type-ahead to select the folder", [&] { return _wcsicmp(TreeSelection(tree).c_str(), step.c_str()) == 0; },
                  5000);
        Sleep(1100);
    }
    return dlg;
}

// The question after the picker: Yes only when it names Drive, the loop
// image's; returns once it has closed.
void AnswerFreeSpaceQuestion(const std::wstring& Drive, DWORD PollMs = 50)
{
    std::wstring question;
    HWND ask = WaitMessageBox("the free-space question", question, kStepTimeout, PollMs);
    const std::wstring want = L"Overwrite the free space of the drive " + Drive + L" (";
    if (_wcsnicmp(question.c_str(), want.c_str(), want.size()) != 0) {
        Click(GetDlgItem(ask, IDNO));
        Fail("the question names another drive than the image's");
    }
    Click(GetDlgItem(ask, IDYES));
    WaitGone("the free-space question to close", ask);
}

// A free-space run of the folder reached by Steps from the folder the picker
// opens at, left under way once its bar has moved a good part of the way.
// Yes is given only to a question that names Drive, the loop image's.
int FreeSpace(const std::wstring& Drive, const std::vector<std::wstring>& Steps)
{
    TProgram p = FindProgram();
    HWND dlg = PickFreeSpaceFolder(p, Steps);
    Click(GetDlgItem(dlg, IDOK));
    WaitGone("the folder picker to close", dlg);
    AnswerFreeSpaceQuestion(Drive);
    HWND progress = WaitProgress();
    HWND totalBar = ProgressBar(progress, true);
    WaitUntil("the run's bar a good part of the way", [&] {
        const LRESULT pos = Ask(totalBar, PBM_GETPOS);
        return pos >= 35 && pos < 90;
    }, 60000, 5);
    Log("the run's bar is at %d %%", int(Ask(totalBar, PBM_GETPOS)));
    return 0;
}

// The result message of whatever ran, once it shows; left open, or with bOk answered.
int ResultBox(bool bOk)
{
    FindProgram();
    std::wstring text;
    HWND box = WaitMessageBox("the result message", text, 5 * 60 * 1000);
    if (!bOk) return 0;
    Click(GetDlgItem(box, IDOK));
    WaitGone("the result message to close", box);
    return 0;
}

// A job that leaves files, for the pictures: the folder chosen through the
// folder picker a step at a time from the program's drive, Start, the
// question about a running program answered No, and the result message left
// showing.
int Leave(const std::vector<std::wstring>& Steps)
{
    TProgram p = FindProgram();
    Expect(RowCount(p) == 0, "the list is not empty at start");
    AddFolder(p, Steps);
    LogRows(p.List);
    std::wstring folder = gProgramPath.substr(0, 2);
    for (const auto& step : Steps) folder += L"\\" + step;
    auto rows = ListRows(p.List);
    Expect(rows.size() == 1 && _wcsicmp(rows[0].Path.c_str(), folder.c_str()) == 0, "the list does not hold exactly the folder");
    PressStart(p);
    std::wstring question;
    HWND ask = WaitMessageBox("the question about a running program", question);
    Expect(question.rfind(L"The program \"", 0) == 0, "unexpected question");
    Click(GetDlgItem(ask, IDNO));
    WaitGone("the question to close", ask);
    std::wstring text;
    WaitMessageBox("the result message", text);
    return 0;
}

// The result message closed; the list then holds what the job left.
int LeftList()
{
    TProgram p = FindProgram();
    std::wstring text;
    HWND box = WaitMessageBox("the result message", text);
    Click(GetDlgItem(box, IDOK));
    WaitGone("the result message to close", box);
    WaitUntil("the files left listed", [&] { return RowCount(p) > 0; });
    LogRows(p.List);
    SetForegroundWindow(p.Main);
    return 0;
}

// The mouse rests on the Path cell of PATH's row until the program shows a
// tip there; the tip must read the path whole. Left showing.
int Tip(const std::wstring& Path)
{
    TProgram p = FindProgram();
    const std::vector<TRow> rows = ListRows(p.List);
    int row = -1;
    for (size_t i = 0; i < rows.size() && row < 0; ++i)
        if (rows[i].Path == Path) row = int(i);
    Expect(row >= 0, "no row holds " + Utf8(Path));
    TRemote mem(gProgramId, 64);
    RECT cell{LVIR_LABEL, 1, 0, 0};
    mem.Write(0, &cell, sizeof(cell));
    Expect(Ask(p.List, LVM_GETSUBITEMRECT, WPARAM(row), LPARAM(mem.At(0))) != 0, "the row's Path cell has no place");
    mem.Read(0, &cell, sizeof(cell));
    const POINT at{cell.left + 30, (cell.top + cell.bottom) / 2};
    POINT screen = at;
    ClientToScreen(p.List, &screen);
    auto shownTip = [] {
        for (HWND w : TopLevels(gProgramId))
            if (ClassOf(w) == TOOLTIPS_CLASSW && IsWindowVisible(w)) return w;
        return HWND(nullptr);
    };
    HWND tip = nullptr;
    // Under Wine's virtual desktop a pointer moved from another process
    // reaches the program's windows as no move, and the first move into a
    // new desktop's window may not reach the display at all: the move is
    // told to the list as a mouse would tell it, and made again until it holds.
    for (int attempt = 0; attempt < 5 && !tip; ++attempt) {
        Log("rest the mouse on row %d's path", row);
        SetCursorPos(screen.x, screen.y);
        Sleep(200);
        PostMessageW(p.List, WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
        const DWORD start = GetTickCount();
        while (!(tip = shownTip()) && GetTickCount() - start < 2000) Sleep(50);
    }
    if (!tip) tip = WaitFor("the path's tip", shownTip, 100);
    Log("the tip shows");
    const std::wstring text = TextOf(tip);
    Expect(text == Path, "the tip reads \"" + Utf8(text) + "\"");
    return 0;
}

// Holds Path open without sharing until ended (at most two minutes), as an
// editor holds a document; given its own path, a running program that holds
// its own file.
int HoldFile(const std::wstring& Path)
{
    HANDLE file = CreateFileW(Path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 2;
    Sleep(120000);
    CloseHandle(file);
    return 0;
}

int Quit()
{
    TProgram p = FindProgram();
    PostMessageW(p.Main, WM_SYSCOMMAND, SC_CLOSE, 0);
    // During a job the Stop question comes first: Yes; then the result of the
    // stopped job: OK.
    const DWORD start = GetTickCount();
    while (!ProgramEnded() && GetTickCount() - start < kStepTimeout) {
        if (HWND ask = FindTopLevel([](HWND W) {
                return ClassOf(W) == L"#32770" && TextOf(GetDlgItem(W, 0xFFFF)) == kStopQuestion;
            })) {
            Click(GetDlgItem(ask, IDYES));
            WaitGone("the stop question to close", ask);
        }
        if (HWND box = FindTopLevel([](HWND W) {
                return ClassOf(W) == L"#32770" && TextOf(GetDlgItem(W, 0xFFFF)).rfind(L"The operation was stopped", 0) == 0;
            })) {
            Click(GetDlgItem(box, IDOK));
            WaitGone("the result message to close", box);
        }
        Sleep(50);
    }
    WaitProgramEnd(kStepTimeout);
    return 0;
}

// ---- timed scenarios, for the benchmarks (bench/window_bench.py) -----------
// Each prints "MEASURE name value" lines that the benchmark reads.

double NowMs()
{
    static LARGE_INTEGER freq{};
    if (!freq.QuadPart) QueryPerformanceFrequency(&freq);
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return double(c.QuadPart) * 1000.0 / double(freq.QuadPart);
}

void Measure(const char* Name, double Value)
{
    std::printf("MEASURE %s %.3f\n", Name, Value);
    std::fflush(stdout);
}

double Median(std::vector<double> V)
{
    std::sort(V.begin(), V.end());
    const size_t n = V.size();
    return n == 0 ? 0 : n % 2 ? V[n / 2] : (V[n / 2 - 1] + V[n / 2]) / 2;
}

// Start is pressed only on a list that holds exactly the chosen paths, ticked
// as asked: a picker that handed back something else must not be shredded.
void ExpectExactList(const TProgram& P, const std::vector<std::pair<std::wstring, bool>>& Want)
{
    auto rows = ListRows(P.List);
    LogRows(P.List);
    Expect(rows.size() == Want.size(), "the list does not hold exactly the chosen paths");
    for (size_t i = 0; i < rows.size(); ++i) {
        Expect(_wcsicmp(rows[i].Path.c_str(), Want[i].first.c_str()) == 0, "unexpected path " + Utf8(rows[i].Path));
        Expect(rows[i].bChecked == Want[i].second, "a row is not ticked as chosen");
    }
}

// Start, then the result message: the milliseconds between the two, as the
// user sees them, the question between answered at once. The result box is
// answered and the list must be empty.
double TimedJob(const TProgram& P, const std::wstring& WantMessage)
{
    const double t0 = NowMs();
    // The question is answered as soon as it shows.
    PressStart(P, 1);
    std::wstring text;
    HWND box = WaitMessageBox("the result message", text, 30 * 60 * 1000, 1);
    const double ms = NowMs() - t0;
    Expect(text == WantMessage, "unexpected result message");
    Click(GetDlgItem(box, IDOK));
    WaitGone("the result message to close", box);
    return ms;
}

// A file (or files) of one folder through the file picker, shredded.
int TimeFiles(const std::wstring& Folder, const std::vector<std::wstring>& Names)
{
    TProgram p = FindProgram();
    Expect(RowCount(p) == 0, "the list is not empty at start");
    AddFiles(p, Folder, Names);
    std::vector<std::pair<std::wstring, bool>> want;
    for (const auto& n : Names) want.push_back({Folder + L"\\" + n, true});
    ExpectExactList(p, want);
    Measure("start_to_result_ms", TimedJob(p, L"Successfully shred all the files"));
    CloseProgram(p);
    return 0;
}

// A folder through the folder picker. The picker opens at the parent of the
// last files' folder: an anchor file beside the folder is added first and
// then unticked.
// The list made for a job over the folder Tree alone: ANCHOR added first
// through the file picker, so that the folder picker opens beside Tree (which
// lies right below ANCHORFOLDER's parent), then unticked.
void ListFolderBesideAnchor(const TProgram& p, const std::wstring& AnchorFolder, const std::wstring& Anchor,
                            const std::wstring& Tree)
{
    Expect(RowCount(p) == 0, "the list is not empty at start");
    AddFiles(p, AnchorFolder, {Anchor});
    const std::wstring parent = AnchorFolder.substr(0, AnchorFolder.find_last_of(L'\\'));
    Expect(Tree.size() > parent.size() && _wcsnicmp(Tree.c_str(), parent.c_str(), parent.size()) == 0 &&
               Tree.find(L'\\', parent.size() + 1) == std::wstring::npos,
           "the folder must lie right below the anchor folder's parent");
    AddFolder(p, {Tree.substr(parent.size() + 1)});
    Untick(p, Anchor);
    ExpectExactList(p, {{AnchorFolder + L"\\" + Anchor, false}, {Tree, true}});
}

int TimeFolder(const std::wstring& AnchorFolder, const std::wstring& Anchor, const std::wstring& Tree)
{
    TProgram p = FindProgram();
    ListFolderBesideAnchor(p, AnchorFolder, Anchor, Tree);
    Measure("start_to_result_ms", TimedJob(p, L"Successfully shred all the files"));
    CloseProgram(p);
    return 0;
}

// A free-space run as FreeSpace starts it, timed from the click on the
// picker's OK (the user's Start) to its result message, the question
// answered as soon as it shows; the result must say the space was written.
int TimeFreeSpace(const std::wstring& Drive, const std::vector<std::wstring>& Steps)
{
    TProgram p = FindProgram();
    HWND dlg = PickFreeSpaceFolder(p, Steps);
    const double t0 = NowMs();
    Click(GetDlgItem(dlg, IDOK));
    AnswerFreeSpaceQuestion(Drive, 1);
    const double asked = NowMs();
    WaitFor("the progress window", [] {
        return FindTopLevel([](HWND W) { return TextOf(W) == L"Progress" && ClassOf(W) != L"#32770"; });
    }, kStepTimeout, 1);
    const double shown = NowMs();
    std::wstring text;
    HWND box = WaitMessageBox("the result message", text, 30 * 60 * 1000, 1);
    const double ms = NowMs() - t0;
    Expect(text.rfind(L"The free space was overwritten: ", 0) == 0, "unexpected result message");
    Measure("start_to_result_ms", ms);
    Measure("start_to_answered_ms", asked - t0);
    Measure("answered_to_progress_ms", shown - asked);
    Click(GetDlgItem(box, IDOK));
    WaitGone("the result message to close", box);
    CloseProgram(p);
    return 0;
}

// How long the program takes to answer a message sent to it: a click is
// taken no sooner than the program pumps.
double AnswerMs(HWND W)
{
    const double t0 = NowMs();
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(W, WM_NULL, 0, 0, SMTO_NORMAL, 10 * 60 * 1000, &result))
        Fail("the program did not answer within 10 minutes");
    return NowMs() - t0;
}

// Stop clicked in the progress window of a job under way, once the window's
// answers to sent messages have been asked for a while (Answers): the time
// from the click to the question, which is answered Yes.
double TimedStop(HWND Progress, std::vector<double>& Answers)
{
    HWND stop = ChildByText(Progress, L"Button", L"Stop");
    for (const double until = NowMs() + 300; NowMs() < until && IsWindowVisible(Progress);) {
        Answers.push_back(AnswerMs(stop));
        Sleep(3);
    }
    // Posted as Click does, but without first asking the button for its
    // text: that question too waits for the job's next pump.
    Log("click \"Stop\" (timed)");
    const double t0 = NowMs();
    PostMessageW(stop, BM_CLICK, 0, 0);
    std::wstring question;
    HWND ask = WaitMessageBox("the stop question", question, kStepTimeout, 1);
    const double ms = NowMs() - t0;
    Log("click to question: %.1f ms", ms);
    Expect(question == L"Are you sure to cancel this operation?",
           "unexpected question (the job ended before the Stop: more to shred is needed)");
    Click(GetDlgItem(ask, IDYES));
    WaitGone("the stop question to close", ask);
    return ms;
}

// Rounds jobs on FILE, each stopped once it is under way: from the click on
// Stop to the question box, answered Yes. Before each Stop, the window's
// answers to sent messages, asked again and again, as a click would wait.
int TimeStop(const std::wstring& File, int Rounds)
{
    TProgram p = FindProgram();
    const std::wstring folder = File.substr(0, File.find_last_of(L'\\'));
    std::vector<double> answers, stops;
    for (int r = 1; r <= Rounds; ++r) {
        AddFiles(p, folder, {File.substr(folder.size() + 1)});
        ExpectExactList(p, {{File, true}});
        PressStart(p);
        HWND progress = WaitProgress();
        WaitFileUnderWay(progress);
        stops.push_back(TimedStop(progress, answers));
        std::wstring text;
        HWND box = WaitMessageBox("the result message", text);
        Expect(text == kStoppedOne, "unexpected result message");
        Click(GetDlgItem(box, IDOK));
        WaitGone("the result message to close", box);
        // The file in hand stays listed; the next round adds it anew.
        WaitUntil("the file listed again", [&] { return RowCount(p) == 1; });
        Click(p.Button(L"Clear "));
        WaitUntil("the list to be emptied", [&] { return RowCount(p) == 0; });
    }
    for (double v : stops) Measure("stop_to_question_ms", v);
    Measure("stop_to_question_median_ms", Median(stops));
    Expect(!answers.empty(), "no answers were measured");
    Measure("answer_median_ms", Median(answers));
    std::sort(answers.begin(), answers.end());
    Measure("answer_p95_ms", answers[answers.size() * 95 / 100]);
    Measure("answer_max_ms", answers.back());
    CloseProgram(p);
    return 0;
}

// A job over FOLDER (added as TimeFolder adds it), stopped once under way:
// from the click on Stop to the question box, answered Yes; before it, the
// window's answers to sent messages.
int TimeStopFolder(const std::wstring& AnchorFolder, const std::wstring& Anchor, const std::wstring& Tree)
{
    TProgram p = FindProgram();
    ListFolderBesideAnchor(p, AnchorFolder, Anchor, Tree);
    PressStart(p);
    HWND progress = WaitProgress();
    // Files of a few kilobytes show no bar of their own moving: the job's bar does.
    HWND jobBar = ProgressBar(progress, true);
    WaitUntil("the job's bar to move", [&] {
        const LRESULT pos = Ask(jobBar, PBM_GETPOS);
        return pos > 0 && pos < 100;
    });
    std::vector<double> answers;
    Measure("stop_to_question_ms", TimedStop(progress, answers));
    std::wstring text;
    HWND box = WaitMessageBox("the result message", text);
    Expect(text.rfind(L"The operation was stopped", 0) == 0, "unexpected result message");
    Click(GetDlgItem(box, IDOK));
    WaitGone("the result message to close", box);
    Expect(!answers.empty(), "no answers were measured");
    std::sort(answers.begin(), answers.end());
    Measure("answer_max_ms", answers.back());
    CloseProgram(p);
    return 0;
}

// A file of FOLDER through the file picker, shredded while the program is
// asked again and again, from Start to the result message, to answer a sent
// message: the longest wait is the window's longest silence during the job.
int TimeSilence(const std::wstring& Folder, const std::wstring& Name)
{
    TProgram p = FindProgram();
    AddFiles(p, Folder, {Name});
    ExpectExactList(p, {{Folder + L"\\" + Name, true}});
    const double t0 = NowMs();
    PressStart(p, 1);
    std::vector<double> answers;
    while (!FindTopLevel([](HWND W) { return ClassOf(W) == L"#32770"; })) {
        const double asked = NowMs() - t0;
        answers.push_back(AnswerMs(p.Main));
        if (answers.back() >= 50) {
            Measure("long_wait_asked_ms", asked);
            Measure("long_wait_ms", answers.back());
        }
        Sleep(5);
    }
    Measure("job_ms", NowMs() - t0);
    std::wstring text;
    HWND box = WaitMessageBox("the result message", text);
    Expect(text == L"Successfully shred all the files", "unexpected result message");
    Click(GetDlgItem(box, IDOK));
    WaitGone("the result message to close", box);
    Expect(!answers.empty(), "no answers were measured");
    Measure("silence_max_ms", *std::max_element(answers.begin(), answers.end()));
    Measure("answers", double(answers.size()));
    CloseProgram(p);
    return 0;
}

// The names of LIST (UTF-8, one full path a line) dropped on the main window
// at once, as the shell drops them: a DROPFILES block in the program's own
// memory, posted with WM_DROPFILES. Timed until the last row shows its path
// and the window answers. Then the list is cleared, or with "shred" the job
// over all of it is timed from Start to the result message.
int TimeDrop(const std::wstring& ListFile, bool bShred)
{
    std::vector<std::wstring> names;
    {
        FILE* f = _wfopen(ListFile.c_str(), L"rb");
        if (!f) Fail("cannot read " + Utf8(ListFile));
        std::string line;
        for (int c; (c = std::fgetc(f)) != EOF;) {
            if (c != '\n') {
                if (c != '\r') line += char(c);
                continue;
            }
            if (!line.empty()) {
                const int n = MultiByteToWideChar(CP_UTF8, 0, line.data(), int(line.size()), nullptr, 0);
                std::wstring w(size_t(n), L'\0');
                MultiByteToWideChar(CP_UTF8, 0, line.data(), int(line.size()), w.data(), n);
                names.push_back(w);
            }
            line.clear();
        }
        std::fclose(f);
    }
    Expect(!names.empty(), "no names to drop");
    TProgram p = FindProgram();
    Expect(RowCount(p) == 0, "the list is not empty at start");

    std::vector<BYTE> bytes(sizeof(DROPFILES));
    DROPFILES df{};
    df.pFiles = sizeof(DROPFILES);
    df.pt = POINT{40, 120};
    df.fWide = TRUE;
    std::memcpy(bytes.data(), &df, sizeof(df));
    for (const auto& n : names) {
        const BYTE* b = reinterpret_cast<const BYTE*>(n.c_str());
        bytes.insert(bytes.end(), b, b + (n.size() + 1) * sizeof(wchar_t));
    }
    bytes.insert(bytes.end(), sizeof(wchar_t), 0);
    // Kept until the program is done with it: it is the drop handle itself
    // (a fixed block is its own handle), which DragFinish cannot free.
    TRemote mem(gProgramId, bytes.size());
    mem.Write(0, bytes.data(), bytes.size());

    const double t0 = NowMs();
    PostMessageW(p.Main, WM_DROPFILES, WPARAM(mem.At(0)), 0);
    const int want = int(names.size());
    std::vector<double> answers;
    WaitUntil(
        "the last dropped row",
        [&] {
            // Each question waits for the window: the longest is the longest
            // it did not answer.
            answers.push_back(AnswerMs(p.List));
            const double t = NowMs();
            const bool bAll = RowCount(p) == want;
            answers.push_back(NowMs() - t);
            return bAll;
        },
        10 * 60 * 1000, 5);
    const double rows = NowMs() - t0;
    auto last = ListRows(p.List);
    Expect(_wcsicmp(last.back().Path.c_str(), names.back().c_str()) == 0, "the last row is not the last path dropped");
    Expect(_wcsicmp(last.front().Path.c_str(), names.front().c_str()) == 0, "the first row is not the first path dropped");
    Measure("drop_rows_ms", rows);
    Measure("drop_answered_ms", rows + AnswerMs(p.Main));
    Measure("drop_longest_wait_ms", *std::max_element(answers.begin(), answers.end()));
    if (bShred) {
        // One entry per path: the job's work per entry, as the list shrinks.
        std::vector<std::pair<std::wstring, bool>> want;
        for (const auto& n : names) want.push_back({n, true});
        ExpectExactList(p, want);
        Measure("drop_job_ms", TimedJob(p, L"Successfully shred all the files"));
        WaitUntil("the list to be emptied", [&] { return RowCount(p) == 0; });
    } else {
        Click(p.Button(L"Clear "));
        WaitUntil("the list to be emptied", [&] { return RowCount(p) == 0; }, 10 * 60 * 1000);
    }
    CloseProgram(p);
    return 0;
}

// ---- paths given to the program ----------------------------------------

// Paths given on the command line or handed over by a later start: the
// messages about the others first, then the list as it must be.
int Listed(bool bAsking, const std::vector<std::wstring>& Boxes, const std::vector<std::wstring>& Paths)
{
    TProgram p = FindProgram();
    auto isQuestion = [](HWND W) { return TextOf(GetDlgItem(W, 0xFFFF)) == kStopQuestion; };
    for (const std::wstring& want : Boxes) {
        std::wstring text;
        HWND box = WaitDialog("a message about the given paths", kBoxCaption, [&](HWND W) {
            return GetDlgItem(W, 0xFFFF) != nullptr && !isQuestion(W);
        });
        text = TextOf(GetDlgItem(box, 0xFFFF));
        Log("message box: \"%s\"", Utf8(text).c_str());
        Expect(text == want, "unexpected message; wanted \"" + Utf8(want) + "\"");
        Click(GetDlgItem(box, IDOK));
        WaitGone("the message to close", box);
    }
    WaitUntil("the given paths in the list", [&] { return RowCount(p) >= int(Paths.size()); });
    std::vector<std::pair<std::wstring, bool>> want;
    for (const auto& path : Paths) want.push_back({path, true});
    // Anything more would show up here: a late hand-over or a late message.
    Sleep(500);
    ExpectExactList(p, want);
    Expect(!FindTopLevel([&](HWND W) { return ClassOf(W) == L"#32770" && !(bAsking && isQuestion(W)); }),
           "a message box is still open");
    if (bAsking) Expect(FindTopLevel(isQuestion) != nullptr, "the stop question is no longer open");
    int mains = 0;
    for (HWND w : TopLevels(0))
        if (IsWindowVisible(w) && TextOf(w) == kMainTitle) ++mains;
    Expect(mains == 1, "there are " + std::to_string(mains) + " main windows, not one");
    return 0;
}

// Stop during the job, its question left open: the job waits inside it.
int Hold(const std::wstring& Folder, const std::wstring& Big)
{
    Begin(Folder, Big, {});
    HWND progress = WaitProgress();
    Click(ChildByText(progress, L"Button", L"Stop"));
    std::wstring question;
    WaitMessageBox("the stop question", question);
    Expect(question == kStopQuestion, "unexpected question (the job ended before the Stop: a bigger file is needed)");
    return 0;
}

int Resume()
{
    FindProgram();
    std::wstring question;
    HWND ask = WaitMessageBox("the stop question", question);
    Expect(question == kStopQuestion, "unexpected question");
    Click(GetDlgItem(ask, IDNO));
    WaitGone("the stop question to close", ask);
    return 0;
}

// A process that puts another window's handle into a hand-over, as one of
// fewer rights would to pass for a start of the program: the running window
// asks that window and is told no.
int Forge(const std::wstring& Path)
{
    TProgram p = FindProgram();
    const int before = RowCount(p);
    std::vector<BYTE> payload = HandOverPayload({Path});
    COPYDATASTRUCT cds{kHandOverTag, DWORD(payload.size()), payload.data()};
    HWND ours = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    // Its own window that confirms nothing, then the program's own main window.
    for (HWND named : {ours, p.Main}) {
        DWORD_PTR taken = 0;
        if (!SendMessageTimeoutW(p.Main, WM_COPYDATA, WPARAM(named), LPARAM(&cds), SMTO_ABORTIFHUNG, 10000, &taken))
            Fail("the program did not answer the forged hand-over");
        Log("a hand-over naming window %p: %s", (void*)named, taken ? "taken" : "refused");
        Expect(taken == FALSE, "a forged hand-over was taken");
    }
    DestroyWindow(ours);
    Sleep(500);
    Expect(RowCount(p) == before, "a forged hand-over changed the list");
    return 0;
}

int Launch(const std::wstring& CommandLine)
{
    std::wstring line = CommandLine;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (line.size() < 1000) Log("start %s", Utf8(CommandLine).c_str());
    else Log("start a command line of %u characters", unsigned(line.size()));
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        Fail("cannot start it, error " + std::to_string(GetLastError()));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return 0;
}

// Starts the command line a UTF-8 file holds, byte for byte: one longer than
// a command line can be reaches no driver whole through its own.
int LaunchFromFile(const std::wstring& File)
{
    HANDLE h = CreateFileW(File.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) Fail("cannot open " + Utf8(File));
    std::string bytes(GetFileSize(h, nullptr), '\0');
    DWORD got = 0;
    const BOOL read = ReadFile(h, bytes.data(), DWORD(bytes.size()), &got, nullptr);
    CloseHandle(h);
    if (!read || got != bytes.size()) Fail("cannot read " + Utf8(File));
    return Launch(Utf8ToWide(bytes));
}

// A later start's hand-over of exactly these paths, as they are (a start
// makes its own absolute first).
int HandOver(const std::vector<std::wstring>& Paths)
{
    FindProgram();
    TSingleWindowLock lock;
    Expect(!lock.Owned(), "no program holds the session's lock");
    Expect(HandOverToRunningWindow(lock, L"TFrmFilesDsty", Paths, 10000), "the running window did not take the hand-over");
    return 0;
}

int Version(const std::wstring& File)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(File.c_str(), &ignored);
    if (!size) Fail("no version resource in " + Utf8(File));
    std::vector<BYTE> data(size);
    if (!GetFileVersionInfoW(File.c_str(), 0, size, data.data())) Fail("cannot read the version resource");
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &len) || !fixed)
        Fail("no fixed version");
    std::printf("FILEVERSION=%u.%u.%u.%u\n", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
    std::printf("PRODUCTVERSION=%u.%u.%u.%u\n", HIWORD(fixed->dwProductVersionMS), LOWORD(fixed->dwProductVersionMS),
                HIWORD(fixed->dwProductVersionLS), LOWORD(fixed->dwProductVersionLS));
    for (const wchar_t* name : {L"FileDescription", L"FileVersion", L"ProductName", L"ProductVersion", L"LegalCopyright",
                                L"OriginalFilename", L"CompanyName"}) {
        wchar_t* value = nullptr;
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        if (VerQueryValueW(data.data(), query.c_str(), reinterpret_cast<void**>(&value), &len) && value)
            std::printf("%s=%s\n", Utf8(name).c_str(), Utf8(value).c_str());
    }
    return 0;
}

int Finish(const std::wstring& Want, std::vector<std::wstring> Stay)
{
    TProgram p = FindProgram();
    std::wstring text;
    HWND box = WaitMessageBox("the result message", text, 10 * 60 * 1000);
    Expect(text == Want, "unexpected result message");
    Click(GetDlgItem(box, IDOK));
    WaitGone("the result message to close", box);
    // The job's entries go; what was added while it ran is no part of it and stays.
    std::sort(Stay.begin(), Stay.end());
    WaitUntil("the list to hold only what was added during the job", [&] { return ListHoldsExactly(p, Stay); });
    LogRows(p.List);
    return 0;
}

void EndProgram()
{
    if (gProgram && !ProgramEnded()) {
        Log("ending the program");
        TerminateProcess(gProgram, 3);
        WaitForSingleObject(gProgram, 5000);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"holdfile" && argc == 3) return HoldFile(argv[2]);
    wchar_t desktop[256] = {};
    if (GetEnvironmentVariableW(L"ZT_DESKTOP", desktop, DWORD(std::size(desktop))) && mode != L"ready") {
        // Before this thread has a window, so that it may move to that desktop.
        // The desktop is made by the explorer that starts the program, maybe just now.
        HDESK other = nullptr;
        for (int i = 0; i < 200 && !other; ++i) {
            other = OpenDesktopW(desktop, 0, FALSE, GENERIC_ALL);
            if (!other) Sleep(100);
        }
        if (!other || !SetThreadDesktop(other)) {
            Log("FAILED: cannot move to the desktop \"%s\" (%s, error %lu)", Utf8(desktop).c_str(),
                other ? "SetThreadDesktop" : "OpenDesktopW", GetLastError());
            return 1;
        }
    }
    if (argc > 2) gProgramPath = argv[2];
    try {
        if (mode == L"ready") return 0;
        if (mode == L"dump" && argc == 3) {
            FindProgram();
            DumpWindows();
            return 0;
        }
        if (mode == L"shred" && argc == 7) return Shred(argv[3], argv[4], argv[5], argv[6]);
        if (mode == L"stop" && argc == 4) return Stop(argv[3]);
        if (mode == L"held" && argc == 3) return Held();
        if (mode == L"keep" && argc == 3) return Keep();
        if (mode == L"leaving" && argc == 3) return Leaving();
        if (mode == L"exitheld" && argc == 4) return ExitHeld(argv[3]);
        if (mode == L"sight" && (argc == 4 || argc == 5)) return Sight(argv[3], argc == 5 ? argv[4] : L"");
        if (mode == L"add" && argc >= 5) return Add(argv[3], std::vector<std::wstring>(argv + 4, argv + argc));
        if (mode == L"begin" && argc >= 5) return Begin(argv[3], argv[4], std::vector<std::wstring>(argv + 5, argv + argc));
        if (mode == L"quit" && argc == 3) return Quit();
        if (mode == L"result" && argc == 3) return ResultBox(false);
        if (mode == L"ok" && argc == 3) return ResultBox(true);
        if (mode == L"ask" && argc >= 5) return LeaveQuestionOpen(argv[3], std::vector<std::wstring>(argv + 4, argv + argc));
        if (mode == L"freespace" && argc >= 5) return FreeSpace(argv[3], std::vector<std::wstring>(argv + 4, argv + argc));
        if (mode == L"listed" && argc >= 3) {
            std::vector<std::wstring> boxes, paths;
            int i = 3;
            const bool bAsking = i < argc && std::wstring(argv[i]) == L"--asking";
            if (bAsking) ++i;
            for (; i + 1 < argc && std::wstring(argv[i]) == L"--box"; i += 2) boxes.push_back(argv[i + 1]);
            if (i < argc && std::wstring(argv[i]) == L"--") ++i;
            paths.assign(argv + i, argv + argc);
            return Listed(bAsking, boxes, paths);
        }
        if (mode == L"finish" && argc >= 4) return Finish(argv[3], std::vector<std::wstring>(argv + 4, argv + argc));
        if (mode == L"forge" && argc == 4) return Forge(argv[3]);
        if (mode == L"launch" && argc == 3) return Launch(argv[2]);
        if (mode == L"launchfile" && argc == 3) return LaunchFromFile(argv[2]);
        if (mode == L"handover" && argc >= 4) return HandOver(std::vector<std::wstring>(argv + 3, argv + argc));
        if (mode == L"version" && argc == 3) return Version(argv[2]);
        if (mode == L"hold" && argc == 5) return Hold(argv[3], argv[4]);
        if (mode == L"resume" && argc == 3) return Resume();
        if (mode == L"leave" && argc >= 4) return Leave(std::vector<std::wstring>(argv + 3, argv + argc));
        if (mode == L"leftlist" && argc == 3) return LeftList();
        if (mode == L"tip" && argc == 4) return Tip(argv[3]);
        if (mode == L"timefiles" && argc >= 5)
            return TimeFiles(argv[3], std::vector<std::wstring>(argv + 4, argv + argc));
        if (mode == L"timefreespace" && argc >= 5)
            return TimeFreeSpace(argv[3], std::vector<std::wstring>(argv + 4, argv + argc));
        if (mode == L"timefolder" && argc == 6) return TimeFolder(argv[3], argv[4], argv[5]);
        if (mode == L"timestop" && argc == 5) return TimeStop(argv[3], _wtoi(argv[4]));
        if (mode == L"timestopfolder" && argc == 6) return TimeStopFolder(argv[3], argv[4], argv[5]);
        if (mode == L"timesilence" && argc == 5) return TimeSilence(argv[3], argv[4]);
        if (mode == L"timedrop" && (argc == 4 || (argc == 5 && std::wstring(argv[4]) == L"shred")))
            return TimeDrop(argv[3], argc == 5);
    } catch (const TFailure& f) {
        Log("FAILED: %s", f.what());
        EndProgram();
        return 1;
    }
    std::fprintf(stderr, "usage: zt_driver ready | dump PROGRAM | shred PROGRAM FOLDER KEEP GONE TREE | stop PROGRAM FILE"
                         " | held PROGRAM | keep PROGRAM | exitheld PROGRAM RECORD | sight PROGRAM STEP [PATH] | add PROGRAM FOLDER NAME... | begin PROGRAM FOLDER BIG NAME... | quit PROGRAM"
                         " | leave PROGRAM STEP... | leftlist PROGRAM | tip PROGRAM PATH | holdfile PATH"
                         " | timefiles PROGRAM FOLDER NAME... | timefolder PROGRAM ANCHORFOLDER ANCHOR FOLDER"
                         " | timefreespace PROGRAM DRIVE STEP... | timestop PROGRAM FILE ROUNDS"
                         " | timestopfolder PROGRAM ANCHORFOLDER ANCHOR FOLDER | timesilence PROGRAM FOLDER NAME"
                         " | timedrop PROGRAM LISTFILE [shred]\n");
    return 64;
}
