// Keeps a window's repaints during a job to a rate the eye can follow: within
// the interval after a change was shown, the window is held, and a timer lets
// it show the last state once the interval is over.
#pragma once

#include <windows.h>

#include <functional>

#include "base/PumpPacer.h"
#include "toolkit/ExtCtrls.h"

class TRepaintPace {
public:
    // What a job's window shows moves 10 times a second: the interval, plus
    // the pump interval that a timer's message may wait for, stays within
    // 100 ms; a repaint of the name and bars costs enough that a faster pace
    // shows in a job of small files (bench/zt_batch_bench).
    static constexpr unsigned DefaultInterval = 100 - PumpIntervalMs;

    // Hold stops the window's repaints (false when it cannot, and then every
    // change shows at once); Release lets it show what changed meanwhile.
    TRepaintPace(std::function<bool()> Hold, std::function<void()> Release);
    ~TRepaintPace();
    TRepaintPace(const TRepaintPace&) = delete;
    TRepaintPace& operator=(const TRepaintPace&) = delete;

    // How long a change stays on the screen at least before the next one is
    // shown (default DefaultInterval); 0 shows every change at once.
    unsigned Interval() const { return FInterval; }
    void SetInterval(unsigned Milliseconds);

    // Before every change a job makes to the window.
    void BeforeChange();
    // Before a change that costs more to show at once than the interval
    // allows: the window is held, and shows it with whatever follows within
    // the interval once the interval is over.
    void DeferChange();
    // Shows every change from now on.
    void Release();

private:
    void Hold(UINT Remaining);

    std::function<bool()> FHold;
    std::function<void()> FRelease;
    TTimer FTimer{nullptr};
    unsigned FInterval = DefaultInterval;
    ULONGLONG FLastPaint = 0;
    bool FbHeld = false;
};
