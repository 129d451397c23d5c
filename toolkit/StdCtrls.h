// The standard controls: label (STATIC), push button (BUTTON) and
// single-line edit (EDIT).
#pragma once

#include "toolkit/Controls.h"

// A text on the form. With AutoSize (on by default) it takes the size of its
// text whenever the text or the font changes: width and height without
// WordWrap, the height at its present width with it; a right-justified label
// keeps its right edge. Bounds set afterwards hold until the next change.
// Clicks raise OnClick.
class TLabel : public TWinControl {
public:
    explicit TLabel(TComponent* AOwner);
    std::wstring ClassName() const override { return L"TLabel"; }
    const TPropInfo* FindPropInfo(const std::wstring& Name) const override;

    bool AutoSize() const { return FbAutoSize; }
    void SetAutoSize(bool Value);
    bool WordWrap() const { return FbWordWrap; }
    void SetWordWrap(bool Value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    // The parent's background shows through.
    bool Transparent() const { return FbTransparent; }
    void SetTransparent(bool Value);
    // True: "&" marks an accelerator and is not shown. Texts that are data
    // (file names) want it off.
    bool ShowAccelChar() const { return FbShowAccelChar; }
    void SetShowAccelChar(bool Value);

protected:
    void CreateParams(TCreateParams& Params) override;
    bool CNCommand(WORD NotifyCode) override;
    HBRUSH CtlColor(HDC DC) override;
    void CaptionChanged() override;
    void FontChanged() override;

private:
    void AdjustBounds();
    void UpdateStyle();
    DWORD TextStyle() const;

    bool FbAutoSize = true;
    bool FbWordWrap = false;
    TAlignment FAlignment = taLeftJustify;
    bool FbTransparent = false;
    bool FbShowAccelChar = true;
};

// A push button. "&" in the caption marks its Alt accelerator; the Default
// button is the one Enter presses.
class TButton : public TWinControl {
public:
    explicit TButton(TComponent* AOwner);
    std::wstring ClassName() const override { return L"TButton"; }
    const TPropInfo* FindPropInfo(const std::wstring& Name) const override;

    bool Default() const { return FbDefault; }
    void SetDefault(bool Value);

protected:
    void CreateParams(TCreateParams& Params) override;
    bool CNCommand(WORD NotifyCode) override;
    HBRUSH CtlColor(HDC DC) override;

private:
    bool FbDefault = false;
};

// A single-line text box. Text is the window text; an edit publishes Text,
// not Caption.
class TEdit : public TWinControl {
public:
    explicit TEdit(TComponent* AOwner);
    std::wstring ClassName() const override { return L"TEdit"; }
    const TPropInfo* FindPropInfo(const std::wstring& Name) const override;

    std::wstring Text() const;
    void SetText(const std::wstring& Value);
    bool ReadOnly() const { return FbReadOnly; }
    void SetReadOnly(bool Value);

    TNotifyEvent OnChange() const { return FOnChange; }
    void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }

protected:
    void CreateParams(TCreateParams& Params) override;
    bool CNCommand(WORD NotifyCode) override;
    HBRUSH CtlColor(HDC DC) override;
    void HandleDestroying() override;

private:
    bool FbReadOnly = false;
    TNotifyEvent FOnChange;
};
