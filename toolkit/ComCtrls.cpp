#include "toolkit/ComCtrls.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <windowsx.h>

#include <algorithm>

#include "base/Exception.h"
#include "base/SysUtils.h"
#include "toolkit/FormReader.h"
#include "toolkit/ImgList.h"

namespace {
// Known to stored descriptions by their class names, with the names of their values.
[[maybe_unused]] const bool kClassesRegistered = RegisterComponentClasses<TProgressBar, TListView>();
[[maybe_unused]] const bool kIdentsRegistered =
    RegisterIdents({{L"vsIcon", vsIcon}, {L"vsSmallIcon", vsSmallIcon}, {L"vsList", vsList}, {L"vsReport", vsReport}});

// The window styles of TViewStyle, by ordinal.
const DWORD kViewStyles[] = {LVS_ICON, LVS_SMALLICON, LVS_LIST, LVS_REPORT};

[[noreturn]] void IndexError(int Index)
{
    throw EListError(Format(L"List index out of bounds (%d)", Index));
}

// Sub-items that show every change in their list view at once.
class TSubItems : public TStringList {
public:
    explicit TSubItems(std::function<void()> Changed) : FChanged(std::move(Changed)) {}
    void Put(int Index, const std::wstring& S) override { TStringList::Put(Index, S); FChanged(); }
    void Insert(int Index, const std::wstring& S) override { TStringList::Insert(Index, S); FChanged(); }
    void Delete(int Index) override { TStringList::Delete(Index); FChanged(); }
    void Clear() override { TStringList::Clear(); FChanged(); }

private:
    std::function<void()> FChanged;
};
}  // namespace

// ---- TProgressBar -------------------------------------------------------------

TProgressBar::TProgressBar(TComponent* AOwner) : TWinControl(AOwner) { SetBounds(0, 0, 150, 16); }

const TPropInfo* TProgressBar::FindPropInfo(const std::wstring& Name) const
{
    static const TPropInfo props[] = {
        IntProp(L"Min", &TProgressBar::Min, &TProgressBar::SetMin),
        IntProp(L"Max", &TProgressBar::Max, &TProgressBar::SetMax),
        IntProp(L"Position", &TProgressBar::Position, &TProgressBar::SetPosition),
        IntProp(L"Smooth", &TProgressBar::Smooth, &TProgressBar::SetSmooth),
    };
    if (auto* p = LookupProp(props, Name)) return p;
    return TWinControl::FindPropInfo(Name);
}

void TProgressBar::CreateParams(TCreateParams& Params)
{
    TWinControl::CreateParams(Params);
    Params.WinClassName = PROGRESS_CLASSW;
    Params.bStandardClass = true;
    if (FbSmooth) Params.Style |= PBS_SMOOTH;
}

void TProgressBar::HandleCreated()
{
    TWinControl::HandleCreated();
    SendMessageW(ExistingHandle(), PBM_SETRANGE32, WPARAM(FMin), LPARAM(FMax));
    SendMessageW(ExistingHandle(), PBM_SETPOS, WPARAM(FPosition), 0);
}

void TProgressBar::SetMin(int Value)
{
    FMin = Value;
    if (FMax < FMin) FMax = FMin;
    RangeChanged();
}

void TProgressBar::SetMax(int Value)
{
    FMax = Value;
    if (FMin > FMax) FMin = FMax;
    RangeChanged();
}

void TProgressBar::RangeChanged()
{
    FPosition = std::clamp(FPosition, FMin, FMax);
    if (HWND h = ExistingHandle()) {
        SendMessageW(h, PBM_SETRANGE32, WPARAM(FMin), LPARAM(FMax));
        SendMessageW(h, PBM_SETPOS, WPARAM(FPosition), 0);
    }
}

void TProgressBar::SetPosition(int Value)
{
    FPosition = std::clamp(Value, FMin, FMax);
    if (HWND h = ExistingHandle(); h && !KeepWhileHeld(FbHeldPosition)) SendMessageW(h, PBM_SETPOS, WPARAM(FPosition), 0);
}

void TProgressBar::PushHeldChanges()
{
    TWinControl::PushHeldChanges();
    if (!FbHeldPosition) return;
    FbHeldPosition = false;
    if (HWND h = ExistingHandle()) SendMessageW(h, PBM_SETPOS, WPARAM(FPosition), 0);
}

