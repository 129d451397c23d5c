// Forms and the application: the one pump with key preview and dialog keys,
// Close of secondary and main forms, CreateForm/Run, the forms list, the title.
#include <doctest/doctest.h>

#include "base/Exception.h"
#include "base/PumpPacer.h"
#include "tests/toolkit/UiTest.h"
#include "toolkit/Forms.h"
#include "toolkit/StdCtrls.h"

namespace {
// The keyboard's lParam for a key going down: repeat count 1 and its scan code.
LPARAM KeyDownBits(UINT Vk, bool Alt = false)
{
    // Low word is the repeat count, bits 16 to 23 the scan code, and bit 29 the context code that
    // Windows sets while Alt is held. With scan code 0x1C the result is 0x001C0001, or 0x201C0001
    // with Alt.
    return LPARAM(1 | (MapVirtualKeyW(Vk, MAPVK_VK_TO_VSC) << 16) | (Alt ? (1u << 29) : 0));
}

// A shown form with a focused edit and two captioned buttons, recording what its handlers see.
// Form must stay the first member, because the initialisers of the three controls take its address
// as owner. The handlers capture this, so a fixture has to stay where it was built.
struct TKeyForm {
    TForm Form{nullptr};
    TEdit* Edit = new TEdit(&Form);
    TButton* Go = new TButton(&Form);
    TButton* Other = new TButton(&Form);
    std::vector<wchar_t> Previewed;
    int GoClicks = 0;
    int OtherClicks = 0;

    TKeyForm()
    {
        InitApplication();
        Edit->SetParent(&Form);
        Edit->SetBounds(8, 8, 120, 21);
        Go->SetParent(&Form);
        Go->SetBounds(8, 40, 75, 25);
        Go->SetCaption(L"&Go");
        // Lets Enter press this button while the focus is in the edit.
        Go->SetDefault(true);
        Go->SetOnClick([this](TObject*) { ++GoClicks; });
        Other->SetParent(&Form);
        Other->SetBounds(90, 40, 75, 25);
        Other->SetCaption(L"&Start");
        Other->SetOnClick([this](TObject*) { ++OtherClicks; });
        // Key comes by reference, so what the handler leaves in it decides whether the control
        // still gets the character. Only Esc (27) is changed to 0; other characters are recorded
        // and left to pass.
        Form.SetOnKeyPress([this](TObject*, wchar_t& Key) {
            Previewed.push_back(Key);
            if (Key == 27) {
                Form.Close();
                Key = 0;
            }
        });
        Form.Show();
        // The tests compare GetFocus with the controls' handles, so the form has to be shown and
        // in front before the edit takes the focus.
        SetForegroundWindow(Form.Handle());
        Edit->SetFocus();
        PumpFor(50);
    }
    // Posts the key rather than sending it: a sent message would go straight to the window
    // procedure and miss the pump, where preview, dialog keys and the translation to WM_CHAR take
    // place. It pumps before returning, so callers can check results at once.
    void Key(HWND Target, UINT Vk)
    {
        PostMessageW(Target, WM_KEYDOWN, Vk, KeyDownBits(Vk));
        // Bits 30 and 31 mark a key that was down and is now being released, as Windows reports
        // every WM_KEYUP.
        PostMessageW(Target, WM_KEYUP, Vk, KeyDownBits(Vk) | LPARAM(0xC0000000));
        PumpFor(30);
    }
};
}  // namespace

TEST_CASE("a form built empty has no components, no name and is hidden")
{
    InitApplication();
    TForm form(nullptr);
    CHECK(form.ComponentCount() == 0);
    CHECK(form.Name().empty());
    CHECK_FALSE(form.Visible());
    // Asks without calling Handle(), which would make the window and spoil the check.
    CHECK_FALSE(form.HandleAllocated());
}

TEST_CASE("a form whose class has no description raises the resource-not-found error")
{
    // The error leaves the constructor, so no form exists afterwards. Both the exception's type
    // and its exact text are compared.
    CHECK_THROWS_WITH_AS(TForm(nullptr, L"TNoSuchForm"), "Resource TNoSuchForm not found", EResNotFound);
}

