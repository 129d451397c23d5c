#include "shred/FlushWorker.h"

#include <atomic>
#include <exception>

#include "base/LockHeld.h"
#include "base/PumpPacer.h"

namespace {

// Read on the workers' threads; set by a test before any flush.
TFlushWorker::TFlushCall FlushCall = nullptr;
// Counted on the callers' threads.
std::atomic<unsigned> FlushPumps{0};

}  // namespace

BOOL TFlushWorker::FlushNow(HANDLE File) { return FlushCall ? FlushCall(File) : FlushFileBuffers(File); }

void TFlushWorker::SetFlushCallForTests(TFlushCall Call) { FlushCall = Call; }

unsigned TFlushWorker::PumpsWhileFlushing() { return FlushPumps.load(); }

TFlushWorker::~TFlushWorker()
{
    if (!FThread) return;
    {
        TLockHeld Held(FLock);
        FbQuit = true;
    }
    WakeConditionVariable(&FWake);
    WaitForSingleObject(FThread, INFINITE);
    CloseHandle(FThread);
}

bool TFlushWorker::Started()
{
    // Made at the first flush and kept: a thread per flush would cost a small
    // file's shredding more than its flushes take.
    if (!FThread) FThread = CreateThread(nullptr, 64 * 1024, &TFlushWorker::ThreadMain, this, 0, nullptr);
    return FThread != nullptr;
}

bool TFlushWorker::Flush(HANDLE File, const std::function<void()>& Pump)
{
    if (!Started()) return FlushNow(File) != FALSE;
    std::exception_ptr Error;
    AcquireSRWLockExclusive(&FLock);
    FFile = File;
    FbBusy = true;
    WakeConditionVariable(&FWake);
    while (FbBusy) {
        // Condition variables on a slim lock wait without a round trip to the
        // Wine server, unlike events: the wait costs a small file next to nothing.
        SleepConditionVariableSRW(&FDone, &FLock, Pump && !Error ? PumpIntervalMs : INFINITE, 0);
        if (!FbBusy || !Pump || Error) continue;
        ReleaseSRWLockExclusive(&FLock);
        ++FlushPumps;
        try {
            Pump();
        } catch (...) {
            Error = std::current_exception();
        }
        AcquireSRWLockExclusive(&FLock);
    }
    const bool bResult = FbResult;
    ReleaseSRWLockExclusive(&FLock);
    if (Error) std::rethrow_exception(Error);
    return bResult;
}

DWORD WINAPI TFlushWorker::ThreadMain(void* Self)
{
    static_cast<TFlushWorker*>(Self)->Serve();
    return 0;
}

void TFlushWorker::Serve()
{
    TLockHeld Held(FLock);
    for (;;) {
        while (!FbBusy && !FbQuit) SleepConditionVariableSRW(&FWake, &FLock, INFINITE, 0);
        if (FbQuit) return;
        const HANDLE File = FFile;
        ReleaseSRWLockExclusive(&FLock);
        const bool bResult = FlushNow(File) != FALSE;
        AcquireSRWLockExclusive(&FLock);
        FbResult = bResult;
        FFile = nullptr;
        FbBusy = false;
        WakeConditionVariable(&FDone);
    }
}
