// The program's entry: the application object, the main window, the message loop.
// A start while the program runs in this session hands its paths to the
// running window and ends (sys/HandOver.h).
#include <windows.h>

#include "base/Modal.h"
#include "sys/CommandLine.h"
#include "sys/HandOver.h"
#include "ui/UntFileDsty.h"
#include "toolkit/Forms.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    // Held until the process ends: later starts find this one by it.
    TSingleWindowLock lock;
    const TGivenPaths given = CommandLinePaths();
    if (HandOverToRunningWindow(lock, TFrmFilesDsty::kWindowClass, given.Paths)) {
        // The running window came to the front with nothing handed over; this start says why.
        if (given.bTooLong)
            ShowMessageBox(nullptr, TFrmFilesDsty::kMsgCommandLineTooLong, Application->Title(), MB_OK | MB_ICONINFORMATION);
        return 0;
    }

    Application->Initialize();
    Application->CreateForm(FrmFilesDsty);
    if (given.bTooLong) FrmFilesDsty->RefuseCommandLine();
    else if (!given.Paths.empty()) FrmFilesDsty->ListGivenPaths(given.Paths, false);
    Application->Run();
    // Tear the window down here, while everything it reaches is still alive,
    // rather than in the application object's destructor at static teardown.
    delete FrmFilesDsty;
    return 0;
}