TEST_CASE("key preview: the form sees keys first, and a key it swallows goes no further")
{
    TKeyForm k;
    // Declared after the fixture, so it is gone before the edit it watches.
    TMessageSpy spy(k.Edit->Handle());

    SUBCASE("with KeyPreview, Esc reaches the form and closes it, never the focused control")
    {
        k.Form.SetKeyPreview(true);
        k.Key(k.Edit->Handle(), VK_ESCAPE);
        CHECK(k.Previewed == std::vector<wchar_t>{27});
        CHECK(spy.Count(WM_CHAR, 27) == 0);
        CHECK_FALSE(k.Form.Visible());
        CHECK_FALSE(IsWindowVisible(k.Form.Handle()));
    }
    SUBCASE("a key the form lets pass reaches the control after the form")
    {
        k.Form.SetKeyPreview(true);
        k.Key(k.Edit->Handle(), 'A');
        CHECK(k.Previewed.size() == 1);
        // The expected character is taken from Previewed and not written as a literal, since the
        // keyboard layout and Caps Lock decide whether the A key gives 'a' or 'A'.
        CHECK(spy.Count(WM_CHAR, k.Previewed.at(0)) == 1);
        CHECK(k.Edit->Text().size() == 1);
    }
    SUBCASE("without KeyPreview the form is not asked")
    {
        // The fixture's handler would close the form on Esc, so a form still visible also shows
        // that the handler did not run.
        k.Key(k.Edit->Handle(), VK_ESCAPE);
        CHECK(k.Previewed.empty());
        CHECK(k.Form.Visible());
    }
}

TEST_CASE("dialog keys in the pump: Enter presses the default button, Tab moves on, Alt+letter presses its button")
{
    TKeyForm k;
    SUBCASE("Enter in the edit presses the default button")
    {
        k.Key(k.Edit->Handle(), VK_RETURN);
        CHECK(k.GoClicks == 1);
        CHECK(k.OtherClicks == 0);
    }
    SUBCASE("a disabled default button is not pressed")
    {
        k.Go->SetEnabled(false);
        k.Key(k.Edit->Handle(), VK_RETURN);
        CHECK(k.GoClicks == 0);
    }
    SUBCASE("Tab goes to the next control in tab order")
    {
        // The steps below only mean something if the focus starts in the edit.
        REQUIRE(GetFocus() == k.Edit->Handle());
        k.Key(k.Edit->Handle(), VK_TAB);
        CHECK(GetFocus() == k.Go->Handle());
        // Tab order, not creation order, decides; the last wraps to the first.
        k.Other->SetTabOrder(0);
        // The order is now Other 0, Go 1, Edit 2. Tab from Other must reach Go, then Edit, then
        // wrap to Other; by creation order Other would have wrapped to Edit at the first step.
        k.Go->SetTabOrder(1);
        k.Edit->SetTabOrder(2);
        k.Other->SetFocus();
        k.Key(k.Other->Handle(), VK_TAB);
        CHECK(GetFocus() == k.Go->Handle());
        k.Key(k.Go->Handle(), VK_TAB);
        CHECK(GetFocus() == k.Edit->Handle());
        k.Key(k.Edit->Handle(), VK_TAB);
        CHECK(GetFocus() == k.Other->Handle());
    }
    SUBCASE("Alt+S presses the button captioned &Start")
    {
        // Posted directly because Key() sends the plain WM_KEYDOWN pair. With Alt held Windows
        // uses WM_SYSKEYDOWN, and the context bit goes with it.
        PostMessageW(k.Edit->Handle(), WM_SYSKEYDOWN, 'S', KeyDownBits('S', true));
        PumpFor(30);
        CHECK(k.OtherClicks == 1);
        CHECK(k.GoClicks == 0);
    }
}

TEST_CASE("Close: OnClose first; a secondary form hides, caNone keeps it")
{
    InitApplication();
    TForm form(nullptr);
    std::vector<TObject*> senders;
    TCloseAction answer = caHide;
    // The action arrives as caHide, the default for a form that is not the main one, and the value
    // the handler leaves there decides what Close does.
    form.SetOnClose([&](TObject* Sender, TCloseAction& Action) {
        senders.push_back(Sender);
        CHECK(Action == caHide);
        Action = answer;
    });
    form.Show();
    REQUIRE(IsWindowVisible(form.Handle()));

    answer = caNone;
    form.Close();
    CHECK(IsWindowVisible(form.Handle()));

    answer = caHide;
    // The close box sends WM_CLOSE: the same path.
    SendMessageW(form.Handle(), WM_CLOSE, 0, 0);
    CHECK_FALSE(IsWindowVisible(form.Handle()));
    CHECK_FALSE(form.Visible());
    // One entry for the refused Close() and one for WM_CLOSE: each request asks the handler
    // exactly once, whatever it answered before.
    CHECK(senders == std::vector<TObject*>{&form, &form});
    // caHide only hides: the window itself lives on.
    CHECK(IsWindow(form.Handle()));
}

