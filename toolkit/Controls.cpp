#include "toolkit/Controls.h"

#include <commctrl.h>

#include <algorithm>
#include <unordered_map>

#include "base/Exception.h"

namespace {
// The names a stored description gives these values.
[[maybe_unused]] const bool kIdentsRegistered = RegisterIdents({
    {L"taLeftJustify", taLeftJustify}, {L"taRightJustify", taRightJustify}, {L"taCenter", taCenter},
    {L"bsNone", bsNone}, {L"bsSingle", bsSingle}, {L"bsSizeable", bsSizeable}, {L"bsDialog", bsDialog},
    {L"bsToolWindow", bsToolWindow}, {L"bsSizeToolWin", bsSizeToolWin},
    {L"crDefault", crDefault}, {L"crArrow", crArrow}, {L"crIBeam", crIBeam}, {L"crHourGlass", crHourGlass},
    {L"crHandPoint", crHandPoint},
});

// Which object each window of ours belongs to. Kept in the process rather
// than in a window property: a property is looked up by the window manager
// (under Wine a round trip to its server for every message), and the table is
// consulted for every message a control receives.
// No lock: every window of the program, and so this table, belongs to its
// one thread.
class TBindings {
public:
    TWinControl* Find(HWND Window) const
    {
        auto it = FMap.find(Window);
        return it == FMap.end() ? nullptr : it->second;
    }
    void Add(HWND Window, TWinControl* Control) { FMap[Window] = Control; }
    void Remove(HWND Window, TWinControl* Control)
    {
        auto it = FMap.find(Window);
        if (it != FMap.end() && it->second == Control) FMap.erase(it);
    }

private:
    std::unordered_map<HWND, TWinControl*> FMap;
};

TBindings& Bindings()
{
    static TBindings table;
    return table;
}

LPCWSTR CursorResource(TCursor Cursor)
{
    switch (Cursor) {
    case crArrow: return IDC_ARROW;
    case crIBeam: return IDC_IBEAM;
    case crHourGlass: return IDC_WAIT;
    case crHandPoint: return IDC_HAND;
    default: return nullptr;
    }
}

BOOL CALLBACK FirstIconName(HMODULE, LPCWSTR, LPWSTR Name, LONG_PTR Param)
{
    // A number stays a number; a name is copied, the pointer is only lent.
    auto* out = reinterpret_cast<std::wstring*>(Param);
    *out = IS_INTRESOURCE(Name) ? L"#" + std::to_wstring(UINT_PTR(Name)) : std::wstring(Name);
    return FALSE;
}

// The program's icon: its first icon group, as the shell shows it too.
HICON ProgramIcon(HINSTANCE Instance)
{
    std::wstring first;
    EnumResourceNamesW(Instance, RT_GROUP_ICON, &FirstIconName, LONG_PTR(&first));
    return first.empty() ? nullptr : LoadIconW(Instance, first.c_str());
}

void RegisterOwnClass(const TCreateParams& Params, WNDPROC Proc)
{
    HINSTANCE inst = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    if (GetClassInfoExW(inst, Params.WinClassName.c_str(), &wc)) return;
    wc.cbSize = sizeof(wc);
    wc.style = Params.ClassStyle;
    wc.lpfnWndProc = Proc;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = Params.ClassBackground;
    wc.hIcon = ProgramIcon(inst);
    wc.lpszClassName = Params.WinClassName.c_str();
    if (!RegisterClassExW(&wc)) throw EOutOfResources(Format(L"Error registering window class %s", Params.WinClassName.c_str()));
}
}  // namespace

// ---- TControl ---------------------------------------------------------------

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), FFont(std::make_unique<TFont>())
{
    FFont->SetOnChange([this](TObject*) {
        if (!FbFollowingParentFont) FbParentFont = false;
        FontChanged();
    });
}

TControl::~TControl()
{
    if (FParent) FParent->RemoveControl(this);
    FFont->SetOnChange(nullptr);
}

