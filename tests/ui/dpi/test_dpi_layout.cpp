// The windows laid out for the screen's DPI: run.sh gives the test's prefix
// the DPI in ZT_DPI before the test starts. At every DPI each control's text
// fits its control, measured with the control's own font, no two controls
// overlap and every control lies inside its window; the main window keeps its
// fixed frame and its tab order, its size scaled with the DPI. At 96 DPI every
// control is where the windows had it before they were laid out for a DPI.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "batch/ShredJob.h"
#include "tests/ui/mainwindow/MainWindowTest.h"
#include "toolkit/Forms.h"

namespace {

int GivenDpi()
{
    const char* given = std::getenv("ZT_DPI");
    REQUIRE(given != nullptr);
    return std::atoi(given);
}

// A length of the windows' design (pixels at 96 DPI) at the given DPI, rounded as
// the layout rounds it.
int AtDpi(int Pixels, int Dpi) { return MulDiv(Pixels, Dpi, 96); }

std::wstring ClassOf(HWND Window)
{
    wchar_t name[64] = L"";
    GetClassNameW(Window, name, int(std::size(name)));
    return name;
}

std::wstring TextOf(HWND Window)
{
    std::wstring text(size_t(GetWindowTextLengthW(Window)) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(Window, text.data(), int(text.size()))));
    return text;
}

