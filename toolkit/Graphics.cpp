#include "toolkit/Graphics.h"

#include <cmath>

#include "base/Exception.h"

namespace {
// The names a stored description gives these values.
[[maybe_unused]] const bool kIdentsRegistered = RegisterIdents({
    {L"fsBold", fsBold}, {L"fsItalic", fsItalic}, {L"fsUnderline", fsUnderline}, {L"fsStrikeOut", fsStrikeOut},
    {L"clBtnFace", clBtnFace}, {L"clBtnText", clBtnText}, {L"clBtnShadow", clBtnShadow},
    {L"clBtnHighlight", clBtnHighlight}, {L"clWindow", clWindow}, {L"clWindowText", clWindowText},
    {L"clHighlight", clHighlight}, {L"clHighlightText", clHighlightText}, {L"clGrayText", clGrayText},
    {L"clInfoBk", clInfoBk}, {L"clInfoText", clInfoText},
    {L"clBlack", clBlack}, {L"clMaroon", clMaroon}, {L"clGreen", clGreen}, {L"clNavy", clNavy},
    {L"clGray", clGray}, {L"clSilver", clSilver}, {L"clRed", clRed}, {L"clLime", clLime},
    {L"clBlue", clBlue}, {L"clYellow", clYellow}, {L"clWhite", clWhite}, {L"clNone", clNone},
});

TSystemColorLookup gSystemColorLookup = nullptr;
}  // namespace

void SetSystemColorLookup(TSystemColorLookup Lookup) { gSystemColorLookup = Lookup; }

int ScreenPixelsPerInch()
{
    static const int kScreen = [] {
        TWindowDC screen(nullptr);
        // Without a display there is no screen to lay out for.
        const int dpi = screen.Get() ? GetDeviceCaps(screen.Get(), LOGPIXELSY) : 0;
        return dpi > 0 ? dpi : kPixelsPerInch;
    }();
    return kScreen;
}

bool SystemColorsLookedUp() { return gSystemColorLookup != nullptr; }

COLORREF ColorToRGB(TColor Color)
{
    if (Color & clSystemColor) {
        int index = Color & 0xFF;
        COLORREF looked = 0;
        if (gSystemColorLookup && gSystemColorLookup(index, looked)) return looked;
        return GetSysColor(index);
    }
    return COLORREF(Color) & 0xFFFFFF;
}

// ---- TFont ------------------------------------------------------------------

TFont::TFont() = default;

const TPropInfo* TFont::FindPropInfo(const std::wstring& Name) const
{
    static const TPropInfo props[] = {
        StrProp(L"Name", &TFont::Name, &TFont::SetName),
        IntProp(L"Size", &TFont::Size, &TFont::SetSize),
        IntProp(L"Height", &TFont::Height, &TFont::SetHeight),
        IntProp(L"Color", &TFont::Color, &TFont::SetColor),
        SetProp(L"Style", &TFont::Style, &TFont::SetStyle),
    };
    if (auto* p = LookupProp(props, Name)) return p;
    return TPersistent::FindPropInfo(Name);
}

void TFont::SetName(const std::wstring& Value)
{
    if (Value == FName || Value.empty()) return;
    FName = Value;
    Changed();
}

int TFont::Size() const
{
    // Rounded as a point size is usually shown: -11 px at 96 dpi is 8 pt.
    return int(std::lround(-FHeight * 72.0 / FPixelsPerInch));
}

void TFont::SetSize(int Value) { SetHeight(-MulDiv(Value, FPixelsPerInch, 72)); }

void TFont::SetPixelsPerInch(int Value)
{
    if (Value == FPixelsPerInch || Value <= 0) return;
    FHeight = MulDiv(FHeight, Value, FPixelsPerInch);
    FPixelsPerInch = Value;
    Changed();
}

void TFont::SetHeight(int Value)
{
    if (Value == FHeight) return;
    FHeight = Value;
    Changed();
}

void TFont::SetColor(TColor Value)
{
    if (Value == FColor) return;
    FColor = Value;
    Changed();
}

void TFont::SetStyle(TFontStyles Value)
{
    if (Value == FStyle) return;
    FStyle = Value;
    Changed();
}

bool TFont::SameAs(const TFont& Other) const
{
    return FName == Other.FName && FHeight == Other.FHeight && FPixelsPerInch == Other.FPixelsPerInch &&
           FColor == Other.FColor && FStyle == Other.FStyle;
}