const TPropInfo* TControl::FindPropInfo(const std::wstring& Name) const
{
    static const TPropInfo props[] = {
        IntProp(L"Left", &TControl::Left, &TControl::SetLeft),
        IntProp(L"Top", &TControl::Top, &TControl::SetTop),
        IntProp(L"Width", &TControl::Width, &TControl::SetWidth),
        IntProp(L"Height", &TControl::Height, &TControl::SetHeight),
        StrProp(L"Hint", &TControl::Hint, &TControl::SetHint),
        IntProp(L"Enabled", &TControl::Enabled, &TControl::SetEnabled),
        IntProp(L"Visible", &TControl::Visible, &TControl::SetVisible),
        ObjProp(L"Font", static_cast<TFont* (TControl::*)()>(&TControl::Font)),
        IntProp(L"ParentFont", &TControl::ParentFont, &TControl::SetParentFont),
        IntProp(L"Color", &TControl::Color, &TControl::SetColor),
        IntProp(L"ParentColor", &TControl::ParentColor, &TControl::SetParentColor),
        IntProp(L"Cursor", &TControl::Cursor, &TControl::SetCursor),
        IntProp(L"TabOrder", &TControl::TabOrder, &TControl::SetTabOrder),
        IntProp(L"TabStop", &TControl::TabStop, &TControl::SetTabStop),
        EventProp(L"OnClick", &TControl::SetOnClick),
    };
    if (auto* p = LookupProp(props, Name)) return p;
    return TComponent::FindPropInfo(Name);
}

void TControl::SetParent(TWinControl* AParent)
{
    if (AParent == FParent) return;
    for (TWinControl* p = AParent; p; p = p->Parent())
        if (p == this) throw EInvalidOperation(L"A control cannot have itself or its child as parent");
    if (FParent) FParent->RemoveControl(this);
    if (AParent) AParent->InsertControl(this);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    BoundsChanged();
}

void TControl::ChangeScale(int M, int D)
{
    const int left = MulDiv(FLeft, M, D), top = MulDiv(FTop, M, D);
    SetBounds(left, top, MulDiv(FLeft + FWidth, M, D) - left, MulDiv(FTop + FHeight, M, D) - top);
}

void TControl::UpdateStoredBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
}

void TControl::SetCaption(const std::wstring& Value)
{
    if (Value == FCaption) return;
    FCaption = Value;
    CaptionChanged();
}

void TControl::SetEnabled(bool Value)
{
    if (Value == FbEnabled) return;
    FbEnabled = Value;
    EnabledChanged();
}

void TControl::SetVisible(bool Value)
{
    if (Value == FbVisible) return;
    FbVisible = Value;
    VisibleChanged();
}

void TControl::SetParentFont(bool Value)
{
    FbParentFont = Value;
    if (Value) ParentFontChanged();
}

void TControl::ParentFontChanged()
{
    if (!FbParentFont || !FParent) return;
    FbFollowingParentFont = true;
    FFont->Assign(*FParent->Font());
    FbFollowingParentFont = false;
}

void TControl::SetColor(TColor Value)
{
    FbParentColor = false;
    if (Value == FColor) return;
    FColor = Value;
    ColorChanged();
}

void TControl::SetParentColor(bool Value)
{
    if (Value == FbParentColor) return;
    FbParentColor = Value;
    ColorChanged();
}

void TControl::ParentColorChanged()
{
    if (FbParentColor) ColorChanged();
}

TColor TControl::EffectiveColor() const
{
    if (FbParentColor && FParent) return FParent->EffectiveColor();
    return FColor;
}

void TControl::SetTabOrder(int Value)
{
    if (Value == FTabOrder) return;
    FTabOrder = Value;
    TabChanged();
}

void TControl::SetTabStop(bool Value)
{
    if (Value == FbTabStop) return;
    FbTabStop = Value;
    TabChanged();
}

void TControl::Click()
{
    // A copy: the handler may replace itself.
    if (TNotifyEvent handler = FOnClick) handler(this);
}

// ---- TWinControl ------------------------------------------------------------

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl()
{
    DestroyHandle();
    // Children outlive this object only as orphans: their windows are gone
    // with ours, and nothing of theirs may point back here.
    for (TControl* c : FControls) c->FParent = nullptr;
    FControls.clear();
}

UINT TWinControl::NextControlId()
{
    // Ids only need to be unique among siblings; IDOK and IDCANCEL are kept
    // clear so that the dialog manager's defaults never hit a control.
    static UINT next = 100;
    UINT id = next++;
    if (next > 0x7FFF) next = 100;
    return id;
}

TWinControl* TWinControl::FindControl(HWND Window)
{
    if (!Window) return nullptr;
    return Bindings().Find(Window);
}

HWND TWinControl::Handle()
{
    if (!FHandle) CreateWnd();
    return FHandle;
}

