// The controls against their real windows: label sizing, fonts that follow
// the parent, the progress bar, timers in the pump, picture and bevel.
#include <doctest/doctest.h>


#include "base/Streams.h"
#include "tests/toolkit/UiTest.h"
#include "toolkit/ComCtrls.h"
#include "toolkit/ExtCtrls.h"
#include "toolkit/StdCtrls.h"

namespace {
// Measures with GDI itself and the label's own font, so the expected size does not come from the
// code under test.
SIZE TextSize(const TFont& Font, const std::wstring& Text)
{
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Font.Handle());
    SIZE s{};
    GetTextExtentPoint32W(dc, Text.c_str(), int(Text.size()), &s);
    // The font belongs to the TFont object, so it must not stay selected in the screen's device
    // context when that is released.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return s;
}

// Asks the window and not the control object, so tests can tell the two apart. Text beyond 255
// characters is cut.
std::wstring WindowText(HWND Window)
{
    wchar_t buf[256] = L"";
    GetWindowTextW(Window, buf, 256);
    return buf;
}
}  // namespace

TEST_CASE("a label sizes itself to its text")
{
    InitApplication();
    TForm form(nullptr);
    auto* label = new TLabel(&form);
    label->SetParent(&form);
    // The starting bounds the subcases count from: left edge 76, width 145, so the right edge is
    // at 221.
    label->SetBounds(76, 350, 145, 13);

    SUBCASE("width and height of a one-line text")
    {
        label->SetCaption(L"Website:");
        SIZE s = TextSize(*label->Font(), L"Website:");
        CHECK(label->Width() == s.cx);
        CHECK(label->Height() == s.cy);
        label->SetCaption(L"Website: and a good deal more");
        CHECK(label->Width() > s.cx);
        CHECK(label->Left() == 76);
    }
    SUBCASE("right-justified, it keeps its right edge")
    {
        label->SetAlignment(taRightJustify);
        label->SetCaption(L"short");
        // The new text is narrower than 145, so Left has to move right for the edge to stay at
        // 221.
        CHECK(label->Left() + label->Width() == 76 + 145);
        CHECK(label->Width() == TextSize(*label->Font(), L"short").cx);
    }
    SUBCASE("word-wrapped, it keeps its width and grows down")
    {
        label->SetWordWrap(true);
        // Wrapping and the width of 120 are set before the text, because the height depends on
        // where the lines break.
        label->SetBounds(88, 13, 120, 13);
        label->SetCaption(L"Zentrill is an advanced security tool for Windows which allows you to remove data");
        CHECK(label->Width() == 120);
        CHECK(label->Height() >= 3 * TextSize(*label->Font(), L"Z").cy);
    }
    SUBCASE("bounds set after the text hold until the next change, and the window follows")
    {
        label->SetCaption(L"File Name:");
        // Explicit bounds win over the size taken from the caption, but only until the caption
        // changes again.
        label->SetBounds(16, 27, 50, 13);
        HWND h = label->Handle();
        RECT r;
        GetWindowRect(h, &r);
        // GetWindowRect gives screen coordinates, so only the difference of the edges can be
        // compared with the label's width.
        CHECK(r.right - r.left == 50);
        label->SetCaption(L"a much longer file name than fits.txt");
        GetWindowRect(h, &r);
        CHECK(r.right - r.left == label->Width());
        CHECK(label->Width() > 50);
        CHECK(WindowText(h) == L"a much longer file name than fits.txt");
    }
    SUBCASE("AutoSize off leaves the bounds alone")
    {
        label->SetAutoSize(false);
        label->SetCaption(L"x");
        CHECK(label->Width() == 145);
    }
}

