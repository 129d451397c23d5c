// Shows the test description's form (one control of every kind) for a few
// seconds, for a screenshot: toolkit_showcase.exe [skin]
#include <windows.h>

#include <string>

#include "base/Streams.h"
#include "toolkit/ComCtrls.h"
#include "toolkit/ExtCtrls.h"
#include "toolkit/Forms.h"
#include "toolkit/Skin.h"

namespace {
// A form whose description is found under the class name. Both lookups answer every name with a
// handler that does nothing, so handlers named in the description resolve without being written
// here.
class TTestForm : public TForm {
public:
    explicit TTestForm(TComponent* AOwner) : TForm(AOwner, L"TTestForm") {}
    std::wstring ClassName() const override { return L"TTestForm"; }
    TNotifyEvent FindMethod(const std::wstring&) override { return [](TObject*) {}; }
    TCloseEvent FindCloseMethod(const std::wstring&) override { return [](TObject*, TCloseAction&) {}; }
};
}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR CmdLine, int)
{
    Application->Initialize();
    TTestForm* form = nullptr;
    Application->CreateForm(form);
    // A substring test: "skin" anywhere in the command line switches the skin on.
    if (std::wstring(CmdLine).find(L"skin") != std::wstring::npos) {
        auto* skin = new TSkinData(form);
        std::string text = "Face=#E8EEF6\nText=#1B2A3A\nWindow=#FFFFFF\nWindowText=#1B2A3A\nAccent=#2E6CD9\n";
        TMemoryStream stream(std::vector<uint8_t>(text.begin(), text.end()));
        skin->LoadFromStream(stream);
        skin->SetActive(true);
    }
    auto* lv = dynamic_cast<TListView*>(form->FindComponent(L"lvFiles"));
    auto* hint = new TTimer(form);
    hint->SetInterval(300);
    // The text is drawn straight onto the list's canvas and is lost when the list repaints, so the
    // timer draws it again every 300 ms.
    hint->SetOnTimer([lv](TObject*) {
        lv->Canvas()->Font()->SetColor(0xEE9235);
        lv->Canvas()->Font()->SetSize(14);
        lv->Canvas()->TextOut(20, 60, L"Drag and drop files");
    });
    auto* quit = new TTimer(form);
    quit->SetInterval(8000);
    // Ends Run after 8 seconds, which lets the deletion below happen.
    quit->SetOnTimer([](TObject*) { Application->Terminate(); });
    Application->Run();
    // Also frees the skin and both timers, which the form owns.
    delete form;
    return 0;
}
