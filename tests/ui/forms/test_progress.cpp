// The progress window as the batch runner drives it, on its real windows:
// layout read back from them, the caption sets, the job's states, Stop and
// its question (answered through the modal answerer), and Esc mid-job.
#include <doctest/doctest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/SysUtils.h"
#include "tests/ui/forms/FormsTest.h"
#include "ui/UntFrmProgrss.h"
#include "toolkit/ComCtrls.h"
#include "toolkit/StdCtrls.h"

namespace {
// The window's parts by their component names, as the window names them.
struct TProgressParts {
    explicit TProgressParts(TFrmProgress& F)
        : Form(F),
          lblDesFileName(Comp<TLabel>(&F, L"lblDesFileName")),
          lblFileName(Comp<TLabel>(&F, L"lblFileName")),
          lblTotalProgress(Comp<TLabel>(&F, L"lblTotalProgress")),
          pbOneProgress(Comp<TProgressBar>(&F, L"pbOneProgress")),
          pbTotalProgress(Comp<TProgressBar>(&F, L"pbTotalProgress")),
          btnStop(Comp<TButton>(&F, L"btnStop")),
          btnOk(Comp<TButton>(&F, L"btnOk"))
    {
        REQUIRE(lblDesFileName);
        REQUIRE(lblFileName);
        REQUIRE(lblTotalProgress);
        REQUIRE(pbOneProgress);
        REQUIRE(pbTotalProgress);
        REQUIRE(btnStop);
        REQUIRE(btnOk);
    }
    TFrmProgress& Form;
    TLabel* lblDesFileName;
    TLabel* lblFileName;
    TLabel* lblTotalProgress;
    TProgressBar* pbOneProgress;
    TProgressBar* pbTotalProgress;
    TButton* btnStop;
    TButton* btnOk;