TEST_CASE("a label passes clicks on and shows & as text when asked")
{
    InitApplication();
    TForm form(nullptr);
    auto* label = new TLabel(&form);
    label->SetParent(&form);
    label->SetCaption(L"a&b.txt");
    int clicks = 0;
    label->SetOnClick([&](TObject*) { ++clicks; });
    HWND h = label->Handle();
    // Without SS_NOTIFY a static control does not report clicks to its parent.
    CHECK((GetWindowLongW(h, GWL_STYLE) & SS_NOTIFY) != 0);
    // The same message Windows sends for a click: control id in the low word, STN_CLICKED in the
    // high word, the label's window in LPARAM. It goes to the form, which has to pass it on to the
    // label.
    SendMessageW(form.Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), STN_CLICKED), LPARAM(h));
    CHECK(clicks == 1);

    // As a prefix the "&" is not drawn but underlines the next letter, so "a&b.txt" takes the room
    // of the six characters "ab.txt"; as plain text it takes seven.
    int withPrefix = label->Width();
    label->SetShowAccelChar(false);
    CHECK((GetWindowLongW(h, GWL_STYLE) & SS_NOPREFIX) != 0);
    CHECK(label->Width() > withPrefix);  // the "&" now takes room of its own
}

TEST_CASE("controls follow their parent's font until given their own")
{
    InitApplication();
    TForm form(nullptr);
    auto* follower = new TButton(&form);
    follower->SetParent(&form);
    auto* own = new TLabel(&form);
    own->SetParent(&form);
    // Changing the label's own font is what ends following the parent, so this comes before the
    // form's font changes.
    own->Font()->SetName(L"Verdana");
    own->Font()->SetHeight(-11);
    form.Handle();

    form.Font()->SetName(L"Tahoma");
    form.Font()->SetSize(9);
    CHECK(follower->ParentFont());
    CHECK(follower->Font()->Name() == L"Tahoma");
    CHECK(follower->Font()->Size() == 9);
    // Height is points times dots per inch over 72, and negative for character height: 9 * 96 / 72
    // = 12 at 96 dots per inch.
    CHECK(follower->Font()->Height() == -12);
    CHECK_FALSE(own->ParentFont());
    CHECK(own->Font()->Name() == L"Verdana");

    // The window got the font too.
    auto sent = HFONT(SendMessageW(follower->Handle(), WM_GETFONT, 0, 0));
    LOGFONTW lf{};
    REQUIRE(GetObjectW(sent, sizeof(lf), &lf) == sizeof(lf));
    CHECK(std::wstring(lf.lfFaceName) == L"Tahoma");
    CHECK(lf.lfHeight == -12);

    // Taking the parent's font back.
    own->SetParentFont(true);
    // The form's font is taken over at once, without waiting for its next change.
    CHECK(own->Font()->Name() == L"Tahoma");
}

TEST_CASE("a progress bar: range, position kept in range, smooth style")
{
    InitApplication();
    TForm form(nullptr);
    auto* bar = new TProgressBar(&form);
    bar->SetParent(&form);
    bar->SetSmooth(true);
    // Set before the window exists, so the value must be carried over when Handle creates it.
    bar->SetPosition(40);
    HWND h = bar->Handle();
    CHECK((GetWindowLongW(h, GWL_STYLE) & PBS_SMOOTH) != 0);
    CHECK(SendMessageW(h, PBM_GETPOS, 0, 0) == 40);
    // PBM_GETRANGE returns the upper limit for FALSE and the lower one for TRUE.
    CHECK(SendMessageW(h, PBM_GETRANGE, FALSE, 0) == 100);
    CHECK(SendMessageW(h, PBM_GETRANGE, TRUE, 0) == 0);
    bar->SetPosition(250);
    // Values outside the range are moved to its nearest end: 250 becomes 100 and -3 becomes 0. The
    // object's own value is limited too, not just the window's.
    CHECK(bar->Position() == 100);
    CHECK(SendMessageW(h, PBM_GETPOS, 0, 0) == 100);
    bar->SetPosition(-3);
    CHECK(SendMessageW(h, PBM_GETPOS, 0, 0) == 0);
}

