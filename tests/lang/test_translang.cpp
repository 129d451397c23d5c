// The translator on real compiled-in packs: the test packs "GE" and "FR" of
// this executable (tests/lang/*.lang) and the shipped "EN" and "CH".
#include <doctest/doctest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/SysUtils.h"
#include "lang/Obj_TransLang.h"
#include "toolkit/ComCtrls.h"
#include "toolkit/ExtCtrls.h"
#include "toolkit/Forms.h"
#include "toolkit/StdCtrls.h"

namespace {

// A form with one component of each kind the GE pack's sections talk about;
// every text starts as the component's own name.
std::unique_ptr<TForm> MakePackForm(const std::wstring& Name)
{
    // Each component gets the form as its owner, which is how FindComponent finds it by name
    // later. Since each text equals the component's name, a test can tell an untouched component
    // from a translated one.
    auto form = std::make_unique<TForm>(nullptr);
    form->SetName(Name);
    form->SetCaption(L"caption");
    // Path2 is a label while Path1 and Path3 below are edits; the "Edits" case depends on that
    // difference.
    for (const wchar_t* n : {L"lblA", L"lblB", L"lblC", L"Path2", L"LabWebName"}) {
        auto* l = new TLabel(form.get());
        l->SetName(n);
        l->SetCaption(n);
    }
    for (const wchar_t* n : {L"btnOk", L"btnExit", L"btnFrmOk"}) {
        auto* b = new TButton(form.get());
        b->SetName(n);
        b->SetCaption(n);
        // Known bounds, because the pack's size entries are relative: a width of 100 that ends as
        // 120 shows a change of +20.
        b->SetBounds(10, 10, 100, 25);
    }
    for (const wchar_t* n : {L"edtPath", L"Path1", L"Path3"}) {
        auto* e = new TEdit(form.get());
        e->SetName(n);
        e->SetText(n);
        e->SetBounds(10, 40, 100, 21);
    }
    auto* pb = new TProgressBar(form.get());
    pb->SetName(L"pbBar");
    pb->SetBounds(10, 70, 100, 9);
    auto* lv = new TListView(form.get());
    lv->SetName(L"lvA");
    for (const wchar_t* c : {L"c0", L"c1", L"c2"}) lv->Columns()->Add()->SetCaption(c);
    auto* tmr = new TTimer(form.get());
    tmr->SetName(L"tmrTick");
    // Off, so that it does not tick while a test pumps messages.
    tmr->SetEnabled(false);
    return form;
}

// "lblA.Caption", "btnOk.Width", "lvA.Col1", "Form.Caption": the value as text.
std::wstring Read(TForm* Form, const std::wstring& Key)
{
    // Splits at the first dot. A key must have one: without it both parts would be the whole key,
    // since npos + 1 wraps to 0.
    size_t dot = Key.find(L'.');
    std::wstring comp = Key.substr(0, dot), prop = Key.substr(dot + 1);
    // "Form" stands for the form itself, so no component may be read under that name. An unknown
    // component ends the test instead of passing a null on.
    TComponent* c = comp == L"Form" ? Form : Form->FindComponent(comp);
    REQUIRE_MESSAGE(c, WideToUtf8(comp));
    // Columns are not properties, so they are caught before the property lookup, counted from 0. A
    // property whose name begins with "Col" cannot be read through this function, and such a key
    // must name a list view.
    if (prop.starts_with(L"Col"))
        return dynamic_cast<TListView*>(c)->Columns()->Items(StrToInt(prop.substr(3)))->Caption();
    // Text properties come back as they are and ordinal ones as decimal text, so one table of
    // strings can hold both a caption and a width.
    if (IsStringProp(c, prop)) return GetStrProp(c, prop);
    return IntToStr(GetOrdProp(c, prop));
}

enum class TErr { None, Convert, List, Property };

// Turns the three expected exception types into values that a table can hold. Any other exception
// passes through and fails the test.
TErr Run(const std::function<void()>& Action)
{
    try {
        Action();
    } catch (const EConvertError&) {
        return TErr::Convert;
    } catch (const EListError&) {
        return TErr::List;
    } catch (const EPropertyError&) {
        return TErr::Property;
    }
    return TErr::None;
}

// Copies a LANG resource of the running executable byte for byte. Its length has to come from
// SizeofResource, because the data carries no terminator.
std::vector<uint8_t> ResourceBytes(const wchar_t* Name)
{
    HRSRC res = FindResourceW(nullptr, Name, L"LANG");
    REQUIRE(res);
    HGLOBAL data = LoadResource(nullptr, res);
    auto* p = static_cast<const uint8_t*>(LockResource(data));
    return std::vector<uint8_t>(p, p + SizeofResource(nullptr, res));
}

// Puts CR LF between lines but none after the last, as in the packs: "a" and "b" give "a\r\nb",
// and no lines give an empty text.
std::wstring Join(const std::vector<std::wstring>& Lines)
{
    std::wstring out;
    for (size_t i = 0; i < Lines.size(); ++i) out += (i ? L"\r\n" : L"") + Lines[i];
    return out;
}

}  // namespace

