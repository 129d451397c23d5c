#include "ui/Obj_CommForm.h"

#include "toolkit/FormReader.h"

TCommForm::TCommForm(TComponent* AOwner, const std::wstring& AFontName, int AFontSize, bool WithDfm,
                     const std::wstring& DescriptionName)
    : TForm(AOwner)
{
    if (WithDfm) LoadFormDescription(this, DescriptionName.empty() ? TCommForm::ClassName() : DescriptionName);
    // With key preview the form gets a key before the focused control, so Esc works wherever the
    // focus is.
    SetKeyPreview(true);
    SetOnKeyPress([this](TObject* Sender, wchar_t& Key) { FormKeyPress(Sender, Key); });
    SetPosition(poScreenCenter);
    SetAutoScroll(false);
    SetAutoSize(false);
    SetBorderStyle(bsSingle);
    SetBorderIcons(TBorderIcons{biSystemMenu});
    Font()->SetName(AFontName);
    Font()->SetSize(AFontSize);
}

void TCommForm::FormKeyPress(TObject*, wchar_t& Key)
{
    if (Key == 27) {
        Close();
        Key = 0;
    }
}
