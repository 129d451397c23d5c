// The program's entry: the application object, the main window, the message loop.
// A start while the program runs in this session hands its paths to the
// running window and ends (sys/HandOver.h).
#include <windows.h>

#include "sys/CommandLine.h"
#include "sys/HandOver.h"
#include "ui/UntFileDsty.h"
#include "ui/toolkit/Forms.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    // Held until the process ends: later starts find this one by it.
    TSingleWindowLock lock;
    const std::vector<std::wstring> paths = CommandLinePaths();
    if (HandOverToRunningWindow(lock, TFrmFilesDsty::kWindowClass, paths)) return 0;

    Application->Initialize();
    Application->CreateForm(FrmFilesDsty);
    if (!paths.empty()) FrmFilesDsty->ListGivenPaths(paths, false);
    Application->Run();
    // Tear the window down here, while everything it reaches is still alive,
    // rather than in the application object's destructor at static teardown.
    delete FrmFilesDsty;
    return 0;
}
