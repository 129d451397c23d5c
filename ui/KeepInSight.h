// Puts the windows a window owns back over it on the screen, for the main
// window to call while a job runs after the focus has come to it.
#pragma once

#include <windows.h>

// The visible windows Owner owns (directly or through one another) are
// raised on the screen again, in the order they have above it. Under Wine
// without a window manager (its virtual desktop, or unmanaged windows) the
// window that takes the focus is raised on the screen over every other,
// while Wine's own order, the one the system answers with, still has the
// owned windows above it (docs/wine.md). On Windows they are above it
// already, and this changes nothing there.
void KeepOwnedInSight(HWND Owner);
