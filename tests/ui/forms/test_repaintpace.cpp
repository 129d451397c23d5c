// The repaint pace both windows use during a job: when it holds a window,
// and that its timer always lets the window show the last state.
#include <doctest/doctest.h>

#include <windows.h>

#include "tests/ui/forms/FormsTest.h"
#include "ui/RepaintPace.h"

namespace {
// Plays the window: the first callback takes the hold or refuses it, the second ends it, and both
// count their calls. Pace comes last so that the members its callbacks touch are built before it
// and destroyed after it. The callbacks keep this, so the object must not be copied or moved.
struct TPaced {
    int Holds = 0;
    int Releases = 0;
    bool bCanHold = true;
    bool bHeld = false;
    TRepaintPace Pace{[this] {
                          if (!bCanHold) return false;
                          ++Holds;
                          bHeld = true;
                          return true;
                      },
                      [this] {
                          ++Releases;
                          bHeld = false;
                      }};
};
}  // namespace

TEST_CASE("the repaint pace: the first change shows at once, the next within the interval is held until the timer")
{
    InitApplication();
    TPaced p;
    p.Pace.SetInterval(200);
    p.Pace.BeforeChange();
    CHECK_FALSE(p.bHeld);
    p.Pace.BeforeChange();
    CHECK(p.bHeld);
    p.Pace.BeforeChange();
    // A change that comes while the window is already held does not hold it a second time.
    CHECK(p.Holds == 1);
    CHECK(PumpUntil([&] { return !p.bHeld; }, 2000));
    CHECK(p.Releases == 1);

    SUBCASE("a deferred change is held at once, whenever it comes")
    {
        // 250 ms is past the interval of 200, so a plain change would show here; a deferred one is
        // held all the same.
        Sleep(250);
        p.Pace.DeferChange();
        CHECK(p.bHeld);
        CHECK(PumpUntil([&] { return !p.bHeld; }, 2000));
    }
    SUBCASE("Release shows the held state at once")
    {
        p.Pace.DeferChange();
        REQUIRE(p.bHeld);
        p.Pace.Release();
        CHECK_FALSE(p.bHeld);
        p.Pace.Release();
        // One release came from the timer above and one from the first Release here; the second
        // Release found nothing held and called nothing.
        CHECK(p.Releases == 2);
    }
    SUBCASE("an interval of 0, or a window that cannot be held, shows every change at once")
    {
        p.Pace.SetInterval(0);
        p.Pace.DeferChange();
        p.Pace.BeforeChange();
        p.Pace.BeforeChange();
        CHECK_FALSE(p.bHeld);
        p.Pace.SetInterval(200);
        p.bCanHold = false;
        p.Pace.DeferChange();
        p.Pace.BeforeChange();
        CHECK_FALSE(p.bHeld);
        // The one hold is from the shared opening steps, which doctest runs again for each
        // subcase.
        CHECK(p.Holds == 1);
    }
}
