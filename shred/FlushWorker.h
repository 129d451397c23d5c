// Forces a file's written data to the disk on a thread of its own, so that
// the thread that asked, the windows' thread, keeps answering while the disk
// works; the caller goes on only once the data is there.
#pragma once

#include <windows.h>

#include <functional>

class TFlushWorker {
public:
    TFlushWorker() = default;
    ~TFlushWorker();
    TFlushWorker(const TFlushWorker&) = delete;
    TFlushWorker& operator=(const TFlushWorker&) = delete;

    // FlushFileBuffers(File), made on the worker's thread; returns its result
    // once it is over. Meanwhile Pump, when set, is called every slice of the
    // pump interval (base/PumpPacer.h). An error from Pump ends the pumping
    // and reaches the caller once the flush is over: File is not given back
    // while the worker still uses it. Without a thread of its own (none could
    // be made) the flush is made on the calling thread.
    bool Flush(HANDLE File, const std::function<void()>& Pump);

    // FlushFileBuffers(File) on the calling thread, as every worker makes it;
    // the engine's files in flight are flushed so on their own threads.
    static BOOL FlushNow(HANDLE File);

    // For tests: what every worker and FlushNow call in place of
    // FlushFileBuffers, on their own threads (nullptr: FlushFileBuffers again).
    using TFlushCall = BOOL(WINAPI*)(HANDLE File);
    static void SetFlushCallForTests(TFlushCall Call);
    // For tests: how often the workers of this process have pumped while a
    // flush was in progress, beside the pumps their callers make themselves.
    static unsigned PumpsWhileFlushing();

private:
    static DWORD WINAPI ThreadMain(void* Self);
    void Serve();
    bool Started();

    SRWLOCK FLock = SRWLOCK_INIT;
    CONDITION_VARIABLE FWake = CONDITION_VARIABLE_INIT;
    CONDITION_VARIABLE FDone = CONDITION_VARIABLE_INIT;
    HANDLE FThread = nullptr;
    // The file in hand, null between flushes; guarded by FLock.
    HANDLE FFile = nullptr;
    bool FbBusy = false;
    bool FbQuit = false;
    bool FbResult = false;
};