void TProgressBar::SetSmooth(bool Value)
{
    if (Value == FbSmooth) return;
    FbSmooth = Value;
    // The bar reads PBS_SMOOTH when it paints.
    if (HWND h = ExistingHandle()) {
        LONG style = GetWindowLongW(h, GWL_STYLE);
        SetWindowLongW(h, GWL_STYLE, Value ? (style | PBS_SMOOTH) : (style & ~PBS_SMOOTH));
        InvalidateRect(h, nullptr, TRUE);
    }
}

void TProgressBar::SkinChanged()
{
    HWND h = ExistingHandle();
    if (!h) return;
    bool skinned = SystemColorsLookedUp();
    // A visual style draws the bar in its own colours and ignores these, so a
    // skinned bar is drawn without one (" " names no style; nullptr gives the
    // system's back). The style's bar also costs several times the plain one's
    // paint, the better part of what the progress window cost a job.
    SetWindowTheme(h, skinned ? L" " : nullptr, skinned ? L" " : nullptr);
    // Without a style the bar has no frame of its own: a sunken edge and the
    // window colour show where it ends.
    const LONG_PTR ExStyle = GetWindowLongPtrW(h, GWL_EXSTYLE);
    SetWindowLongPtrW(h, GWL_EXSTYLE, skinned ? ExStyle | WS_EX_STATICEDGE : ExStyle & ~LONG_PTR(WS_EX_STATICEDGE));
    SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(h, PBM_SETBARCOLOR, 0, skinned ? LPARAM(ColorToRGB(clHighlight)) : LPARAM(CLR_DEFAULT));
    SendMessageW(h, PBM_SETBKCOLOR, 0, skinned ? LPARAM(ColorToRGB(clWindow)) : LPARAM(CLR_DEFAULT));
}

// ---- columns ------------------------------------------------------------------

const TPropInfo* TListColumn::FindPropInfo(const std::wstring& Name) const
{
    static const TPropInfo props[] = {
        StrProp(L"Caption", &TListColumn::Caption, &TListColumn::SetCaption),
        IntProp(L"Width", &TListColumn::Width, &TListColumn::SetWidth),
    };
    if (auto* p = LookupProp(props, Name)) return p;
    return TPersistent::FindPropInfo(Name);
}

int TListColumn::Index() const { return FOwner->FColumns.IndexOf(this); }

void TListColumn::SetCaption(const std::wstring& Value)
{
    FCaption = Value;
    FOwner->UpdateColumnWindow(Index());
}

int TListColumn::Width() const
{
    if (HWND h = FOwner->ExistingHandle()) return int(SendMessageW(h, LVM_GETCOLUMNWIDTH, WPARAM(Index()), 0));
    return FWidth;
}

void TListColumn::SetWidth(int Value)
{
    FWidth = Value;
    FOwner->UpdateColumnWindow(Index());
}

TListColumn* TListColumns::Add()
{
    FItems.push_back(std::unique_ptr<TListColumn>(new TListColumn(FOwner)));
    FOwner->InsertColumnWindow(Count() - 1);
    return FItems.back().get();
}

TListColumn* TListColumns::Items(int Index) const
{
    if (Index < 0 || Index >= Count()) IndexError(Index);
    return FItems[size_t(Index)].get();
}

void TListColumns::Delete(int Index)
{
    if (Index < 0 || Index >= Count()) IndexError(Index);
    if (HWND h = FOwner->ExistingHandle()) SendMessageW(h, LVM_DELETECOLUMN, WPARAM(Index), 0);
    FItems.erase(FItems.begin() + Index);
}

void TListColumns::Clear()
{
    while (Count() > 0) Delete(Count() - 1);
}

int TListColumns::IndexOf(const TListColumn* Column) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[size_t(i)].get() == Column) return i;
    return -1;
}

// ---- items --------------------------------------------------------------------

TListItem::TListItem(TListView* Owner)
    : FOwner(Owner), FSubItems(std::make_unique<TSubItems>([this] { FOwner->UpdateSubItemsWindow(Index()); }))
{
}

const TPropInfo* TListItem::FindPropInfo(const std::wstring& Name) const
{
    static const TPropInfo props[] = {
        StrProp(L"Caption", &TListItem::Caption, &TListItem::SetCaption),
        IntProp(L"Checked", &TListItem::Checked, &TListItem::SetChecked),
        IntProp(L"ImageIndex", &TListItem::ImageIndex, &TListItem::SetImageIndex),
    };
    if (auto* p = LookupProp(props, Name)) return p;
    return TPersistent::FindPropInfo(Name);
}

