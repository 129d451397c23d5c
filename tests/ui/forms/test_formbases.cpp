// The form bases on real windows: the fixed settings over a stored
// description, the translation pass of the language form, and Esc through
// the real pump.
#include <doctest/doctest.h>

#include <windows.h>

#include <memory>
#include <string>

#include "base/SysUtils.h"
#include "tests/ui/forms/FormsTest.h"
#include "ui/Obj_CommForm.h"
#include "ui/Obj_CommLangForm.h"
#include "toolkit/StdCtrls.h"

namespace {
class TDescribedForm : public TCommLangForm {
public:
    TDescribedForm(TComponent* AOwner, TLanguage Lang) : TCommLangForm(AOwner, Lang, L"4.2", true, L"TDescribedForm") {}
    std::wstring ClassName() const override { return L"TDescribedForm"; }
};

class TBadNumberForm : public TCommLangForm {
public:
    explicit TBadNumberForm(TComponent* AOwner) : TCommLangForm(AOwner, Lang_GE, L"", true, L"TBadNumberForm") {}
    std::wstring ClassName() const override { return L"TBadNumberForm"; }
};

// Built empty, and named only once the inherited constructor is done.
class TLateNameForm : public TCommLangForm {
public:
    TLateNameForm(TComponent* AOwner, TLanguage Lang) : TCommLangForm(AOwner, Lang, L"", false)
    {
        SetName(L"LateName");
        SetCaption(L"own caption");
    }
    std::wstring ClassName() const override { return L"TLateNameForm"; }
};

void CheckFixedFrame(TForm& Form)
{
    CHECK(Form.KeyPreview());
    CHECK(Form.Position() == poScreenCenter);
    CHECK_FALSE(Form.AutoScroll());
    CHECK_FALSE(Form.AutoSize());
    CHECK(Form.BorderStyle() == bsSingle);
    CHECK(Form.BorderIcons() == TBorderIcons{biSystemMenu});
    // And so the real window: fixed size, system menu, no minimise or maximise box.
    DWORD style = DWORD(GetWindowLongW(Form.Handle(), GWL_STYLE));
    CHECK((style & WS_SYSMENU) != 0);
    CHECK((style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) == 0);
}
}  // namespace

TEST_CASE("the fixed settings of TCommForm win over the stored description")
{
    InitApplication();
    TCommForm form(nullptr, L"Tahoma", 10, true, L"TDescribedForm");
    CheckFixedFrame(form);
    CHECK(WideToUtf8(form.Font()->Name()) == "Tahoma");
    CHECK(form.Font()->Size() == 10);
    // What the description says beyond the fixed settings stays; TCommForm translates nothing.
    CHECK(WideToUtf8(form.Caption()) == "from the description");
    REQUIRE(Comp<TLabel>(&form, L"lblHello"));
    CHECK(WideToUtf8(Comp<TLabel>(&form, L"lblHello")->Caption()) == "designed");
}

TEST_CASE("a TCommLangForm from its description gets the language's font and its pack section in full")
{
    InitApplication();
    TDescribedForm form(nullptr, Lang_GE);
    CheckFixedFrame(form);
    CHECK(WideToUtf8(form.Font()->Name()) == "MS Sans Serif");
    CHECK(form.Font()->Size() == 9);
    CHECK(WideToUtf8(form.Caption()) == "Described  4.2");
    CHECK(WideToUtf8(WindowText(form.Handle())) == "Described  4.2");
    CHECK(WideToUtf8(Comp<TLabel>(&form, L"lblHello")->Caption()) == "translated");
    CHECK(WideToUtf8(Comp<TButton>(&form, L"btnGo")->Caption()) == "Go");
    // The controls follow the form's font.
    CHECK(WideToUtf8(Comp<TButton>(&form, L"btnGo")->Font()->Name()) == "MS Sans Serif");
}

