// The clock a long job's pump points ask before they pump the message queue:
// a pump point passes only when the pump interval is over since the last pump.
#pragma once

#include <windows.h>

#include <cstdint>

// Under Wine with a display a pump of an empty queue is a round trip to the
// Wine server and to X (70-240 us), and a job reaches a pump point tens of
// thousands of times per GiB, far more often than anyone can click. A click
// waits at most one interval for the pump that takes it. Measured during a
// 1 GiB job (bench/window_bench.py, Stop to its question, median of 5):
// 22 ms at 5, 30 ms at 10, 51 ms at 20, 77 ms at 40; 10 is the longest that
// keeps a click's answer under 50 ms, at 100 pumps a second.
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
