// The application object: the message pump, the program's title and the
// window that owns its message boxes.
#pragma once

#include <windows.h>

#include <string>

#include "ui/toolkit/Classes.h"

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;
    std::wstring ClassName() const override { return L"TApplication"; }

    // Dispatches every pending message, then returns. Handlers of clicks,
    // timers and drops run inside it.
    void ProcessMessages();
    // Takes one message from the queue and dispatches it; false when there was none.
    bool ProcessMessage(MSG& Msg);
    // Ends the message loop (posts WM_QUIT).
    void Terminate();
    bool Terminated() const { return FTerminated; }

    // The executable's file name up to its first dot, every character after
    // the first in lower case; the program never sets another.
    std::wstring Title() const;
    // A hidden top-level window that owns message boxes; made on first use.
    HWND Handle();

private:
    bool FTerminated = false;
    HWND FHandle = nullptr;
};

extern TApplication* Application;