    HWND Window() { return Form.Handle(); }
    bool Shown() { return IsWindowVisible(Window()) != FALSE; }
    // What the bars are set to; during a burst of changes their windows
    // follow a frame later (see the last test).
    int OneBar() { return pbOneProgress->Position(); }
    int TotalBar() { return pbTotalProgress->Position(); }
    bool StopEnabled() { return IsWindowEnabled(btnStop->Handle()) != FALSE; }
    bool OkEnabled() { return IsWindowEnabled(btnOk->Handle()) != FALSE; }
};

// What Stop asked, and what the user answers.
struct TQuestions {
    int Answer = IDNO;
    std::vector<TModalRequest> Asked;
    TModalAnswerer Answerer()
    {
        return [this](TModalRequest& R) {
            Asked.push_back(R);
            return Answer;
        };
    }
};

struct TState {
    bool Shown, Topmost, StopEnabled, OkEnabled;
    int OneBar, TotalBar;
    std::wstring FileName;
    bool operator==(const TState&) const = default;
};

// The label's window is at least as wide as its text in the label's own font.
bool ShowsWholeText(TLabel* Label)
{
    HWND h = Label->Handle();
    std::wstring text = WindowText(h);
    HDC dc = GetDC(h);
    HGDIOBJ old = SelectObject(dc, HGDIOBJ(SendMessageW(h, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(h, dc);
    RECT client;
    GetClientRect(h, &client);
    return size.cx > 0 && size.cx <= client.right;
}

TState Snapshot(TProgressParts& P)
{
    return {P.Shown(), IsTopmost(P.Window()), P.StopEnabled(), P.OkEnabled(), P.OneBar(), P.TotalBar(),
            P.lblFileName->Caption()};
}

// A job under way: shown, a file in hand, both bars moved.
void StartJob(TFrmProgress& F)
{
    F.SetbAllowCancel(true);
    F.InitOperation(nullptr, true);
    F.RefreshTotalProgress(25);
    F.NewFileBeginProcessed(L"report.doc", 1234);
    F.RefreshOneProgress(40);
}
}  // namespace

TEST_CASE("the progress window is built hidden with its seven controls in order, placed as laid out")
{
    InitApplication();
    TFrmProgress f(nullptr, Lang_EN);
    TProgressParts p(f);
    CHECK(WideToUtf8(f.Name()) == "FrmProgress");
    const char* order[] = {"lblDesFileName", "lblFileName", "lblTotalProgress", "pbOneProgress",
                           "pbTotalProgress", "btnStop", "btnOk"};
    REQUIRE(f.ComponentCount() == 7);
    for (int i = 0; i < 7; ++i) CHECK(WideToUtf8(f.Components(i)->Name()) == order[i]);

    HWND w = p.Window();
    CHECK_FALSE(p.Shown());
    CHECK_FALSE(IsTopmost(w));
    CHECK(f.bAllowCancel());
    CHECK(p.StopEnabled());
    CHECK_FALSE(p.OkEnabled());
    CHECK(f.BorderStyle() == bsDialog);
    CHECK((GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME) != 0);
    CHECK((GetWindowLongW(w, GWL_STYLE) & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) == 0);

    f.InitOperation(nullptr, true);
    RECT outer;
    GetWindowRect(w, &outer);
    CHECK(outer.right - outer.left == 300);
    CHECK(outer.bottom - outer.top == 192);
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    CHECK(std::abs((outer.left + outer.right) - (work.left + work.right)) <= 1);
    CHECK(std::abs((outer.top + outer.bottom) - (work.top + work.bottom)) <= 1);

    struct TPlace {
        TWinControl* Control;
        int Left, Top, Width, Height;
    };
    // Labels size themselves to their text; their left and top are what holds.
    for (const TPlace& c : {TPlace{p.lblDesFileName, 16, 27, 0, 0}, TPlace{p.lblFileName, 88, 27, 0, 0},
                            TPlace{p.pbOneProgress, 16, 47, 250, 9}, TPlace{p.lblTotalProgress, 16, 67, 0, 0},
                            TPlace{p.pbTotalProgress, 16, 87, 250, 9}, TPlace{p.btnStop, 105, 115, 75, 25},
                            TPlace{p.btnOk, 190, 115, 75, 25}}) {
        CAPTURE(WideToUtf8(c.Control->Name()));
        RECT r = ChildRect(c.Control->Handle());
        CHECK(GetParent(c.Control->Handle()) == w);
        CHECK(r.left == c.Left);
        CHECK(r.top == c.Top);
        if (c.Width) CHECK(r.right - r.left == c.Width);
        if (c.Height) CHECK(r.bottom - r.top == c.Height);
    }
    for (TProgressBar* bar : {p.pbOneProgress, p.pbTotalProgress}) {
        CHECK((GetWindowLongW(bar->Handle(), GWL_STYLE) & PBS_SMOOTH) != 0);
        CHECK(SendMessageW(bar->Handle(), PBM_GETRANGE, TRUE, 0) == 0);
        CHECK(SendMessageW(bar->Handle(), PBM_GETRANGE, FALSE, 0) == 100);
    }
}

TEST_CASE("Lang_CH gives the Chinese texts, every other language the English ones")
{
    InitApplication();
    struct TCase {
        TLanguage Lang;
        const char *Title, *DesFileName, *TotalProgress, *Stop, *Ok, *Ask, *Font;
        int Size;
    };
    const TCase cases[] = {
        {Lang_EN, "Progress", "File Name:", "Progress:", "Stop", "OK", "Are you sure to cancel this operation?",
         "MS Sans Serif", 9},
        {Lang_KO, "Progress", "File Name:", "Progress:", "Stop", "OK", "Are you sure to cancel this operation?",
         "Tahoma", 8},
        {Lang_CH, "进度", "文件名:", "进度:", "停止", "确定", "确定取消操作吗?", "宋体", 9},
    };
    for (const TCase& c : cases) {
        CAPTURE(int(c.Lang));
        TFrmProgress f(nullptr, c.Lang);
        TProgressParts p(f);
        CHECK(WideToUtf8(WindowText(p.Window())) == c.Title);
        CHECK(WideToUtf8(WindowText(p.lblDesFileName->Handle())) == c.DesFileName);
        CHECK(WideToUtf8(WindowText(p.lblTotalProgress->Handle())) == c.TotalProgress);
        CHECK(WideToUtf8(WindowText(p.btnStop->Handle())) == c.Stop);
        CHECK(WideToUtf8(WindowText(p.btnOk->Handle())) == c.Ok);
        CHECK(WideToUtf8(WindowText(p.lblFileName->Handle())).empty());
        CHECK(ShowsWholeText(p.lblDesFileName));
        CHECK(ShowsWholeText(p.lblTotalProgress));
        CHECK(WideToUtf8(f.MyMsg_AskSureToStop()) == c.Ask);
        CHECK(WideToUtf8(p.btnStop->Font()->Name()) == c.Font);
        CHECK(p.btnStop->Font()->Size() == c.Size);
    }
}

TEST_CASE("Stop asks first; only Yes raises OnStopNow, once, with the window as sender")
{
    InitApplication();
    TFrmProgress f(nullptr, Lang_EN);
    TProgressParts p(f);
    TQuestions q;
    TAnswerScope answers(q.Answerer());
    std::vector<TObject*> senders;
    f.SetOnStopNow([&](TObject* Sender) { senders.push_back(Sender); });
    StartJob(f);
    const TState before = Snapshot(p);

    SUBCASE("No: nothing changes")
    {
        q.Answer = IDNO;
        SendMessageW(p.btnStop->Handle(), BM_CLICK, 0, 0);
        REQUIRE(q.Asked.size() == 1);
        CHECK(senders.empty());
        CHECK(Snapshot(p) == before);
        const TModalRequest& r = q.Asked[0];
        CHECK(r.Kind == TModalKind::MessageBox);
        CHECK(r.Owner == p.Window());
        CHECK(WideToUtf8(r.Text) == "Are you sure to cancel this operation?");
        CHECK(r.Caption == Application->Title());
        CHECK(r.Style == 0x24);
    }
    SUBCASE("Yes")
    {
        q.Answer = IDYES;
        SendMessageW(p.btnStop->Handle(), BM_CLICK, 0, 0);
        CHECK(q.Asked.size() == 1);
        REQUIRE(senders.size() == 1);
        CHECK(senders[0] == &f);
    }
    SUBCASE("Yes without a handler")
    {
        f.SetOnStopNow(nullptr);
        q.Answer = IDYES;
        SendMessageW(p.btnStop->Handle(), BM_CLICK, 0, 0);
        CHECK(q.Asked.size() == 1);
        CHECK(Snapshot(p) == before);
    }
    SUBCASE("an owner's own question")
    {
        f.SetMyMsg_AskSureToStop(L"Stop shredding?");
        SendMessageW(p.btnStop->Handle(), BM_CLICK, 0, 0);
        REQUIRE(q.Asked.size() == 1);
        CHECK(WideToUtf8(q.Asked[0].Text) == "Stop shredding?");
    }
}

TEST_CASE("bAllowCancel False disables Stop for the whole job, and Stop then asks nothing")
{
    InitApplication();
    TFrmProgress f(nullptr, Lang_EN);
    TProgressParts p(f);
    TQuestions q;
    TAnswerScope answers(q.Answerer());
    f.SetbAllowCancel(false);
    f.InitOperation(nullptr, true);
    f.NewFileBeginProcessed(L"a.txt", 1);
    f.RefreshOneProgress(50);
    CHECK_FALSE(f.bAllowCancel());
    CHECK_FALSE(p.StopEnabled());
    f.btnStopClick(p.btnStop);
    CHECK(q.Asked.empty());
    f.SetbAllowCancel(true);
    CHECK(p.StopEnabled());
}

TEST_CASE("InitOperation without showing keeps the window hidden yet resets the bars and OK and puts it on top")
{
    InitApplication();
    TFrmProgress f(nullptr, Lang_EN);
    TProgressParts p(f);
    StartJob(f);
    f.RefreshOneProgress(90);
    f.CompletedOperation(nullptr);
    REQUIRE(p.OkEnabled());
    REQUIRE(p.OneBar() == 90);

    f.InitOperation(nullptr, false);
    CHECK_FALSE(p.Shown());
    CHECK(p.OneBar() == 0);
    CHECK(p.TotalBar() == 0);
    CHECK_FALSE(p.OkEnabled());
    CHECK(IsTopmost(p.Window()));
}

TEST_CASE("CompletedOperation twice leaves the window hidden, not on top, with OK enabled")
{
    InitApplication();
    TFrmProgress f(nullptr, Lang_EN);
    TProgressParts p(f);
    StartJob(f);
    REQUIRE(p.Shown());
    REQUIRE(IsTopmost(p.Window()));
    REQUIRE_FALSE(p.OkEnabled());
    f.CompletedOperation(nullptr);
    const TState once = Snapshot(p);
    f.CompletedOperation(nullptr);
    CHECK(Snapshot(p) == once);
    CHECK_FALSE(p.Shown());
    CHECK_FALSE(IsTopmost(p.Window()));
    CHECK(p.OkEnabled());
}

TEST_CASE("OK closes the window after a job: it hides")
{
    InitApplication();
    TFrmProgress f(nullptr, Lang_EN);
    TProgressParts p(f);
    StartJob(f);
    f.CompletedOperation(nullptr);
    f.Show();
    SendMessageW(p.btnOk->Handle(), BM_CLICK, 0, 0);
    CHECK_FALSE(p.Shown());
}

TEST_CASE("Esc mid-job hides the window; the job's pump goes on and the next job shows it with both bars at 0")
{
    InitApplication();
    TFrmProgress f(nullptr, Lang_EN);
    TProgressParts p(f);
    StartJob(f);
    SetForegroundWindow(p.Window());
    p.btnStop->SetFocus();
    PumpUntil([&] { return GetFocus() == p.btnStop->Handle(); }, 1000);
    REQUIRE(GetFocus() == p.btnStop->Handle());

    PostKey(p.btnStop->Handle(), VK_ESCAPE);
    PassPumpInterval();
    f.RefreshOneProgress(60);  // the job's own pump takes the key
    CHECK_FALSE(p.Shown());
    f.NewFileBeginProcessed(L"next.doc", 10);
    f.RefreshOneProgress(100);
    CHECK(p.OneBar() == 100);
    f.CompletedOperation(nullptr);

    f.InitOperation(nullptr, true);
    CHECK(p.Shown());
    CHECK(p.OneBar() == 0);
    CHECK(p.TotalBar() == 0);
}

TEST_CASE("the file name is shown as given, then the queue is pumped; the file's bar moves after its pump, the job's without one")
{
    InitApplication();
    TFrmProgress f(nullptr, Lang_EN);
    TProgressParts p(f);
    TQuestions q;
    q.Answer = IDYES;
    TAnswerScope answers(q.Answerer());
    std::vector<std::wstring> seenNames;
    std::vector<int> seenBars;
    f.SetOnStopNow([&](TObject*) {
        seenNames.push_back(p.lblFileName->Caption());
        seenBars.push_back(p.OneBar());
    });
    StartJob(f);

    // A Stop click waiting in the queue is taken by the pump of each call that
    // pumps, once the pump interval is over.
    const std::wstring name = L"Q&A notes  (draft).txt";
    PostMessageW(p.btnStop->Handle(), BM_CLICK, 0, 0);
    PassPumpInterval();
    f.NewFileBeginProcessed(name, 99);
    REQUIRE(seenNames.size() == 1);
    CHECK(seenNames[0] == name);
    CHECK(p.lblFileName->Caption() == name);
    // An "&" of a file name is shown, not taken as an accelerator.
    CHECK((GetWindowLongW(p.lblFileName->Handle(), GWL_STYLE) & SS_NOPREFIX) != 0);

    PostMessageW(p.btnStop->Handle(), BM_CLICK, 0, 0);
    PassPumpInterval();
    f.RefreshOneProgress(70);
    REQUIRE(seenBars.size() == 2);
    CHECK(seenBars[1] == 40);
    CHECK(p.OneBar() == 70);

    PostMessageW(p.btnStop->Handle(), BM_CLICK, 0, 0);
    f.RefreshTotalProgress(55);
    CHECK(seenBars.size() == 2);
    CHECK(p.TotalBar() == 55);
    Application->ProcessMessages();
    CHECK(seenBars.size() == 3);
}

TEST_CASE("a long file name grows its label past the window's edge")
{
    InitApplication();
    TFrmProgress f(nullptr, Lang_EN);
    TProgressParts p(f);
    StartJob(f);
    f.NewFileBeginProcessed(std::wstring(120, L'x') + L".bin", 1);
    // Right after another change the label's window is told a frame later.
    CHECK(PumpUntil([&] { return WindowText(p.lblFileName->Handle()).size() == 124; }, 2000));
    RECT r = ChildRect(p.lblFileName->Handle());
    RECT client;
    GetClientRect(p.Window(), &client);
    CHECK(r.left == 88);
    CHECK(r.right > client.right);
    CHECK(WindowText(p.lblFileName->Handle()).size() == 124);
}

TEST_CASE("a shorter name after a longer one leaves nothing of the longer one on the window")
{
    InitApplication();
    TFrmProgress f(nullptr, Lang_EN);
    TProgressParts p(f);
    StartJob(f);
    RECT client{};
    GetClientRect(p.Window(), &client);
    const std::wstring longName = std::wstring(12, L'W') + L".bin";
    // Pixels unlike the window's background between the short name's end and the long one's.
    RECT wide{}, narrow{};
    auto marked = [&] {
        PumpUntil([] { return false; }, 300);
        HDC dc = GetDC(p.Window());
        const COLORREF background = GetPixel(dc, wide.right + 4, (wide.top + wide.bottom) / 2);
        int n = 0;
        for (int x = narrow.right + 2; x < wide.right; ++x)
            for (int y = wide.top; y < wide.bottom; ++y) n += GetPixel(dc, x, y) != background;
        ReleaseDC(p.Window(), dc);
        return n;
    };
    f.NewFileBeginProcessed(L"a.bin", 1);
    REQUIRE(PumpUntil([&] { return WindowText(p.lblFileName->Handle()) == L"a.bin"; }, 2000));
    narrow = ChildRect(p.lblFileName->Handle());
    f.NewFileBeginProcessed(longName, 1);
    REQUIRE(PumpUntil([&] { return WindowText(p.lblFileName->Handle()) == longName; }, 2000));
    wide = ChildRect(p.lblFileName->Handle());
    REQUIRE(narrow.right + 20 < wide.right);
    REQUIRE(wide.right + 4 < client.right);
    CHECK(marked() > 0);

    f.NewFileBeginProcessed(L"a.bin", 1);
    REQUIRE(PumpUntil([&] { return WindowText(p.lblFileName->Handle()) == L"a.bin"; }, 2000));
    CHECK(marked() == 0);
}