bool TListItem::DefineProperty(const TDescProp& Prop, TReader& Reader)
{
    if (!SameTextAscii(Prop.Name, L"SubItems")) return false;
    if (Prop.Value->Kind != TDescValue::vkList) Reader.Error(Prop, L"SubItems takes a list of strings");
    for (const auto& s : Prop.Value->Items) FSubItems->Add(s);
    return true;
}

int TListItem::Index() const { return FOwner->FItems.IndexOf(this); }

void TListItem::SetCaption(const std::wstring& Value)
{
    FCaption = Value;
    FOwner->UpdateItemWindow(Index());
}

bool TListItem::Checked() const
{
    if (HWND h = FOwner->ExistingHandle(); h && FOwner->Checkboxes())
        return ((SendMessageW(h, LVM_GETITEMSTATE, WPARAM(Index()), LVIS_STATEIMAGEMASK) & LVIS_STATEIMAGEMASK) >> 12) == 2;
    return FbChecked;
}

void TListItem::SetChecked(bool Value)
{
    FbChecked = Value;
    FOwner->UpdateItemWindow(Index());
}

bool TListItem::Selected() const
{
    if (HWND h = FOwner->ExistingHandle())
        return (SendMessageW(h, LVM_GETITEMSTATE, WPARAM(Index()), LVIS_SELECTED) & LVIS_SELECTED) != 0;
    return FbSelected;
}

void TListItem::SetSelected(bool Value)
{
    FbSelected = Value;
    FOwner->UpdateItemWindow(Index());
}

void TListItem::SetImageIndex(int Value)
{
    FImageIndex = Value;
    FOwner->UpdateItemWindow(Index());
}

void TListItem::Delete() { FOwner->FItems.Delete(Index()); }

TListItem* TListItems::Add()
{
    FItems.push_back(std::unique_ptr<TListItem>(new TListItem(FOwner)));
    FOwner->InsertItemWindow(Count() - 1);
    return FItems.back().get();
}

TListItem* TListItems::Item(int Index) const
{
    if (Index < 0 || Index >= Count()) IndexError(Index);
    return FItems[size_t(Index)].get();
}

void TListItems::Delete(int Index)
{
    if (Index < 0 || Index >= Count()) IndexError(Index);
    if (HWND h = FOwner->ExistingHandle()) SendMessageW(h, LVM_DELETEITEM, WPARAM(Index), 0);
    FItems.erase(FItems.begin() + Index);
}

void TListItems::Clear()
{
    if (HWND h = FOwner->ExistingHandle()) SendMessageW(h, LVM_DELETEALLITEMS, 0, 0);
    FItems.clear();
}

int TListItems::IndexOf(const TListItem* Item) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[size_t(i)].get() == Item) return i;
    return -1;
}

void TListItems::BeginUpdate()
{
    if (FUpdateCount++ == 0)
        if (HWND h = FOwner->ExistingHandle()) SendMessageW(h, WM_SETREDRAW, FALSE, 0);
}

void TListItems::EndUpdate()
{
    if (FUpdateCount == 0 || --FUpdateCount > 0) return;
    if (HWND h = FOwner->ExistingHandle()) {
        SendMessageW(h, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(h, nullptr, TRUE);
    }
}

// ---- TListView::TCutTextTip ---------------------------------------------------

// The tip of a cell its column cuts: a tracking tooltip laid over the cell's
// text, shown once the mouse has rested on the cell for the system's hover
// time and gone as soon as the mouse leaves it or the cell changes. It lets
// the mouse through, so that a click on it reaches the list. The list view's
// own tips cannot serve: they unfold an item's label only, never a
// sub-item's, and under Wine the list asks for no info tip (LVN_GETINFOTIP)
// and unfolds nothing.
class TListView::TCutTextTip {
public:
    explicit TCutTextTip(TListView& List);
    ~TCutTextTip();
    TCutTextTip(const TCutTextTip&) = delete;
    TCutTextTip& operator=(const TCutTextTip&) = delete;

    // Message has been handled by the list: follow the mouse and the cells.
    void Follow(const TMessage& Message);
    // The timer that checks a shown tip against what is under the mouse.
    static constexpr UINT_PTR kCheckTimer = 0x5A7E;

private:
    struct TCell {
        int Item = -1;
        int Column = -1;
        bool operator==(const TCell&) const = default;
    };
    TCell CellAt(POINT Client) const;
    // Where the cell's text is drawn, in the list's client coordinates.
    RECT TextRect(TCell Cell) const;
    bool Cut(TCell Cell) const;
    void Show(TCell Cell);
    void Hide();
    // Whether the tip shown still stands for what is under the mouse.
    bool StillUnderMouse() const;
    void TrackHover() const;
    TTTOOLINFOW Tool(wchar_t* Text) const;

    TListView& FList;
    HWND FTip = nullptr;
    // The cell under the mouse, and the one the tip shows (Item -1: none).
    TCell FHovered;
    TCell FShown;
    std::wstring FText;
};

namespace {
// The list draws a cell's text a few pixels in from its column's edges, by
// how much differs between systems (6 in all under Wine). A text this close
// to its column's width counts as cut: a tip that repeats a whole text does
// no harm, one missing over a cut text leaves it unread.
constexpr int kCellTextMargin = 12;
// From a cell's left edge to where its text starts, near enough on either system.
constexpr int kCellTextIndent = 6;
constexpr UINT kCheckIntervalMs = 200;
}  // namespace

TListView::TCutTextTip::TCutTextTip(TListView& List) : FList(List)
{
    FTip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, List.ExistingHandle(), nullptr,
                           GetModuleHandleW(nullptr), nullptr);
    if (!FTip) return;
    wchar_t none[] = L"";
    TTTOOLINFOW tool = Tool(none);
    tool.uFlags = TTF_TRACK | TTF_ABSOLUTE | TTF_TRANSPARENT;
    SendMessageW(FTip, TTM_ADDTOOLW, 0, LPARAM(&tool));
}

