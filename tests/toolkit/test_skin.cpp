// The skin: its text format, and the colours every window takes while it is on.
#include <doctest/doctest.h>

#include <string>

#include "base/Exception.h"
#include "base/Streams.h"
#include "tests/toolkit/UiTest.h"
#include "toolkit/ComCtrls.h"
#include "toolkit/Skin.h"
#include "toolkit/StdCtrls.h"

namespace {
// Copies the text's bytes into a stream, line ends unchanged. An error in the text leaves through
// here to the caller.
void Load(TSkinData& Skin, const std::string& Text)
{
    TMemoryStream stream(std::vector<uint8_t>(Text.begin(), Text.end()));
    Skin.LoadFromStream(stream);
}

// X and Y are client coordinates. The pixel is read from the window on the screen, so the window
// must be shown and painted first.
COLORREF PixelAt(HWND Window, int X, int Y)
{
    HDC dc = GetDC(Window);
    COLORREF c = GetPixel(dc, X, Y);
    ReleaseDC(Window, dc);
    return c;
}
}  // namespace

TEST_CASE("an active skin recolours the system colours for every window, and lets go when off")
{
    InitApplication();
    TForm form(nullptr);
    auto* label = new TLabel(&form);
    label->SetParent(&form);
    label->SetBounds(10, 10, 100, 13);
    // Only spaces, so that the pixel read later is the label's background and never part of a
    // letter.
    label->SetCaption(L"          ");
    auto* list = new TListView(&form);
    list->SetParent(&form);
    list->SetBounds(10, 40, 100, 60);
    auto* bar = new TProgressBar(&form);
    bar->SetParent(&form);
    bar->SetBounds(10, 110, 100, 12);
    // A smooth bar has no gaps between blocks. At position 50 its pixel at x 10 is filled and the
    // one at x 85 is not.
    bar->SetSmooth(true);
    bar->SetPosition(50);
    form.Show();

    TSkinData skin(&form);
    // The text also covers a comment, an empty line, a key in lower case and a last line without a
    // line end.
    Load(skin, "; the program's look\r\nFace=#203040\r\ntext=#F0F0F0\r\n\r\nWindow=#FFFFE0\r\nAccent=#2E6CD9");
    CHECK(ColorToRGB(clBtnFace) == GetSysColor(COLOR_BTNFACE));  // loaded, not yet on
    skin.SetActive(true);
    CHECK(TSkinData::ActiveSkin() == &skin);
    CHECK(ColorToRGB(clBtnFace) == RGB(0x20, 0x30, 0x40));
    CHECK(ColorToRGB(clWindowText) == RGB(0xF0, 0xF0, 0xF0));
    CHECK(ColorToRGB(clHighlight) == RGB(0x2E, 0x6C, 0xD9));
    CHECK(ColorToRGB(clBtnShadow) == GetSysColor(COLOR_BTNSHADOW));  // not given: the system's
    CHECK(ColorToRGB(clRed) == 0x0000FF);                             // plain colours stay

    form.Repaint();
    // This point lies clear of the three controls, so it shows the form's own background.
    CHECK(PixelAt(form.Handle(), 300, 200) == RGB(0x20, 0x30, 0x40));
    CHECK(PixelAt(label->Handle(), 3, 5) == RGB(0x20, 0x30, 0x40));
    CHECK(COLORREF(SendMessageW(list->Handle(), LVM_GETBKCOLOR, 0, 0)) == RGB(0xFF, 0xFF, 0xE0));
    // A bar in the skin's accent on its window colour, not in a visual style's own.
    RedrawWindow(bar->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    CHECK(PixelAt(bar->Handle(), 10, 5) == RGB(0x2E, 0x6C, 0xD9));
    CHECK(PixelAt(bar->Handle(), 85, 5) == RGB(0xFF, 0xFF, 0xE0));

    skin.SetActive(false);
    CHECK(TSkinData::ActiveSkin() == nullptr);
    form.Repaint();
    CHECK(PixelAt(form.Handle(), 300, 200) == GetSysColor(COLOR_BTNFACE));
    // The list and the bar keep colours of their own, so switching off has to reset them;
    // CLR_DEFAULT gives the bar back the system's colour.
    CHECK(COLORREF(SendMessageW(list->Handle(), LVM_GETBKCOLOR, 0, 0)) == GetSysColor(COLOR_WINDOW));
    CHECK(COLORREF(SendMessageW(bar->Handle(), PBM_GETBARCOLOR, 0, 0)) == CLR_DEFAULT);
}

TEST_CASE("a skin freed while active leaves the system colours")
{
    // On the heap, so that it can be freed while active.
    auto* skin = new TSkinData(nullptr);
    Load(*skin, "Face=#010203");
    skin->SetActive(true);
    CHECK(ColorToRGB(clBtnFace) == RGB(1, 2, 3));
    delete skin;
    CHECK(TSkinData::ActiveSkin() == nullptr);
    CHECK(ColorToRGB(clBtnFace) == GetSysColor(COLOR_BTNFACE));
}

TEST_CASE("a skin line that is not Key=#RRGGBB with a known key is refused")
{
    TSkinData skin(nullptr);
    for (const char* text : {"Face=#010203\nFace=010203", "Face=#010203\nFace=#0102", "Face=#010203\nGlow=#010203",
                             "Face=#010203\njust words"}) {
        CAPTURE(text);
        CHECK_THROWS_WITH_AS(Load(skin, text), "Invalid skin line 2", Exception);
    }
}
