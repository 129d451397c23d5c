// Forms and the application object: top-level windows built empty or from
// their stored description, the one message pump (key preview, dialog keys),
// the program's title and the window that owns its message boxes.
#pragma once

#include <windows.h>

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "base/Classes.h"
#include "base/PumpPacer.h"
#include "toolkit/Controls.h"

enum TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter };
enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = TSet<TBorderIcon>;
enum TFormStyle { fsNormal, fsStayOnTop };
enum TCloseAction { caNone, caHide, caFree, caMinimize };

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TKeyPressEvent = std::function<void(TObject* Sender, wchar_t& Key)>;

// A top-level window. The form owns the components its description lists
// (and those a derived class makes); they are freed with it.
//
// A form is laid out in pixels at kPixelsPerInch, its frame included, as its
// description and its code give them, until its window is first made or it is
// first shown: then the form, every control on it and their fonts are scaled
// once to the screen's DPI (ScreenPixelsPerInch), and from then on every
// place, size and font height is in the screen's pixels. At 96 DPI nothing moves.
class TForm : public TWinControl, public TMethodRoot {
public:
    // An empty form: no description is read.
    explicit TForm(TComponent* AOwner);
    // A form built from the stored description DescriptionName (an RCDATA
    // resource named after the form's class, e.g. "TFrmFilesDsty"): raises
    // EResNotFound "Resource %s not found" when there is none, and
    // EReadError/EClassNotFound when it cannot be read.
    TForm(TComponent* AOwner, const std::wstring& DescriptionName);
    ~TForm() override;
    std::wstring ClassName() const override { return L"TForm"; }
    const TPropInfo* FindPropInfo(const std::wstring& Name) const override;

    // Handlers named by a description are looked up here, by name, when the
    // event first fires (and all of them once in DoCreate). Empty: no such
    // handler. A derived form overrides the one for each event type it binds.
    TNotifyEvent FindMethod(const std::wstring& Name) override;
    virtual TCloseEvent FindCloseMethod(const std::wstring& Name);
    virtual TKeyPressEvent FindKeyPressMethod(const std::wstring& Name);

    // Raises OnCreate; TApplication::CreateForm calls it once the form is
    // complete. Raises EReadError if a handler the description names is missing.
    virtual void DoCreate();

    TPosition Position() const { return FPosition; }
    void SetPosition(TPosition Value) { FPosition = Value; }
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle Value);
    TBorderIcons BorderIcons() const { return FBorderIcons; }
    void SetBorderIcons(TBorderIcons Value);
    TFormStyle FormStyle() const { return FFormStyle; }
    void SetFormStyle(TFormStyle Value);

    // The DPI the form's places and sizes are counted at now (see above).
    int PixelsPerInch() const { return FPixelsPerInch; }
    // A length of the layout (pixels at kPixelsPerInch) in the form's pixels now.
    int ScaledLength(int Pixels) const { return MulDiv(Pixels, FPixelsPerInch, kPixelsPerInch); }

    // The client area; setting it sets the outer size to fit the border.
    int ClientWidth() const override;
    int ClientHeight() const override;
    void SetClientWidth(int Value);
    void SetClientHeight(int Value);
    // Kept for completeness of the description; the forms here never scroll
    // or size themselves.
    bool AutoScroll() const { return FbAutoScroll; }
    void SetAutoScroll(bool Value) { FbAutoScroll = Value; }
    bool AutoSize() const { return FbAutoSize; }
    void SetAutoSize(bool Value) { FbAutoSize = Value; }

    // The form sees every key stroke before the focused control.
    bool KeyPreview() const { return FbKeyPreview; }
    void SetKeyPreview(bool Value) { FbKeyPreview = Value; }

    // Shows the form (screen-centred first for poScreenCenter) and brings it forward.
    void Show() override;
    void Hide() override;
    // Runs OnClose with caHide; then, unless the handler chose caNone, the
    // main form ends the application and any other form hides (caFree frees
    // it once the current message is done).
    void Close();

    // The control that has (or last had) the focus within this form.
    TWinControl* ActiveControl() const;

    TNotifyEvent OnCreate() const { return FOnCreate; }
    void SetOnCreate(TNotifyEvent Value) { FOnCreate = std::move(Value); }
    TCloseEvent OnClose() const { return FOnClose; }
    void SetOnClose(TCloseEvent Value) { FOnClose = std::move(Value); }
    TKeyPressEvent OnKeyPress() const { return FOnKeyPress; }
    void SetOnKeyPress(TKeyPressEvent Value) { FOnKeyPress = std::move(Value); }

    // Key preview: runs OnKeyPress with Key; returns the key as it left it
    // (0 when the handler swallowed it).
    wchar_t PreviewKeyPress(wchar_t Key);

    // Records a handler name a description bound, to be checked in DoCreate.
    void AddPendingHandler(const std::wstring& Name, std::function<bool()> Exists) override;

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    void HandleCreated() override;
    void WndProc(TMessage& Message) override;
    void VisibleChanged() override;

