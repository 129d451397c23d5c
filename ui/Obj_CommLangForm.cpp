/*
 * Picks font and size by language for the base class, then translates the form before the
 * constructor returns.
 */
#include "ui/Obj_CommLangForm.h"

TCommLangForm::TCommLangForm(TComponent* AOwner, TLanguage Lang, const std::wstring& SoftVer, bool WithDfm,
                             const std::wstring& DescriptionName)
    : TCommForm(AOwner, LangFontName[Lang], LangFontSize[Lang], WithDfm, DescriptionName)
{
    TTransLang trans(SoftVer, Lang, false);
    trans.TransFormLang(this);
}
