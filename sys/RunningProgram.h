// The running program whose executable is a given file: found among the
// processes and ended only when the user agrees, so that its file can be
// shredded.
#pragma once

#include <functional>
#include <string>

#include "fs/LinkCheck.h"

// Asks the user whether the running program Program may be ended; true ends it.
using TAskEndProgram = std::function<bool(const std::wstring& Program)>;

// What ReleaseRunningExe found and did.
enum class TRelease {
    NoneRunning,  // no other process runs that very file
    Ended,        // the user agreed, and the process was ended
    Kept,         // the user said No (or could not be asked): it runs on
};

// Looks for the running process whose executable is the file Chosen is (the
// same file on the disk, not a name that differs only in letter case) and
// asks Ask, naming it as FileAdd, whether to end it. Never ends the calling
// process itself, nor anything unasked.
TRelease ReleaseRunningExe(const TFileIdentity& Chosen, const std::wstring& FileAdd, const TAskEndProgram& Ask);
