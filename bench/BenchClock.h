// The benchmarks' clock: seconds of wall time, from the performance counter.
#pragma once

#include <windows.h>

#include <cstdint>

inline double Now()
{
    static LARGE_INTEGER Freq{};
    if (!Freq.QuadPart) QueryPerformanceFrequency(&Freq);
    LARGE_INTEGER C;
    QueryPerformanceCounter(&C);
    return double(C.QuadPart) / double(Freq.QuadPart);
}
