/*
 * Limits how often a window repaints: a change too soon after the last paint holds the window and
 * starts a timer, whose Release shows it again. Each successful FHold is matched by one FRelease,
 * at the latest in the destructor.
 */
#include "ui/RepaintPace.h"

TRepaintPace::TRepaintPace(std::function<bool()> Hold, std::function<void()> Release)
    : FHold(std::move(Hold)), FRelease(std::move(Release))
{
    FTimer.SetEnabled(false);
    FTimer.SetOnTimer([this](TObject*) { this->Release(); });
}

TRepaintPace::~TRepaintPace() { Release(); }

void TRepaintPace::SetInterval(unsigned Milliseconds)
{
    FInterval = Milliseconds;
    if (FInterval == 0) Release();
}

void TRepaintPace::BeforeChange()
{
    if (FbHeld) return;
    const ULONGLONG now = GetTickCount64();
    if (now - FLastPaint >= FInterval) {
        FLastPaint = now;
        return;
    }
    // With an interval of 80, a change 30 ms after the last paint is held for the remaining 50.
    Hold(UINT(FInterval - (now - FLastPaint)));
}

void TRepaintPace::DeferChange()
{
    if (!FbHeld && FInterval > 0) Hold(FInterval);
}

void TRepaintPace::Release()
{
    if (!FbHeld) return;
    FbHeld = false;
    FTimer.SetEnabled(false);
    FLastPaint = GetTickCount64();
    FRelease();
}

void TRepaintPace::Hold(UINT Remaining)
{
    try {
        FTimer.SetInterval(int(Remaining));
        FTimer.SetEnabled(true);
    } catch (...) {
        // Without a timer nothing would repaint later: keep painting at once.
        return;
    }
    if (!FHold()) {
        FTimer.SetEnabled(false);
        return;
    }
    FbHeld = true;
}
