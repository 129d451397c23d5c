// A slim lock held for a scope. Slim locks and their condition variables
// wait without a round trip to the Wine server, unlike events and mutexes.
#pragma once

#include <windows.h>

class TLockHeld {
public:
    explicit TLockHeld(SRWLOCK& Lock) : FLock(Lock) { AcquireSRWLockExclusive(&FLock); }
    ~TLockHeld() { ReleaseSRWLockExclusive(&FLock); }
    TLockHeld(const TLockHeld&) = delete;
    TLockHeld& operator=(const TLockHeld&) = delete;

private:
    SRWLOCK& FLock;
};