TEST_CASE("a TCommLangForm built empty gets its language's font and no pack texts, even under a name its pack knows")
{
    InitApplication();
    struct TCase {
        TLanguage Lang;
        const char* Font;
        int Size;
    };
    for (const TCase& c : {TCase{Lang_GE, "MS Sans Serif", 9}, TCase{Lang_KO, "Tahoma", 8}, TCase{Lang_CH, "宋体", 9}}) {
        CAPTURE(int(c.Lang));
        TLateNameForm form(nullptr, c.Lang);
        CHECK(WideToUtf8(form.Font()->Name()) == c.Font);
        CHECK(form.Font()->Size() == c.Size);
        CHECK(WideToUtf8(form.Caption()) == "own caption");
    }
    // The section is there: translating the named form once more applies it.
    TLateNameForm form(nullptr, Lang_GE);
    TTransLang(L"", Lang_GE, false).TransFormLang(&form);
    CHECK(WideToUtf8(form.Caption()) == "a section for a form that names itself too late");
}

TEST_CASE("the errors of construction reach the caller and leave no form behind")
{
    InitApplication();
    const int forms = Application->FormCount();
    SUBCASE("no stored description")
    {
        CHECK_THROWS_AS(TCommForm(nullptr, L"Tahoma", 8, true, L"TNoSuchForm"), EResNotFound);
        // Empty: the class's own name, and TCommForm has no description either.
        CHECK_THROWS_AS(TCommForm(nullptr, L"Tahoma", 8, true), EResNotFound);
        CHECK_THROWS_AS(TCommLangForm(nullptr, Lang_EN, L"3.0", true, L"TNoSuchForm"), EResNotFound);
        CHECK_NOTHROW(TCommForm(nullptr, L"Tahoma", 8, false, L"TNoSuchForm"));
    }
    SUBCASE("a bad number in the form's pack section, after the lines above it applied")
    {
        CHECK_THROWS_AS(TBadNumberForm(nullptr), EConvertError);
    }
    CHECK(Application->FormCount() == forms);
}

TEST_CASE("Esc closes a form of the bases whichever control has the focus, and the key goes no further")
{
    InitApplication();
    enum TFocus { fEdit, fButton, fForm };
    for (TFocus focus : {fEdit, fButton, fForm}) {
        CAPTURE(int(focus));
        TCommForm form(nullptr, L"MS Sans Serif", 9, false);
        form.SetBounds(100, 100, 300, 200);
        int closes = 0;
        form.SetOnClose([&](TObject*, TCloseAction&) { ++closes; });
        TWinControl* target = &form;
        if (focus != fForm) {
            auto* edit = new TEdit(&form);
            edit->SetParent(&form);
            edit->SetBounds(10, 10, 120, 21);
            auto* button = new TButton(&form);
            button->SetParent(&form);
            button->SetBounds(10, 40, 75, 25);
            target = focus == fEdit ? static_cast<TWinControl*>(edit) : button;
        }
        form.Show();
        SetForegroundWindow(form.Handle());
        target->SetFocus();
        PumpUntil([&] { return GetFocus() == target->Handle(); }, 1000);
        REQUIRE(GetFocus() == target->Handle());
        TMessageLog log(target->Handle());

        PostKey(target->Handle(), VK_ESCAPE);
        CHECK(PumpUntil([&] { return !IsWindowVisible(form.Handle()); }));
        CHECK(closes == 1);
        CHECK(log.Count(WM_KEYDOWN, VK_ESCAPE) == 1);  // the stroke came in as a real key
        CHECK(log.Count(WM_CHAR, 27) == 0);
    }
}

TEST_CASE("other characters pass the key preview unchanged")
{
    InitApplication();
    TCommForm form(nullptr, L"MS Sans Serif", 9, false);
    auto* edit = new TEdit(&form);
    edit->SetParent(&form);
    edit->SetBounds(10, 10, 120, 21);
    form.Show();
    SetForegroundWindow(form.Handle());
    edit->SetFocus();
    PostMessageW(edit->Handle(), WM_CHAR, L'z', 1);
    CHECK(PumpUntil([&] { return edit->Text() == L"z"; }));
    CHECK(IsWindowVisible(form.Handle()));
}
