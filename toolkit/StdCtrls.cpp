#include "toolkit/StdCtrls.h"

#include "base/WinHandles.h"


namespace {
// Known to stored descriptions by their class names.
[[maybe_unused]] const bool kClassesRegistered = RegisterComponentClasses<TLabel, TButton, TEdit>();
}  // namespace

// ---- TLabel -----------------------------------------------------------------

TLabel::TLabel(TComponent* AOwner) : TWinControl(AOwner)
{
    SetParentColor(true);
    SetBounds(0, 0, 65, 13);
}

const TPropInfo* TLabel::FindPropInfo(const std::wstring& Name) const
{
    static const TPropInfo props[] = {
        StrProp(L"Caption", &TLabel::Caption, &TLabel::SetCaption),
        IntProp(L"AutoSize", &TLabel::AutoSize, &TLabel::SetAutoSize),
        IntProp(L"WordWrap", &TLabel::WordWrap, &TLabel::SetWordWrap),
        IntProp(L"Alignment", &TLabel::Alignment, &TLabel::SetAlignment),
        IntProp(L"Transparent", &TLabel::Transparent, &TLabel::SetTransparent),
        IntProp(L"ShowAccelChar", &TLabel::ShowAccelChar, &TLabel::SetShowAccelChar),
    };
    if (auto* p = LookupProp(props, Name)) return p;
    return TWinControl::FindPropInfo(Name);
}

DWORD TLabel::TextStyle() const
{
    DWORD style = SS_NOTIFY;
    switch (FAlignment) {
    case taLeftJustify: style |= FbWordWrap ? SS_LEFT : SS_LEFTNOWORDWRAP; break;
    case taRightJustify: style |= SS_RIGHT; break;
    case taCenter: style |= SS_CENTER; break;
    }
    if (!FbShowAccelChar) style |= SS_NOPREFIX;
    return style;
}

void TLabel::CreateParams(TCreateParams& Params)
{
    TWinControl::CreateParams(Params);
    Params.WinClassName = L"STATIC";
    Params.bStandardClass = true;
    Params.Style |= TextStyle();
}

void TLabel::UpdateStyle()
{
    if (HWND h = ExistingHandle()) {
        const DWORD textBits = SS_TYPEMASK | SS_NOPREFIX | SS_NOTIFY;
        DWORD style = (DWORD(GetWindowLongW(h, GWL_STYLE)) & ~textBits) | TextStyle();
        SetWindowLongW(h, GWL_STYLE, LONG(style));
        InvalidateRect(h, nullptr, TRUE);
    }
    AdjustBounds();
}

void TLabel::SetAutoSize(bool Value)
{
    if (Value == FbAutoSize) return;
    FbAutoSize = Value;
    AdjustBounds();
}

void TLabel::SetWordWrap(bool Value)
{
    if (Value == FbWordWrap) return;
    FbWordWrap = Value;
    UpdateStyle();
}

void TLabel::SetAlignment(TAlignment Value)
{
    if (Value == FAlignment) return;
    FAlignment = Value;
    UpdateStyle();
}

void TLabel::SetTransparent(bool Value)
{
    if (Value == FbTransparent) return;
    FbTransparent = Value;
    Invalidate();
}

void TLabel::SetShowAccelChar(bool Value)
{
    if (Value == FbShowAccelChar) return;
    FbShowAccelChar = Value;
    UpdateStyle();
}

void TLabel::AdjustBounds()
{
    if (!FbAutoSize) return;
    // An empty label keeps the height of one line, as a blank would have.
    std::wstring text = Caption().empty() ? L" " : Caption();
    RECT r{0, 0, FbWordWrap ? Width() : 0, 0};
    UINT flags = DT_CALCRECT | DT_EXPANDTABS | (FbWordWrap ? DT_WORDBREAK : 0) | (FbShowAccelChar ? 0 : DT_NOPREFIX);
    {
        TWindowDC dc(nullptr);
        TSelectObject font(dc.Get(), Font()->Handle());
        DrawTextW(dc.Get(), text.c_str(), int(text.size()), &r, flags);
    }
    // A wrapped label keeps the width it was given and grows downwards.
    int w = FbWordWrap ? Width() : r.right - r.left;
    int h = r.bottom - r.top;
    int x = Left();
    if (FAlignment == taRightJustify && !FbWordWrap) x += Width() - w;
    SetBounds(x, Top(), w, h);
}

