// The list view against the real SysListView32, read back with LVM_ messages:
// columns, items with sub-items and check boxes, styles, image lists, and
// the drawing surface whose text lasts until the next repaint.
#include <doctest/doctest.h>


#include "base/Exception.h"
#include "base/Streams.h"
#include "tests/toolkit/UiTest.h"
#include "toolkit/ComCtrls.h"
#include "toolkit/ImgList.h"

namespace {
std::wstring ColumnText(HWND List, int Index)
{
    wchar_t buf[128] = L"";
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT;
    col.pszText = buf;
    col.cchTextMax = 128;
    if (!SendMessageW(List, LVM_GETCOLUMNW, WPARAM(Index), LPARAM(&col))) return L"<none>";
    return buf;
}

// Sub 0 is the item's caption; sub-items start at 1.
std::wstring ItemText(HWND List, int Item, int Sub)
{
    wchar_t buf[256] = L"";
    LVITEMW lv{};
    lv.iSubItem = Sub;
    lv.pszText = buf;
    lv.cchTextMax = 256;
    SendMessageW(List, LVM_GETITEMTEXTW, WPARAM(Item), LPARAM(&lv));
    return buf;
}

int ItemCount(HWND List) { return int(SendMessageW(List, LVM_GETITEMCOUNT, 0, 0)); }

bool CheckedInWindow(HWND List, int Item)
{
    // The check box is a state image whose index sits in bits 12 to 15: 1 is unticked, 2 is
    // ticked. A ticked item gives 0x2000, and shifting by 12 leaves 2.
    return ((SendMessageW(List, LVM_GETITEMSTATE, WPARAM(Item), LVIS_STATEIMAGEMASK) & LVIS_STATEIMAGEMASK) >> 12) == 2;
}

// A report-style list with three columns and check boxes. Nothing here asks for the list's handle,
// so each test chooses whether its items are added before or after the window is made.
struct TListFixture {
    TForm Form{nullptr};
    TListView* List = new TListView(&Form);
    TListFixture()
    {
        InitApplication();
        List->SetParent(&Form);
        List->SetBounds(8, 75, 401, 261);
        List->SetViewStyle(vsReport);
        List->SetCheckboxes(true);
        List->SetGridLines(true);
        List->SetRowSelect(true);
        List->SetReadOnly(true);
        // Only the first element names std::pair; the type deduced from it is used for the other
        // braces. The columns get the indexes 0, 1 and 2 in this order, which the tests rely on.
        for (auto [caption, width] : {std::pair{L"Name", 100}, {L"Path", 245}, {L"Size", 50}}) {
            TListColumn* c = List->Columns()->Add();
            c->SetCaption(caption);
            c->SetWidth(width);
        }
    }
    // The sub-item list starts at the second column, so Path is sub-item 0 in column 1 and Size is
    // sub-item 1 in column 2. Each entry starts ticked.
    TListItem* AddEntry(const std::wstring& Name, const std::wstring& Path, const std::wstring& Size)
    {
        TListItem* item = List->Items()->Add();
        item->SetCaption(Name);
        item->SubItems()->Add(Path);
        item->SubItems()->Add(Size);
        item->SetChecked(true);
        return item;
    }
};
}  // namespace

