// Colours, fonts, the drawing surface of a control, and bitmaps loaded from
// the program's own resources.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "base/Classes.h"
#include "base/WinHandles.h"

// A Windows COLORREF (0x00BBGGRR), or with the top bit set a system colour
// index. System colours follow the active skin (Skin.h) through ColorToRGB.
using TColor = int32_t;

constexpr TColor clSystemColor = TColor(0x80000000u);
constexpr TColor clScrollBar = clSystemColor | COLOR_SCROLLBAR;
constexpr TColor clBackground = clSystemColor | COLOR_BACKGROUND;
constexpr TColor clActiveCaption = clSystemColor | COLOR_ACTIVECAPTION;
constexpr TColor clWindow = clSystemColor | COLOR_WINDOW;
constexpr TColor clWindowFrame = clSystemColor | COLOR_WINDOWFRAME;
constexpr TColor clWindowText = clSystemColor | COLOR_WINDOWTEXT;
constexpr TColor clHighlight = clSystemColor | COLOR_HIGHLIGHT;
constexpr TColor clHighlightText = clSystemColor | COLOR_HIGHLIGHTTEXT;
constexpr TColor clBtnFace = clSystemColor | COLOR_BTNFACE;
constexpr TColor clBtnShadow = clSystemColor | COLOR_BTNSHADOW;
constexpr TColor clGrayText = clSystemColor | COLOR_GRAYTEXT;
constexpr TColor clBtnText = clSystemColor | COLOR_BTNTEXT;
constexpr TColor clBtnHighlight = clSystemColor | COLOR_BTNHIGHLIGHT;
constexpr TColor clInfoBk = clSystemColor | COLOR_INFOBK;
constexpr TColor clInfoText = clSystemColor | COLOR_INFOTEXT;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clNavy = 0x800000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF;

// The RGB value a colour has on screen now: a system colour as the lookup
// gives it, else as the system does.
COLORREF ColorToRGB(TColor Color);
// Gives the colour of a system colour index (COLOR_*); false leaves it to
// the system. The active skin installs one (Skin.h) and takes it away again.
using TSystemColorLookup = bool (*)(int Index, COLORREF& Color);
void SetSystemColorLookup(TSystemColorLookup Lookup);
// True while a lookup is installed.
bool SystemColorsLookedUp();

// Pixels per inch of the layout: positions, sizes and font heights that the
// descriptions and the code give are pixels at 96 dots per inch.
constexpr int kPixelsPerInch = 96;
// Pixels per inch of the screen the windows are laid out for: the system's
// DPI, read once. A process that declares itself DPI aware keeps it until it
// ends; one that does not is told 96 and drawn enlarged by the system.
int ScreenPixelsPerInch();

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;

// A logical font. Its HFONT is made on first use and remade after a change;
// every change is reported through OnChange, which a control uses to pass
// the font on to its window and to the children that follow it.
class TFont : public TPersistent {
public:
    TFont();
    std::wstring ClassName() const override { return L"TFont"; }
    const TPropInfo* FindPropInfo(const std::wstring& Name) const override;

    std::wstring Name() const { return FName; }
    void SetName(const std::wstring& Value);
    // Points; setting it sets Height to -Size*PixelsPerInch/72.
    int Size() const;
    void SetSize(int Value);
    // Pixels at PixelsPerInch; negative is the character height, positive the cell height.
    int Height() const { return FHeight; }
    void SetHeight(int Value);
    // The DPI Height is counted at: kPixelsPerInch, the layout's, until the
    // font's window is laid out for the screen. A new one scales Height and
    // keeps Size.
    int PixelsPerInch() const { return FPixelsPerInch; }
    void SetPixelsPerInch(int Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TFontStyles Style() const { return FStyle; }
    void SetStyle(TFontStyles Value);

    // Takes every attribute of Source; one OnChange when anything differed.
    void Assign(const TFont& Source);
    bool SameAs(const TFont& Other) const;

    HFONT Handle() const;

    TNotifyEvent OnChange() const { return FOnChange; }
    void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }

private:
    void Changed();

    std::wstring FName = L"MS Sans Serif";
    int FHeight = -11;
    int FPixelsPerInch = kPixelsPerInch;
    TColor FColor = clWindowText;
    TFontStyles FStyle;
    mutable TGdiObject<HFONT> FHandle;
    TNotifyEvent FOnChange;
};

// Drawing straight onto a window's device context: what is drawn stays only
// until the window next repaints itself.
class TCanvas : public TPersistent {
public:
    // Window gives the window to draw on, made on demand (a control's Handle).
    // The font's sizes are the screen's (ScreenPixelsPerInch).
    explicit TCanvas(std::function<HWND()> Window);
    std::wstring ClassName() const override { return L"TCanvas"; }

    TFont* Font() { return &FFont; }
    // Text in Font, with a transparent background, its top-left at X, Y of
    // the window's client area. (<windows.h> renames it TextOutW, here and
    // at every call alike.)
    void TextOut(int X, int Y, const std::wstring& Text);
    // Width and height Text takes in Font.
    SIZE TextExtent(const std::wstring& Text);

private:
    std::function<HWND()> FWindow;
    TFont FFont;
};

// A device-independent bitmap from a BITMAP resource.
class TBitmap : public TPersistent {
public:
    std::wstring ClassName() const override { return L"TBitmap"; }

    // Raises EResNotFound ("Resource %s not found") when there is none.
    void LoadFromResourceName(HINSTANCE Instance, const std::wstring& ResName);
    void Clear();
    bool Empty() const { return !FHandle; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    HBITMAP Handle() const { return FHandle.Get(); }
    // The colour drawn as see-through: the bottom-left pixel, as is usual for
    // glyphs.
    COLORREF TransparentColor() const { return FTransparentColor; }

    // Draws the bitmap at X, Y; Transparent leaves TransparentColor's pixels alone.
    void Draw(HDC DC, int X, int Y, bool Transparent) const { Draw(DC, X, Y, FWidth, FHeight, Transparent); }
    // The same, stretched or shrunk to AWidth x AHeight.
    void Draw(HDC DC, int X, int Y, int AWidth, int AHeight, bool Transparent) const;

private:
    TGdiObject<HBITMAP> FHandle;
    int FWidth = 0;
    int FHeight = 0;
    COLORREF FTransparentColor = 0;
};

// What a picture control shows: here always a bitmap.
class TPicture : public TPersistent {
public:
    std::wstring ClassName() const override { return L"TPicture"; }

    TBitmap* Bitmap() { return &FBitmap; }
    const TBitmap* Bitmap() const { return &FBitmap; }
    void LoadFromResourceName(HINSTANCE Instance, const std::wstring& ResName);
    int Width() const { return FBitmap.Width(); }
    int Height() const { return FBitmap.Height(); }

    TNotifyEvent OnChange() const { return FOnChange; }
    void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }

private:
    TBitmap FBitmap;
    TNotifyEvent FOnChange;
};