void TLabel::CaptionChanged()
{
    TWinControl::CaptionChanged();
    // A held label is measured once, for the caption it has when released.
    if (WindowHeld()) return;
    AdjustBounds();
    // STATIC controls paint new text over the old without erasing first
    // when the background is not theirs.
    Invalidate();
}

void TLabel::FontChanged()
{
    TWinControl::FontChanged();
    AdjustBounds();
}

bool TLabel::CNCommand(WORD NotifyCode)
{
    if (NotifyCode != STN_CLICKED) return false;
    Click();
    return true;
}

HBRUSH TLabel::CtlColor(HDC DC)
{
    SetTextColor(DC, ColorToRGB(Font()->Color()));
    if (FbTransparent && Parent()) {
        SetBkMode(DC, TRANSPARENT);
        return Parent()->BackgroundBrush();
    }
    SetBkColor(DC, ColorToRGB(EffectiveColor()));
    return BackgroundBrush();
}

// ---- TButton ----------------------------------------------------------------

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner)
{
    SetParentColor(true);
    SetTabStop(true);
    SetBounds(0, 0, 75, 25);
}

const TPropInfo* TButton::FindPropInfo(const std::wstring& Name) const
{
    static const TPropInfo props[] = {
        StrProp(L"Caption", &TButton::Caption, &TButton::SetCaption),
        IntProp(L"Default", &TButton::Default, &TButton::SetDefault),
    };
    if (auto* p = LookupProp(props, Name)) return p;
    return TWinControl::FindPropInfo(Name);
}

void TButton::CreateParams(TCreateParams& Params)
{
    TWinControl::CreateParams(Params);
    Params.WinClassName = L"BUTTON";
    Params.bStandardClass = true;
    Params.Style |= FbDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
}

void TButton::SetDefault(bool Value)
{
    if (Value == FbDefault) return;
    FbDefault = Value;
    if (HWND h = ExistingHandle()) SendMessageW(h, BM_SETSTYLE, Value ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

bool TButton::CNCommand(WORD NotifyCode)
{
    if (NotifyCode != BN_CLICKED) return false;
    Click();
    return true;
}

HBRUSH TButton::CtlColor(HDC DC)
{
    // Only the corners around a button's face come from here.
    SetBkColor(DC, ColorToRGB(EffectiveColor()));
    return BackgroundBrush();
}

// ---- TEdit ------------------------------------------------------------------

TEdit::TEdit(TComponent* AOwner) : TWinControl(AOwner)
{
    SetColor(clWindow);
    SetTabStop(true);
    SetBounds(0, 0, 121, 21);
}

const TPropInfo* TEdit::FindPropInfo(const std::wstring& Name) const
{
    static const TPropInfo props[] = {
        StrProp(L"Text", &TEdit::Text, &TEdit::SetText),
        IntProp(L"ReadOnly", &TEdit::ReadOnly, &TEdit::SetReadOnly),
        EventProp(L"OnChange", &TEdit::SetOnChange),
    };
    if (auto* p = LookupProp(props, Name)) return p;
    return TWinControl::FindPropInfo(Name);
}

std::wstring TEdit::Text() const
{
    HWND h = ExistingHandle();
    if (!h) return Caption();
    std::wstring text(size_t(GetWindowTextLengthW(h)) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(h, text.data(), int(text.size()))));
    return text;
}

void TEdit::SetText(const std::wstring& Value)
{
    // The stored caption may be stale once the user has typed.
    StoreCaption(Value);
    if (HWND h = ExistingHandle()) SetWindowTextW(h, Value.c_str());
}

void TEdit::SetReadOnly(bool Value)
{
    FbReadOnly = Value;
    if (HWND h = ExistingHandle()) SendMessageW(h, EM_SETREADONLY, Value, 0);
}

void TEdit::CreateParams(TCreateParams& Params)
{
    TWinControl::CreateParams(Params);
    Params.WinClassName = L"EDIT";
    Params.bStandardClass = true;
    Params.Style |= ES_AUTOHSCROLL | (FbReadOnly ? ES_READONLY : 0);
    Params.ExStyle |= WS_EX_CLIENTEDGE;
}

bool TEdit::CNCommand(WORD NotifyCode)
{
    if (NotifyCode != EN_CHANGE) return false;
    if (FOnChange) FOnChange(this);
    return true;
}

HBRUSH TEdit::CtlColor(HDC DC)
{
    SetTextColor(DC, ColorToRGB(Font()->Color()));
    SetBkColor(DC, ColorToRGB(EffectiveColor()));
    return BackgroundBrush();
}

void TEdit::HandleDestroying() { StoreCaption(Text()); }