TEST_CASE("a form's pack section is applied line by line, by the rules of the pack format")
{
    // Section is also the name given to the form, as the translator picks the section by the
    // form's name. Expect pairs a key for Read with the text it must give after the pass, even
    // after one that ended in an error.
    struct TCase {
        const wchar_t* Section;
        const wchar_t* Version;
        TErr Error;
        std::vector<std::pair<std::wstring, std::wstring>> Expect;
    };
    // The cases that expect an error have one entry from before the bad line and one from after
    // it: the first must be applied, the second must still hold its design value. In "Sizes" the
    // designed widths of 100 become 120 and 95, and the designed lefts of 10 become 20 and 7.
    // "ColsTwo" and "ColsGap" differ in that a list that stops early leaves the last column alone,
    // while an empty piece blanks its column.
    const TCase cases[] = {
        // "[Version]" and what follows it become one blank and the version text.
        {L"Version", L"2.1", TErr::None,
         {{L"Form.Caption", L"abc 2.1"}, {L"lblA.Caption", L"Zentrill  2.1"},
          {L"lblB.Caption", L"one\r\ntwo\r\nthree"}, {L"lblC.Caption", L"a=b=c"}}},
        {L"Version", L"", TErr::None, {{L"Form.Caption", L"abc "}, {L"lblA.Caption", L"Zentrill  "}}},
        // Only the first of two equal headers counts.
        {L"Dup", L"", TErr::None, {{L"lblA.Caption", L"first"}, {L"lblB.Caption", L"lblB"}}},
        // Headers compare exactly: the line "[Blank] " is no header of "Blank".
        {L"Blank", L"", TErr::None, {{L"lblA.Caption", L"lblA"}}},
        {L"ColsTwo", L"", TErr::None, {{L"lvA.Col0", L"One"}, {L"lvA.Col1", L"c1"}, {L"lvA.Col2", L"c2"}}},
        {L"ColsGap", L"", TErr::None, {{L"lvA.Col0", L"One"}, {L"lvA.Col1", L""}, {L"lvA.Col2", L"Three"}}},
        {L"ColsTail", L"", TErr::None, {{L"lvA.Col0", L"Name"}, {L"lvA.Col1", L"Path"}, {L"lvA.Col2", L"Size"}}},
        // Four pieces for three columns: the three get theirs, then the index error ends the pass.
        {L"ColsOver", L"", TErr::List,
         {{L"lblA.Caption", L"before"}, {L"lvA.Col0", L"A"}, {L"lvA.Col1", L"B"}, {L"lvA.Col2", L"C"},
          {L"lblB.Caption", L"lblB"}}},
        {L"ColsNotList", L"", TErr::None, {{L"btnOk.Caption", L"btnOk"}, {L"lblA.Caption", L"still applied"}}},
        // Relative moves; "Width" and "left" keys set nothing.
        {L"Sizes", L"", TErr::None,
         {{L"btnOk.Width", L"120"}, {L"btnExit.Width", L"95"}, {L"pbBar.Left", L"20"}, {L"edtPath.Left", L"7"},
          {L"btnOk.Left", L"10"}}},
        {L"BadNum", L"", TErr::Convert,
         {{L"lblA.Caption", L"before"}, {L"btnOk.Width", L"100"}, {L"lblB.Caption", L"lblB"}}},
        {L"NoIntProp", L"", TErr::Property, {{L"lblA.Caption", L"before"}, {L"lblB.Caption", L"lblB"}}},
        {L"Edits", L"", TErr::None,
         {{L"edtPath.Text", L"typed"}, {L"Path1.Text", L"Path1"}, {L"Path2.Caption", L"label caption"},
          {L"Path3.Text", L"lower-case suffix"}, {L"btnExit.Caption", L"btnExit"}, {L"edtPath.Hint", L"tip"},
          {L"btnOk.Hint", L"lower-case property name"}}},
        {L"FrmKeys", L"", TErr::None,
         {{L"Form.Caption", L"last one wins"}, {L"btnFrmOk.Caption", L"btnFrmOk"}, {L"lblA.Caption", L"kept"}}},
        {L"Case", L"", TErr::None,
         {{L"LabWebName.Caption", L"Website:"}, {L"lblA.Caption", L"lblA"}, {L"lblB.Caption", L"lblB"},
          {L"edtPath.Text", L"edit text by any case"}}},
        {L"Junk", L"", TErr::None, {{L"lblA.Caption", L"still applied"}, {L"Form.Caption", L"caption"}}},
        // Without "[End]" a section runs into the next one, up to that one's "[End]"...
        {L"NoEnd", L"", TErr::None, {{L"lblA.Caption", L"from NoEnd"}, {L"btnOk.Caption", L"from Later"}}},
        {L"Later", L"", TErr::None, {{L"lblA.Caption", L"lblA"}, {L"btnOk.Caption", L"from Later"}}},
        // ... or to the pack's last line.
        {L"Tail", L"", TErr::None, {{L"lblA.Caption", L"tail"}, {L"lblB.Caption", L"last line of the pack"}}},
        {L"NoSuchSection", L"", TErr::None, {{L"Form.Caption", L"caption"}, {L"lblA.Caption", L"lblA"}}},
    };
    for (const TCase& c : cases) {
        CAPTURE(WideToUtf8(c.Section));
        CAPTURE(WideToUtf8(c.Version));
        // A new form for each case, so nothing set by one section can satisfy the next.
        auto form = MakePackForm(c.Section);
        // The last argument keeps the message table from being loaded, so that only the form's
        // section is under test.
        TTransLang trans(c.Version, Lang_GE, false);
        // A CHECK, not a REQUIRE: after a mismatch, the font and the applied texts are still
        // compared.
        CHECK(Run([&] { trans.TransFormLang(form.get()); }) == c.Error);
        // The font is the language's whether or not anything else applied.
        CHECK(WideToUtf8(form->Font()->Name()) == "MS Sans Serif");
        CHECK(form->Font()->Size() == 9);
        for (const auto& [key, value] : c.Expect) {
            CAPTURE(WideToUtf8(key));
            CHECK(WideToUtf8(Read(form.get(), key)) == WideToUtf8(value));
        }
    }
}

