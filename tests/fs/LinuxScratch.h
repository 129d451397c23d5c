// A fresh folder per call inside the tree the fixture made on the Linux side
// (ZT_ODD_TREES), for tests whose links and swaps are made from there while a
// handle is held. The fixture's clean-up removes it from the Linux side, links
// and all, so that no Windows removal ever follows one of them.
#pragma once

#include <windows.h>

#include <string>

#include "tests/support/TempDir.h"

inline std::wstring LinuxScratch()
{
    static unsigned Count = 0;
    const std::wstring Path = FixtureFolder("ZT_ODD_TREES") + L"\\scratch\\" + std::to_wstring(GetCurrentProcessId()) +
                              L"-" + std::to_wstring(GetTickCount()) + L"-" + std::to_wstring(++Count);
    MakeDirs(Path);
    return Path;
}
