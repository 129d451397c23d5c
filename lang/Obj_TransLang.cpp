#include "lang/Obj_TransLang.h"

#include <windows.h>

#include "base/Exception.h"
#include "base/Streams.h"
#include "base/SysUtils.h"
#include "toolkit/ComCtrls.h"
#include "toolkit/ExtCtrls.h"
#include "toolkit/Forms.h"

// This table and the two below run in parallel: a new language needs its entry at the same
// position in each. A forgotten one would compile as a null pointer or a size of 0.
const wchar_t* const LangResName[LanguageCount] = {L"CH", L"EN", L"HK", L"GE", L"JA",
                                                   L"FR", L"TU", L"RU", L"SP", L"KO"};

const wchar_t* const LangFontName[LanguageCount] = {
    L"\u5B8B\u4F53",        // 宋体
    L"MS Sans Serif",
    L"\u65B0\u7D30\u660E\u9AD4",  // 新細明體
    L"MS Sans Serif",
    L"MS Mincho",
    L"MS Sans Serif",
    L"MS Sans Serif",
    L"Arial Narrow",
    L"MS Sans Serif",
    L"Tahoma",
};

const int LangFontSize[LanguageCount] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 8};

namespace {
const wchar_t* const kPackType = L"Lang";
const wchar_t* const kMsgSection = L"TranMsg";
const wchar_t* const kSectionEnd = L"[End]";
const wchar_t* const kVersionMark = L"[Version]";

void ReplaceAll(std::wstring& S, const std::wstring& From, const std::wstring& To)
{
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text is not replaced again.
    for (size_t p = S.find(From); p != std::wstring::npos; p = S.find(From, p + To.size()))
        S.replace(p, From.size(), To);
}

// A pack writes a line break as "#$", since its own lines cannot hold one.
std::wstring ExpandLineBreaks(std::wstring S)
{
    ReplaceAll(S, L"#$", L"\r\n");
    return S;
}
}  // namespace

TTransLang::TTransLang(const std::wstring& SoftVer, TLanguage Lang, bool bTranMsg)
    : FSoftVer(SoftVer), FLang(Lang), FLangName(LangResName[Lang])
{
    FAllStrList = std::make_unique<TStringList>();
    LoadLangPack(FLangName, FAllStrList.get());
    // The map must exist before LoadMessages, which fills it.
    FMsgList = std::make_unique<TMsgMap>();
    if (bTranMsg) LoadMessages();
}

TTransLang::~TTransLang()
{
    FAllStrList.reset();
    FMsgList.reset();
}

void TTransLang::LoadMessages()
{
    LoadTranMsg();
    AfterLoadMsg();
}

bool TTransLang::LoadLangPack(const std::wstring& ResName, TStrings* List)
{
    bool result = false;
    HINSTANCE instance = MainInstance();
    // A missing pack is settled here by a plain false, before the stream is built.
    if (!FindResourceW(instance, ResName.c_str(), kPackType)) return result;
    try {
        TResourceStream stream(instance, ResName, kPackType);
        List->LoadFromStream(stream);
        result = true;
    } catch (...) {
        // An unreadable pack leaves the forms as designed.
        result = false;
    }
    return result;
}

bool TTransLang::GetSection(TStrings* AllLines, const std::wstring& SectionName, TStrings& List)
{
    const std::wstring header = L"[" + SectionName + L"]";
    int i = AllLines->IndexOf(header);
    if (i < 0) return false;
    // A section without its "[End]" runs on to the last line of the pack.
    for (++i; i < AllLines->Count(); ++i) {
        std::wstring line = AllLines->Get(i);
        if (line == kSectionEnd) break;
        List.Add(line);
    }
    return true;
}

void TTransLang::LoadTranMsg()
{
    TStringList lines;
    GetSection(FAllStrList.get(), kMsgSection, lines);
    for (int i = 0; i < lines.Count(); ++i) {
        // Breaks are expanded before the split, and only the first "=" separates: "Ask=a#$b=c"
        // gives the key "Ask" and a two-line text ending in "b=c".
        std::wstring line = ExpandLineBreaks(lines.Get(i));
        size_t p = line.find(L'=');
        if (p == std::wstring::npos) continue;
        // emplace keeps the first entry and reports the clash.
        if (!FMsgList->emplace(line.substr(0, p), line.substr(p + 1)).second)
            throw EListError(L"Duplicates not allowed");
    }
}

void TTransLang::TransFormLang(TForm* Form)
{
    // The font is set before the section is looked up, so a form without a section still gets it.
    Form->Font()->SetName(LangFontName[FLang]);
    Form->Font()->SetSize(LangFontSize[FLang]);
    TStringList section;
    GetSection(FAllStrList.get(), Form->Name(), section);
    TransComps(Form, &section);
}

