// The controls' published properties by name, controls and their windows, and
// the per-object entry points.
#include <doctest/doctest.h>

#include <memory>
#include <type_traits>

#include "base/Classes.h"
#include "base/Exception.h"
#include "tests/toolkit/UiTest.h"
#include "toolkit/ComCtrls.h"
#include "toolkit/ObjectInstance.h"
#include "toolkit/StdCtrls.h"

// Each value written by name is read back through the ordinary accessor, or the other way round,
// which shows that both reach the same property.
TEST_CASE("published properties by name")
{
    TButton button(nullptr);
    TEdit edit(nullptr);

    SUBCASE("string and integer kinds, names without regard to case")
    {
        SetStrProp(&button, L"caption", L"Start(&S)");
        CHECK(button.Caption() == L"Start(&S)");
        CHECK(GetStrProp(&button, L"CAPTION") == L"Start(&S)");
        SetOrdProp(&button, L"Width", 87);
        CHECK(button.Width() == 87);
        CHECK(GetOrdProp(&button, L"wIdTh") == 87);
        CHECK(IsStringProp(&button, L"Hint"));
        CHECK_FALSE(IsStringProp(&button, L"Left"));
        // A yes/no property counts as an integer kind, with 0 for false.
        SetOrdProp(&button, L"Enabled", 0);
        CHECK_FALSE(button.Enabled());
    }
    SUBCASE("a button has no published Text, an edit no published Caption")
    {
        // Asking for a property's description gives null when it is not published, where the get
        // and set calls raise.
        CHECK(GetPropInfo(&button, L"Text") == nullptr);
        CHECK(GetPropInfo(&edit, L"Caption") == nullptr);
        SetStrProp(&edit, L"text", L"typed");
        CHECK(edit.Text() == L"typed");
    }
    SUBCASE("wrong kind and missing properties raise EPropertyError")
    {
        // No conversion takes place: the text "10" is refused for an integer property even though
        // it reads as a number.
        CHECK_THROWS_AS(SetStrProp(&button, L"Left", L"10"), EPropertyError);
        CHECK_THROWS_AS(GetOrdProp(&button, L"Caption"), EPropertyError);
        CHECK_THROWS_AS(SetOrdProp(&button, L"NoSuch", 1), EPropertyError);
        CHECK_THROWS_WITH_AS(GetStrProp(&button, L"NoSuch"), "Unknown property: 'NoSuch'", EPropertyError);
        // IsStringProp is the tolerant question: an unknown name or a null object gives false and
        // no exception.
        CHECK_FALSE(IsStringProp(&button, L"NoSuch"));
        CHECK_FALSE(IsStringProp(nullptr, L"Caption"));
    }
}

TEST_CASE("a control freed while its parent lives leaves the parent's list")
{
    InitApplication();
    TForm form(nullptr);
    auto* a = new TButton(&form);
    a->SetParent(&form);
    auto* b = new TButton(&form);
    b->SetParent(&form);
    // The form's window must exist before the button's, which is created as its child.
    form.Handle();
    // Saved now, because b can't be asked for its handle after it is deleted.
    HWND bh = b->Handle();
    CHECK(form.ControlCount() == 2);
    delete b;
    CHECK(form.ControlCount() == 1);
    CHECK(form.Controls(0) == a);
    CHECK_FALSE(IsWindow(bh));
}

TEST_CASE("a window destroyed from outside clears its object's handle, and a new one is made on demand")
{
    InitApplication();
    TForm form(nullptr);
    auto* button = new TButton(&form);
    button->SetParent(&form);
    button->SetCaption(L"Kept");
    HWND first = button->Handle();
    // Goes around the object, which can learn of the loss only through the messages its window
    // receives.
    DestroyWindow(first);
    CHECK_FALSE(button->HandleAllocated());
    // Handle makes a window when there is none, and the caption comes from the object, since the
    // first window took its own text with it.
    HWND second = button->Handle();
    CHECK(IsWindow(second));
    wchar_t text[32];
    GetWindowTextW(second, text, 32);
    CHECK(std::wstring(text) == L"Kept");
    // The lookup from window to object has to know the new handle as well.
    CHECK(TWinControl::FindControl(second) == button);
}

TEST_CASE("a control without a parent window cannot make one")
{
    TButton orphan(nullptr);
    // The error text quotes the component's name, so the test gives it one.
    orphan.SetName(L"btnOrphan");
    CHECK_THROWS_WITH_AS(orphan.Handle(), "Control 'btnOrphan' has no parent window", EInvalidOperation);
}

TEST_CASE("TObjectInstance: a plain window procedure forwarding to one object")
{
    static_assert(!std::is_copy_constructible_v<TObjectInstance>);
    static_assert(!std::is_copy_constructible_v<TUtilWindow>);
    InitApplication();
    int calls = 0;
    TObjectInstance first([&](HWND, UINT Msg, WPARAM W, LPARAM) -> LRESULT {
        ++calls;
        return Msg == WM_USER ? LRESULT(W * 2) : 0;
    });
    TObjectInstance second([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 7; });
    CHECK(reinterpret_cast<void*>(first.Proc()) != reinterpret_cast<void*>(second.Proc()));
    CHECK(CallWindowProcW(first.Proc(), nullptr, WM_USER, 21, 0) == 42);
    CHECK(CallWindowProcW(second.Proc(), nullptr, WM_USER, 21, 0) == 7);
    CHECK(calls == 1);

    SUBCASE("as a real window's procedure, the way the drop watcher installs it")
    {
        TForm form(nullptr);
        HWND h = form.Handle();
        auto old = WNDPROC(GetWindowLongW(h, GWL_WNDPROC));
        std::vector<UINT> seen;
        TObjectInstance hook([&](HWND W, UINT Msg, WPARAM WP, LPARAM LP) -> LRESULT {
            seen.push_back(Msg);
            return CallWindowProcW(old, W, Msg, WP, LP);
        });
        SetWindowLongW(h, GWL_WNDPROC, LONG(LONG_PTR(hook.Proc())));
        SendMessageW(h, WM_USER + 5, 0, 0);
        SetWindowLongW(h, GWL_WNDPROC, LONG(LONG_PTR(old)));
        CHECK(std::find(seen.begin(), seen.end(), UINT(WM_USER + 5)) != seen.end());
    }
    SUBCASE("an exception in the method stops at the trampoline")
    {
        TCaughtErrors errors;
        TObjectInstance thrower([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { throw Exception(L"inside a callback"); });
        CHECK(CallWindowProcW(thrower.Proc(), nullptr, WM_USER, 0, 0) == 0);
        CHECK(errors.Messages == std::vector<std::wstring>{L"inside a callback"});
    }
    SUBCASE("the pool is fixed; running out raises, and freed slots come back")
    {
        int before = TObjectInstance::InUse();
        {
            std::vector<std::unique_ptr<TObjectInstance>> all;
            while (TObjectInstance::InUse() < TObjectInstance::kMaxInstances)
                all.push_back(std::make_unique<TObjectInstance>([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; }));
            CHECK_THROWS_AS(TObjectInstance([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; }), EOutOfResources);
        }
        CHECK(TObjectInstance::InUse() == before);
    }
}