TListView::TCutTextTip::~TCutTextTip()
{
    if (HWND list = FList.ExistingHandle()) KillTimer(list, kCheckTimer);
    // Owned by the list's form, not by the list: it would outlive the list.
    if (FTip && IsWindow(FTip)) DestroyWindow(FTip);
}

TTTOOLINFOW TListView::TCutTextTip::Tool(wchar_t* Text) const
{
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = FList.ExistingHandle();
    tool.uId = 1;
    tool.lpszText = Text;
    return tool;
}

TListView::TCutTextTip::TCell TListView::TCutTextTip::CellAt(POINT Client) const
{
    LVHITTESTINFO hit{};
    hit.pt = Client;
    if (SendMessageW(FList.ExistingHandle(), LVM_SUBITEMHITTEST, 0, LPARAM(&hit)) < 0 || !(hit.flags & LVHT_ONITEM) ||
        hit.iItem < 0 || hit.iItem >= FList.FItems.Count() || hit.iSubItem < 0 || hit.iSubItem >= FList.FColumns.Count())
        return {};
    const TCell cell{hit.iItem, hit.iSubItem};
    // The first column's check box and picture are no part of its text.
    RECT text = TextRect(cell);
    text.left -= kCellTextIndent;
    return PtInRect(&text, Client) ? cell : TCell{};
}

RECT TListView::TCutTextTip::TextRect(TCell Cell) const
{
    HWND list = FList.ExistingHandle();
    RECT r{};
    if (Cell.Column == 0) {
        r.left = LVIR_LABEL;
        SendMessageW(list, LVM_GETITEMRECT, WPARAM(Cell.Item), LPARAM(&r));
        // In report view the label may be given to the row's end.
        const int first = int(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0));
        RECT bounds{};
        bounds.left = LVIR_BOUNDS;
        SendMessageW(list, LVM_GETITEMRECT, WPARAM(Cell.Item), LPARAM(&bounds));
        r.right = std::min<LONG>(r.right, bounds.left + first);
    } else {
        r.top = Cell.Column;
        r.left = LVIR_LABEL;
        SendMessageW(list, LVM_GETSUBITEMRECT, WPARAM(Cell.Item), LPARAM(&r));
    }
    r.left += kCellTextIndent;
    return r;
}

bool TListView::TCutTextTip::Cut(TCell Cell) const
{
    const std::wstring text = FList.CellText(Cell.Item, Cell.Column);
    if (text.empty()) return false;
    const RECT r = TextRect(Cell);
    const int room = int(r.right - r.left) + kCellTextIndent - kCellTextMargin;
    const int width = int(SendMessageW(FList.ExistingHandle(), LVM_GETSTRINGWIDTHW, 0, LPARAM(text.c_str())));
    return width > room;
}

void TListView::TCutTextTip::TrackHover() const
{
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof(track);
    track.dwFlags = TME_HOVER | TME_LEAVE;
    track.hwndTrack = FList.ExistingHandle();
    track.dwHoverTime = HOVER_DEFAULT;
    TrackMouseEvent(&track);
}

