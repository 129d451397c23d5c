// TProgressSink: what the batch runner drives during a job. The progress
// window (ui/UntFrmProgrss.h) is one; the runner knows it only as this, so
// that batch/ needs nothing of ui/.
#pragma once

#include <cstdint>
#include <string>

#include "base/Classes.h"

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
    // Stop is offered exactly when Value is true.
    virtual void SetbAllowCancel(bool Value) = 0;
    // Raised once the user confirms a stop.
    virtual void SetOnStopNow(TNotifyEvent Value) = 0;
};