TEST_CASE("a translator can be used for several forms; each pass reads the pack it loaded once")
{
    TTransLang trans(L"1.0", Lang_GE, false);
    auto a = MakePackForm(L"Dup");
    auto b = MakePackForm(L"Version");
    trans.TransFormLang(a.get());
    trans.TransFormLang(b.get());
    // The second pass over the same form, with another form in between, must find the same section
    // again and set its texts anew.
    trans.TransFormLang(a.get());
    CHECK(WideToUtf8(Read(a.get(), L"lblA.Caption")) == "first");
    CHECK(WideToUtf8(Read(b.get(), L"Form.Caption")) == "abc 1.0");
}

TEST_CASE("a text with a line break reaches the control's window as two lines")
{
    Application->Initialize();
    auto form = MakePackForm(L"Version");
    auto* lbl = dynamic_cast<TLabel*>(form->FindComponent(L"lblB"));
    // The label needs a parent before its window can be created.
    lbl->SetParent(form.get());
    // Taken before the translation, so the new caption has to reach a window that already exists
    // and is not merely picked up when the window is created.
    HWND h = lbl->Handle();
    TTransLang(L"", Lang_GE, false).TransFormLang(form.get());
    wchar_t text[64] = {};
    // Asks the window, not the component. The buffer is ample for the 15 characters expected.
    GetWindowTextW(h, text, 64);
    CHECK(WideToUtf8(text) == "one\r\ntwo\r\nthree");
}

