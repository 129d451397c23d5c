// One main window per user session. A start while the program already runs
// hands its paths to the running window (WM_COPYDATA) and ends; the running
// window takes them only from a process of the same user with the same rights.
//
// The message filter stays as it is: a less privileged process that gets a
// WM_COPYDATA through must still not fill the list of an elevated shredder.
// The sender's window handle in the message is only what the sender claims,
// so the receiver checks the process that owns that window and then asks that
// window whether it sent exactly these bytes.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "base/WinHandles.h"

// The session's named mutex, held by the process that shows the main window.
class TSingleWindowLock {
public:
    TSingleWindowLock();
    TSingleWindowLock(const TSingleWindowLock&) = delete;
    TSingleWindowLock& operator=(const TSingleWindowLock&) = delete;
    // This process is the one that shows the main window.
    bool Owned() const { return FbOwned; }
    // Takes the lock once the process holding it has ended; true when held.
    bool TryTake();

private:
    TKernelHandle FMutex;
    bool FbOwned = false;
};

// When another process holds Lock: hands Paths to its main window (class
// WindowClass) and returns true once that window took them; the caller then
// ends. False when this process is to show the main window itself: it holds
// the lock (at once or after the running one ended), or no running window
// took the paths within TimeoutMs, so that they are not lost.
bool HandOverToRunningWindow(TSingleWindowLock& Lock, const std::wstring& WindowClass,
                             const std::vector<std::wstring>& Paths, DWORD TimeoutMs = 15000);

// The receiving side, for the main window's WM_COPYDATA (sent to Self): true
// with Paths when it is a hand-over from a process of this user with these
// rights that confirms it sent exactly this. Anything else is refused.
bool ReceiveHandOver(HWND Self, WPARAM WParam, LPARAM LParam, std::vector<std::wstring>& Paths);

// The WM_COPYDATA a later start sends (its dwData and its bytes), for tests
// that play a process forging one.
constexpr ULONG_PTR kHandOverTag = 0x5A54484F;  // "ZTHO"
std::vector<BYTE> HandOverPayload(const std::vector<std::wstring>& Paths);

// Whether process ProcessId runs as this process's user, at its integrity
// level and with its elevation.
bool SameUserAndRights(DWORD ProcessId);
