#include "toolkit/ComCtrls.h"

#include <commctrl.h>
#include <uxtheme.h>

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
}

void TListView::HandleDestroying()
{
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
