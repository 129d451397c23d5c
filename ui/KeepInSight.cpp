#include "ui/KeepInSight.h"

#include <vector>

namespace {

bool OwnedBy(HWND Window, HWND Owner)
{
    for (HWND w = GetWindow(Window, GW_OWNER); w; w = GetWindow(w, GW_OWNER))
        if (w == Owner) return true;
    return false;
}

// Wine raises a window on the screen when its place in the order changes and
// it ends above all the others: it crosses into the other band (topmost or
// not) and back, which leaves it where it was.
void RaiseTopWindow(HWND Window)
{
    constexpr UINT kFlags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    const bool bTopmost = (GetWindowLongW(Window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    SetWindowPos(Window, bTopmost ? HWND_NOTOPMOST : HWND_TOPMOST, 0, 0, 0, 0, kFlags);
    SetWindowPos(Window, bTopmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, kFlags);
}

}  // namespace

void KeepOwnedInSight(HWND Owner)
{
    // Top first, as the system orders them.
    std::vector<HWND> above;
    for (HWND w = GetWindow(Owner, GW_HWNDFIRST); w && w != Owner; w = GetWindow(w, GW_HWNDNEXT))
        if (IsWindowVisible(w) && OwnedBy(w, Owner)) above.push_back(w);
    if (above.size() == 1) {
        RaiseTopWindow(above.front());
        return;
    }
    // One owned window has another above it, its question: Wine keeps that
    // question above it, so the one below can never end above all the others
    // and only taking the focus raises it. Each takes it in turn from the
    // bottom, the question last, which keeps the focus as the question wants it.
    for (auto it = above.rbegin(); it != above.rend(); ++it) SetActiveWindow(*it);
}
