// Controls: the visual component base (TControl) and the windowed control
// (TWinControl) that every control of this layer is, with its per-object
// window procedure and the reflection of parent notifications.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "base/Classes.h"
#include "toolkit/Graphics.h"

class TWinControl;

// Mouse cursors over a control: standard system cursors.
using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crArrow = -2;
constexpr TCursor crIBeam = -4;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crHandPoint = -21;

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
// The frame of a form; bsNone and bsSingle are also the border styles of
// other controls (TBorderStyle).
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
using TBorderStyle = TFormBorderStyle;

// One message as a window procedure receives it, with the slot for its result.
struct TMessage {
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
};

// What a window is created with. A standard class (BUTTON, STATIC, EDIT,
// SysListView32, msctls_progress32) gets the layer's procedure after
// creation, which passes on to the class's own; a class of our own is
// registered on first use with the layer's window procedure, which binds the
// object on WM_NCCREATE.
struct TCreateParams {
    std::wstring WinClassName;
    bool bStandardClass = false;
    UINT ClassStyle = CS_DBLCLKS;
    HBRUSH ClassBackground = nullptr;
    std::wstring Caption;
    DWORD Style = 0;
    DWORD ExStyle = 0;
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
    HWND WndParent = nullptr;
    HMENU Id = nullptr;
};

// A visual component: position and size in its parent's client area, text,
// font, colour, cursor and click. Controls follow their parent's font
// (ParentFont) until they are given one of their own.
class TControl : public TComponent {
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;
    std::wstring ClassName() const override { return L"TControl"; }
    const TPropInfo* FindPropInfo(const std::wstring& Name) const override;

    TWinControl* Parent() const { return FParent; }
    virtual void SetParent(TWinControl* AParent);

    int Left() const { return FLeft; }
    void SetLeft(int Value) { SetBounds(Value, FTop, FWidth, FHeight); }
    int Top() const { return FTop; }
    void SetTop(int Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
    int Width() const { return FWidth; }
    void SetWidth(int Value) { SetBounds(FLeft, FTop, Value, FHeight); }
    int Height() const { return FHeight; }
    void SetHeight(int Value) { SetBounds(FLeft, FTop, FWidth, Value); }
    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);

    std::wstring Caption() const { return FCaption; }
    void SetCaption(const std::wstring& Value);
    std::wstring Hint() const { return FHint; }
    void SetHint(const std::wstring& Value) { FHint = Value; }

    bool Enabled() const { return FbEnabled; }
    void SetEnabled(bool Value);
    bool Visible() const { return FbVisible; }
    void SetVisible(bool Value);
    virtual void Show() { SetVisible(true); }
    virtual void Hide() { SetVisible(false); }

    TFont* Font() { return FFont.get(); }
    const TFont* Font() const { return FFont.get(); }
    void SetFont(const TFont& Value) { FFont->Assign(Value); }
    bool ParentFont() const { return FbParentFont; }
    void SetParentFont(bool Value);

    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    // True: the background follows the parent's Color (labels, buttons).
    bool ParentColor() const { return FbParentColor; }
    void SetParentColor(bool Value);
    // The colour the control's background is drawn in now.
    TColor EffectiveColor() const;

    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor Value) { FCursor = Value; }

    // Tab walks a parent's tab stops by TabOrder, ties in creation order; a
    // control put on a parent gets the next number there.
    int TabOrder() const { return FTabOrder; }
    void SetTabOrder(int Value);
    bool TabStop() const { return FbTabStop; }
    void SetTabStop(bool Value);

    TNotifyEvent OnClick() const { return FOnClick; }
    void SetOnClick(TNotifyEvent Value) { FOnClick = std::move(Value); }
    // Raises OnClick.
    virtual void Click();

    // Scales the place and the size by M/D edge by edge, so that controls
    // that meet still meet and none that were apart come to overlap, and what
    // else the control keeps in pixels (a list's columns, the controls on it).
    // Fonts are scaled apart, once every place is (TWinControl::ScaleFonts).
    virtual void ChangeScale(int M, int D);

protected:
    // Hooks for the windowed control to pass a change on to its window.
    virtual void CaptionChanged() {}
    virtual void BoundsChanged() {}
    virtual void EnabledChanged() {}
    virtual void VisibleChanged() {}
    virtual void FontChanged() {}
    virtual void ColorChanged() {}
    virtual void TabChanged() {}
    // The parent's font or colour changed; a control that follows it copies it.
    void ParentFontChanged();
    void ParentColorChanged();

    // Stores a caption the window already shows (the user typed it).
    void StoreCaption(const std::wstring& Value) { FCaption = Value; }
    // Sets the stored bounds without telling the window (the window moved itself).
    void UpdateStoredBounds(int ALeft, int ATop, int AWidth, int AHeight);

private:
    friend class TWinControl;

    TWinControl* FParent = nullptr;
    int FLeft = 0;
    int FTop = 0;
    int FWidth = 0;
    int FHeight = 0;
    std::wstring FCaption;
    std::wstring FHint;
    bool FbEnabled = true;
    bool FbVisible = true;
    std::unique_ptr<TFont> FFont;
    bool FbParentFont = true;
    bool FbFollowingParentFont = false;
    TColor FColor = clBtnFace;
    bool FbParentColor = false;
    TCursor FCursor = crDefault;
    int FTabOrder = -1;
    bool FbTabStop = false;
    TNotifyEvent FOnClick;
};

