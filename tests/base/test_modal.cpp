// The one modal seam: a message box asked through it reaches the answerer
// installed, not the screen, and returns its answer.
#include <doctest/doctest.h>

#include <vector>

#include "base/Modal.h"
#include "tests/support/ModalScope.h"

TEST_CASE("message boxes go through the answerer and return its answer")
{
    std::vector<TModalRequest> asked;
    TModalScope modal([&](TModalRequest& R) {
        asked.push_back(R);
        return IDYES;
    });
    CHECK(ShowMessageBox(nullptr, L"Are you sure to cancel this operation?", L"Zentrill", 0x24) == IDYES);
    REQUIRE(asked.size() == 1);
    CHECK(asked[0].Style == 0x24u);
    CHECK(asked[0].Text == L"Are you sure to cancel this operation?");
}
