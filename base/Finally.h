// Runs an action when a scope ends, however it ends: the one scope guard of
// the program, for what no owning wrapper covers (a flag to clear, a list to
// let repaint again).
#pragma once

#include <utility>

template <class F>
class TFinally {
public:
    explicit TFinally(F Action) : FAction(std::move(Action)) {}
    ~TFinally() { FAction(); }
    TFinally(const TFinally&) = delete;
    TFinally& operator=(const TFinally&) = delete;

private:
    F FAction;
};
template <class F>
TFinally(F) -> TFinally<F>;
