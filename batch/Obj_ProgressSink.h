// TProgressSink: what the batch runner drives during a job. The progress
// window (ui/UntFrmProgrss.h) is one; the runner knows it only as this, and
// makes it through the maker the windows install, so that batch/ needs
// nothing of ui/.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/Classes.h"
#include "base/Language.h"

class TProgressSink {
public:
    virtual ~TProgressSink() = default;

    // Begins a job: shown when asked, both bars at 0.
    virtual void InitOperation(TObject* Sender, bool bShowProgressWindow) = 0;
    // Ends a job; a second call changes nothing visible.
    virtual void CompletedOperation(TObject* Sender) = 0;
    // The file in hand, and its percentage and the job's; the first two let
    // waiting messages run, and a confirmed Stop is raised from there.
    virtual void NewFileBeginProcessed(const std::wstring& Name, int Size) = 0;
    virtual void RefreshOneProgress(uint8_t percent) = 0;
    virtual void RefreshTotalProgress(uint8_t percent) = 0;
    // The job's numbers beside the bars: the files counted so far while the
    // job counts them; then the files handed on of all of them, and the time
    // left in seconds (negative while it cannot be told yet).
    virtual void ShowCounting(uint32_t Files) = 0;
    virtual void ShowFiles(uint32_t Done, uint32_t All, int64_t SecondsLeft) = 0;
    // The Stop question, as Stop asks it; OnStopNow is raised on Yes, and
    // true returned.
    virtual bool AskStop() = 0;
    // Stop is offered exactly when Value is true.
    virtual void SetbAllowCancel(bool Value) = 0;
    // Raised once the user confirms a stop.
    virtual void SetOnStopNow(TNotifyEvent Value) = 0;
    // Makes ahead what the first job would otherwise make between Start and
    // its question, hidden: for the owner to call while nothing waits.
    virtual void Prepare() {}
};

// Makes the progress window for a runner, its texts in Lang.
using TProgressWindowMaker = std::unique_ptr<TProgressSink> (*)(TLanguage Lang);

// Installs Maker for every runner made from now on (nullptr: none) and returns
// the one it replaces. The windows install theirs before the first runner is
// made, explicitly: a registrar in a static library would be dropped by the
// linker whenever nothing else of its unit is used.
TProgressWindowMaker SetProgressWindowMaker(TProgressWindowMaker Maker);
// The installed maker, nullptr when none is.
TProgressWindowMaker ProgressWindowMaker();