void TListView::TCutTextTip::Show(TCell Cell)
{
    HWND list = FList.ExistingHandle();
    if (!FTip || !list) return;
    FText = FList.CellText(Cell.Item, Cell.Column);
    TTTOOLINFOW tool = Tool(FText.data());
    SendMessageW(FTip, WM_SETFONT, WPARAM(SendMessageW(list, WM_GETFONT, 0, 0)), FALSE);
    // A path wider than the screen goes on over more lines.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(list, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    SendMessageW(FTip, TTM_SETMAXTIPWIDTH, 0, LPARAM(work.right - work.left));
    SendMessageW(FTip, TTM_UPDATETIPTEXTW, 0, LPARAM(&tool));

    // Over the cell, its text where the cell's own begins, kept on the screen.
    RECT at = TextRect(Cell);
    MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&at), 2);
    SendMessageW(FTip, TTM_ADJUSTRECT, TRUE, LPARAM(&at));
    SendMessageW(FTip, TTM_TRACKPOSITION, 0, MAKELPARAM(at.left, at.top));
    SendMessageW(FTip, TTM_TRACKACTIVATE, TRUE, LPARAM(&tool));
    RECT shown{};
    GetWindowRect(FTip, &shown);
    const LONG left = std::max(work.left, std::min(shown.left, work.right - (shown.right - shown.left)));
    const LONG top = std::max(work.top, std::min(shown.top, work.bottom - (shown.bottom - shown.top)));
    if (left != shown.left || top != shown.top) SendMessageW(FTip, TTM_TRACKPOSITION, 0, MAKELPARAM(left, top));
    FShown = Cell;
    SetTimer(list, kCheckTimer, kCheckIntervalMs, nullptr);
}

void TListView::TCutTextTip::Hide()
{
    if (FShown.Item < 0) return;
    FShown = {};
    HWND list = FList.ExistingHandle();
    if (list) KillTimer(list, kCheckTimer);
    TTTOOLINFOW tool = Tool(nullptr);
    if (FTip) SendMessageW(FTip, TTM_TRACKACTIVATE, FALSE, LPARAM(&tool));
}

bool TListView::TCutTextTip::StillUnderMouse() const
{
    HWND list = FList.ExistingHandle();
    POINT screen{};
    if (!list || !GetCursorPos(&screen)) return false;
    // Another window over the list, or a modal one that has taken the input.
    const HWND over = WindowFromPoint(screen);
    if ((over != list && over != FTip) || !IsWindowEnabled(GetAncestor(list, GA_ROOT))) return false;
    POINT client = screen;
    ScreenToClient(list, &client);
    return CellAt(client) == FShown && FList.CellText(FShown.Item, FShown.Column) == FText;
}

void TListView::TCutTextTip::Follow(const TMessage& Message)
{
    switch (Message.Msg) {
    case WM_MOUSEMOVE: {
        const TCell cell = CellAt(POINT{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)});
        if (cell != FHovered) {
            Hide();
            FHovered = cell;
        }
        // A hover is reported once: asked for again at every move that shows nothing yet.
        if (FShown.Item < 0) TrackHover();
        break;
    }
    case WM_MOUSEHOVER:
        if (FShown.Item < 0 && FHovered.Item >= 0 && Cut(FHovered)) Show(FHovered);
        break;
    case WM_TIMER:
        if (Message.WParam == kCheckTimer && !StillUnderMouse()) Hide();
        break;
    // What moves the rows or changes a text under the mouse, and what the
    // user does instead of reading.
    case WM_MOUSELEAVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_MOUSEWHEEL:
    case WM_VSCROLL:
    case WM_HSCROLL:
    case WM_KEYDOWN:
    case WM_ENABLE:
    case WM_SHOWWINDOW:
    case WM_SETREDRAW:
    case LVM_DELETEITEM:
    case LVM_DELETEALLITEMS:
    case LVM_INSERTITEMW:
    case LVM_SETITEMW:
    case LVM_SETITEMTEXTW:
    case LVM_SETCOLUMNW:
    case LVM_SETCOLUMNWIDTH:
    case LVM_SCROLL:
        Hide();
        FHovered = {};
        break;
    default:
        break;
    }
}

// ---- TListView ----------------------------------------------------------------

TListView::TListView(TComponent* AOwner)
    : TWinControl(AOwner), FColumns(this), FItems(this), FCanvas([this] { return Handle(); })
{
    SetColor(clWindow);
    SetTabStop(true);
    SetBounds(0, 0, 250, 150);
}