void TWinControl::CreateWnd()
{
    if (FbCreating) throw EInvalidOperation(Format(L"Window of '%s' requested while it is being created", Name().c_str()));
    // The parent's window first; making it makes its children, this one among them.
    if (Parent()) Parent()->HandleNeeded();
    if (FHandle) return;

    TCreateParams params;
    CreateParams(params);
    if ((params.Style & WS_CHILD) && !params.WndParent)
        throw EInvalidOperation(Format(L"Control '%s' has no parent window", Name().c_str()));
    if (!params.bStandardClass) RegisterOwnClass(params, &TWinControl::StdWndProc);

    FbStandardClass = params.bStandardClass;
    FbCreating = true;
    HWND h = CreateWindowExW(params.ExStyle, params.WinClassName.c_str(), params.Caption.c_str(), params.Style,
                             params.X, params.Y, params.Width, params.Height, params.WndParent, params.Id,
                             GetModuleHandleW(nullptr), this);
    FbCreating = false;
    if (!h) throw EOutOfResources(Format(L"Error creating window of '%s'", Name().c_str()));
    if (params.bStandardClass) {
        Bind(h);
        FPreviousWndProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TWinControl::SubclassProc)));
    }
    HandleCreated();
}

void TWinControl::CreateParams(TCreateParams& Params)
{
    Params.WinClassName = ClassName();
    Params.Caption = Caption();
    Params.Style = WS_CHILD | WS_CLIPSIBLINGS;
    if (Visible()) Params.Style |= WS_VISIBLE;
    if (!Enabled()) Params.Style |= WS_DISABLED;
    if (TabStop()) Params.Style |= WS_TABSTOP;
    Params.X = Left();
    Params.Y = Top();
    Params.Width = Width();
    Params.Height = Height();
    Params.WndParent = Parent() ? Parent()->ExistingHandle() : nullptr;
    Params.Id = reinterpret_cast<HMENU>(UINT_PTR(NextControlId()));
}

void TWinControl::HandleCreated()
{
    SendMessageW(FHandle, WM_SETFONT, WPARAM(Font()->Handle()), FALSE);
    for (TControl* c : std::vector<TControl*>(FControls))
        if (auto* w = dynamic_cast<TWinControl*>(c)) w->HandleNeeded();
    ReorderChildren();
    SkinChanged();
}

void TWinControl::DestroyHandle()
{
    if (FHandle) DestroyWindow(FHandle);
    // A window destroyed under us (by another thread of control or a
    // failed creation) still leaves the object unbound.
    if (FHandle) Unbind();
}

void TWinControl::RecreateWnd()
{
    if (!FHandle) return;
    DestroyHandle();
    if (!Parent() || Parent()->HandleAllocated()) HandleNeeded();
}

void TWinControl::Bind(HWND Window)
{
    FHandle = Window;
    Bindings().Add(Window, this);
}

void TWinControl::Unbind()
{
    if (!FHandle) return;
    Bindings().Remove(FHandle, this);
    // A window made anew shows the object's state from the start.
    FbWindowHeld = FbHeldCaption = FbHeldBounds = false;
    // The window is being destroyed (WM_NCDESTROY, its last message) or is
    // gone already: its procedure is left as it is.
    FHandle = nullptr;
}

LRESULT CALLBACK TWinControl::StdWndProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    TWinControl* self = nullptr;
    if (Msg == WM_NCCREATE) {
        self = static_cast<TWinControl*>(reinterpret_cast<CREATESTRUCTW*>(LParam)->lpCreateParams);
        if (self) self->Bind(Window);
    } else {
        self = FindControl(Window);
    }
    if (!self) return DefWindowProcW(Window, Msg, WParam, LParam);
    return self->Dispatch(Window, Msg, WParam, LParam);
}

LRESULT CALLBACK TWinControl::SubclassProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    TWinControl* self = FindControl(Window);
    // Only a bound window has this procedure, and it is unbound on its last
    // message; nothing is left to pass an unknown window on to.
    if (!self) return DefWindowProcW(Window, Msg, WParam, LParam);
    return self->Dispatch(Window, Msg, WParam, LParam);
}

LRESULT TWinControl::Dispatch(HWND, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    TMessage m{Msg, WParam, LParam, 0};
    try {
        WndProc(m);
    } catch (...) {
        // Nothing may unwind into the system's code that called us.
        HandleCallbackException(this, std::current_exception());
        m.Result = 0;
    }
    if (Msg == WM_NCDESTROY) Unbind();
    return m.Result;
}

