// An executable built without the skin resource: asking for it is an error
// that reaches the caller, as start-up relies on.
#include <doctest/doctest.h>

#include "base/Exception.h"
#include "sys/ShellHelpers.h"

TEST_CASE("GetSkinResourceStream raises the resource-not-found error when the program has no skin")
{
    try {
        GetSkinResourceStream();
        FAIL("no error raised");
    } catch (const EResNotFound& e) {
        CHECK(e.Message() == L"Resource MainSkinFile not found");
    }
}
