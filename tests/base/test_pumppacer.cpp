// The pump pacer on its own: when a paced pump is due.
#include <doctest/doctest.h>

#include <windows.h>

#include "base/PumpPacer.h"

TEST_CASE("the pump pacer: due at the first question, then only once its interval is over")
{
    TPumpPacer Long(60000);
    CHECK(Long.Due());
    CHECK_FALSE(Long.Due());
    Long.Restart();
    CHECK_FALSE(Long.Due());

    TPumpPacer Short(15);
    CHECK(Short.Due());
    CHECK_FALSE(Short.Due());
    Sleep(25);
    CHECK(Short.Due());
    CHECK_FALSE(Short.Due());
    Sleep(25);
    Short.Restart();
    CHECK_FALSE(Short.Due());

    TPumpPacer Every(0);
    CHECK(Every.Due());
    CHECK(Every.Due());
    CHECK(TPumpPacer().IntervalMs() == PumpIntervalMs);
}
