// Stored form descriptions: a form built from one compiled into this
// executable, handlers resolved by name, and the errors a broken one raises.
#include <doctest/doctest.h>


#include "base/Exception.h"
#include "base/SysUtils.h"
#include "tests/toolkit/UiTest.h"
#include "toolkit/ComCtrls.h"
#include "toolkit/Dialogs.h"
#include "toolkit/ExtCtrls.h"
#include "toolkit/FormReader.h"
#include "toolkit/ImgList.h"
#include "toolkit/StdCtrls.h"

namespace {
// A form built from its stored description in the base constructor. Each handler writes to Log
// when it runs, so a test can compare which events fired and in what order.
class TTestForm : public TForm {
public:
    explicit TTestForm(TComponent* AOwner) : TForm(AOwner, L"TTestForm") {}
    std::wstring ClassName() const override { return L"TTestForm"; }

    // An empty function is the answer for a name the form does not have; the names are compared
    // here exactly, with case.
    TNotifyEvent FindMethod(const std::wstring& Name) override
    {
        if (Name == L"FormCreate") return [this](TObject* S) { Log.push_back(L"FormCreate"); CHECK(S == this); };
        // The button passes itself as the sender, so the entry ends in its name: "btnOkClick
        // btnOk".
        if (Name == L"btnOkClick") return [this](TObject* S) { Log.push_back(L"btnOkClick " + static_cast<TComponent*>(S)->Name()); };
        if (Name == L"labWebClick") return [this](TObject*) { Log.push_back(L"labWebClick"); };
        if (Name == L"tmrTickTimer") return [this](TObject*) { Log.push_back(L"tick"); };
        return {};
    }
    // Close handlers take a TCloseAction besides the sender, so they have a lookup of their own.
    // This one leaves the action as it came.
    TCloseEvent FindCloseMethod(const std::wstring& Name) override
    {
        if (Name == L"FormClose") return [this](TObject*, TCloseAction&) { Log.push_back(L"FormClose"); };
        return {};
    }
    std::vector<std::wstring> Log;
};

// Fails for a missing name as for a component of another class. REQUIRE ends the test case there,
// so callers use the result without a null check.
template <class T>
T* Find(TForm& Form, const std::wstring& Name)
{
    auto* c = dynamic_cast<T*>(Form.FindComponent(Name));
    REQUIRE_MESSAGE(c != nullptr, "missing ", WideToUtf8(Name));
    return c;
}

// Reads Text into a plain form, as the resource loader would.
void Read(TForm& Form, const std::wstring& Text, const std::wstring& Class = L"TF")
{
    // The reader lives only for this call, while what it built stays in the form. Its errors pass
    // through to the caller, which the tests of broken texts rely on.
    TReader reader(&Form);
    reader.ReadForm(Text, Class);
}
}  // namespace

