#include "batch/Obj_ProgressSink.h"

namespace {

// One program, one kind of progress window: set once by the windows (or by a
// test), read by every runner's constructor on the one thread.
TProgressWindowMaker g_ProgressWindowMaker = nullptr;

}  // namespace

TProgressWindowMaker SetProgressWindowMaker(TProgressWindowMaker Maker)
{
    TProgressWindowMaker old = g_ProgressWindowMaker;
    g_ProgressWindowMaker = Maker;
    return old;
}

TProgressWindowMaker ProgressWindowMaker() { return g_ProgressWindowMaker; }
