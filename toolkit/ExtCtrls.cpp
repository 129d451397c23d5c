#include "toolkit/ExtCtrls.h"

#include <numeric>

#include "base/Streams.h"
#include "base/SysUtils.h"
#include "toolkit/FormReader.h"

namespace {
// Known to stored descriptions by their class names, with the names of their values.
[[maybe_unused]] const bool kClassesRegistered = RegisterComponentClasses<TImage, TBevel, TTimer>();
[[maybe_unused]] const bool kIdentsRegistered = RegisterIdents({
    {L"bsBox", bsBox}, {L"bsFrame", bsFrame}, {L"bsTopLine", bsTopLine}, {L"bsBottomLine", bsBottomLine},
    {L"bsLeftLine", bsLeftLine}, {L"bsRightLine", bsRightLine}, {L"bsSpacer", bsSpacer},
    {L"bsLowered", bsLowered}, {L"bsRaised", bsRaised},
});

// Paint handling shared by the drawn controls: the background of the parent
// first, then the control's own drawing.
class TPaintDC {
public:
    explicit TPaintDC(HWND Window) : FWindow(Window), FDC(BeginPaint(Window, &FPaint)) {}
    ~TPaintDC() { EndPaint(FWindow, &FPaint); }
    TPaintDC(const TPaintDC&) = delete;
    TPaintDC& operator=(const TPaintDC&) = delete;
    HDC Get() const { return FDC; }

private:
    HWND FWindow;
    PAINTSTRUCT FPaint{};
    HDC FDC;
};
}  // namespace

// ---- TImage -----------------------------------------------------------------

TImage::TImage(TComponent* AOwner) : TWinControl(AOwner)
{
    SetParentColor(true);
    SetBounds(0, 0, 105, 105);
    FPicture.SetOnChange([this](TObject*) { Invalidate(); });
}

const TPropInfo* TImage::FindPropInfo(const std::wstring& Name) const
{
    static const TPropInfo props[] = {
        IntProp(L"Transparent", &TImage::Transparent, &TImage::SetTransparent),
        IntProp(L"Center", &TImage::Center, &TImage::SetCenter),
    };
    if (auto* p = LookupProp(props, Name)) return p;
    return TWinControl::FindPropInfo(Name);
}

bool TImage::DefineProperty(const TDescProp& Prop, TReader& Reader)
{
    if (!SameTextAscii(Prop.Name, L"Picture")) return false;
    if (Prop.Value->Kind != TDescValue::vkString) Reader.Error(Prop, L"Picture takes a bitmap resource name");
    FPicture.LoadFromResourceName(MainInstance(), Prop.Value->Str);
    return true;
}

void TImage::SetTransparent(bool Value)
{
    FbTransparent = Value;
    Invalidate();
}

void TImage::SetCenter(bool Value)
{
    FbCenter = Value;
    Invalidate();
}

void TImage::ChangeScale(int M, int D)
{
    TWinControl::ChangeScale(M, D);
    FScaleM *= M;
    FScaleD *= D;
    const int common = std::gcd(FScaleM, FScaleD);
    FScaleM /= common;
    FScaleD /= common;
    Invalidate();
}

void TImage::CreateParams(TCreateParams& Params)
{
    TWinControl::CreateParams(Params);
    Params.WinClassName = L"TZtImage";
}

void TImage::WndProc(TMessage& Message)
{
    if (Message.Msg == WM_PAINT) {
        TPaintDC dc(ExistingHandle());
        Paint(dc.Get());
        Message.Result = 0;
        return;
    }
    TWinControl::WndProc(Message);
}

void TImage::Paint(HDC DC)
{
    const TBitmap* bmp = FPicture.Bitmap();
    const int w = MulDiv(bmp->Width(), FScaleM, FScaleD), h = MulDiv(bmp->Height(), FScaleM, FScaleD);
    int x = 0, y = 0;
    if (FbCenter) {
        x = (ClientWidth() - w) / 2;
        y = (ClientHeight() - h) / 2;
    }
    bmp->Draw(DC, x, y, w, h, FbTransparent);
}

// ---- TBevel -----------------------------------------------------------------

TBevel::TBevel(TComponent* AOwner) : TWinControl(AOwner)
{
    SetParentColor(true);
    SetBounds(0, 0, 50, 50);
}

const TPropInfo* TBevel::FindPropInfo(const std::wstring& Name) const
{
    static const TPropInfo props[] = {
        IntProp(L"Shape", &TBevel::Shape, &TBevel::SetShape),
        IntProp(L"Style", &TBevel::Style, &TBevel::SetStyle),
    };
    if (auto* p = LookupProp(props, Name)) return p;
    return TWinControl::FindPropInfo(Name);
}

void TBevel::SetShape(TBevelShape Value)
{
    FShape = Value;
    Invalidate();
}