RECT RectIn(HWND Window, HWND Parent)
{
    RECT r;
    GetWindowRect(Window, &r);
    MapWindowPoints(nullptr, Parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

std::string Describe(const RECT& R)
{
    char text[64];
    snprintf(text, sizeof(text), "(%ld,%ld)-(%ld,%ld)", R.left, R.top, R.right, R.bottom);
    return text;
}

// What Text takes drawn in the window's own font: one line, or wrapped at Width.
SIZE Measure(HWND Window, const std::wstring& Text, UINT Flags, int Width = 0)
{
    HDC dc = GetDC(Window);
    HGDIOBJ old = SelectObject(dc, HGDIOBJ(SendMessageW(Window, WM_GETFONT, 0, 0)));
    RECT r{0, 0, Width, 0};
    DrawTextW(dc, Text.c_str(), int(Text.size()), &r, DT_CALCRECT | Flags);
    SelectObject(dc, old);
    ReleaseDC(Window, dc);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// A push button draws its text inside its edges and its focus rectangle, and
// a split button leaves its drop-down part to the arrow.
void CheckButtonText(HWND Button, int Dpi)
{
    RECT client;
    GetClientRect(Button, &client);
    int width = client.right;
    if ((GetWindowLongW(Button, GWL_STYLE) & BS_TYPEMASK) == BS_SPLITBUTTON) {
        BUTTON_SPLITINFO split{};
        split.mask = BCSIF_SIZE;
        REQUIRE(SendMessageW(Button, BCM_GETSPLITINFO, 0, LPARAM(&split)));
        CAPTURE(split.size.cx);
        width -= split.size.cx;
    }
    const SIZE text = Measure(Button, TextOf(Button), DT_SINGLELINE);
    CAPTURE(text.cx);
    CAPTURE(text.cy);
    CAPTURE(width);
    CHECK(text.cx + 2 * AtDpi(4, Dpi) <= width);
    CHECK(text.cy + 2 * AtDpi(2, Dpi) <= client.bottom);
}

// A label wraps at its width when it is not a one-line label: its lines, all
// of them, fit within it.
void CheckLabelText(HWND Label)
{
    RECT client;
    GetClientRect(Label, &client);
    const LONG type = GetWindowLongW(Label, GWL_STYLE) & SS_TYPEMASK;
    const UINT noPrefix = (GetWindowLongW(Label, GWL_STYLE) & SS_NOPREFIX) ? DT_NOPREFIX : 0;
    const SIZE text = type == SS_LEFTNOWORDWRAP ? Measure(Label, TextOf(Label), DT_SINGLELINE | noPrefix)
                                                : Measure(Label, TextOf(Label), DT_WORDBREAK | noPrefix, client.right);
    CAPTURE(text.cx);
    CAPTURE(text.cy);
    CHECK(text.cx <= client.right);
    CHECK(text.cy <= client.bottom);
}

// A list view's column headers, and the words a row's Size column can hold.
void CheckListText(HWND List)
{
    // The list keeps a margin on each side of a column's text.
    constexpr int kMargins = 12;
    HWND header = ListView_GetHeader(List);
    for (int i = 0; i < Header_GetItemCount(header); ++i) {
        wchar_t caption[64] = L"";
        HDITEMW item{};
        item.mask = HDI_TEXT;
        item.pszText = caption;
        item.cchTextMax = int(std::size(caption));
        Header_GetItem(header, i, &item);
        CAPTURE(WideToUtf8(caption));
        const SIZE text = Measure(header, caption, DT_SINGLELINE);
        CHECK(text.cx + kMargins <= ListView_GetColumnWidth(List, i));
        RECT r;
        Header_GetItemRect(header, i, &r);
        CHECK(text.cy <= r.bottom - r.top);
    }
    // An entry that was not found is named in the message, never listed.
    // Every reason a row can show, from the one table of them.
    for (const TLeftReasonRow& row : LeftReasonRows()) {
        if (!row.Word) continue;
        const TLeftReason reason = row.Reason;
        for (const bool bAtRestart : {false, true}) {
            const std::wstring word = TFrmFilesDsty::LeftReason(TLeftFile{L"", reason, bAtRestart}).Word;
            CAPTURE(WideToUtf8(word));
            CHECK(int(SendMessageW(List, LVM_GETSTRINGWIDTHW, 0, LPARAM(word.c_str()))) + kMargins <=
                  ListView_GetColumnWidth(List, 2));
        }
    }
}

// Every visible control of Form: its text whole, inside the window, clear of the others.
void CheckLaidOut(HWND Form, int Dpi)
{
    RECT client;
    GetClientRect(Form, &client);
    std::vector<std::pair<HWND, RECT>> shown;
    for (HWND w = GetWindow(Form, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        if (!IsWindowVisible(w)) continue;
        const std::wstring cls = ClassOf(w);
        const RECT r = RectIn(w, Form);
        CAPTURE(WideToUtf8(cls));
        CAPTURE(WideToUtf8(TextOf(w)));
        CAPTURE(Describe(r));
        if (SameTextAscii(cls, L"Button")) CheckButtonText(w, Dpi);
        if (SameTextAscii(cls, L"Static")) CheckLabelText(w);
        if (cls == WC_LISTVIEWW) CheckListText(w);
        // A separating line may run past the window's edges, as the bottom one does by design.
        if (cls != L"TZtBevel") {
            RECT inside;
            IntersectRect(&inside, &r, &client);
            CHECK(EqualRect(&inside, &r));
        }
        for (const auto& [other, otherRect] : shown) {
            CAPTURE(WideToUtf8(TextOf(other)));
            CAPTURE(Describe(otherRect));
            RECT both;
            CHECK_FALSE(IntersectRect(&both, &r, &otherRect));
        }
        shown.emplace_back(w, r);
    }
    CHECK(shown.size() > 4);
}

// The progress window as a job shows it: a file in hand, both bars part way,
// the files counted and the time left.
struct TProgressShown {
    TProgressShown()
    {
        InitApplication();
        Window.SetbAllowCancel(true);
        Window.InitOperation(nullptr, true);
        Window.RefreshTotalProgress(65);
        Window.NewFileBeginProcessed(L"Quarterly report & notes (final).docx", 123456);
        Window.RefreshOneProgress(40);
        Window.ShowFiles(1234, 5678, 150);
        Window.SetRepaintInterval(0);
        Application->ProcessMessages();
    }
    ~TProgressShown() { Window.CompletedOperation(nullptr); }
    TFrmProgress Window{nullptr, Lang_EN};
};

struct TPlace {
    const wchar_t* Name;
    RECT Rect;
    // A label sizes itself to its text in the font it has.
    bool bLabel = false;
};

// Where each control is at 96 DPI, as it was before the windows were laid out for a DPI.
const TPlace kMainAt96[] = {
    {L"imgIcon", {16, 8, 73, 65}},          {L"btnBeginDsty", {425, 204, 512, 229}},
    {L"btnClear", {425, 148, 512, 173}},    {L"btnAddFolder", {425, 113, 512, 138}},
    {L"lvFilesList", {8, 75, 409, 336}},    {L"lblSoftDescrb", {88, 13, 472, 52}, true},
    {L"btnExit", {424, 300, 511, 325}},     {L"btnFreeSpace", {425, 252, 512, 277}},
    {L"bvlSep", {424, 192, 511, 197}},      {L"btnAddFiles", {425, 78, 512, 103}},
    {L"Bevel1", {-2, 342, 531, 344}},       {L"labWebsite", {90, 350, 221, 363}, true},
    {L"LabWebName", {31, 350, 73, 363}, true},
};
const TPlace kProgressAt96[] = {
    {L"lblDesFileName", {16, 27, 66, 40}, true},   {L"lblFileName", {88, 27, 252, 40}, true},
    {L"pbOneProgress", {16, 47, 266, 56}},         {L"lblTotalProgress", {16, 67, 231, 80}, true},
    {L"pbTotalProgress", {16, 87, 266, 96}},       {L"btnStop", {105, 115, 180, 140}},
    {L"btnOk", {190, 115, 265, 140}},
};

// At 96 DPI each control where it was; at another, its edges scaled, and a
// label's top left corner (its size is its text's).
template <size_t N>
void CheckPlaces(TForm* Form, const TPlace (&Places)[N], int Dpi)
{
    for (const TPlace& p : Places) {
        CAPTURE(WideToUtf8(p.Name));
        auto* c = dynamic_cast<TWinControl*>(Form->FindComponent(p.Name));
        REQUIRE(c != nullptr);
        const RECT r = RectIn(c->Handle(), Form->Handle());
        CAPTURE(Describe(r));
        const RECT scaled{AtDpi(p.Rect.left, Dpi), AtDpi(p.Rect.top, Dpi), AtDpi(p.Rect.right, Dpi),
                          AtDpi(p.Rect.bottom, Dpi)};
        if (p.bLabel && Dpi != 96) {
            // A label on the right keeps its right edge.
            CHECK((r.left == scaled.left || r.right == scaled.right));
            CHECK(r.top == scaled.top);
        } else {
            CHECK(EqualRect(&r, &scaled));
        }
    }
}

int FontHeight(HWND Window)
{
    LOGFONTW lf{};
    GetObjectW(HGDIOBJ(SendMessageW(Window, WM_GETFONT, 0, 0)), sizeof(lf), &lf);
    return lf.lfHeight;
}

}  // namespace

TEST_CASE("the screen has the DPI the test's prefix was given, and the program's manifest makes the process DPI aware")
{
    HDC screen = GetDC(nullptr);
    CHECK(GetDeviceCaps(screen, LOGPIXELSY) == GivenDpi());
    ReleaseDC(nullptr, screen);
    CHECK(IsProcessDPIAware());
}

TEST_CASE("the main window: every text whole, nothing overlapping, its fixed frame and size scaled, its tab order as written")
{
    const int dpi = GivenDpi();
    TMainWindow w;
    HWND form = w.Form->Handle();
    CheckLaidOut(form, dpi);

    RECT client;
    GetClientRect(form, &client);
    CHECK(client.right == AtDpi(513, dpi));
    CHECK(client.bottom == AtDpi(366, dpi));
    const LONG style = GetWindowLongW(form, GWL_STYLE);
    CHECK((style & (WS_CAPTION | WS_SYSMENU)) == (WS_CAPTION | WS_SYSMENU));
    CHECK((style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) == 0);

    std::vector<std::wstring> order;
    HWND first = GetNextDlgTabItem(form, nullptr, FALSE);
    for (HWND h = first; h && order.size() < 20; h = GetNextDlgTabItem(form, h, FALSE)) {
        if (!order.empty() && h == first) break;
        TWinControl* c = TWinControl::FindControl(h);
        order.push_back(c ? c->Name() : L"?");
    }
    CHECK(order == std::vector<std::wstring>{L"lvFilesList", L"btnAddFiles", L"btnAddFolder", L"btnClear",
                                             L"btnBeginDsty", L"btnExit", L"btnFreeSpace"});
    // The window's font is in points, the website's in pixels of the design.
    CHECK(FontHeight(w.Form->btnAddFiles->Handle()) == -MulDiv(9, dpi, 72));
    CHECK(FontHeight(w.Form->labWebsite->Handle()) == AtDpi(-11, dpi));
    HWND list = w.Form->lvFilesList->Handle();
    CHECK(ListView_GetColumnWidth(list, 0) == AtDpi(100, dpi));
    CHECK(ListView_GetColumnWidth(list, 1) == AtDpi(245, dpi));
    CHECK(ListView_GetColumnWidth(list, 2) == AtDpi(50, dpi));
}

TEST_CASE("the progress window: every text whole, nothing overlapping, inside the window, its size scaled with the DPI")
{
    const int dpi = GivenDpi();
    TProgressShown shown;
    CheckLaidOut(shown.Window.Handle(), dpi);
    // Its size is given with its frame at 96 DPI: the client area then is 294 x 167.
    RECT client;
    GetClientRect(shown.Window.Handle(), &client);
    CHECK(client.right == AtDpi(294, dpi));
    CHECK(client.bottom == AtDpi(167, dpi));
}

TEST_CASE("every control at its place of 96 DPI, scaled edge by edge; at 96 DPI where it was")
{
    const int dpi = GivenDpi();
    {
        TMainWindow w;
        CheckPlaces(w.Form, kMainAt96, dpi);
    }
    TProgressShown shown;
    CheckPlaces(&shown.Window, kProgressAt96, dpi);
}
