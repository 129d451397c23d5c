#include "toolkit/Forms.h"

#include <commctrl.h>
#include <ole2.h>

#include <algorithm>
#include <memory>

#include "base/Exception.h"
#include "base/Modal.h"
#include "base/SysUtils.h"
#include "toolkit/FormReader.h"
#include "toolkit/StdCtrls.h"

namespace {
// The names a stored description gives these values.
[[maybe_unused]] const bool kIdentsRegistered = RegisterIdents({
    {L"poDesigned", poDesigned}, {L"poDefault", poDefault}, {L"poDefaultPosOnly", poDefaultPosOnly},
    {L"poDefaultSizeOnly", poDefaultSizeOnly}, {L"poScreenCenter", poScreenCenter},
    {L"biSystemMenu", biSystemMenu}, {L"biMinimize", biMinimize}, {L"biMaximize", biMaximize},
    {L"biHelp", biHelp},
    {L"fsNormal", fsNormal}, {L"fsStayOnTop", fsStayOnTop},
});

TApplication TheApplication;

// Posted to a form that chose caFree, so that it is freed once the handler
// that closed it has returned.
constexpr UINT CM_RELEASE = WM_APP + 0x3A1;

using TAdjustWindowRectExForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

// Looked up at run time: it exists from Windows 10 (1607) on.
TAdjustWindowRectExForDpi AdjustWindowRectExForDpiEntry()
{
    static const auto Entry = reinterpret_cast<TAdjustWindowRectExForDpi>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    return Entry;
}

TButton* FindDefaultButton(TWinControl* Parent)
{
    for (int i = 0; i < Parent->ControlCount(); ++i) {
        TControl* c = Parent->Controls(i);
        if (auto* b = dynamic_cast<TButton*>(c); b && b->Default() && b->HandleAllocated()) return b;
        if (auto* w = dynamic_cast<TWinControl*>(c))
            if (TButton* b = FindDefaultButton(w)) return b;
    }
    return nullptr;
}
}  // namespace

TApplication* Application = &TheApplication;

std::wstring ExceptionMessage(std::exception_ptr E)
{
    try {
        if (E) std::rethrow_exception(E);
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return Utf8ToWide(e.what());
    } catch (...) {
    }
    return L"Unknown error";
}

// ---- handler binding ----------------------------------------------------------

TCloseEvent THandlerBinder<TCloseEvent>::Bind(TComponent* Root, const std::wstring& Handler)
{
    return TLateHandler<TCloseEvent>::Bind<TForm>(
        Root, Handler, [](TForm& Form, const std::wstring& Name) { return Form.FindCloseMethod(Name); });
}

TKeyPressEvent THandlerBinder<TKeyPressEvent>::Bind(TComponent* Root, const std::wstring& Handler)
{
    return TLateHandler<TKeyPressEvent>::Bind<TForm>(
        Root, Handler, [](TForm& Form, const std::wstring& Name) { return Form.FindKeyPressMethod(Name); });
}

// ---- TForm ------------------------------------------------------------------

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner)
{
    SetVisible(false);
    SetColor(clBtnFace);
    SetBounds(0, 0, 320, 240);
    Application->AddForm(this);
}

TForm::TForm(TComponent* AOwner, const std::wstring& DescriptionName) : TForm(AOwner)
{
    LoadFormDescription(this, DescriptionName);
}

TForm::~TForm()
{
    Application->RemoveForm(this);
    // While this is still a whole form: its window's last messages come here.
    DestroyHandle();
}