void TWinControl::DefaultHandler(TMessage& Message)
{
    if (!FHandle) return;
    if (FbStandardClass)
        Message.Result = CallWindowProcW(FPreviousWndProc, FHandle, Message.Msg, Message.WParam, Message.LParam);
    else
        Message.Result = DefWindowProcW(FHandle, Message.Msg, Message.WParam, Message.LParam);
}

bool TWinControl::ReflectToChild(TMessage& Message)
{
    switch (Message.Msg) {
    case WM_COMMAND: {
        TWinControl* child = FindControl(reinterpret_cast<HWND>(Message.LParam));
        if (child && child != this && child->CNCommand(HIWORD(Message.WParam))) {
            Message.Result = 0;
            return true;
        }
        return false;
    }
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(Message.LParam);
        TWinControl* child = header ? FindControl(header->hwndFrom) : nullptr;
        LRESULT result = 0;
        if (child && child != this && child->CNNotify(header, result)) {
            Message.Result = result;
            return true;
        }
        return false;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: {
        TWinControl* child = FindControl(reinterpret_cast<HWND>(Message.LParam));
        if (!child || child == this) return false;
        if (HBRUSH brush = child->CtlColor(reinterpret_cast<HDC>(Message.WParam))) {
            Message.Result = reinterpret_cast<LRESULT>(brush);
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

void TWinControl::WndProc(TMessage& Message)
{
    if (ReflectToChild(Message)) return;
    switch (Message.Msg) {
    case WM_SETCURSOR:
        if (reinterpret_cast<HWND>(Message.WParam) == FHandle && LOWORD(Message.LParam) == HTCLIENT) {
            if (LPCWSTR id = CursorResource(Cursor())) {
                ::SetCursor(LoadCursorW(nullptr, id));
                Message.Result = TRUE;
                return;
            }
        }
        break;
    case WM_ERASEBKGND:
        if (!FbStandardClass) {
            RECT r;
            GetClientRect(FHandle, &r);
            FillRect(reinterpret_cast<HDC>(Message.WParam), &r, BackgroundBrush());
            Message.Result = 1;
            return;
        }
        break;
    case WM_WINDOWPOSCHANGED: {
        auto* pos = reinterpret_cast<WINDOWPOS*>(Message.LParam);
        if ((pos->flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE)) {
            RECT r;
            GetWindowRect(FHandle, &r);
            HWND parent = (GetWindowLongW(FHandle, GWL_STYLE) & WS_CHILD) ? GetParent(FHandle) : nullptr;
            if (parent) MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
            UpdateStoredBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
        }
        break;
    }
    case WM_DESTROY:
        HandleDestroying();
        break;
    default:
        break;
    }
    DefaultHandler(Message);
}

HBRUSH TWinControl::CtlColor(HDC DC)
{
    SetTextColor(DC, ColorToRGB(Font()->Color()));
    SetBkColor(DC, ColorToRGB(EffectiveColor()));
    return BackgroundBrush();
}

HBRUSH TWinControl::BackgroundBrush()
{
    COLORREF rgb = ColorToRGB(EffectiveColor());
    if (!FBrush || FBrushColor != rgb) {
        FBrush.Reset(CreateSolidBrush(rgb));
        FBrushColor = rgb;
    }
    return FBrush.Get();
}

void TWinControl::CaptionChanged()
{
    if (FHandle && !KeepWhileHeld(FbHeldCaption)) SetWindowTextW(FHandle, Caption().c_str());
}

void TWinControl::BoundsChanged()
{
    if (FHandle && !KeepWhileHeld(FbHeldBounds))
        SetWindowPos(FHandle, nullptr, Left(), Top(), Width(), Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

bool TWinControl::KeepWhileHeld(bool& Changed)
{
    if (!FbWindowHeld) return false;
    Changed = true;
    return true;
}

void TWinControl::HoldWindow()
{
    if (FHandle) FbWindowHeld = true;
}

void TWinControl::ReleaseWindow()
{
    if (!FbWindowHeld) return;
    FbWindowHeld = false;
    if (FHandle) PushHeldChanges();
}

void TWinControl::PushHeldChanges()
{
    if (FbHeldCaption) {
        FbHeldCaption = false;
        CaptionChanged();
    }
    if (FbHeldBounds) {
        FbHeldBounds = false;
        BoundsChanged();
    }
}

void TWinControl::EnabledChanged()
{
    if (FHandle) EnableWindow(FHandle, Enabled());
}

void TWinControl::VisibleChanged()
{
    if (FHandle) ShowWindow(FHandle, Visible() ? SW_SHOWNA : SW_HIDE);
}

void TWinControl::FontChanged()
{
    if (FHandle) SendMessageW(FHandle, WM_SETFONT, WPARAM(Font()->Handle()), TRUE);
    for (TControl* c : std::vector<TControl*>(FControls)) c->ParentFontChanged();
}

void TWinControl::ColorChanged()
{
    Invalidate();
    for (TControl* c : std::vector<TControl*>(FControls)) c->ParentColorChanged();
}

void TWinControl::TabChanged()
{
    if (FHandle) {
        LONG style = GetWindowLongW(FHandle, GWL_STYLE);
        LONG wanted = TabStop() ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP);
        if (wanted != style) SetWindowLongW(FHandle, GWL_STYLE, wanted);
    }
    if (Parent()) Parent()->ReorderChildren();
}

void TWinControl::ReorderChildren()
{
    if (!FHandle) return;
    std::vector<TWinControl*> children;
    for (TControl* c : FControls)
        if (auto* w = dynamic_cast<TWinControl*>(c); w && w->HandleAllocated()) children.push_back(w);
    std::stable_sort(children.begin(), children.end(),
                     [](TWinControl* a, TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
    // The window order is the order Tab walks.
    HWND after = HWND_TOP;
    for (TWinControl* w : children) {
        SetWindowPos(w->FHandle, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        after = w->FHandle;
    }
}

void TWinControl::InsertControl(TControl* AControl)
{
    FControls.push_back(AControl);
    AControl->FParent = this;
    if (AControl->FTabOrder < 0) {
        int n = 0;
        for (TControl* c : FControls)
            if (c != AControl && dynamic_cast<TWinControl*>(c)) ++n;
        AControl->FTabOrder = n;
    }
    AControl->ParentFontChanged();
    AControl->ParentColorChanged();
    if (FHandle)
        if (auto* w = dynamic_cast<TWinControl*>(AControl)) {
            w->HandleNeeded();
            ReorderChildren();
        }
}

void TWinControl::RemoveControl(TControl* AControl)
{
    auto it = std::find(FControls.begin(), FControls.end(), AControl);
    if (it == FControls.end()) return;
    // A window cannot outlive its parent window's claim on it.
    if (auto* w = dynamic_cast<TWinControl*>(AControl)) w->DestroyHandle();
    FControls.erase(std::find(FControls.begin(), FControls.end(), AControl));
    AControl->FParent = nullptr;
}

void TWinControl::Invalidate()
{
    // A held window is repainted when it is released.
    if (FHandle && !FbWindowHeld) InvalidateRect(FHandle, nullptr, TRUE);
}

void TWinControl::Repaint()
{
    if (FHandle) RedrawWindow(FHandle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void TWinControl::Update()
{
    if (FHandle) UpdateWindow(FHandle);
}

void TWinControl::SetFocus() { ::SetFocus(Handle()); }

bool TWinControl::Focused() const { return FHandle && GetFocus() == FHandle; }

bool TWinControl::CanFocus() const
{
    for (const TControl* c = this; c; c = c->Parent())
        if (!c->Visible() || !c->Enabled()) return false;
    return true;
}

LRESULT TWinControl::Perform(UINT Msg, WPARAM WParam, LPARAM LParam)
{
    return SendMessageW(Handle(), Msg, WParam, LParam);
}

int TWinControl::ClientWidth() const
{
    if (FHandle) {
        RECT r;
        GetClientRect(FHandle, &r);
        return r.right - r.left;
    }
    return Width();
}

int TWinControl::ClientHeight() const
{
    if (FHandle) {
        RECT r;
        GetClientRect(FHandle, &r);
        return r.bottom - r.top;
    }
    return Height();
}

void TWinControl::ChangeScale(int M, int D)
{
    TControl::ChangeScale(M, D);
    for (TControl* c : FControls) c->ChangeScale(M, D);
}

void TWinControl::ScaleFonts(int PixelsPerInch)
{
    for (TControl* c : std::vector<TControl*>(FControls)) {
        if (!c->ParentFont()) c->Font()->SetPixelsPerInch(PixelsPerInch);
        if (auto* w = dynamic_cast<TWinControl*>(c)) w->ScaleFonts(PixelsPerInch);
    }
}

void TWinControl::BroadcastSkinChanged()
{
    if (!FHandle) return;
    SkinChanged();
    FBrush.Reset();
    for (TControl* c : FControls)
        if (auto* w = dynamic_cast<TWinControl*>(c)) w->BroadcastSkinChanged();
}