void TTransLang::ParseLine(const std::wstring& Line, std::wstring& Value, std::wstring& CompName,
                           std::wstring& PropName)
{
    size_t p = Line.find(L'=');
    // Without "=" the whole line is the value and the key is empty.
    std::wstring key = p == std::wstring::npos ? std::wstring() : Line.substr(0, p);
    Value = ExpandLineBreaks(p == std::wstring::npos ? Line : Line.substr(p + 1));
    // The mark and whatever follows it give way to a space and the version: with version 1.2,
    // "Tool[Version]beta" becomes "Tool 1.2".
    size_t v = Value.find(kVersionMark);
    if (v != std::wstring::npos) Value = Value.substr(0, v) + L" " + FSoftVer;

    // A key needs a four-character property tag and at least one character of name before it; the
    // empty name tells TransComps to skip the line.
    if (key.size() < 5) {
        CompName.clear();
        PropName.clear();
        return;
    }
    CompName = key.substr(0, key.size() - 4);
    PropName = key.substr(key.size() - 4);
    // Tags are cut to four characters, so some need mapping back: "btnOkText" sets Caption of
    // btnOk, "edtNameText" sets Text of edtName. "Hint", "Left" and "Colu" pass unchanged.
    if (PropName == L"Text")
        PropName = CompName.starts_with(L"edt") ? L"Text" : L"Caption";
    else if (PropName == L"Widt")
        PropName = L"Width";
}

void TTransLang::TransComps(TForm* Form, TStrings* List)
{
    for (int i = 0; i < List->Count(); ++i) {
        std::wstring value, compName, propName;
        ParseLine(List->Get(i), value, compName, propName);
        if (compName.empty()) continue;
        // "Frm" anywhere in the name means the form itself, whatever the tag, and is tested before
        // any component lookup.
        if (compName.find(L"Frm") != std::wstring::npos) {
            Form->SetCaption(value);
            continue;
        }
        TComponent* comp = Form->FindComponent(compName);
        if (!comp) continue;
        if (propName == L"Colu") {
            // Left open by the pack format; anything but a list view ignores it.
            auto* lv = dynamic_cast<TListView*>(comp);
            if (!lv) continue;
            // Each title must end in a bar: "Name|Size|" sets columns 0 and 1, and text after the
            // last bar is ignored.
            for (int col = 0;; ++col) {
                size_t bar = value.find(L'|');
                if (bar == std::wstring::npos) break;
                lv->Columns()->Items(col)->SetCaption(value.substr(0, bar));
                value.erase(0, bar + 1);
            }
            continue;
        }
        // The number is an offset, not a size: "-10" turns a width of 80 into 70. Another pass
        // over the same form shifts it again.
        if (propName == L"Width" || propName == L"Left")
            SetOrdProp(comp, propName, GetOrdProp(comp, propName) + StrToInt(value));
        if (IsStringProp(comp, propName)) SetStrProp(comp, propName, value);
    }
}

void TTransLang::GetFormCompInfo(TStrings* list)
{
    for (int f = 0; f < Application->FormCount(); ++f) {
        TForm* form = Application->Forms(f);
        list->Add(L"");
        list->Add(L"[" + form->Name() + L"]");
        // ParseLine splits this key into "FrmCaption" and "Text", and TransComps knows the form by
        // its "Frm".
        list->Add(L"FrmCaptionText=" + form->Caption());
        for (int c = 0; c < form->ComponentCount(); ++c) {
            TComponent* comp = form->Components(c);
            const std::wstring name = comp->Name();
            std::wstring text, hint, columns;
            // Buttons and labels publish a caption and edits a text; these
            // come with their hints, a picture with its hint alone, a list
            // view with its columns. No class of these derives from another.
            bool hasText = false;
            for (const wchar_t* prop : {L"Caption", L"Text"})
                if (IsStringProp(comp, prop)) {
                    text = GetStrProp(comp, prop);
                    hasText = true;
                }
            if (hasText || dynamic_cast<TImage*>(comp)) hint = GetStrProp(comp, L"Hint");
            if (auto* lv = dynamic_cast<TListView*>(comp))
                for (int col = 0; col < lv->Columns()->Count(); ++col)
                    columns += lv->Columns()->Items(col)->Caption() + L"|";
            // Captions and edit texts share one tag, which ParseLine tells apart by the "edt"
            // prefix. A nameless component yields the bare key "Text", too short for ParseLine to
            // accept.
            if (!text.empty()) list->Add(name + L"Text=" + text);
            if (!hint.empty()) list->Add(name + L"Hint=" + hint);
            if (!columns.empty()) list->Add(name + L"Colu=" + columns);
        }
        list->Add(kSectionEnd);
    }
}
