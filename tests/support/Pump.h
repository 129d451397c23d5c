// Window tests run the application's own message pump: once initialised,
// pumped until something has happened or a deadline has passed.
#pragma once

#include <windows.h>

#include <functional>

#include "toolkit/Forms.h"

// Common controls and OLE, once per test process.
inline void InitApplication()
{
    static bool done = false;
    if (!done) Application->Initialize();
    done = true;
}

// Pumps through the application's own routine until Done or the deadline;
// false when the deadline came first.
inline bool PumpUntil(const std::function<bool()>& Done, DWORD TimeoutMs = 5000)
{
    DWORD start = GetTickCount();
    for (;;) {
        Application->ProcessMessages();
        if (Done()) return true;
        if (GetTickCount() - start > TimeoutMs) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// A job's pump points pump only once the pump interval is over since the last
// pump: a test that wants the next pump point to take what it just queued
// lets the interval pass first, as a user's click does during a job.
inline void PassPumpInterval() { Sleep(Application->PumpIntervalMs() + 5); }
