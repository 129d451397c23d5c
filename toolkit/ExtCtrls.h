// Picture, bevel and timer.
#pragma once

#include <memory>

#include "toolkit/Controls.h"
#include "toolkit/Graphics.h"
#include "toolkit/ObjectInstance.h"

// Shows a bitmap (loaded from a BITMAP resource of the program). Transparent
// lets the parent's background show where the bitmap has its bottom-left
// pixel's colour; Center puts it in the middle of the control. A control
// scaled (ChangeScale) draws its picture scaled alike.
class TImage : public TWinControl {
public:
    explicit TImage(TComponent* AOwner);
    std::wstring ClassName() const override { return L"TImage"; }
    const TPropInfo* FindPropInfo(const std::wstring& Name) const override;
    bool DefineProperty(const TDescProp& Prop, TReader& Reader) override;

    TPicture* Picture() { return &FPicture; }
    bool Transparent() const { return FbTransparent; }
    void SetTransparent(bool Value);
    bool Center() const { return FbCenter; }
    void SetCenter(bool Value);
    void ChangeScale(int M, int D) override;

protected:
    void CreateParams(TCreateParams& Params) override;
    void WndProc(TMessage& Message) override;

private:
    void Paint(HDC DC);
    TPicture FPicture;
    bool FbTransparent = false;
    bool FbCenter = false;
    // The picture is drawn at FScaleM / FScaleD of its size.
    int FScaleM = 1;
    int FScaleD = 1;
};

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

// A drawn line or box that separates parts of a form; it takes no input.
class TBevel : public TWinControl {
public:
    explicit TBevel(TComponent* AOwner);
    std::wstring ClassName() const override { return L"TBevel"; }
    const TPropInfo* FindPropInfo(const std::wstring& Name) const override;

    TBevelShape Shape() const { return FShape; }
    void SetShape(TBevelShape Value);
    TBevelStyle Style() const { return FStyle; }
    void SetStyle(TBevelStyle Value);

protected:
    void CreateParams(TCreateParams& Params) override;
    void WndProc(TMessage& Message) override;

private:
    void Paint(HDC DC);
    TBevelShape FShape = bsBox;
    TBevelStyle FStyle = bsLowered;
};

// Raises OnTimer every Interval milliseconds while Enabled, from the message
// pump. An exception from the handler goes to HandleCallbackException (Exception.h).
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;
    std::wstring ClassName() const override { return L"TTimer"; }
    const TPropInfo* FindPropInfo(const std::wstring& Name) const override;

    bool Enabled() const { return FbEnabled; }
    void SetEnabled(bool Value);
    int Interval() const { return FInterval; }
    void SetInterval(int Value);
    TNotifyEvent OnTimer() const { return FOnTimer; }
    void SetOnTimer(TNotifyEvent Value);

private:
    void UpdateTimer();
    LRESULT TimerWndProc(HWND, UINT, WPARAM, LPARAM);

    bool FbEnabled = true;
    int FInterval = 1000;
    TNotifyEvent FOnTimer;
    std::unique_ptr<TUtilWindow> FWindow;
    bool FbRunning = false;
};
