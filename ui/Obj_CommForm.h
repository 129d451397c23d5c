// TCommForm: the base of forms with a fixed frame, centring, Esc to close and
// a given font, built empty or from the stored description of their class.
#pragma once

#include <string>

#include "toolkit/Forms.h"

class TCommForm : public TForm {
public:
    // WithDfm builds the form from the stored description DescriptionName
    // (the derived class's name: C++ cannot read it from here; empty means
    // this class's own), raising EResNotFound when there is none; otherwise
    // the form is built empty. The fixed settings are applied afterwards and
    // so win over the description.
    TCommForm(TComponent* AOwner, const std::wstring& AFontName, int AFontSize, bool WithDfm,
              const std::wstring& DescriptionName = L"");
    std::wstring ClassName() const override { return L"TCommForm"; }

protected:
    // Esc closes the form and goes no further; other keys pass unchanged.
    void FormKeyPress(TObject* Sender, wchar_t& Key);
};