TEST_CASE("CreateForm makes the main form and runs its creation handler; closing it ends Run")
{
    InitApplication();
    struct TMainForm : TForm {
        explicit TMainForm(TComponent* AOwner) : TForm(AOwner)
        {
            // The handler is set inside the constructor, so it can only count if CreateForm fires
            // the creation event after construction. A count of 1 below also rules out a second
            // call.
            SetOnCreate([this](TObject*) { ++Created; });
        }
        int Created = 0;
    };
    // The first form made by CreateForm becomes the main form, so none may be left over from an
    // earlier case.
    REQUIRE(Application->MainForm() == nullptr);
    TMainForm* main = nullptr;
    // The pointer's type tells CreateForm which class to build, and the pointer is filled in by
    // the call.
    Application->CreateForm(main);
    REQUIRE(main != nullptr);
    CHECK(Application->MainForm() == main);
    CHECK(main->Owner() == Application);
    CHECK(main->Created == 1);

    // A second form made the same way is not the main form.
    TForm* second = nullptr;
    Application->CreateForm(second);
    CHECK(Application->MainForm() == main);
    // A lower bound, because the application is shared by all cases and may list other forms too.
    CHECK(Application->FormCount() >= 2);

    // Run shows the main form; a close request in the queue ends it.
    bool shownWhenClosed = false;
    // Leaves the action alone and only notes whether the window was visible at that moment, which
    // proves that Run showed the form before it handled the close request.
    main->SetOnClose([&](TObject*, TCloseAction&) { shownWhenClosed = IsWindowVisible(main->Handle()) != 0; });
    main->SetPosition(poScreenCenter);
    // Queued before Run, which does not return until the main form closes; nothing after the call
    // could end it.
    PostMessageW(main->Handle(), WM_CLOSE, 0, 0);
    Application->Run();
    CHECK(shownWhenClosed);

    // Both are deleted by hand although the application owns the main form, so deletion has to
    // detach them. This also leaves MainForm null for later cases.
    delete second;
    delete main;
    CHECK(Application->MainForm() == nullptr);
}

TEST_CASE("the application lists its open forms in creation order")
{
    InitApplication();
    // Positions are counted from here, since forms of other cases may already be listed.
    int before = Application->FormCount();
    auto* a = new TForm(nullptr);
    auto* b = new TForm(nullptr);
    REQUIRE(Application->FormCount() == before + 2);
    CHECK(Application->Forms(before) == a);
    CHECK(Application->Forms(before + 1) == b);
    // Removing the first closes the gap: b moves from index before + 1 down to before.
    delete a;
    CHECK(Application->FormCount() == before + 1);
    CHECK(Application->Forms(before) == b);
    delete b;
}

TEST_CASE("the paced pump takes waiting messages only once the interval is over since the last pump of either kind")
{
    InitApplication();
    // Kept to be put back at the end, because the application object outlives this case.
    const unsigned Interval = Application->PumpIntervalMs();
    CHECK(Interval == PumpIntervalMs);
    TForm Form(nullptr);
    TButton* Button = new TButton(&Form);
    Button->SetParent(&Form);
    int Clicks = 0;
    Button->SetOnClick([&](TObject*) { ++Clicks; });
    Form.Show();

    Application->SetPumpIntervalMs(60000);
    // An unpaced pump also restarts the interval. The click posted next therefore stays in the
    // queue when the paced pump is asked.
    Application->ProcessMessages();
    PostMessageW(Button->Handle(), BM_CLICK, 0, 0);
    Application->ProcessMessagesPaced();
    CHECK(Clicks == 0);
    // An interval changed now counts from the last pump.
    Application->SetPumpIntervalMs(15);
    Sleep(25);
    Application->ProcessMessagesPaced();
    CHECK(Clicks == 1);
    // Posted right after a paced pump that did run, so the 15 ms are not over and the click waits.
    // ProcessMessages then takes it regardless of the interval.
    PostMessageW(Button->Handle(), BM_CLICK, 0, 0);
    Application->ProcessMessagesPaced();
    CHECK(Clicks == 1);
    Application->ProcessMessages();
    CHECK(Clicks == 2);
    Application->SetPumpIntervalMs(Interval);
}