// A control with a window. The window is made when it is first needed
// (Handle()), its parents first; its object is bound to it for its whole
// life and unbound on WM_NCDESTROY, which also clears Handle(). Freeing the
// object destroys the window; a child freed while its parent lives leaves
// the parent's list. WM_COMMAND, WM_NOTIFY and WM_CTLCOLOR* that a parent
// receives from a child of ours go to that child's object.
class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;
    std::wstring ClassName() const override { return L"TWinControl"; }

    // Creates the window (and its parents') when it does not exist yet;
    // raises EInvalidOperation for a control that has no parent window.
    HWND Handle();
    bool HandleAllocated() const { return FHandle != nullptr; }
    // The window if it exists, without making it.
    HWND ExistingHandle() const { return FHandle; }
    void HandleNeeded() { Handle(); }
    void DestroyHandle();

    void Invalidate();
    // Invalidates and paints now.
    void Repaint();
    void Update();

    // Holds the window as it stands: it is not told of new captions, bounds
    // or values and goes on showing the last ones it was told, while the
    // object takes every change at once. Release passes on what changed.
    // Each message to a window costs a round trip to the window manager
    // under some systems, so a burst of changes that would be on the screen
    // too briefly to be seen need not be sent at all.
    void HoldWindow();
    void ReleaseWindow();
    bool WindowHeld() const { return FbWindowHeld; }

    void SetFocus();
    bool Focused() const;
    bool CanFocus() const;

    int ControlCount() const { return int(FControls.size()); }
    TControl* Controls(int Index) const { return FControls.at(size_t(Index)); }

    // Sends a message to the window, making it first.
    LRESULT Perform(UINT Msg, WPARAM WParam, LPARAM LParam);

    // Client area size (the window's when it exists, else the stored size).
    virtual int ClientWidth() const;
    virtual int ClientHeight() const;

    // The brush of EffectiveColor, kept until the colour changes.
    HBRUSH BackgroundBrush();

    // The object bound to a window of this layer, or nullptr.
    static TWinControl* FindControl(HWND Window);

    // The controls on this one, and theirs, scaled with it.
    void ChangeScale(int M, int D) override;
    // Every font on this control that is not its parent's counted at
    // PixelsPerInch (TFont::SetPixelsPerInch); those that follow a parent's
    // take it from there.
    void ScaleFonts(int PixelsPerInch);

protected:
    virtual void CreateParams(TCreateParams& Params);
    // Makes the window from CreateParams and binds it; then HandleCreated.
    virtual void CreateWnd();
    // The window exists: push the state kept while it did not into it.
    virtual void HandleCreated();
    // WM_DESTROY: read back what only the window knew (check boxes, text).
    virtual void HandleDestroying() {}

    // The object's window procedure; the default handles the layer's own
    // messages and passes the rest on (DefaultHandler).
    virtual void WndProc(TMessage& Message);
    // The window's default processing: the procedure the window had before
    // ours for a standard control, DefWindowProcW for a class of ours.
    void DefaultHandler(TMessage& Message);

    // A notification about this control, reflected from its parent.
    // True when handled; Result is the parent's answer.
    virtual bool CNCommand(WORD NotifyCode) { (void)NotifyCode; return false; }
    virtual bool CNNotify(NMHDR* Header, LRESULT& Result) { (void)Header; (void)Result; return false; }
    // WM_CTLCOLOR* for this control: prepares DC and returns the background
    // brush; nullptr leaves the default.
    virtual HBRUSH CtlColor(HDC DC);

    // The skin changed (or the window was made): take its colours.
    virtual void SkinChanged() {}
    // ReleaseWindow: tell the window what changed while it was held.
    virtual void PushHeldChanges();
    // Marks the caption or the bounds as changed while held; false when
    // the window is not held and is to be told now.
    bool KeepWhileHeld(bool& Changed);

    void CaptionChanged() override;
    void BoundsChanged() override;
    void EnabledChanged() override;
    void VisibleChanged() override;
    void FontChanged() override;
    void ColorChanged() override;
    void TabChanged() override;

    // Makes the window anew (for styles a control takes only at creation).
    void RecreateWnd();
    // Children in tab order: the window order that Tab walks.
    void ReorderChildren();

private:
    friend class TControl;
    friend class TSkinData;
    void InsertControl(TControl* AControl);
    void RemoveControl(TControl* AControl);
    void Bind(HWND Window);
    void Unbind();
    void BroadcastSkinChanged();
    bool ReflectToChild(TMessage& Message);
    static LRESULT CALLBACK StdWndProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK SubclassProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT Dispatch(HWND, UINT, WPARAM, LPARAM);
    static UINT NextControlId();

    HWND FHandle = nullptr;
    bool FbStandardClass = false;
    WNDPROC FPreviousWndProc = nullptr;
    bool FbCreating = false;
    bool FbWindowHeld = false;
    bool FbHeldCaption = false;
    bool FbHeldBounds = false;
    std::vector<TControl*> FControls;
    TGdiObject<HBRUSH> FBrush;
    COLORREF FBrushColor = 0;
};