TListView::~TListView()
{
    // Items and columns are gone with this object; the window must not ask for them.
    DestroyHandle();
}

const TPropInfo* TListView::FindPropInfo(const std::wstring& Name) const
{
    static const TPropInfo props[] = {
        IntProp(L"ViewStyle", &TListView::ViewStyle, &TListView::SetViewStyle),
        IntProp(L"Checkboxes", &TListView::Checkboxes, &TListView::SetCheckboxes),
        IntProp(L"GridLines", &TListView::GridLines, &TListView::SetGridLines),
        IntProp(L"RowSelect", &TListView::RowSelect, &TListView::SetRowSelect),
        IntProp(L"ReadOnly", &TListView::ReadOnly, &TListView::SetReadOnly),
        IntProp(L"FlatScrollBars", &TListView::FlatScrollBars, &TListView::SetFlatScrollBars),
        IntProp(L"HideSelection", &TListView::HideSelection, &TListView::SetHideSelection),
        IntProp(L"BorderStyle", &TListView::BorderStyle, &TListView::SetBorderStyle),
        CompProp(L"SmallImages", &TListView::SmallImages, &TListView::SetSmallImages),
        CompProp(L"LargeImages", &TListView::LargeImages, &TListView::SetLargeImages),
    };
    if (auto* p = LookupProp(props, Name)) return p;
    return TWinControl::FindPropInfo(Name);
}

bool TListView::DefineProperty(const TDescProp& Prop, TReader& Reader)
{
    bool columns = SameTextAscii(Prop.Name, L"Columns");
    if (!columns && !SameTextAscii(Prop.Name, L"Items")) return false;
    if (Prop.Value->Kind != TDescValue::vkCollection) Reader.Error(Prop, Prop.Name + L" takes a collection < item ... end >");
    for (const auto& item : Prop.Value->Collection) {
        TPersistent* target = columns ? static_cast<TPersistent*>(FColumns.Add()) : FItems.Add();
        for (const auto& p : item) Reader.ApplyProperty(target, p);
    }
    return true;
}

void TListView::Notification(TComponent* AComponent, TOperation Operation)
{
    TWinControl::Notification(AComponent, Operation);
    if (Operation != TOperation::opRemove) return;
    if (AComponent == FSmallImages) SetSmallImages(nullptr);
    if (AComponent == FLargeImages) SetLargeImages(nullptr);
}

void TListView::CreateParams(TCreateParams& Params)
{
    TWinControl::CreateParams(Params);
    Params.WinClassName = WC_LISTVIEWW;
    Params.bStandardClass = true;
    // Image lists belong to their components, never to the control.
    Params.Style |= kViewStyles[FViewStyle] | LVS_SHAREIMAGELISTS;
    if (!FbReadOnly) Params.Style |= LVS_EDITLABELS;
    if (!FbHideSelection) Params.Style |= LVS_SHOWSELALWAYS;
    if (FBorderStyle == bsSingle)
        Params.ExStyle |= WS_EX_CLIENTEDGE;
    else
        Params.Style |= WS_BORDER;
}

void TListView::HandleCreated()
{
    TWinControl::HandleCreated();
    FbSyncing = true;
    UpdateExStyle();
    UpdateImageLists();
    for (int i = 0; i < FColumns.Count(); ++i) InsertColumnWindow(i);
    for (int i = 0; i < FItems.Count(); ++i) InsertItemWindow(i);
    FbSyncing = false;
    if (FbCutTextTips) FCutTextTip = std::make_unique<TCutTextTip>(*this);
}

void TListView::HandleDestroying()
{
    FCutTextTip.reset();
    // What the user changed lives only in the window: keep it for the next one.
    for (auto& item : FItems.FItems) {
        item->FbChecked = item->Checked();
        item->FbSelected = item->Selected();
    }
    for (auto& column : FColumns.FItems) column->FWidth = column->Width();
}

void TListView::UpdateExStyle()
{
    HWND h = ExistingHandle();
    if (!h) return;
    DWORD mask = LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_FLATSB;
    DWORD ex = (FbCheckboxes ? LVS_EX_CHECKBOXES : 0) | (FbGridLines ? LVS_EX_GRIDLINES : 0) |
               (FbRowSelect ? LVS_EX_FULLROWSELECT : 0) | (FbFlatScrollBars ? LVS_EX_FLATSB : 0);
    SendMessageW(h, LVM_SETEXTENDEDLISTVIEWSTYLE, mask, ex);
}

