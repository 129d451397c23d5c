// Shows the progress window mid-job for a screenshot (look.sh): a file in
// hand, both bars part way, for a number of seconds.
//   progress_look.exe EN|CH [seconds] [file name]
#include <windows.h>

#include <string>

#include "ui/UntFrmProgrss.h"
#include "toolkit/Forms.h"

int wmain(int argc, wchar_t** argv)
{
    std::wstring lang = argc > 1 ? argv[1] : L"EN";
    int seconds = argc > 2 ? _wtoi(argv[2]) : 10;
    std::wstring name = argc > 3 ? argv[3] : L"Quarterly report & notes (final).docx";
    Application->Initialize();
    TFrmProgress window(nullptr, lang == L"CH" ? Lang_CH : Lang_EN);
    window.SetbAllowCancel(true);
    window.InitOperation(nullptr, true);
    window.RefreshTotalProgress(65);
    window.NewFileBeginProcessed(name, 123456);
    window.RefreshOneProgress(40);
    DWORD end = GetTickCount() + DWORD(seconds) * 1000;
    while (GetTickCount() < end) {
        Application->ProcessMessages();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    window.CompletedOperation(nullptr);
    return 0;
}
