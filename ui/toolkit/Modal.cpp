/*
 * Passes each modal request to a replaceable answerer, or to the real Win32 dialog while none is
 * set. ShowMessageBox only fills in a request and goes the same way.
 */
#include "ui/toolkit/Modal.h"

#include <utility>

namespace {
TModalAnswerer& CurrentAnswerer()
{
    static TModalAnswerer answerer;
    return answerer;
}

// The real dialogs; the pickers are added by the dialog components that own them.
int RunRealModal(TModalRequest& Request)
{
    switch (Request.Kind) {
    case TModalKind::MessageBox:
        return MessageBoxW(Request.Owner, Request.Text.c_str(), Request.Caption.c_str(), Request.Style);
    default:
        // A kind without a case here shows nothing and answers 0.
        return 0;
    }
}
}  // namespace

// Returns the previous answerer so that the caller can put it back later.
TModalAnswerer SetModalAnswerer(TModalAnswerer Answerer) { return std::exchange(CurrentAnswerer(), std::move(Answerer)); }

int RunModal(TModalRequest& Request)
{
    if (CurrentAnswerer()) return CurrentAnswerer()(Request);
    return RunRealModal(Request);
}

int ShowMessageBox(HWND Owner, const std::wstring& Text, const std::wstring& Caption, UINT Style)
{
    TModalRequest r;
    r.Kind = TModalKind::MessageBox;
    r.Owner = Owner;
    r.Text = Text;
    r.Caption = Caption;
    r.Style = Style;
    return RunModal(r);
}