void TListView::UpdateStyle()
{
    HWND h = ExistingHandle();
    if (!h) return;
    DWORD style = DWORD(GetWindowLongW(h, GWL_STYLE)) & ~DWORD(LVS_TYPEMASK | LVS_EDITLABELS | LVS_SHOWSELALWAYS);
    style |= kViewStyles[FViewStyle] | (FbReadOnly ? 0 : LVS_EDITLABELS) | (FbHideSelection ? 0 : LVS_SHOWSELALWAYS);
    SetWindowLongW(h, GWL_STYLE, LONG(style));
    InvalidateRect(h, nullptr, TRUE);
}

void TListView::UpdateImageLists()
{
    HWND h = ExistingHandle();
    if (!h) return;
    SendMessageW(h, LVM_SETIMAGELIST, LVSIL_SMALL, LPARAM(FSmallImages ? FSmallImages->Handle() : nullptr));
    SendMessageW(h, LVM_SETIMAGELIST, LVSIL_NORMAL, LPARAM(FLargeImages ? FLargeImages->Handle() : nullptr));
}

void TListView::SetViewStyle(TViewStyle Value)
{
    FViewStyle = Value;
    UpdateStyle();
}

void TListView::SetCheckboxes(bool Value)
{
    FbCheckboxes = Value;
    if (HWND h = ExistingHandle()) {
        UpdateExStyle();
        // Turning check boxes on gives every item a fresh state image.
        if (Value)
            for (int i = 0; i < FItems.Count(); ++i) UpdateItemWindow(i);
        (void)h;
    }
}

void TListView::SetGridLines(bool Value)
{
    FbGridLines = Value;
    UpdateExStyle();
}

void TListView::SetRowSelect(bool Value)
{
    FbRowSelect = Value;
    UpdateExStyle();
}

void TListView::SetReadOnly(bool Value)
{
    FbReadOnly = Value;
    UpdateStyle();
}

void TListView::SetFlatScrollBars(bool Value)
{
    FbFlatScrollBars = Value;
    UpdateExStyle();
}

void TListView::SetHideSelection(bool Value)
{
    FbHideSelection = Value;
    UpdateStyle();
}

void TListView::SetBorderStyle(TBorderStyle Value)
{
    if (Value == FBorderStyle) return;
    FBorderStyle = Value;
    RecreateWnd();
}

void TListView::SetSmallImages(TImageList* Value)
{
    if (Value == FSmallImages) return;
    if (FSmallImages && FSmallImages != FLargeImages) FSmallImages->RemoveFreeNotification(this);
    FSmallImages = Value;
    if (Value) Value->FreeNotification(this);
    UpdateImageLists();
}

void TListView::SetLargeImages(TImageList* Value)
{
    if (Value == FLargeImages) return;
    if (FLargeImages && FLargeImages != FSmallImages) FLargeImages->RemoveFreeNotification(this);
    FLargeImages = Value;
    if (Value) Value->FreeNotification(this);
    UpdateImageLists();
}

void TListView::ChangeScale(int M, int D)
{
    TWinControl::ChangeScale(M, D);
    for (int i = 0; i < FColumns.Count(); ++i) FColumns.Items(i)->SetWidth(MulDiv(FColumns.Items(i)->Width(), M, D));
}

void TListView::SetCutTextTips(bool Value)
{
    FbCutTextTips = Value;
    if (!Value) FCutTextTip.reset();
    else if (HandleAllocated() && !FCutTextTip) FCutTextTip = std::make_unique<TCutTextTip>(*this);
}

std::wstring TListView::CellText(int Item, int Column) const
{
    const TListItem* item = FItems.Item(Item);
    if (Column == 0) return item->FCaption;
    return Column - 1 < item->FSubItems->Count() ? item->FSubItems->Get(Column - 1) : std::wstring();
}

void TListView::WndProc(TMessage& Message)
{
    // The tip's own timer is nothing the list would know.
    if (Message.Msg == WM_TIMER && Message.WParam == TCutTextTip::kCheckTimer) {
        if (FCutTextTip) FCutTextTip->Follow(Message);
        return;
    }
    TWinControl::WndProc(Message);
    if (FCutTextTip) FCutTextTip->Follow(Message);
}

TListItem* TListView::Selected() const
{
    for (int i = 0; i < FItems.Count(); ++i)
        if (FItems.Item(i)->Selected()) return FItems.Item(i);
    return nullptr;
}