void TBevel::SetStyle(TBevelStyle Value)
{
    FStyle = Value;
    Invalidate();
}

void TBevel::CreateParams(TCreateParams& Params)
{
    TWinControl::CreateParams(Params);
    Params.WinClassName = L"TZtBevel";
}

void TBevel::WndProc(TMessage& Message)
{
    switch (Message.Msg) {
    case WM_NCHITTEST:
        // A drawn line: clicks go to whatever lies beneath it.
        Message.Result = HTTRANSPARENT;
        return;
    case WM_PAINT: {
        TPaintDC dc(ExistingHandle());
        Paint(dc.Get());
        Message.Result = 0;
        return;
    }
    default:
        TWinControl::WndProc(Message);
    }
}

void TBevel::Paint(HDC DC)
{
    int w = ClientWidth(), h = ClientHeight();
    COLORREF light = ColorToRGB(clBtnHighlight), dark = ColorToRGB(clBtnShadow);
    COLORREF first = FStyle == bsLowered ? dark : light;   // top or left edge
    COLORREF second = FStyle == bsLowered ? light : dark;  // bottom or right edge
    auto fill = [DC](int x, int y, int cx, int cy, COLORREF c) {
        RECT r{x, y, x + cx, y + cy};
        SetBkColor(DC, c);
        ExtTextOutW(DC, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
    };
    switch (FShape) {
    case bsBox:
        fill(0, 0, w, 1, first);
        fill(0, 0, 1, h, first);
        fill(0, h - 1, w, 1, second);
        fill(w - 1, 0, 1, h, second);
        break;
    case bsFrame:
        // Two boxes inset by a pixel: an etched groove or ridge.
        fill(0, 0, w - 1, 1, first);
        fill(0, 0, 1, h - 1, first);
        fill(0, h - 2, w - 1, 1, first);
        fill(w - 2, 0, 1, h - 1, first);
        fill(1, 1, w - 2, 1, second);
        fill(1, 1, 1, h - 2, second);
        fill(0, h - 1, w, 1, second);
        fill(w - 1, 0, 1, h, second);
        break;
    case bsTopLine:
        fill(0, 0, w, 1, first);
        fill(0, 1, w, 1, second);
        break;
    case bsBottomLine:
        fill(0, h - 2, w, 1, first);
        fill(0, h - 1, w, 1, second);
        break;
    case bsLeftLine:
        fill(0, 0, 1, h, first);
        fill(1, 0, 1, h, second);
        break;
    case bsRightLine:
        fill(w - 2, 0, 1, h, first);
        fill(w - 1, 0, 1, h, second);
        break;
    case bsSpacer:
        break;
    }
}

// ---- TTimer -----------------------------------------------------------------

namespace {
constexpr UINT_PTR kTimerId = 1;
}

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {}

TTimer::~TTimer()
{
    if (FWindow && FbRunning) KillTimer(FWindow->Handle(), kTimerId);
}

const TPropInfo* TTimer::FindPropInfo(const std::wstring& Name) const
{
    static const TPropInfo props[] = {
        IntProp(L"Enabled", &TTimer::Enabled, &TTimer::SetEnabled),
        IntProp(L"Interval", &TTimer::Interval, &TTimer::SetInterval),
        EventProp(L"OnTimer", &TTimer::SetOnTimer),
    };
    if (auto* p = LookupProp(props, Name)) return p;
    return TComponent::FindPropInfo(Name);
}

void TTimer::SetEnabled(bool Value)
{
    if (Value == FbEnabled) return;
    FbEnabled = Value;
    UpdateTimer();
}

void TTimer::SetInterval(int Value)
{
    if (Value == FInterval) return;
    FInterval = Value;
    UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent Value)
{
    FOnTimer = std::move(Value);
    UpdateTimer();
}

void TTimer::UpdateTimer()
{
    if (FWindow && FbRunning) KillTimer(FWindow->Handle(), kTimerId);
    FbRunning = false;
    // A timer without a handler would only wake the thread for nothing.
    if (!FbEnabled || FInterval <= 0 || !FOnTimer) return;
    if (!FWindow)
        FWindow = std::make_unique<TUtilWindow>(
            [this](HWND W, UINT M, WPARAM WP, LPARAM LP) { return TimerWndProc(W, M, WP, LP); });
    if (!SetTimer(FWindow->Handle(), kTimerId, UINT(FInterval), nullptr))
        throw EOutOfResources(L"Not enough timers available");
    FbRunning = true;
}

LRESULT TTimer::TimerWndProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    if (Msg != WM_TIMER) return DefWindowProcW(Window, Msg, WParam, LParam);
    try {
        // A copy: the handler may replace itself or switch the timer off.
        if (TNotifyEvent handler = FOnTimer) handler(this);
    } catch (...) {
        HandleCallbackException(this, std::current_exception());
    }
    return 0;
}