const TPropInfo* TForm::FindPropInfo(const std::wstring& Name) const
{
    static const TPropInfo props[] = {
        StrProp(L"Caption", &TForm::Caption, &TForm::SetCaption),
        IntProp(L"ClientWidth", &TForm::ClientWidth, &TForm::SetClientWidth),
        IntProp(L"ClientHeight", &TForm::ClientHeight, &TForm::SetClientHeight),
        IntProp(L"Position", &TForm::Position, &TForm::SetPosition),
        IntProp(L"BorderStyle", &TForm::BorderStyle, &TForm::SetBorderStyle),
        SetProp(L"BorderIcons", &TForm::BorderIcons, &TForm::SetBorderIcons),
        IntProp(L"FormStyle", &TForm::FormStyle, &TForm::SetFormStyle),
        IntProp(L"KeyPreview", &TForm::KeyPreview, &TForm::SetKeyPreview),
        IntProp(L"AutoScroll", &TForm::AutoScroll, &TForm::SetAutoScroll),
        IntProp(L"AutoSize", &TForm::AutoSize, &TForm::SetAutoSize),
        EventProp(L"OnCreate", &TForm::SetOnCreate),
        EventProp(L"OnClose", &TForm::SetOnClose),
        EventProp(L"OnKeyPress", &TForm::SetOnKeyPress),
    };
    if (auto* p = LookupProp(props, Name)) return p;
    return TWinControl::FindPropInfo(Name);
}

TNotifyEvent TForm::FindMethod(const std::wstring&) { return {}; }
TCloseEvent TForm::FindCloseMethod(const std::wstring&) { return {}; }
TKeyPressEvent TForm::FindKeyPressMethod(const std::wstring&) { return {}; }

void TForm::AddPendingHandler(const std::wstring& Name, std::function<bool()> Exists)
{
    FPendingHandlers.emplace_back(Name, std::move(Exists));
}

void TForm::DoCreate()
{
    // Every handler the description names must exist; finding a missing
    // one now beats finding it on the first click.
    auto pending = std::move(FPendingHandlers);
    FPendingHandlers.clear();
    for (auto& [name, exists] : pending)
        if (!exists()) HandlerMissing(name);
    FbCreated = true;
    if (FOnCreate) FOnCreate(this);
}

DWORD TForm::FrameStyle() const
{
    DWORD style = WS_CLIPCHILDREN;
    switch (FBorderStyle) {
    case bsNone: style |= WS_POPUP; break;
    case bsSingle: style |= WS_CAPTION | WS_BORDER; break;
    case bsSizeable: style |= WS_CAPTION | WS_THICKFRAME; break;
    case bsDialog: style |= WS_POPUP | WS_CAPTION | DS_MODALFRAME; break;
    case bsToolWindow: style |= WS_CAPTION; break;
    case bsSizeToolWin: style |= WS_CAPTION | WS_THICKFRAME; break;
    }
    if (FBorderStyle != bsNone) {
        if (FBorderIcons.Contains(biSystemMenu)) style |= WS_SYSMENU;
        // A dialog or tool window frame has no minimise or maximise box.
        if (FBorderStyle == bsSingle || FBorderStyle == bsSizeable) {
            if (FBorderIcons.Contains(biMinimize)) style |= WS_MINIMIZEBOX;
            if (FBorderIcons.Contains(biMaximize)) style |= WS_MAXIMIZEBOX;
        }
    }
    return style;
}

DWORD TForm::FrameExStyle() const
{
    DWORD ex = WS_EX_CONTROLPARENT;
    if (FBorderStyle == bsDialog) ex |= WS_EX_DLGMODALFRAME;
    if (FBorderStyle == bsToolWindow || FBorderStyle == bsSizeToolWin) ex |= WS_EX_TOOLWINDOW;
    if (FFormStyle == fsStayOnTop) ex |= WS_EX_TOPMOST;
    if (FBorderIcons.Contains(biHelp) && (FBorderStyle == bsDialog || !(FrameStyle() & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX))))
        ex |= WS_EX_CONTEXTHELP;
    return ex;
}

void TForm::CreateParams(TCreateParams& Params)
{
    TWinControl::CreateParams(Params);
    Params.Style = FrameStyle();
    Params.ExStyle = FrameExStyle();
    Params.Id = nullptr;
    // A secondary form belongs to the main form: it stays above it and goes
    // with it when it is minimised.
    TForm* main = Application->MainForm();
    Params.WndParent = (main && main != this) ? main->ExistingHandle() : nullptr;
    if (FPosition == poDefault || FPosition == poDefaultPosOnly) Params.X = Params.Y = CW_USEDEFAULT;
}

