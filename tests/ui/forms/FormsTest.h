// Helpers for the form tests: the real pump with a deadline, the modal
// answerer for the length of a scope, a recorder of the messages a window
// gets, and lookups of a form's components and real window geometry.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "base/Modal.h"
#include "tests/support/Pump.h"
#include "toolkit/Forms.h"


class TAnswerScope {
public:
    explicit TAnswerScope(TModalAnswerer Answerer) : FOld(SetModalAnswerer(std::move(Answerer))) {}
    ~TAnswerScope() { SetModalAnswerer(std::move(FOld)); }
    TAnswerScope(const TAnswerScope&) = delete;
    TAnswerScope& operator=(const TAnswerScope&) = delete;

private:
    TModalAnswerer FOld;
};

// Counts the messages a window receives, through a subclass in front of it.
class TMessageLog {
public:
    explicit TMessageLog(HWND Window) : FWindow(Window) { SetWindowSubclass(Window, &TMessageLog::Proc, 0x464D, DWORD_PTR(this)); }
    ~TMessageLog()
    {
        if (IsWindow(FWindow)) RemoveWindowSubclass(FWindow, &TMessageLog::Proc, 0x464D);
    }
    TMessageLog(const TMessageLog&) = delete;
    TMessageLog& operator=(const TMessageLog&) = delete;

    int Count(UINT Msg, WPARAM WParam) const
    {
        int n = 0;
        for (const MSG& m : FMessages) n += (m.message == Msg && m.wParam == WParam);
        return n;
    }

private:
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR self)
    {
        reinterpret_cast<TMessageLog*>(self)->FMessages.push_back(MSG{h, m, w, l, 0, {0, 0}});
        return DefSubclassProc(h, m, w, l);
    }
    HWND FWindow;
    std::vector<MSG> FMessages;
};

template <class T>
T* Comp(TComponent* Owner, const wchar_t* Name)
{
    return dynamic_cast<T*>(Owner->FindComponent(Name));
}

inline std::wstring WindowText(HWND Window)
{
    wchar_t text[512] = {};
    GetWindowTextW(Window, text, 512);
    return text;
}

// A child window's rectangle in its parent's client area.
inline RECT ChildRect(HWND Child)
{
    RECT r;
    GetWindowRect(Child, &r);
    MapWindowPoints(HWND_DESKTOP, GetParent(Child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

inline bool IsTopmost(HWND Window) { return (GetWindowLongW(Window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

// A key stroke as the keyboard driver queues it for the focused window:
// the pump's TranslateMessage makes the character from it.
inline void PostKey(HWND Window, UINT VirtualKey)
{
    UINT scan = MapVirtualKeyW(VirtualKey, MAPVK_VK_TO_VSC);
    PostMessageW(Window, WM_KEYDOWN, VirtualKey, LPARAM(1 | (scan << 16)));
    PostMessageW(Window, WM_KEYUP, VirtualKey, LPARAM(1 | (scan << 16) | (1u << 30) | (1u << 31)));
}