// While a window is held, changes go to the object alone; releasing it brings text, size and
// position over in one go.
TEST_CASE("a held window goes on showing its last state; released, it takes the object's")
{
    InitApplication();
    TForm form(nullptr);
    auto* label = new TLabel(&form);
    label->SetParent(&form);
    label->SetBounds(10, 10, 50, 13);
    label->SetCaption(L"first.bin");
    auto* bar = new TProgressBar(&form);
    bar->SetParent(&form);
    bar->SetPosition(20);
    // The windows are made before the hold, since a window created later would start with the
    // object's newest state.
    HWND text = label->Handle(), pos = bar->Handle();
    RECT shown{};
    GetWindowRect(text, &shown);

    label->HoldWindow();
    bar->HoldWindow();
    CHECK(label->WindowHeld());
    label->SetCaption(L"a much longer second name.bin");
    // Two changes during the hold: only the last, 80, reaches the window on release.
    bar->SetPosition(70);
    bar->SetPosition(80);
    // The objects have every value; the windows still show the old ones.
    CHECK(label->Caption() == L"a much longer second name.bin");
    CHECK(bar->Position() == 80);
    CHECK(WindowText(text) == L"first.bin");
    CHECK(SendMessageW(pos, PBM_GETPOS, 0, 0) == 20);
    RECT held{};
    GetWindowRect(text, &held);
    // The longer text would have moved the right edge, so an unchanged edge shows that the size
    // was held back as well.
    CHECK(held.right == shown.right);

    label->ReleaseWindow();
    bar->ReleaseWindow();
    CHECK_FALSE(label->WindowHeld());
    CHECK(WindowText(text) == L"a much longer second name.bin");
    CHECK(SendMessageW(pos, PBM_GETPOS, 0, 0) == 80);
    RECT released{};
    GetWindowRect(text, &released);
    CHECK(released.right - released.left == label->Width());
    CHECK(label->Width() == TextSize(*label->Font(), L"a much longer second name.bin").cx);

    SUBCASE("a window made anew while held shows the object's state and is not held")
    {
        bar->HoldWindow();
        bar->SetPosition(30);
        bar->DestroyHandle();
        // Handle creates a new window here and fills it from the object, so the 30 set during the
        // hold shows without a release.
        CHECK(SendMessageW(bar->Handle(), PBM_GETPOS, 0, 0) == 30);
        CHECK_FALSE(bar->WindowHeld());
    }
    SUBCASE("releasing what is not held changes nothing")
    {
        label->ReleaseWindow();
        CHECK(WindowText(text) == L"a much longer second name.bin");
    }
}

// The ticks arrive as messages, so they come only while a pump runs; every wait here is therefore
// PumpUntil or PumpFor.
TEST_CASE("timers fire in the pump, stop when disabled, and their errors stop at the callback")
{
    InitApplication();
    TTimer timer(nullptr);
    int ticks = 0;
    timer.SetInterval(15);
    timer.SetOnTimer([&](TObject* Sender) {
        CHECK(Sender == &timer);
        ++ticks;
    });
    CHECK(PumpUntil([&] { return ticks >= 3; }));

    SUBCASE("disabled, it is silent")
    {
        timer.SetEnabled(false);
        int seen = ticks;
        // 80 ms is more than five intervals of 15 ms, time enough for a timer that was still
        // running to tick.
        PumpFor(80);
        CHECK(ticks == seen);
        timer.SetEnabled(true);
        CHECK(PumpUntil([&] { return ticks > seen; }));
    }
    SUBCASE("a handler that switches its own timer off gets one tick")
    {
        int once = 0;
        // Replaces the counting handler while the timer runs. The new one disables the timer from
        // inside its own callback, and no further tick may follow.
        timer.SetOnTimer([&](TObject*) {
            ++once;
            timer.SetEnabled(false);
        });
        PumpFor(100);
        CHECK(once == 1);
    }
    SUBCASE("an exception goes to the application and the timer keeps going")
    {
        TCaughtErrors errors;
        int thrown = 0;
        timer.SetOnTimer([&](TObject*) {
            ++thrown;
            throw Exception(L"tick failed");
        });
        // A second throw can only happen if the first one did not stop the timer.
        CHECK(PumpUntil([&] { return thrown >= 2; }));
        REQUIRE(errors.Messages.size() >= 2);
        CHECK(errors.Messages[0] == L"tick failed");
    }
}