void TForm::HandleCreated()
{
    TWinControl::HandleCreated();
    if (FFormStyle == fsStayOnTop)
        SetWindowPos(ExistingHandle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TForm::CreateWnd()
{
    ScaleToScreen();
    TWinControl::CreateWnd();
}

SIZE TForm::FrameSize() const
{
    RECT r{0, 0, 0, 0};
    const int screen = ScreenPixelsPerInch();
    if (FPixelsPerInch == screen) {
        AdjustWindowRectEx(&r, FrameStyle(), FALSE, FrameExStyle());
    } else if (auto forDpi = AdjustWindowRectExForDpiEntry()) {
        forDpi(&r, FrameStyle(), FALSE, FrameExStyle(), UINT(FPixelsPerInch));
    } else {
        // Before Windows 10 only the screen's frame can be asked for; the
        // layout's is near enough that one scaled back.
        AdjustWindowRectEx(&r, FrameStyle(), FALSE, FrameExStyle());
        return SIZE{MulDiv(r.right - r.left, FPixelsPerInch, screen), MulDiv(r.bottom - r.top, FPixelsPerInch, screen)};
    }
    return SIZE{r.right - r.left, r.bottom - r.top};
}

int TForm::ClientWidth() const
{
    if (HandleAllocated()) return TWinControl::ClientWidth();
    return Width() - FrameSize().cx;
}

int TForm::ClientHeight() const
{
    if (HandleAllocated()) return TWinControl::ClientHeight();
    return Height() - FrameSize().cy;
}

void TForm::ScaleToScreen()
{
    const int screen = ScreenPixelsPerInch();
    const int layout = FPixelsPerInch;
    if (layout == screen || HandleAllocated()) return;
    // The client area is what the layout gives; the frame is the screen's own.
    const int cw = ClientWidth(), ch = ClientHeight();
    FPixelsPerInch = screen;
    // Every place first: a label measures its text anew when its font
    // changes, at the width it has then.
    for (int i = 0; i < ControlCount(); ++i) Controls(i)->ChangeScale(screen, layout);
    SetBounds(MulDiv(Left(), screen, layout), MulDiv(Top(), screen, layout), Width(), Height());
    SetClientWidth(MulDiv(cw, screen, layout));
    SetClientHeight(MulDiv(ch, screen, layout));
    Font()->SetPixelsPerInch(screen);
    ScaleFonts(screen);
}

void TForm::SetClientWidth(int Value) { SetWidth(Width() + Value - ClientWidth()); }
void TForm::SetClientHeight(int Value) { SetHeight(Height() + Value - ClientHeight()); }

void TForm::SetBorderStyle(TFormBorderStyle Value)
{
    if (Value == FBorderStyle) return;
    // The layout is given as a client area: a new frame keeps it.
    int cw = ClientWidth(), ch = ClientHeight();
    FBorderStyle = Value;
    ApplyFrame();
    SetClientWidth(cw);
    SetClientHeight(ch);
}

void TForm::SetBorderIcons(TBorderIcons Value)
{
    if (Value == FBorderIcons) return;
    int cw = ClientWidth(), ch = ClientHeight();
    FBorderIcons = Value;
    ApplyFrame();
    SetClientWidth(cw);
    SetClientHeight(ch);
}

void TForm::SetFormStyle(TFormStyle Value)
{
    if (Value == FFormStyle) return;
    FFormStyle = Value;
    if (HandleAllocated())
        SetWindowPos(ExistingHandle(), Value == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TForm::ApplyFrame()
{
    HWND h = ExistingHandle();
    if (!h) return;
    const DWORD frameBits = WS_POPUP | WS_CAPTION | WS_BORDER | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX |
                            WS_MAXIMIZEBOX | DS_MODALFRAME;
    DWORD style = (DWORD(GetWindowLongW(h, GWL_STYLE)) & ~frameBits) | (FrameStyle() & frameBits);
    DWORD ex = (DWORD(GetWindowLongW(h, GWL_EXSTYLE)) &
                ~DWORD(WS_EX_DLGMODALFRAME | WS_EX_TOOLWINDOW | WS_EX_CONTEXTHELP)) |
               (FrameExStyle() & (WS_EX_DLGMODALFRAME | WS_EX_TOOLWINDOW | WS_EX_CONTEXTHELP));
    SetWindowLongW(h, GWL_STYLE, LONG(style));
    SetWindowLongW(h, GWL_EXSTYLE, LONG(ex));
    SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::CenterOnScreen()
{
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    int x = work.left + ((work.right - work.left) - Width()) / 2;
    int y = work.top + ((work.bottom - work.top) - Height()) / 2;
    SetBounds(std::max<int>(x, work.left), std::max<int>(y, work.top), Width(), Height());
}

void TForm::Show()
{
    // Centred at the size it will have on the screen.
    ScaleToScreen();
    if (FPosition == poScreenCenter && !(HandleAllocated() && IsWindowVisible(ExistingHandle()))) CenterOnScreen();
    if (!Visible())
        SetVisible(true);
    else
        VisibleChanged();  // already shown: only brought forward
}

void TForm::Hide() { SetVisible(false); }

void TForm::VisibleChanged()
{
    if (Visible()) {
        HWND h = Handle();
        ShowWindow(h, SW_SHOW);
        SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    } else if (HandleAllocated()) {
        ShowWindow(ExistingHandle(), SW_HIDE);
    }
}

void TForm::Close()
{
    TCloseAction action = caHide;
    if (FOnClose) FOnClose(this, action);
    if (action == caNone) return;
    if (Application->MainForm() == this) {
        Application->Terminate();
        return;
    }
    switch (action) {
    case caHide:
        Hide();
        break;
    case caMinimize:
        if (HandleAllocated()) ShowWindow(ExistingHandle(), SW_MINIMIZE);
        break;
    case caFree:
        Hide();
        PostMessageW(Handle(), CM_RELEASE, 0, 0);
        break;
    case caNone:
        break;
    }
}

TWinControl* TForm::ActiveControl() const
{
    HWND h = ExistingHandle();
    HWND focus = GetFocus();
    if (h && focus && IsChild(h, focus)) return FindControl(focus);
    return (FLastFocus && IsWindow(FLastFocus)) ? FindControl(FLastFocus) : nullptr;
}

wchar_t TForm::PreviewKeyPress(wchar_t Key)
{
    if (FbKeyPreview && FOnKeyPress) FOnKeyPress(this, Key);
    return Key;
}

void TForm::WndProc(TMessage& Message)
{
    HWND h = ExistingHandle();
    switch (Message.Msg) {
    case WM_CLOSE:
        Close();
        Message.Result = 0;
        return;
    case CM_RELEASE:
        delete this;
        return;
    case DM_GETDEFID:
        if (TButton* b = FindDefaultButton(this); b && IsWindowEnabled(b->ExistingHandle())) {
            Message.Result = MAKELRESULT(GetDlgCtrlID(b->ExistingHandle()), DC_HASDEFID);
            return;
        }
        Message.Result = 0;
        return;
    case WM_NEXTDLGCTL: {
        // The dialog manager asks for this when Tab or an arrow key moves on.
        HWND next = Message.LParam ? reinterpret_cast<HWND>(Message.WParam)
                                   : GetNextDlgTabItem(h, GetFocus(), Message.WParam != 0);
        if (next) {
            ::SetFocus(next);
            if (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(next, EM_SETSEL, 0, -1);
        }
        Message.Result = 0;
        return;
    }
    case WM_ACTIVATE:
        if (LOWORD(Message.WParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus && IsChild(h, focus)) FLastFocus = focus;
            break;
        }
        DefaultHandler(Message);
        if (!HIWORD(Message.WParam)) {
            HWND target = (FLastFocus && IsWindow(FLastFocus) && IsChild(h, FLastFocus)) ? FLastFocus
                                                                                          : GetNextDlgTabItem(h, nullptr, FALSE);
            if (target && IsWindowEnabled(target) && IsWindowVisible(target)) ::SetFocus(target);
        }
        return;
    default:
        break;
    }
    TWinControl::WndProc(Message);
}

// ---- TApplication -----------------------------------------------------------

TApplication::TApplication() : TComponent(nullptr)
{
    SetExceptionHandler([](TObject* Sender, std::exception_ptr E) { Application->HandleException(Sender, E); });
}

TApplication::~TApplication()
{
    // Forms first, while the list they leave is still here.
    while (ComponentCount() > 0) delete Components(ComponentCount() - 1);
    if (FHandle) DestroyWindow(FHandle);
    SetExceptionHandler(nullptr);
}

void TApplication::Initialize()
{
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS |
                                              ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);
    // The folder picker's new style needs OLE on this thread; a second call is harmless.
    OleInitialize(nullptr);
}

void TApplication::AddForm(TForm* Form) { FForms.push_back(Form); }

void TApplication::RemoveForm(TForm* Form)
{
    FForms.erase(std::remove(FForms.begin(), FForms.end(), Form), FForms.end());
    if (FMainForm == Form) FMainForm = nullptr;
}

bool TApplication::IsKeyMessage(const MSG& Msg) const
{
    return Msg.message >= WM_KEYFIRST && Msg.message <= WM_KEYLAST;
}

bool TApplication::PreTranslate(MSG& Msg)
{
    if (!IsKeyMessage(Msg) || !Msg.hwnd) return false;
    HWND root = GetAncestor(Msg.hwnd, GA_ROOT);
    auto* form = dynamic_cast<TForm*>(TWinControl::FindControl(root));
    if (!form) return false;
    if (Msg.message == WM_CHAR) {
        // The form sees the character before the control it is meant for.
        wchar_t key = form->PreviewKeyPress(wchar_t(Msg.wParam));
        if (key == 0) return true;
        Msg.wParam = key;
    }
    // Esc is left to become a character the form can preview; the dialog
    // manager would turn it into a Cancel command instead.
    if (Msg.message == WM_KEYDOWN && Msg.wParam == VK_ESCAPE) return false;
    return IsDialogMessageW(root, &Msg) != FALSE;
}

bool TApplication::ProcessMessage(MSG& Msg)
{
    if (!PeekMessageW(&Msg, nullptr, 0, 0, PM_REMOVE)) return false;
    if (Msg.message == WM_QUIT) {
        FTerminated = true;
        return true;
    }
    bool handled = false;
    try {
        handled = PreTranslate(Msg);
    } catch (...) {
        HandleException(this, std::current_exception());
        handled = true;
    }
    if (!handled) {
        TranslateMessage(&Msg);
        DispatchMessageW(&Msg);
    }
    return true;
}

void TApplication::ProcessMessages()
{
    MSG msg;
    while (ProcessMessage(msg)) {
    }
    FPumpPacer.Restart();
}

void TApplication::ProcessMessagesPaced()
{
    if (FPumpPacer.Due()) ProcessMessages();
}

void TApplication::Run()
{
    FTerminated = false;
    if (FMainForm) FMainForm->Show();
    MSG msg;
    for (;;) {
        if (!ProcessMessage(msg)) {
            WaitMessage();
            continue;
        }
        if (msg.message == WM_QUIT) break;
    }
}

void TApplication::Terminate()
{
    FTerminated = true;
    PostQuitMessage(0);
}

std::wstring TApplication::Title() const
{
    wchar_t path[MAX_PATH * 4];
    DWORD n = GetModuleFileNameW(nullptr, path, DWORD(std::size(path)));
    std::wstring name = ExtractFileName(std::wstring(path, n));
    name = name.substr(0, name.find(L'.'));
    if (name.size() > 1) name = name.substr(0, 1) + LowerCaseAscii(name.substr(1));
    return name;
}

HWND TApplication::Handle()
{
    if (!FHandle) {
        static const wchar_t* kClass = L"TApplication";
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kClass;
        RegisterClassW(&wc);
        FHandle = CreateWindowExW(0, kClass, Title().c_str(), WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  wc.hInstance, nullptr);
    }
    return FHandle;
}

void TApplication::HandleException(TObject* Sender, std::exception_ptr E)
{
    if (FOnException) {
        try {
            FOnException(Sender, E);
        } catch (...) {
            // The handler of errors failed as well; there is no one left to tell.
        }
        return;
    }
    // An error while an error is being shown is not shown on top of it.
    if (FbHandlingException) return;
    FbHandlingException = true;
    try {
        ShowMessageBox(Handle(), ExceptionMessage(E), Title(), MB_OK | MB_ICONERROR);
    } catch (...) {
    }
    FbHandlingException = false;
}

void ShowInfoMessage(const std::wstring& Text)
{
    ShowMessageBox(Application->Handle(), Text, Application->Title(), MB_OK | MB_ICONINFORMATION);
}