namespace {
// Reads the message table the way a derived translator would: in AfterLoadMsg.
class TMsgProbe : public TTransLang {
public:
    // Passes false to the base and loads the messages itself: while the base constructor runs, a
    // virtual call does not reach this class's AfterLoadMsg. In this body it does, and Seen and
    // Calls are already initialised.
    explicit TMsgProbe(TLanguage Lang) : TTransLang(L"9.9", Lang, false) { LoadMessages(); }
    TMsgMap Seen;
    int Calls = 0;

protected:
    void AfterLoadMsg() override
    {
        ++Calls;
        // Copied inside the hook, so the test sees the table as it stood at that moment; a hook
        // that ran before the last message was stored would leave Seen short.
        Seen = MsgList();
    }
};

// Makes MsgList callable from a test and passes bTranMsg on, so that the base constructor alone
// decides whether messages are loaded.
class TMsgHolder : public TTransLang {
public:
    TMsgHolder(TLanguage Lang, bool bTranMsg) : TTransLang(L"9.9", Lang, bTranMsg) {}
    using TTransLang::MsgList;
};
}  // namespace

TEST_CASE("messages: \"#$\" becomes a line break in key and text, and a duplicate key fails the construction")
{
    // The second entry has the break in its key and also shows that only the first "=" separates
    // key from text.
    const TMsgMap expected = {
        {L"Hello", L"Hi\r\nthere"},
        {L"Two\r\nLines", L"a=b"},
        {L"Ver", L"x[Version]"},  // not replaced in messages
    };
    SUBCASE("the hook sees the whole table once")
    {
        TMsgProbe probe(Lang_GE);
        CHECK(probe.Calls == 1);
        CHECK(probe.Seen == expected);
    }
    SUBCASE("with messages on the constructor loads them, with messages off it does not")
    {
        CHECK(TMsgHolder(Lang_GE, true).MsgList() == expected);
        CHECK(TMsgHolder(Lang_GE, false).MsgList().empty());
    }
    SUBCASE("a key twice")
    {
        // Both ways of loading must throw: from the base constructor here, from the probe's own
        // LoadMessages call next. With messages off the same pack does no harm, as the last line
        // shows.
        CHECK_THROWS_AS(TTransLang(L"", Lang_FR, true), EListError);
        CHECK_THROWS_AS(TMsgProbe{Lang_FR}, EListError);
        CHECK_NOTHROW(TTransLang(L"", Lang_FR, false));
    }
}

TEST_CASE("GetFormCompInfo writes every open form in pack form")
{
    // GetFormCompInfo is given only a list and finds the forms through the application, so a form
    // left open by another test would add lines of its own.
    REQUIRE(Application->FormCount() == 0);
    TStringList list;
    SUBCASE("one form with one button: exactly five lines")
    {
        TForm f1(nullptr);
        f1.SetName(L"F1");
        f1.SetCaption(L"Demo");
        auto* b1 = new TButton(&f1);
        b1->SetName(L"B1");
        b1->SetCaption(L"Go");
        TTransLang(L"", Lang_EN, false).GetFormCompInfo(&list);
        // The form's block begins with an empty line, hence the break at the start: the five lines
        // are the empty one, the header, the form's caption, the button's text and "[End]".
        CHECK(WideToUtf8(list.Text()) == "\r\n[F1]\r\nFrmCaptionText=Demo\r\nB1Text=Go\r\n[End]\r\n");
    }
    SUBCASE("what each kind of component adds, appended after what the list held, forms in order")
    {
        list.Add(L"kept");
        TForm f1(nullptr);
        f1.SetName(L"F1");
        f1.SetCaption(L"two\r\nlines");
        // Has neither caption nor hint and must add no line, like the timer and the bevel below.
        auto* empty = new TLabel(&f1);
        empty->SetName(L"lblEmpty");
        auto* lbl = new TLabel(&f1);
        lbl->SetName(L"lblHi");
        lbl->SetCaption(L"Hi");
        lbl->SetHint(L"tip");
        (new TTimer(&f1))->SetName(L"tmr1");
        (new TBevel(&f1))->SetName(L"bvl1");
        auto* lv = new TListView(&f1);
        lv->SetName(L"lvFiles");
        lv->Columns()->Add()->SetCaption(L"Name");
        lv->Columns()->Add()->SetCaption(L"Size");
        auto* edt = new TEdit(&f1);
        edt->SetName(L"edtPath");
        edt->SetText(L"typed");
        // An image has no text to write, so only its hint gives a line.
        auto* img = new TImage(&f1);
        img->SetName(L"imgLogo");
        img->SetHint(L"picture");
        // Left without a caption: a form writes its caption line even when it is empty, unlike a
        // label.
        TForm f2(nullptr);
        f2.SetName(L"F2");
        TTransLang(L"", Lang_EN, false).GetFormCompInfo(&list);
        // A caption with a line break stays one item of the list, so the count is 14 although the
        // text has more lines. Each column title is followed by a bar, the last one too.
        const std::vector<std::wstring> expected = {
            L"kept", L"", L"[F1]", L"FrmCaptionText=two\r\nlines", L"lblHiText=Hi", L"lblHiHint=tip",
            L"lvFilesColu=Name|Size|", L"edtPathText=typed", L"imgLogoHint=picture", L"[End]",
            L"", L"[F2]", L"FrmCaptionText=", L"[End]",
        };
        // Must hold before the loop, which indexes expected by the list's count.
        REQUIRE(list.Count() == int(expected.size()));
        for (int i = 0; i < list.Count(); ++i) CHECK(WideToUtf8(list[i]) == WideToUtf8(expected[size_t(i)]));
    }
}

