#include "ui/toolkit/Forms.h"

#include "ui/toolkit/SysUtils.h"

namespace {
TApplication TheApplication;
}  // namespace

// The address of a static object is a constant, so this pointer is already set when constructors
// run during start-up.
TApplication* Application = &TheApplication;

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication()
{
    if (FHandle) DestroyWindow(FHandle);
}

bool TApplication::ProcessMessage(MSG& Msg)
{
    if (!PeekMessageW(&Msg, nullptr, 0, 0, PM_REMOVE)) return false;
    if (Msg.message == WM_QUIT) {
        FTerminated = true;
        return true;
    }
    TranslateMessage(&Msg);
    DispatchMessageW(&Msg);
    return true;
}

void TApplication::ProcessMessages()
{
    MSG msg;
    while (ProcessMessage(msg)) {
    }
}

void TApplication::Terminate()
{
    FTerminated = true;
    // Windows hands out the quit message only when no posted messages remain, so those already
    // waiting are still processed.
    PostQuitMessage(0);
}

// Derived from the program's file name up to its first dot. The first letter stays as it is and
// the rest becomes lower case, so TOOLBOX.EXE gives "Toolbox" and toolbox.exe gives "toolbox".
std::wstring TApplication::Title() const
{
    wchar_t path[MAX_PATH * 4];
    DWORD n = GetModuleFileNameW(nullptr, path, DWORD(std::size(path)));
    std::wstring name = ExtractFileName(std::wstring(path, n));
    name = name.substr(0, name.find(L'.'));
    if (name.size() > 1) name = name.substr(0, 1) + LowerCaseAscii(name.substr(1));
    return name;
}

// Creates, on first use, an empty popup window without size that is not shown here. It gives
// message boxes an owner that does not depend on any form.
HWND TApplication::Handle()
{
    if (!FHandle) {
        static const wchar_t* kClass = L"TApplication";
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kClass;
        RegisterClassW(&wc);
        FHandle = CreateWindowExW(0, kClass, Title().c_str(), WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  wc.hInstance, nullptr);
    }
    return FHandle;
}