TEST_CASE("a picture from a bitmap resource, drawn transparent")
{
    InitApplication();
    TForm form(nullptr);
    form.SetColor(RGB(10, 200, 30));
    auto* image = new TImage(&form);
    image->SetParent(&form);
    // Larger than the 46 by 51 picture, so the control's size can't be mistaken for the picture's.
    image->SetBounds(16, 8, 57, 57);
    image->Picture()->LoadFromResourceName(MainInstance(), L"TESTSHREDDER");
    CHECK(image->Picture()->Width() == 46);
    CHECK(image->Picture()->Height() == 51);
    CHECK_THROWS_AS(image->Picture()->LoadFromResourceName(MainInstance(), L"NOSUCHBITMAP"), EResNotFound);
    CHECK(image->Picture()->Width() == 46);  // a failed load leaves the picture

    image->SetTransparent(true);
    // The form has to be visible, because GetPixel reads from the screen and finds no valid pixel
    // in a hidden window.
    form.Show();
    image->Repaint();
    // The bottom-left pixel's colour is see-through: there the form's colour shows.
    HDC dc = GetDC(image->Handle());
    // The picture is 51 rows high, numbered 0 to 50, so (0, 50) is its bottom-left pixel.
    COLORREF corner = GetPixel(dc, 0, 50);
    ReleaseDC(image->Handle(), dc);
    CHECK(corner == RGB(10, 200, 30));
}

TEST_CASE("scaled by M/D: places edge by edge, a list's columns, a picture drawn alike; a font at another DPI keeps its points")
{
    InitApplication();
    TFont font;
    font.SetSize(9);
    REQUIRE(font.Height() == -12);
    font.SetPixelsPerInch(144);
    CHECK(font.Height() == -18);
    CHECK(font.Size() == 9);
    font.SetSize(8);
    CHECK(font.Height() == -16);
    TFont copy;
    copy.Assign(font);
    CHECK(copy.PixelsPerInch() == 144);
    CHECK(copy.Height() == -16);

    // Two buttons that meet and a third a pixel away: at any scale the first
    // two still meet and the third stays apart.
    TForm form(nullptr);
    form.SetColor(RGB(10, 200, 30));
    struct TScale {
        int M, D;
    };
    for (const TScale scale : {TScale{5, 4}, TScale{3, 2}, TScale{2, 1}}) {
        CAPTURE(scale.M);
        TButton a(nullptr), b(nullptr), c(nullptr);
        a.SetBounds(425, 78, 87, 25);
        b.SetBounds(512, 78, 87, 25);
        c.SetBounds(425, 104, 87, 25);
        for (TButton* button : {&a, &b, &c}) button->ChangeScale(scale.M, scale.D);
        CHECK(a.Left() == MulDiv(425, scale.M, scale.D));
        CHECK(a.Left() + a.Width() == b.Left());
        CHECK(a.Top() + a.Height() < c.Top());
        CHECK(b.Left() + b.Width() == MulDiv(512 + 87, scale.M, scale.D));
    }

    TListView list(nullptr);
    list.Columns()->Add()->SetWidth(100);
    list.Columns()->Add()->SetWidth(245);
    list.ChangeScale(3, 2);
    CHECK(list.Columns()->Items(0)->Width() == 150);
    CHECK(list.Columns()->Items(1)->Width() == 368);

    // A picture at twice its size: each of its pixels drawn as two by two.
    auto* image = new TImage(&form);
    image->SetParent(&form);
    image->SetBounds(8, 8, 57, 57);
    image->Picture()->LoadFromResourceName(MainInstance(), L"TESTSHREDDER");
    image->ChangeScale(2, 1);
    CHECK(image->Width() == 114);
    form.SetClientWidth(200);
    form.SetClientHeight(200);
    form.Show();
    image->Repaint();
    const TBitmap* bitmap = image->Picture()->Bitmap();
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(mem, bitmap->Handle());
    HDC dc = GetDC(image->Handle());
    for (int y = 0; y < bitmap->Height(); y += 5)
        for (int x = 0; x < bitmap->Width(); x += 5) {
            CAPTURE(x);
            CAPTURE(y);
            const COLORREF pixel = GetPixel(mem, x, y);
            CHECK(GetPixel(dc, 2 * x, 2 * y) == pixel);
            CHECK(GetPixel(dc, 2 * x + 1, 2 * y + 1) == pixel);
        }
    ReleaseDC(image->Handle(), dc);
    SelectObject(mem, old);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
}