void TFont::Assign(const TFont& Source)
{
    if (&Source == this || SameAs(Source)) return;
    FName = Source.FName;
    FHeight = Source.FHeight;
    FPixelsPerInch = Source.FPixelsPerInch;
    FColor = Source.FColor;
    FStyle = Source.FStyle;
    Changed();
}

void TFont::Changed()
{
    // Keep the old handle alive until the owner has handed the new one to
    // its window; only then may it be deleted (a window must never hold a
    // deleted font).
    TGdiObject<HFONT> old(FHandle.Release());
    if (FOnChange) FOnChange(this);
}

HFONT TFont::Handle() const
{
    if (!FHandle) {
        LOGFONTW lf{};
        lf.lfHeight = FHeight;
        lf.lfWeight = FStyle.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
        lf.lfItalic = FStyle.Contains(fsItalic);
        lf.lfUnderline = FStyle.Contains(fsUnderline);
        lf.lfStrikeOut = FStyle.Contains(fsStrikeOut);
        lf.lfCharSet = DEFAULT_CHARSET;
        lf.lfQuality = DEFAULT_QUALITY;
        lstrcpynW(lf.lfFaceName, FName.c_str(), LF_FACESIZE);
        FHandle.Reset(CreateFontIndirectW(&lf));
    }
    return FHandle.Get();
}

// ---- TCanvas ----------------------------------------------------------------

TCanvas::TCanvas(std::function<HWND()> Window) : FWindow(std::move(Window))
{
    FFont.SetPixelsPerInch(ScreenPixelsPerInch());
}

void TCanvas::TextOut(int X, int Y, const std::wstring& Text)
{
    HWND window = FWindow();
    TWindowDC dc(window);
    if (!dc.Get()) return;
    TSelectObject font(dc.Get(), FFont.Handle());
    SetBkMode(dc.Get(), TRANSPARENT);
    SetTextColor(dc.Get(), ColorToRGB(FFont.Color()));
    ::TextOutW(dc.Get(), X, Y, Text.c_str(), int(Text.size()));
}

SIZE TCanvas::TextExtent(const std::wstring& Text)
{
    SIZE size{};
    TWindowDC dc(FWindow());
    if (!dc.Get()) return size;
    TSelectObject font(dc.Get(), FFont.Handle());
    GetTextExtentPoint32W(dc.Get(), Text.c_str(), int(Text.size()), &size);
    return size;
}

// ---- TBitmap / TPicture ----------------------------------------------------

void TBitmap::LoadFromResourceName(HINSTANCE Instance, const std::wstring& ResName)
{
    auto* bmp = HBITMAP(LoadImageW(Instance, ResName.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!bmp) throw EResNotFound(Format(L"Resource %s not found", ResName.c_str()));
    FHandle.Reset(bmp);
    BITMAP info{};
    GetObjectW(bmp, sizeof(info), &info);
    FWidth = info.bmWidth;
    FHeight = info.bmHeight;
    TWindowDC screen(nullptr);
    TMemoryDC mem(screen.Get());
    TSelectObject picture(mem.Get(), bmp);
    FTransparentColor = GetPixel(mem.Get(), 0, FHeight - 1);
}

void TBitmap::Clear()
{
    FHandle.Reset();
    FWidth = FHeight = 0;
}

void TBitmap::Draw(HDC DC, int X, int Y, int AWidth, int AHeight, bool Transparent) const
{
    if (!FHandle) return;
    TMemoryDC mem(DC);
    TSelectObject picture(mem.Get(), FHandle.Get());
    const bool same = AWidth == FWidth && AHeight == FHeight;
    // Each pixel taken whole: blending would mix the see-through colour into the edges.
    if (!same) SetStretchBltMode(DC, COLORONCOLOR);
    if (Transparent)
        TransparentBlt(DC, X, Y, AWidth, AHeight, mem.Get(), 0, 0, FWidth, FHeight, FTransparentColor);
    else if (same)
        BitBlt(DC, X, Y, FWidth, FHeight, mem.Get(), 0, 0, SRCCOPY);
    else
        StretchBlt(DC, X, Y, AWidth, AHeight, mem.Get(), 0, 0, FWidth, FHeight, SRCCOPY);
}

void TPicture::LoadFromResourceName(HINSTANCE Instance, const std::wstring& ResName)
{
    FBitmap.LoadFromResourceName(Instance, ResName);
    if (FOnChange) FOnChange(this);
}