namespace {
// The main window's translated components, by the names the packs use.
std::unique_ptr<TForm> MakeMainLikeForm()
{
    // The form's name has to equal the section header in the shipped packs, or no text would be
    // applied. The captions are placeholders, so a text that a pack leaves alone can be
    // recognised.
    auto form = std::make_unique<TForm>(nullptr);
    form->SetName(L"FrmFilesDsty");
    form->SetCaption(L"designed");
    for (const wchar_t* n : {L"lblSoftDescrb", L"LabWebName", L"labWebsite"}) {
        auto* l = new TLabel(form.get());
        l->SetName(n);
        l->SetCaption(n);
    }
    for (const wchar_t* n : {L"btnBeginDsty", L"btnClear", L"btnAddFolder", L"btnExit", L"btnAddFiles"}) {
        auto* b = new TButton(form.get());
        b->SetName(n);
        b->SetCaption(n);
    }
    auto* lv = new TListView(form.get());
    lv->SetName(L"lvFilesList");
    for (const wchar_t* c : {L"c0", L"c1", L"c2"}) lv->Columns()->Add()->SetCaption(c);
    return form;
}
}  // namespace

TEST_CASE("the shipped EN pack translates the main window")
{
    auto form = MakeMainLikeForm();
    TTransLang(L"3.0", Lang_EN, false).TransFormLang(form.get());
    TForm* f = form.get();
    // The pack's line is "Zentrill [Version]". The mark becomes a blank plus the version, and with
    // the blank already before it that makes two.
    CHECK(WideToUtf8(f->Caption()) == "Zentrill  3.0");
    CHECK(WideToUtf8(Read(f, L"lvFilesList.Col0")) == "Name");
    CHECK(WideToUtf8(Read(f, L"lvFilesList.Col1")) == "Path");
    CHECK(WideToUtf8(Read(f, L"lvFilesList.Col2")) == "Size");
    // The blank at the end belongs to the pack's text: values are not trimmed.
    CHECK(WideToUtf8(Read(f, L"btnClear.Caption")) == "Clear ");
    CHECK(WideToUtf8(Read(f, L"btnBeginDsty.Caption")) == "Start(&S)");
    CHECK(WideToUtf8(Read(f, L"btnExit.Caption")) == "Exit(&E)");
    CHECK(WideToUtf8(Read(f, L"btnAddFolder.Caption")) == "Add Folder");
    CHECK(WideToUtf8(Read(f, L"btnAddFiles.Caption")) == "Add Files");
    CHECK(WideToUtf8(Read(f, L"LabWebName.Caption")) == "Website:");
    CHECK(Read(f, L"labWebsite.Caption") == ZT_MAKER_URL);
    CHECK(Read(f, L"lblSoftDescrb.Caption").starts_with(L"Zentrill is an advanced security tool"));
}