TEST_CASE("a bevel draws its line and lets clicks through")
{
    InitApplication();
    TForm form(nullptr);
    auto* bevel = new TBevel(&form);
    bevel->SetParent(&form);
    bevel->SetBounds(10, 10, 87, 5);
    bevel->SetShape(bsTopLine);
    form.Show();
    bevel->Repaint();
    HWND h = bevel->Handle();
    // HTTRANSPARENT makes Windows look for another window of the same thread beneath this one, so
    // the mouse reaches what lies under the bevel.
    CHECK(SendMessageW(h, WM_NCHITTEST, 0, 0) == HTTRANSPARENT);
    HDC dc = GetDC(h);
    // The line is two pixels high: shadow colour in row 0, highlight in row 1. Row 3 lies below it
    // and shows the plain face colour. Column 40 is well inside the width of 87.
    COLORREF top = GetPixel(dc, 40, 0), second = GetPixel(dc, 40, 1), below = GetPixel(dc, 40, 3);
    ReleaseDC(h, dc);
    CHECK(top == GetSysColor(COLOR_BTNSHADOW));
    CHECK(second == GetSysColor(COLOR_BTNHIGHLIGHT));
    CHECK(below == GetSysColor(COLOR_BTNFACE));
}

TEST_CASE("an edit keeps what the user typed when its window goes")
{
    InitApplication();
    TForm form(nullptr);
    auto* edit = new TEdit(&form);
    edit->SetParent(&form);
    edit->SetText(L"C:\\");
    HWND h = edit->Handle();
    CHECK(WindowText(h) == L"C:\\");
    // Changes the window's text without telling the object, much as typing does.
    SetWindowTextW(h, L"typed by hand");
    CHECK(edit->Text() == L"typed by hand");
    // Destroying the form's window takes the edit's window with it, so the text has to be saved to
    // the object before it is gone.
    form.DestroyHandle();
    CHECK_FALSE(edit->HandleAllocated());
    CHECK(edit->Text() == L"typed by hand");
    // Setting the old text again is not mistaken for "no change".
    edit->SetText(L"C:\\");
    // Handle has to build the edit's window again, and the form's before it, since both were
    // destroyed.
    CHECK(WindowText(edit->Handle()) == L"C:\\");
}

TEST_CASE("a hand cursor over a control that asks for one")
{
    InitApplication();
    TForm form(nullptr);
    auto* label = new TLabel(&form);
    label->SetParent(&form);
    label->SetCaption(L"link");
    label->SetCursor(crHandPoint);
    HWND h = label->Handle();
    // LPARAM carries the hit-test result in its low word and the mouse message in its high word.
    // TRUE tells Windows that the cursor is set, so nothing else replaces it.
    CHECK(SendMessageW(h, WM_SETCURSOR, WPARAM(h), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)) == TRUE);
    // System cursors are shared, so loading the hand again gives the same handle and the two can
    // be compared directly.
    CHECK(GetCursor() == LoadCursorW(nullptr, IDC_HAND));
}
