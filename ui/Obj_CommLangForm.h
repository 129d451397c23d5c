// TCommLangForm: a TCommForm in an interface language, with that language's
// font and one translation pass over the form while it is built.
#pragma once

#include <string>

#include "lang/Obj_TransLang.h"
#include "ui/Obj_CommForm.h"

class TCommLangForm : public TCommForm {
public:
    // SoftVer replaces "[Version]" in pack texts. A form built empty has no
    // name yet, so no pack section applies to it; errors of the translation
    // pass leave the constructor.
    TCommLangForm(TComponent* AOwner, TLanguage Lang, const std::wstring& SoftVer, bool WithDfm,
                  const std::wstring& DescriptionName = L"");
    std::wstring ClassName() const override { return L"TCommLangForm"; }
};
