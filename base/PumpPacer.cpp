#include "base/PumpPacer.h"

namespace {

// The performance counter, unlike the tick count, is finer than a
// millisecond on every system; reading it makes no call to the Wine server.
int64_t CounterFrequency()
{
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    return f.QuadPart > 0 ? f.QuadPart : 1000;
}

}  // namespace

TPumpPacer::TPumpPacer(unsigned IntervalMs) : FIntervalMs(0), FIntervalTicks(0), FLast(0)
{
    SetIntervalMs(IntervalMs);
}

void TPumpPacer::SetIntervalMs(unsigned Value)
{
    FIntervalMs = Value;
    FIntervalTicks = CounterFrequency() * Value / 1000;
}

int64_t TPumpPacer::Ticks()
{
    LARGE_INTEGER c{};
    QueryPerformanceCounter(&c);
    return c.QuadPart;
}

bool TPumpPacer::Due()
{
    const int64_t now = Ticks();
    if (FbStarted && now - FLast < FIntervalTicks) return false;
    FLast = now;
    FbStarted = true;
    return true;
}

void TPumpPacer::Restart()
{
    FLast = Ticks();
    FbStarted = true;
}
