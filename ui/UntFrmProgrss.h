// TFrmProgress: the non-modal window that accompanies a shred job with the
// file in hand, a bar for that file and one for the job, Stop and OK. It is
// built in code; the batch runner drives it as its progress sink
// (batch/Obj_ProgressSink.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "batch/Obj_ProgressSink.h"
#include "lang/Obj_TransLang.h"
#include "ui/Obj_CommLangForm.h"

class TLabel;
class TRepaintPace;
class TProgressBar;
class TButton;

class TFrmProgress : public TCommLangForm, public TProgressSink {
public:
    // Hidden and not on top until the first InitOperation. Lang_CH gives the
    // Chinese texts, every other language the English ones.
    TFrmProgress(TComponent* AOwner, TLanguage Lang);
    ~TFrmProgress() override;
    std::wstring ClassName() const override { return L"TFrmProgress"; }

    // Begins a job: shows the window when asked, disables OK, puts both bars
    // at 0 and keeps the window above all others (also when it stays hidden).
    void InitOperation(TObject* Sender, bool bShowProgressWindow) override;
    // Ends a job: out of the stay-on-top order, hidden, OK enabled. A second
    // call changes nothing visible.
    void CompletedOperation(TObject* Sender) override;
    // The window and its controls made, still hidden and not on top.
    void Prepare() override { HandleNeeded(); }
    // Shows Name as given, then lets waiting messages run once (the
    // application's paced pump: only once the pump interval is over). Size is
    // not shown.
    void NewFileBeginProcessed(const std::wstring& Name, int Size) override;
    // Lets waiting messages run once, paced as above (a Stop click is taken
    // there), then moves the file's bar.
    void RefreshOneProgress(uint8_t percent) override;
    void RefreshTotalProgress(uint8_t percent) override;
    // The numbers follow the prompt above the job's bar ("Progress: 12 of
    // 3 234 files, about 2 min left"); InitOperation puts the prompt back alone.
    void ShowCounting(uint32_t Files) override;
    void ShowFiles(uint32_t Done, uint32_t All, int64_t SecondsLeft) override;
    void ShowNumbers(const std::wstring& Text);
    bool AskStop() override;
    // "about 2 min left" for a time left in seconds; empty when negative.
    static std::wstring TimeLeftText(int64_t Seconds);

    // How long a change stays on the screen at least before the next one is
    // shown: changes within it reach the controls at once and their windows
    // when it is over (default TRepaintPace::DefaultInterval, 90 ms). 0 shows
    // every change at once.
    unsigned RepaintInterval() const;
    void SetRepaintInterval(unsigned Milliseconds);

    bool bAllowCancel() const { return FbAllowCancel; }
    // Stop is enabled exactly when Value is true.
    void SetbAllowCancel(bool Value) override;
    std::wstring MyMsg_AskSureToStop() const { return Msg_AskSureToStop; }
    void SetMyMsg_AskSureToStop(const std::wstring& Value) { Msg_AskSureToStop = Value; }

    // Raised with this window as Sender once the user confirms a stop.
    TNotifyEvent OnStopNow() const { return FOnStopNow; }
    void SetOnStopNow(TNotifyEvent Value) override { FOnStopNow = std::move(Value); }

    void btnStopClick(TObject* Sender);
    void btnOkClick(TObject* Sender);

private:

    bool FbAllowCancel = true;
    TNotifyEvent FOnStopNow;
    std::wstring Title;
    std::wstring CaplblDesFileName;
    std::wstring CaplblTotalProgress;
    std::wstring CapbtnStop;
    std::wstring CapbtnOk;
    std::wstring Msg_AskSureToStop;
    // The controls; the form owns them and frees them with itself.
    TLabel* lblDesFileName = nullptr;
    TLabel* lblFileName = nullptr;
    TLabel* lblTotalProgress = nullptr;
    TProgressBar* pbOneProgress = nullptr;
    TProgressBar* pbTotalProgress = nullptr;
    TButton* btnStop = nullptr;
    TButton* btnOk = nullptr;
    // Keeps the repaints of the name and the bars to a rate the eye can
    // follow during a job (see the .cpp).
    std::unique_ptr<TRepaintPace> FPaintPace;
};

// The batch runner's progress window maker, installed with
// SetProgressWindowMaker(&MakeProgressWindow): a form no component owns,
// freed by the runner that holds it; its window, as every secondary form's,
// is owned by the main window, which keeps it above (ui/KeepInSight.h).
std::unique_ptr<TProgressSink> MakeProgressWindow(TLanguage Lang);