TEST_CASE("a form built from its description has every component, property and handler")
{
    InitApplication();
    TTestForm form(nullptr);

    CHECK(form.Name() == L"TestForm");
    CHECK(form.Caption() == L"Test 'form'");
    CHECK(form.ClientWidth() == 400);
    CHECK(form.ClientHeight() == 300);
    CHECK(form.Font()->Name() == L"Tahoma");
    CHECK(form.Position() == poScreenCenter);
    CHECK(form.BorderStyle() == bsSingle);
    CHECK(form.BorderIcons() == TBorderIcons{biSystemMenu, biMinimize});
    CHECK(form.KeyPreview());
    // The eleven are the components looked up by name below, tmrTick in the first subcase
    // included. Those without a window, such as the image list, the dialog and the timer, count
    // too; list columns and items do not.
    CHECK(form.ComponentCount() == 11);

    // Asked for in capitals on purpose: component names are found whatever their case.
    auto* name = Find<TLabel>(form, L"LBLNAME");
    CHECK(name->Parent() == &form);
    CHECK(name->Caption() == L"Two\r\nlines");
    CHECK(name->Font()->Name() == L"Tahoma");  // follows the form

    auto* web = Find<TLabel>(form, L"labWeb");
    CHECK(web->Font()->Name() == L"Verdana");
    CHECK(web->Font()->Height() == -11);
    // 16724736 is 0xFF3300, with blue in the high byte: blue 255, green 51, red 0.
    CHECK(web->Font()->Color() == 16724736);
    CHECK_FALSE(web->ParentFont());
    CHECK(web->Cursor() == crHandPoint);
    // The text's width depends on the font, so the test checks the right edge, 245, rather than
    // Left or Width alone.
    CHECK(web->Left() + web->Width() == 100 + 145);  // right-justified, sized to its text

    auto* ok = Find<TButton>(form, L"btnOk");
    CHECK(ok->Default());
    CHECK(ok->Caption() == L"&Go");
    CHECK(Find<TEdit>(form, L"edtPath")->Text() == L"C:\\");
    CHECK(Find<TProgressBar>(form, L"pbOne")->Position() == 40);
    CHECK(Find<TProgressBar>(form, L"pbOne")->Smooth());

    auto* lv = Find<TListView>(form, L"lvFiles");
    CHECK(lv->ViewStyle() == vsReport);
    CHECK(lv->Checkboxes());
    CHECK(lv->BorderStyle() == bsNone);
    // REQUIRE, because the lines after it index the second column.
    REQUIRE(lv->Columns()->Count() == 2);
    CHECK(lv->Columns()->Items(1)->Caption() == L"Path");
    CHECK(lv->Columns()->Items(1)->Width() == 120);
    REQUIRE(lv->Items()->Count() == 1);
    // Subitem 0 is the text under column 1, "Path"; column 0 shows the item's own caption.
    CHECK(lv->Items()->Item(0)->SubItems()->Get(0) == L"C:\\sample");
    CHECK(lv->Items()->Item(0)->Checked());
    // Written above the image list it names: settled once all exist.
    CHECK(lv->SmallImages() == Find<TImageList>(form, L"ilIcon"));
    CHECK(Find<TImageList>(form, L"ilIcon")->Count() == 1);
    CHECK(Find<TImage>(form, L"imgIcon")->Picture()->Width() == 46);
    CHECK(Find<TBevel>(form, L"bvlSep")->Shape() == bsTopLine);
    CHECK(Find<TOpenDialog>(form, L"dlgOpen")->Options() == TOpenOptions{ofAllowMultiSelect, ofEnableSizing});

    // Handlers are looked up when the events fire.
    form.DoCreate();
    // Click fires the handler directly, though the form has not been shown yet.
    ok->Click();
    web->Click();
    form.Close();
    // Comparing the whole log also rules out a second FormCreate or an extra call, and the subcase
    // below needs its last entry not to be "tick" yet.
    CHECK(form.Log == std::vector<std::wstring>{L"FormCreate", L"btnOkClick btnOk", L"labWebClick", L"FormClose"});

    // doctest runs the test case again from its top for each subcase, so both start with a new
    // form and a log of four entries.
    SUBCASE("the timer's handler runs from the pump")
    {
        Find<TTimer>(form, L"tmrTick")->SetEnabled(true);
        // Timer messages arrive only while messages are pumped. back() is valid here because the
        // log already has entries.
        CHECK(PumpUntil([&] { return form.Log.back() == L"tick"; }));
    }
    SUBCASE("the windows carry the description's settings")
    {
        form.Show();
        CHECK((GetWindowLongW(ok->Handle(), GWL_STYLE) & BS_DEFPUSHBUTTON) != 0);
        CHECK(SendMessageW(lv->Handle(), LVM_GETITEMCOUNT, 0, 0) == 1);
        // Tab order from the description: the edit first.
        CHECK(GetNextDlgTabItem(form.Handle(), nullptr, FALSE) == Find<TEdit>(form, L"edtPath")->Handle());
    }
}

TEST_CASE("a handler the description names but the form lacks fails DoCreate, and the event when it fires")
{
    InitApplication();
    // It overrides no lookup, so the handler names in its description find nothing.
    struct TMissingHandler : TForm {
        explicit TMissingHandler(TComponent* AOwner) : TForm(AOwner, L"TMissingHandler") {}
    } form(nullptr);
    // The constructor has succeeded by now: an unknown handler name is no error until its event
    // fires.
    CHECK_THROWS_WITH_AS(form.DoCreate(), "Method NoSuchHandler not found", EReadError);
    auto* go = dynamic_cast<TButton*>(form.FindComponent(L"btnGo"));
    REQUIRE(go);
    CHECK_THROWS_AS(go->Click(), EReadError);
}

