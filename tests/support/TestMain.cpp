// The main of every test executable: doctest with the process's own arguments.
#define DOCTEST_CONFIG_IMPLEMENT
#include <doctest/doctest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "base/SysUtils.h"

int wmain(int argc, wchar_t** argv)
{
    // Errors from Wine's own dialogs would block an unattended run.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(WideToUtf8(argv[i]));
    std::vector<const char*> ptrs;
    for (auto& a : args) ptrs.push_back(a.c_str());
    doctest::Context context(int(ptrs.size()), ptrs.data());
    return context.run();
}
