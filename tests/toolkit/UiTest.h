// Helpers for the toolkit's window tests: the pump with a deadline, and
// scopes that catch errors handed to the application or answer modal boxes.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include <doctest/doctest.h>

#include "base/SysUtils.h"
#include "tests/support/ModalScope.h"
#include "tests/support/Pump.h"
#include "toolkit/Forms.h"

// Wide strings in failure messages, readable.
namespace doctest {
template <>
struct StringMaker<std::wstring> {
    static String convert(const std::wstring& S) { return ("L\"" + WideToUtf8(S) + "\"").c_str(); }
};
}  // namespace doctest


inline void PumpFor(DWORD Ms)
{
    PumpUntil([] { return false; }, Ms);
}

// Errors that reach Application->HandleException while this lives.
class TCaughtErrors {
public:
    TCaughtErrors()
    {
        Application->SetOnException([this](TObject*, std::exception_ptr E) { Messages.push_back(ExceptionMessage(E)); });
    }
    ~TCaughtErrors() { Application->SetOnException(nullptr); }
    TCaughtErrors(const TCaughtErrors&) = delete;
    TCaughtErrors& operator=(const TCaughtErrors&) = delete;
    std::vector<std::wstring> Messages;
};

// Window messages a window received, recorded by a subclass in front of it.
class TMessageSpy {
public:
    explicit TMessageSpy(HWND Window) : FWindow(Window)
    {
        SetWindowSubclass(Window, &TMessageSpy::Proc, 0x5157, DWORD_PTR(this));
    }
    ~TMessageSpy()
    {
        if (IsWindow(FWindow)) RemoveWindowSubclass(FWindow, &TMessageSpy::Proc, 0x5157);
    }
    TMessageSpy(const TMessageSpy&) = delete;
    TMessageSpy& operator=(const TMessageSpy&) = delete;

    std::vector<MSG> Messages;
    int Count(UINT Msg, WPARAM WParam) const
    {
        int n = 0;
        for (const auto& m : Messages) n += m.message == Msg && m.wParam == WParam;
        return n;
    }

private:
    static LRESULT CALLBACK Proc(HWND W, UINT M, WPARAM WP, LPARAM LP, UINT_PTR, DWORD_PTR Ref)
    {
        auto* self = reinterpret_cast<TMessageSpy*>(Ref);
        self->Messages.push_back(MSG{W, M, WP, LP, 0, {}});
        return DefSubclassProc(W, M, WP, LP);
    }
    HWND FWindow;
};