TEST_CASE("columns and items set before the window exists appear in it")
{
    TListFixture f;
    f.AddEntry(L"a.txt", L"C:\\a.txt", L"1K");
    f.AddEntry(L"b", L"C:\\b", L"0K");
    f.List->Items()->Item(1)->SetChecked(false);
    // The window is made here, and everything set so far has to be carried into it.
    HWND h = f.List->Handle();

    CHECK(ColumnText(h, 0) == L"Name");
    CHECK(ColumnText(h, 2) == L"Size");
    CHECK(SendMessageW(h, LVM_GETCOLUMNWIDTH, 1, 0) == 245);
    REQUIRE(ItemCount(h) == 2);
    CHECK(ItemText(h, 0, 0) == L"a.txt");
    CHECK(ItemText(h, 0, 1) == L"C:\\a.txt");
    CHECK(ItemText(h, 0, 2) == L"1K");
    CHECK(CheckedInWindow(h, 0));
    CHECK_FALSE(CheckedInWindow(h, 1));

    // The list view keeps these styles itself, apart from the window's GWL_EXSTYLE, so they need
    // their own message.
    DWORD ex = DWORD(SendMessageW(h, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    CHECK((ex & LVS_EX_CHECKBOXES) != 0);
    CHECK((ex & LVS_EX_GRIDLINES) != 0);
    CHECK((ex & LVS_EX_FULLROWSELECT) != 0);
    LONG style = GetWindowLongW(h, GWL_STYLE);
    // The view is a number within the style and not a single flag, so the whole field is masked
    // and compared.
    CHECK((style & LVS_TYPEMASK) == LVS_REPORT);
    CHECK((style & LVS_EDITLABELS) == 0);
    // With this style the control does not destroy its image lists when it goes; they stay with
    // the image list object.
    CHECK((style & LVS_SHAREIMAGELISTS) != 0);
}

TEST_CASE("changes after the window exists show at once")
{
    TListFixture f;
    // Made before any item is added, so each change below has to reach a live window.
    HWND h = f.List->Handle();
    TListItem* item = f.AddEntry(L"a.txt", L"C:\\a.txt", L"1K");
    REQUIRE(ItemCount(h) == 1);
    CHECK(ItemText(h, 0, 1) == L"C:\\a.txt");
    CHECK(CheckedInWindow(h, 0));

    // Index 1 of the sub-items is Size, shown in column 2.
    item->SubItems()->Put(1, L"2M");
    CHECK(ItemText(h, 0, 2) == L"2M");
    item->SetCaption(L"renamed");
    CHECK(ItemText(h, 0, 0) == L"renamed");
    f.List->Columns()->Items(0)->SetCaption(L"File");
    CHECK(ColumnText(h, 0) == L"File");

    SUBCASE("a tick the user makes in the window is what Checked reads")
    {
        LVITEMW st{};
        st.stateMask = LVIS_STATEIMAGEMASK;
        // State image 1 is the empty box. Setting it by message goes round the item object, as a
        // user's click would.
        st.state = INDEXTOSTATEIMAGEMASK(1);
        SendMessageW(h, LVM_SETITEMSTATE, 0, LPARAM(&st));
        CHECK_FALSE(item->Checked());
        // ...and it survives the window being made anew.
        f.List->DestroyHandle();
        // No window exists at this point, so the answer must come from a state saved before it was
        // destroyed. The next line makes a new window and expects that state in it.
        CHECK_FALSE(item->Checked());
        CHECK_FALSE(CheckedInWindow(f.List->Handle(), 0));
    }
    SUBCASE("delete and clear")
    {
        f.AddEntry(L"b", L"C:\\b", L"0K");
        f.AddEntry(L"c", L"C:\\c", L"0K");
        // Of the rows a.txt, b and c this removes b, so c moves up to index 1, both in the window
        // and in the item list.
        f.List->Items()->Delete(1);
        REQUIRE(ItemCount(h) == 2);
        CHECK(ItemText(h, 1, 0) == L"c");
        CHECK(f.List->Items()->Item(1)->Caption() == L"c");
        f.List->Items()->Item(0)->Delete();
        CHECK(ItemCount(h) == 1);
        f.List->Items()->Clear();
        CHECK(ItemCount(h) == 0);
        CHECK(f.List->Items()->Count() == 0);
    }
}

TEST_CASE("an index out of range raises EListError")
{
    TListFixture f;
    // The fixture has columns 0 to 2, so 3 is the first index past the end, and the message names
    // it.
    CHECK_THROWS_WITH_AS(f.List->Columns()->Items(3), "List index out of bounds (3)", EListError);
    CHECK_THROWS_AS(f.List->Columns()->Items(-1), EListError);
    // The list is still empty, so even 0 is out of range.
    CHECK_THROWS_AS(f.List->Items()->Item(0), EListError);
    CHECK_THROWS_AS(f.List->Items()->Delete(0), EListError);
}

TEST_CASE("the frame: bsSingle sunken, bsNone a flat one-pixel border")
{
    TListFixture f;
    HWND h = f.List->Handle();
    CHECK((GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) != 0);
    f.AddEntry(L"kept", L"C:\\kept", L"0K");
    f.List->SetBorderStyle(bsNone);
    // The handle is asked for again, because changing the border makes a new window and the old
    // handle is no longer valid.
    h = f.List->Handle();
    CHECK((GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) == 0);
    CHECK((GetWindowLongW(h, GWL_STYLE) & WS_BORDER) != 0);
    CHECK(ItemText(h, 0, 0) == L"kept");  // remade with its items
}

TEST_CASE("image lists are shared with the list view and let go of when freed")
{
    TListFixture f;
    // Made without an owner, so the test deletes it itself.
    auto* images = new TImageList(nullptr);
    // The size comes before the bitmap is added, because an image list cuts bitmaps to its image
    // size. AddFromResource returns the index of the new image, 0 in an empty list.
    images->SetWidth(16);
    images->SetHeight(17);
    CHECK(images->AddFromResource(MainInstance(), L"TESTGLYPH") == 0);
    CHECK(images->Count() == 1);
    int cx = 0, cy = 0;
    ImageList_GetIconSize(images->Handle(), &cx, &cy);
    CHECK(cx == 16);
    CHECK(cy == 17);
    CHECK_THROWS_AS(images->AddFromResource(MainInstance(), L"NOSUCHBITMAP"), EResNotFound);

    f.List->SetSmallImages(images);
    f.List->SetLargeImages(images);
    TListItem* item = f.AddEntry(L"a", L"C:\\a", L"0K");
    item->SetImageIndex(0);
    HWND h = f.List->Handle();
    CHECK(HIMAGELIST(SendMessageW(h, LVM_GETIMAGELIST, LVSIL_SMALL, 0)) == images->Handle());
    LVITEMW lv{};
    lv.mask = LVIF_IMAGE;
    lv.iItem = 0;
    SendMessageW(h, LVM_GETITEMW, 0, LPARAM(&lv));
    CHECK(lv.iImage == 0);

    // The list view and its window both still refer to the images here. Both references have to be
    // dropped, or the control would go on drawing from a destroyed image list.
    delete images;
    CHECK(f.List->SmallImages() == nullptr);
    CHECK(f.List->LargeImages() == nullptr);
    CHECK(SendMessageW(h, LVM_GETIMAGELIST, LVSIL_SMALL, 0) == 0);
}

TEST_CASE("text drawn on the list view's canvas stays until the next repaint")
{
    TListFixture f;
    f.Form.SetClientWidth(420);
    f.Form.SetClientHeight(350);
    // Pixels can only be drawn and read back on a visible window.
    f.Form.Show();
    // Finishes any painting still due, so that a late repaint cannot wipe the text before it is
    // counted.
    f.List->Repaint();
    HWND h = f.List->Handle();
    const COLORREF hint = RGB(53, 146, 238);
    // Samples every second pixel across the area where the text goes, 25 rows of 115. Only exact
    // matches count; smoothed letter edges have blended colours, which is why the test asks for no
    // more than a modest number of hits.
    auto hintPixels = [&] {
        HDC dc = GetDC(h);
        int n = 0;
        for (int y = 100; y < 125; ++y)
            for (int x = 70; x < 300; x += 2) n += GetPixel(dc, x, y) == hint;
        ReleaseDC(h, dc);
        return n;
    };
    REQUIRE(hintPixels() == 0);

    TCanvas* canvas = f.List->Canvas();
    // The same colour as hint: a COLORREF holds blue, green, red from the high byte down, so
    // 0xEE9235 is red 53, green 146, blue 238.
    canvas->Font()->SetColor(0xEE9235);
    canvas->Font()->SetSize(14);
    canvas->TextOut(70, 100, L"Drag and drop files to this window");
    CHECK(hintPixels() > 20);

    // The control paints only its own content, so text put on the canvas from outside is lost here
    // and has to be drawn again after each repaint.
    f.List->Repaint();
    CHECK(hintPixels() == 0);
}
