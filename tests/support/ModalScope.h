// Plays the user for every modal box and picker while it lives, through the
// one modal seam (base/Modal.h).
#pragma once

#include <utility>

#include "base/Modal.h"

class TModalScope {
public:
    explicit TModalScope(TModalAnswerer Answerer) : FOld(SetModalAnswerer(std::move(Answerer))) {}
    ~TModalScope() { SetModalAnswerer(std::move(FOld)); }
    TModalScope(const TModalScope&) = delete;
    TModalScope& operator=(const TModalScope&) = delete;

private:
    TModalAnswerer FOld;
};