void TListView::InsertColumnWindow(int Index)
{
    HWND h = ExistingHandle();
    if (!h) return;
    TListColumn* c = FColumns.Items(Index);
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    col.pszText = const_cast<wchar_t*>(c->FCaption.c_str());
    col.cx = c->FWidth;
    col.iSubItem = Index;
    SendMessageW(h, LVM_INSERTCOLUMNW, WPARAM(Index), LPARAM(&col));
}

void TListView::UpdateColumnWindow(int Index)
{
    HWND h = ExistingHandle();
    if (!h || Index < 0) return;
    TListColumn* c = FColumns.Items(Index);
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.pszText = const_cast<wchar_t*>(c->FCaption.c_str());
    col.cx = c->FWidth;
    SendMessageW(h, LVM_SETCOLUMNW, WPARAM(Index), LPARAM(&col));
}

LVITEMW TListView::ItemFields(int Index) const
{
    const TListItem* item = FItems.Item(Index);
    LVITEMW lv{};
    lv.mask = LVIF_TEXT | LVIF_IMAGE;
    lv.iItem = Index;
    lv.pszText = const_cast<wchar_t*>(item->FCaption.c_str());
    // -1 would ask us for the image by callback; "none" is its own value.
    lv.iImage = item->FImageIndex >= 0 ? item->FImageIndex : I_IMAGENONE;
    return lv;
}

void TListView::InsertItemWindow(int Index)
{
    HWND h = ExistingHandle();
    if (!h) return;
    LVITEMW lv = ItemFields(Index);
    SendMessageW(h, LVM_INSERTITEMW, 0, LPARAM(&lv));
    UpdateItemWindow(Index);
    UpdateSubItemsWindow(Index);
}

void TListView::UpdateItemWindow(int Index)
{
    HWND h = ExistingHandle();
    if (!h || Index < 0) return;
    TListItem* item = FItems.Item(Index);
    LVITEMW lv = ItemFields(Index);
    SendMessageW(h, LVM_SETITEMW, 0, LPARAM(&lv));
    LVITEMW st{};
    st.stateMask = LVIS_SELECTED | (FbCheckboxes ? LVIS_STATEIMAGEMASK : 0);
    st.state = (item->FbSelected ? LVIS_SELECTED : 0) | (FbCheckboxes ? INDEXTOSTATEIMAGEMASK(item->FbChecked ? 2 : 1) : 0);
    SendMessageW(h, LVM_SETITEMSTATE, WPARAM(Index), LPARAM(&st));
}

void TListView::UpdateSubItemsWindow(int Index)
{
    HWND h = ExistingHandle();
    if (!h || Index < 0) return;
    TListItem* item = FItems.Item(Index);
    int n = std::max(item->FSubItems->Count(), FColumns.Count() - 1);
    for (int j = 0; j < n; ++j) {
        std::wstring text = j < item->FSubItems->Count() ? item->FSubItems->Get(j) : std::wstring();
        LVITEMW lv{};
        lv.iSubItem = j + 1;
        lv.pszText = const_cast<wchar_t*>(text.c_str());
        SendMessageW(h, LVM_SETITEMTEXTW, WPARAM(Index), LPARAM(&lv));
    }
}

bool TListView::CNNotify(NMHDR* Header, LRESULT& Result)
{
    if (Header->code == LVN_ITEMCHANGED && !FbSyncing) {
        // Keep the objects in step with what the user ticked or selected.
        auto* nm = reinterpret_cast<NMLISTVIEW*>(Header);
        if (nm->iItem >= 0 && nm->iItem < FItems.Count() && (nm->uChanged & LVIF_STATE)) {
            TListItem* item = FItems.Item(nm->iItem);
            if (FbCheckboxes) item->FbChecked = ((nm->uNewState & LVIS_STATEIMAGEMASK) >> 12) == 2;
            item->FbSelected = (nm->uNewState & LVIS_SELECTED) != 0;
        }
    }
    (void)Result;
    return false;
}

void TListView::SkinChanged()
{
    HWND h = ExistingHandle();
    if (!h) return;
    COLORREF bk = ColorToRGB(EffectiveColor());
    SendMessageW(h, LVM_SETBKCOLOR, 0, LPARAM(bk));
    SendMessageW(h, LVM_SETTEXTBKCOLOR, 0, LPARAM(bk));
    SendMessageW(h, LVM_SETTEXTCOLOR, 0, LPARAM(ColorToRGB(Font()->Color())));
    InvalidateRect(h, nullptr, TRUE);
}

void TListView::ColorChanged()
{
    TWinControl::ColorChanged();
    SkinChanged();
}
