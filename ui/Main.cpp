// The program's entry: the application object, the main window, the message loop.
#include <windows.h>

#include "ui/UntFileDsty.h"
#include "ui/toolkit/Forms.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    Application->Initialize();
    Application->CreateForm(FrmFilesDsty);
    Application->Run();
    // Tear the window down here, while everything it reaches is still alive,
    // rather than in the application object's destructor at static teardown.
    delete FrmFilesDsty;
    return 0;
}
