// Owning handles: moved, never copied, and the object freed exactly once.
#include <doctest/doctest.h>

#include <type_traits>

#include "base/WinHandles.h"

TEST_CASE("owning handles cannot be copied, only moved")
{
    static_assert(!std::is_copy_constructible_v<TGdiObject<HFONT>>);
    static_assert(!std::is_copy_assignable_v<TGdiObject<HFONT>>);
    TGdiObject<HBRUSH> a(CreateSolidBrush(RGB(1, 2, 3)));
    HBRUSH raw = a.Get();
    TGdiObject<HBRUSH> b(std::move(a));
    CHECK(a.Get() == nullptr);
    CHECK(b.Get() == raw);
    LOGBRUSH lb{};
    CHECK(GetObjectW(raw, sizeof(lb), &lb) == sizeof(lb));  // still alive after the move
    b.Reset();
    CHECK(GetObjectW(raw, sizeof(lb), &lb) == 0);  // deleted exactly once
}