private:
    void Register();
    void ApplyFrame();
    void CenterOnScreen();
    DWORD FrameStyle() const;
    DWORD FrameExStyle() const;
    // What the frame adds to the client area, at PixelsPerInch.
    SIZE FrameSize() const;
    // The layout scaled to the screen's DPI, once.
    void ScaleToScreen();

    int FPixelsPerInch = kPixelsPerInch;
    TPosition FPosition = poDesigned;
    TFormBorderStyle FBorderStyle = bsSizeable;
    TBorderIcons FBorderIcons{biSystemMenu, biMinimize, biMaximize};
    TFormStyle FFormStyle = fsNormal;
    bool FbAutoScroll = true;
    bool FbAutoSize = false;
    bool FbKeyPreview = false;
    bool FbCreated = false;
    HWND FLastFocus = nullptr;
    TNotifyEvent FOnCreate;
    TCloseEvent FOnClose;
    TKeyPressEvent FOnKeyPress;
    std::vector<std::pair<std::wstring, std::function<bool()>>> FPendingHandlers;
};

using TExceptionEvent = std::function<void(TObject* Sender, std::exception_ptr E)>;

// The message of an exception: Exception::Message(), or what() of any other.
std::wstring ExceptionMessage(std::exception_ptr E);

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;
    std::wstring ClassName() const override { return L"TApplication"; }

    // Common controls (list view, progress bar) and OLE (the folder picker).
    void Initialize();

    // Makes a T with the application as owner; the first form made this way
    // becomes the main form; then runs its creation handler before returning.
    template <class T>
    void CreateForm(T*& Reference)
    {
        T* form = new T(this);
        Reference = form;
        if (!FMainForm) FMainForm = form;
        form->DoCreate();
    }

    // Shows the main form and pumps messages until it closes (Terminate).
    void Run();
    // Dispatches every pending message, then returns. Handlers of clicks,
    // timers and drops run inside it.
    void ProcessMessages();
    // The pump of a long job's pump points: ProcessMessages, but only once the
    // pump interval is over since the last pump of either kind; otherwise it
    // only reads the clock.
    void ProcessMessagesPaced();
    // The pace of ProcessMessagesPaced (PumpIntervalMs); 0 pumps at every call.
    unsigned PumpIntervalMs() const { return FPumpPacer.IntervalMs(); }
    void SetPumpIntervalMs(unsigned Value) { FPumpPacer.SetIntervalMs(Value); }
    // Takes one message from the queue and dispatches it (key preview and
    // dialog keys included); false when there was none.
    bool ProcessMessage(MSG& Msg);
    // Ends the message loop (posts WM_QUIT).
    void Terminate();
    bool Terminated() const { return FTerminated; }

    // The executable's file name up to its first dot, every character after
    // the first in lower case; the program never sets another.
    std::wstring Title() const;
    // A hidden top-level window that owns message boxes; made on first use.
    HWND Handle();

    TForm* MainForm() const { return FMainForm; }
    // Open forms, in creation order.
    int FormCount() const { return int(FForms.size()); }
    TForm* Forms(int Index) const { return FForms.at(size_t(Index)); }

    // Where an exception caught at a window procedure, a dialog procedure or
    // a timer callback ends up: OnException when set, else a message box
    // with the message, through Modal.h.
    void HandleException(TObject* Sender, std::exception_ptr E);
    TExceptionEvent OnException() const { return FOnException; }
    void SetOnException(TExceptionEvent Value) { FOnException = std::move(Value); }

private:
    friend class TForm;
    void AddForm(TForm* Form);
    void RemoveForm(TForm* Form);
    bool IsKeyMessage(const MSG& Msg) const;
    bool PreTranslate(MSG& Msg);

    bool FTerminated = false;
    TPumpPacer FPumpPacer;
    bool FbHandlingException = false;
    HWND FHandle = nullptr;
    TForm* FMainForm = nullptr;
    std::vector<TForm*> FForms;
    TExceptionEvent FOnException;
};

extern TApplication* Application;

// The house information box, through Modal.h: OK only, owned by the
// application's window and captioned with its title.
void ShowInfoMessage(const std::wstring& Text);

// The form's own events named in a description (Classes.h: TLateHandler).
template <>
struct THandlerBinder<TCloseEvent> {
    static TCloseEvent Bind(TComponent* Root, const std::wstring& Handler);
};
template <>
struct THandlerBinder<TKeyPressEvent> {
    static TKeyPressEvent Bind(TComponent* Root, const std::wstring& Handler);
};
