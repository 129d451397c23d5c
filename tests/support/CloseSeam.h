// A test's own step at the exact moment the program closes a file: the
// program's CloseHandle goes through this executable's import table, which
// the seam points at itself while it lives, so that a swap from the Linux
// side lands between a close and the program's next call, every run.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

class TCloseSeam {
public:
    // Name: the object's name as the system keeps it (ObjectName), for the
    // file about to be closed.
    using TStep = std::function<void(const std::wstring& Name)>;

    // Before and After run around the close of the first Times files whose
    // name Picks, each at most once per close; either may be empty. The
    // steps' own closes pass straight through.
    TCloseSeam(std::function<bool(const std::wstring& Name)> Picks, TStep Before, TStep After, unsigned Times = 1);
    ~TCloseSeam();
    TCloseSeam(const TCloseSeam&) = delete;
    TCloseSeam& operator=(const TCloseSeam&) = delete;

    // How many closes the steps ran at.
    unsigned Fired() const { return FFired; }
    // What a step threw, if one did (a close may come from a destructor, so
    // nothing is thrown on).
    const std::string& Failure() const { return FFailure; }

private:
    static BOOL WINAPI Close(HANDLE Object);

    std::function<bool(const std::wstring&)> FPicks;
    TStep FBefore, FAfter;
    unsigned FLeft;
    unsigned FFired = 0;
    bool FbInStep = false;
    std::string FFailure;
};

// Whether the last part of an object's name is one of the engine's
// temporary names (1070E08F and a number).
bool IsTemporaryName(const std::wstring& Name);