TEST_CASE("the title is the executable's name up to the first dot, lower case after the first letter")
{
    // This executable is test_toolkit_ui.exe; the first letter stays as it is.
    CHECK(Application->Title() == std::wstring(L"test_toolkit_ui"));
}

TEST_CASE("an exception in a handler stops at the window procedure and reaches HandleException")
{
    TKeyForm k;
    TCaughtErrors errors;
    k.Go->SetOnClick([](TObject*) { throw EConvertError(L"'x' is not a valid integer value"); });
    // Sent, not posted, so the handler runs inside this call. The call returns normally only if
    // the exception is caught before it leaves the window procedure.
    SendMessageW(k.Go->Handle(), BM_CLICK, 0, 0);
    CHECK(errors.Messages == std::vector<std::wstring>{L"'x' is not a valid integer value"});
    // The form still works afterwards.
    k.Other->Click();
    CHECK(k.OtherClicks == 1);
}

TEST_CASE("without an OnException handler the error is shown in a message box with the title")
{
    InitApplication();
    std::vector<TModalRequest> asked;
    // Answers in place of the real message box, which would otherwise block the test until
    // somebody clicked.
    TModalScope modal([&](TModalRequest& R) {
        asked.push_back(R);
        return IDOK;
    });
    Application->HandleException(nullptr, std::make_exception_ptr(Exception(L"Resource X not found")));
    REQUIRE(asked.size() == 1);
    CHECK(asked[0].Kind == TModalKind::MessageBox);
    CHECK(asked[0].Text == L"Resource X not found");
    CHECK(asked[0].Caption == Application->Title());
    CHECK((asked[0].Style & MB_ICONERROR) == MB_ICONERROR);
}

TEST_CASE("poScreenCenter centres the form on the work area when it is shown")
{
    InitApplication();
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 192);
    form.SetPosition(poScreenCenter);
    form.Show();
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT r;
    GetWindowRect(form.Handle(), &r);
    CHECK(r.right - r.left == 300);
    CHECK(r.bottom - r.top == 192);
    // Whole-number halving can lose half a pixel on each side, hence the tolerance of one. In a
    // work area from 0 to 1040, a height of 192 gives top 424 and bottom 616, whose middle is 520.
    CHECK(std::abs((r.left + r.right) / 2 - (work.left + work.right) / 2) <= 1);
    CHECK(std::abs((r.top + r.bottom) / 2 - (work.top + work.bottom) / 2) <= 1);
}

TEST_CASE("the border: styles and icons reach the window, and the client area is kept")
{
    InitApplication();
    TForm form(nullptr);
    form.SetClientWidth(513);
    form.SetClientHeight(358);
    // Makes the window now, so the border changes below act on an existing one. A different frame
    // has a different thickness, so the outer size must follow for the client area to stay 513 by
    // 358.
    form.Handle();
    form.SetBorderStyle(bsSingle);
    form.SetBorderIcons(biSystemMenu);
    LONG style = GetWindowLongW(form.Handle(), GWL_STYLE);
    CHECK((style & WS_THICKFRAME) == 0);
    CHECK((style & WS_SYSMENU) != 0);
    CHECK((style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) == 0);
    RECT client;
    GetClientRect(form.Handle(), &client);
    CHECK(client.right == 513);
    CHECK(client.bottom == 358);

    form.SetBorderStyle(bsDialog);
    CHECK((GetWindowLongW(form.Handle(), GWL_EXSTYLE) & WS_EX_DLGMODALFRAME) != 0);
}

TEST_CASE("fsStayOnTop and back")
{
    InitApplication();
    TForm form(nullptr);
    form.Show();
    form.SetFormStyle(fsStayOnTop);
    // Read from the window, so the check covers its real place above other windows and not just
    // the stored form style.
    CHECK((GetWindowLongW(form.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0);
    form.SetFormStyle(fsNormal);
    CHECK((GetWindowLongW(form.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST) == 0);
}
