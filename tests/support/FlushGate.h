// Holds every flush of the engine's files in flight (and of its flush
// worker) until opened, so that the files stand still at a known step: each
// at its first flush. One gate at a time; it opens as it goes.
#pragma once

#include <windows.h>

#include <atomic>

#include "shred/FlushWorker.h"

class TFlushGate {
public:
    TFlushGate()
    {
        Arrived = 0;
        Opened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        TFlushWorker::SetFlushCallForTests(&Held);
    }
    ~TFlushGate()
    {
        Open();
        TFlushWorker::SetFlushCallForTests(nullptr);
        CloseHandle(Opened);
    }
    TFlushGate(const TFlushGate&) = delete;
    TFlushGate& operator=(const TFlushGate&) = delete;
    // Whether exactly Count flushes wait at the gate within 10 s.
    static bool Waiting(int Count)
    {
        for (int i = 0; i < 2000 && Arrived.load() < Count; ++i) Sleep(5);
        return Arrived.load() == Count;
    }
    static void Open() { SetEvent(Opened); }

private:
    static BOOL WINAPI Held(HANDLE File)
    {
        ++Arrived;
        WaitForSingleObject(Opened, INFINITE);
        return FlushFileBuffers(File);
    }
    static inline std::atomic<int> Arrived{0};
    static inline HANDLE Opened = nullptr;
};
