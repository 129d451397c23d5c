// Per-object window procedures without machine-code thunks: a fixed pool of
// static trampolines, each bound to one slot, that forward to one object.
#pragma once

#include <windows.h>

#include <functional>

using TWndMethod = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// A plain WNDPROC that the system can call and that forwards every call to
// one object's method. Uncopyable; the slot goes back to the pool on
// destruction. An exception thrown by the method never leaves the
// trampoline: it is handed to HandleCallbackException (Exception.h) and the
// message gets 0.
class TObjectInstance {
public:
    // Raises EOutOfResources when all kMaxInstances slots are taken.
    explicit TObjectInstance(TWndMethod Method);
    ~TObjectInstance();
    TObjectInstance(const TObjectInstance&) = delete;
    TObjectInstance& operator=(const TObjectInstance&) = delete;

    WNDPROC Proc() const { return FProc; }

    static constexpr int kMaxInstances = 64;
    // Slots in use right now (for tests of the pool).
    static int InUse();

private:
    int FSlot;
    WNDPROC FProc;
};

// A hidden message-only window whose procedure is one object's method; what
// timers and other non-visual components receive their messages through.
class TUtilWindow {
public:
    explicit TUtilWindow(TWndMethod Method);
    ~TUtilWindow();
    TUtilWindow(const TUtilWindow&) = delete;
    TUtilWindow& operator=(const TUtilWindow&) = delete;

    HWND Handle() const { return FHandle; }

private:
    TObjectInstance FInstance;
    HWND FHandle = nullptr;
};