TEST_CASE("broken descriptions raise an error that names the fault")
{
    InitApplication();
    // Message is the full text of the error, compared exactly, line number included.
    struct TCase {
        const wchar_t* Text;
        const char* Message;
    };
    const TCase cases[] = {
        {L"object F: TF\n  object x: TNoSuchClass\n  end\nend",
         "Form description TF, line 2: Class TNoSuchClass not found"},
        {L"object F: TF\n  Colour = 3\nend", "Form description TF, line 2: Property Colour does not exist in TForm"},
        {L"object F: TF\n  Font.Nmae = 'x'\nend", "Form description TF, line 2: Property Nmae does not exist in TFont"},
        {L"object F: TF\n  Position = poNowhere\nend",
         "Form description TF, line 2: Invalid property value poNowhere for Position"},
        {L"object F: TF\n  BorderIcons = [biSystemMenu, biNothing]\nend",
         "Form description TF, line 2: Invalid set member biNothing for BorderIcons"},
        {L"object F: TF\n  Caption = 12\nend", "Form description TF, line 2: Property Caption takes a quoted string"},
        {L"object F: TF\n  Caption = 'open\nend", "Form description TF, line 2: unterminated string"},
        {L"object F: TF\n  Left 3\nend", "Form description TF, line 2: '=' expected"},
        {L"object F: TF\n  Left = 3\n", "Form description TF, line 3: 'end' expected"},
        {L"object F: TOther\nend", "Form description TF, line 1: the description is of TOther, not of TF"},
        {L"object F: TF\n  object a: TButton\n  end\n  object A: TLabel\n  end\nend",
         "Form description TF, line 4: A component named A already exists"},
        {L"object F: TF\n  object t: TTimer\n    object b: TButton\n    end\n  end\nend",
         "Form description TF, line 3: t cannot hold the control b"},
        {L"object F: TF\n  object l: TListView\n    SmallImages = ilMissing\n  end\nend",
         "Form description TF, line 3: Component ilMissing not found"},
        {L"object F: TF\nend\nend", "Form description TF, line 3: text after the final 'end'"},
    };
    for (const auto& c : cases) {
        CAPTURE(c.Message);
        // A new form for each text, so that components left by one failed read cannot clash with
        // the next.
        TForm form(nullptr);
        CHECK_THROWS_WITH(Read(form, c.Text), c.Message);
    }
}

TEST_CASE("description values: strings with quotes and codes, numbers, comments, nesting")
{
    InitApplication();
    TForm form(nullptr);
    Read(form, L"// a comment line\n"
               L"object F: TF\n"
               L"  Caption = 'It''s'#32'a'#$41  // after a value too\n"
               L"  Left = -2\n"
               L"  Color = $FF3300\n"
               L"  object lbl: TLabel\n"
               L"    Caption = ''\n"
               L"    Visible = False\n"
               L"  end\n"
               L"end\n");
    // A doubled quote stands for one quote, #32 is a space by its decimal code and #$41 is "A" by
    // its hexadecimal one; pieces written together join into one string.
    CHECK(form.Caption() == L"It's aA");
    CHECK(form.Left() == -2);
    CHECK(form.Color() == 0xFF3300);
    auto* lbl = dynamic_cast<TLabel*>(form.FindComponent(L"lbl"));
    REQUIRE(lbl);
    CHECK_FALSE(lbl->Visible());
    // The form owns what the reader creates and so frees it.
    CHECK(lbl->Owner() == &form);
}

TEST_CASE("the class registry makes components by name and knows ours")
{
    // Class names match without regard to case, as do the constants given to IdentToInt below.
    CHECK(IsComponentClassRegistered(L"tlistview"));
    CHECK_FALSE(IsComponentClassRegistered(L"TPanel"));
    // Made without an owner, so the test has to delete it itself.
    TComponent* c = CreateComponentByClassName(L"TTimer", nullptr);
    CHECK(c->ClassName() == L"TTimer");
    delete c;
    CHECK_THROWS_WITH_AS(CreateComponentByClassName(L"TPanel", nullptr), "Class TPanel not found", EClassNotFound);
    int v = 0;
    CHECK(IdentToInt(L"BSDIALOG", v));
    CHECK(v == bsDialog);
    CHECK_FALSE(IdentToInt(L"bsNothing", v));
}
