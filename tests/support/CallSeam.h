// A test's own step at the exact moment the program makes one system call:
// the program's calls go through this executable's import table, which a
// seam points at itself while it lives, so that a swap from the Linux side
// lands between the program's calls, every run. Steps run on the program's
// own thread, inside its call; one seam of a kind at a time.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

// What every seam shares: which calls it picks, how many are left, what a
// step threw (the call may come from a destructor, so nothing is thrown on).
class TCallSeam {
public:
    // Name: the object's name as the system keeps it (ObjectName).
    using TPick = std::function<bool(const std::wstring& Name)>;
    using TStep = std::function<void(const std::wstring& Name)>;

    TCallSeam(const TCallSeam&) = delete;
    TCallSeam& operator=(const TCallSeam&) = delete;

    // How many calls the steps ran at.
    unsigned Fired() const { return FFired; }
    const std::string& Failure() const { return FFailure; }

protected:
    TCallSeam(const char* Dll, const char* Function, void* Replacement, unsigned Times);
    ~TCallSeam();
    // The import table as it was; before a seam forgets itself.
    void Restore();
    // Whether the call on Name is one to step in at; counts it when it is.
    bool Takes(const TPick& Picks, const std::wstring& Name);
    void Run(const TStep& Step, const std::wstring& Name);
    void Done() { FbInStep = false; }
    void* Original() const { return FOriginal; }

private:
    void** FSlot;
    void* FOriginal;
    unsigned FLeft;
    unsigned FFired = 0;
    bool FbInStep = false;
    std::string FFailure;
};

// Around the close of the first Times files whose name Picks: Before, the
// close, After (either may be empty). The steps' own closes pass through.
class TCloseSeam : public TCallSeam {
public:
    TCloseSeam(TPick Picks, TStep Before, TStep After, unsigned Times = 1);
    ~TCloseSeam();

private:
    static BOOL WINAPI Close(HANDLE Object);
    TPick FPicks;
    TStep FBefore, FAfter;
};

// Just before the first Times renames through a handle (NtSetInformationFile,
// FileRenameInformation) onto a new name that Picks: Before, given the
// renamed file's name as the system keeps it and the new name as asked.
class TRenameSeam : public TCallSeam {
public:
    using TRenameStep = std::function<void(const std::wstring& File, const std::wstring& NewName)>;
    TRenameSeam(TPick Picks, TRenameStep Before, unsigned Times = 1);
    ~TRenameSeam();

private:
    static LONG NTAPI SetInformation(HANDLE File, void* Status, void* Info, ULONG Length, int Class);
    TPick FPicks;
    TRenameStep FBefore;
};

// Whether the last part of a name is one of the engine's temporary names
// (1070E08F and a number).
bool IsTemporaryName(const std::wstring& Name);
