// A second process for tests that need a file held by someone else (the
// shredding engine's helper, tests/shred/ShredHelper.cpp), and the system's
// delete-at-restart list that such a file ends up on.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

class TempDir;

// The helper executable, built beside the shredding engine's tests.
std::wstring ShredHelperExe();

// A child process, ended when the test is done with it.
class TChild {
public:
    // Starts Exe with Args; with bWaitReady, a fresh event name is appended
    // to Args and the constructor waits until the child sets it (it holds its
    // file then). Throws std::runtime_error when it cannot start or get ready.
    TChild(const std::wstring& Exe, const std::wstring& Args, bool bWaitReady = true);
    ~TChild();
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;

    bool Running() const;
    // The exit code once it has ended within Ms, or nothing.
    std::optional<DWORD> ExitCode(DWORD Ms) const;

private:
    HANDLE FProcess = nullptr;
};

// The system's delete-at-restart list as (source, target) pairs.
std::vector<std::pair<std::wstring, std::wstring>> PendingRenames();
// Path is on that list for deletion (an empty target).
bool DeletionPending(const std::wstring& Path);

// Takes a test folder's entries out of the delete-at-restart list again, so
// that the prefix's next boot does not act on them.
class TPendingCleanup {
public:
    explicit TPendingCleanup(const TempDir& Dir);
    // For a folder the test did not make itself (one made on the Linux side).
    explicit TPendingCleanup(const std::wstring& Folder);
    ~TPendingCleanup();
    TPendingCleanup(const TPendingCleanup&) = delete;
    TPendingCleanup& operator=(const TPendingCleanup&) = delete;

private:
    std::wstring FPrefix;
};