TEST_CASE("the shipped packs are exact bytes: CR LF, no final line break, no byte-order mark")
{
    SUBCASE("EN is ASCII")
    {
        std::vector<uint8_t> bytes = ResourceBytes(L"EN");
        std::wstring expected = Join({
            L"[FrmFilesDsty]",
            L"FrmCaptionText=Zentrill [Version]",
            L"lblSoftDescrbText=Zentrill is an advanced security tool for Windows which allows you to completely "
            L"remove sensitive data from your hard drive by overwriting it several times with US Dod 5220.22-M "
            L"erasure method.",
            L"btnBeginDstyText=Start(&S)",
            L"btnClearText=Clear ",
            L"btnAddFolderText=Add Folder",
            L"lvFilesListColu=Name|Path|Size|",
            L"btnExitText=Exit(&E)",
            L"btnAddFilesText=Add Files",
            L"LabWebNameText=Website:",
            std::wstring(L"labWebsiteText=") + ZT_MAKER_URL,
            L"[End]",
        });
        // Widens each byte to one character, which gives the right text only for ASCII; a byte
        // from 0x80 up would not match. Comparing the whole text also rules out a byte-order mark
        // and a final line break.
        CHECK(std::wstring(bytes.begin(), bytes.end()) == expected);
    }
    SUBCASE("CH decodes in code page 936 to its eleven lines")
    {
        std::vector<uint8_t> bytes = ResourceBytes(L"CH");
        REQUIRE(bytes.size() > 3);
        // The first bytes of the UTF-8 mark and of the two UTF-16 marks.
        CHECK_FALSE((bytes[0] == 0xEF || bytes[0] == 0xFF || bytes[0] == 0xFE));
        // There is no entry for LabWebName or labWebsite here, which the next test case relies on.
        std::wstring expected = Join({
            L"[FrmFilesDsty]",
            L"FrmCaptionText=臻净粉碎 [Version]",
            L"lblSoftDescrbText=臻净粉碎是新一代的文件粉碎工具，它按照美国“DoD 5220-M”标准规定的方法处理机密文件。"
            L"请谨慎添加要粉碎的文件：文件一经粉碎，任何反删除工具都无法将其恢复。",
            L"btnBeginDstyText=开始粉碎(&S)",
            L"btnClearText=清空列表  ",
            L"btnAddFolderText=添加文件夹",
            L"lvFilesListColu=文件名|文件路径|大小|",
            L"btnExitText=退出(&E)",
            L"btnWebSiteText=官方网站",
            L"btnAddFilesText=添加文件  ",
            L"[End]",
        });
        // The code page is given explicitly, so this check does not depend on the machine's active
        // one, as the translator's own reading does.
        CHECK(DecodeText(bytes.data(), bytes.size(), 936) == expected);
    }
}

TEST_CASE("the CH pack on the main window: its entries apply in the active code page, its missing ones keep the design")
{
    auto form = MakeMainLikeForm();
    TTransLang(L"3.0", Lang_CH, false).TransFormLang(form.get());
    TForm* f = form.get();
    // Only the ASCII end is compared, since the Chinese part comes out right only where the active
    // code page is 936. The two blanks arise as in the EN title.
    CHECK(f->Caption().ends_with(L"  3.0"));
    CHECK(Read(f, L"btnClear.Caption").ends_with(L"  "));
    for (const wchar_t* col : {L"lvFilesList.Col0", L"lvFilesList.Col1", L"lvFilesList.Col2"}) {
        CAPTURE(WideToUtf8(col));
        CHECK_FALSE(Read(f, col).empty());
        // The designed titles are "c0" to "c2", so a leading "c" would mean that the column was
        // not translated.
        CHECK_FALSE(Read(f, col).starts_with(L"c"));
    }
    CHECK(WideToUtf8(Read(f, L"LabWebName.Caption")) == "LabWebName");
    CHECK(WideToUtf8(Read(f, L"labWebsite.Caption")) == "labWebsite");
    CHECK(WideToUtf8(f->Font()->Name()) == "宋体");
    CHECK(f->Font()->Size() == 9);
    if (GetACP() == 936) CHECK(WideToUtf8(Read(f, L"btnBeginDsty.Caption")) == "开始粉碎(&S)");
}

TEST_CASE("a language without a pack changes only the font")
{
    auto form = MakeMainLikeForm();
    // Neither the construction nor the pass may fail when the language has no pack.
    TTransLang(L"3.0", Lang_KO, false).TransFormLang(form.get());
    CHECK(WideToUtf8(form->Font()->Name()) == "Tahoma");
    CHECK(form->Font()->Size() == 8);
    CHECK(WideToUtf8(form->Caption()) == "designed");
    CHECK(WideToUtf8(Read(form.get(), L"btnClear.Caption")) == "btnClear");
    CHECK(WideToUtf8(Read(form.get(), L"lvFilesList.Col0")) == "c0");
}
