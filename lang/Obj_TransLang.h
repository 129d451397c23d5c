// The interface languages with their pack names and fonts, and the translator
// that applies a compiled-in language pack to a form by component name.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "base/Classes.h"
#include "base/Language.h"
#include "base/Strings.h"

class TForm;

// Indexed by TLanguage.
extern const wchar_t* const LangResName[LanguageCount];
extern const wchar_t* const LangFontName[LanguageCount];
extern const int LangFontSize[LanguageCount];

// Message key to message text; keys compared exactly.
using TMsgMap = std::map<std::wstring, std::wstring>;

class TTransLang : public TObject {
public:
    // Loads the pack of Lang (a missing or unreadable pack is no error) and,
    // with bTranMsg, its "TranMsg" section; a duplicate message key raises
    // EListError.
    TTransLang(const std::wstring& SoftVer, TLanguage Lang, bool bTranMsg);
    ~TTransLang() override;
    TTransLang(const TTransLang&) = delete;
    TTransLang& operator=(const TTransLang&) = delete;
    std::wstring ClassName() const override { return L"TTransLang"; }

    // Gives Form the language's font, then applies the pack section named
    // after Form's Name. A bad number in a "Widt"/"Left" entry (EConvertError),
    // a missing integer property (EPropertyError) or too many "Colu" pieces
    // (EListError) end the pass at that line and reach the caller.
    void TransFormLang(TForm* Form);
    // Appends the texts of every open form of the application, in pack form.
    void GetFormCompInfo(TStrings* list);

protected:
    // Runs once the message table is loaded. The constructor runs before a
    // derived object exists, so C++ sends its call here, to the empty base;
    // a derived class that wants the hook passes bTranMsg false and calls
    // LoadMessages from its own constructor, where the call reaches it.
    virtual void AfterLoadMsg() {}
    void LoadMessages();
    const TMsgMap& MsgList() const { return *FMsgList; }

private:
    bool LoadLangPack(const std::wstring& ResName, TStrings* List);
    bool GetSection(TStrings* AllLines, const std::wstring& SectionName, TStrings& List);
    void LoadTranMsg();
    void TransComps(TForm* Form, TStrings* List);
    void ParseLine(const std::wstring& Line, std::wstring& Value, std::wstring& CompName, std::wstring& PropName);

    std::wstring FSoftVer;
    TLanguage FLang;
    std::wstring FLangName;
    std::unique_ptr<TMsgMap> FMsgList;
    std::unique_ptr<TStrings> FAllStrList;
};
