// The clock a long job's pump points ask before they pump the message queue:
// a pump point passes only when the pump interval is over since the last pump.
#pragma once

#include <windows.h>

#include <cstdint>

// A job reaches a pump point far more often than anyone can click, and a pump
// is not free (under Wine a round trip to its server and to X: docs/wine.md).
// A click waits at most one interval for the pump that takes it: the longest
// interval that keeps a click's answer well under 50 ms.
constexpr unsigned PumpIntervalMs = 10;

class TPumpPacer {
public:
    explicit TPumpPacer(unsigned IntervalMs = PumpIntervalMs);

    // True, and the interval starts again, when it is over since the last
    // Due that said so or the last Restart; false otherwise. The first
    // question is always answered true.
    bool Due();
    // A pump made at another point: the interval starts again from now.
    void Restart();

    unsigned IntervalMs() const { return FIntervalMs; }
    void SetIntervalMs(unsigned Value);

private:
    static int64_t Ticks();

    unsigned FIntervalMs;
    int64_t FIntervalTicks;
    int64_t FLast;
    bool FbStarted = false;
};
