// A record of one shred job, written only when the user asks for it (the
// names of shredded files may be what the user wants gone): when and where
// it ran, the method as it is, each entry with its outcome, each file left
// with its reason, and the totals, as a UTF-8 text file.
#pragma once

#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "batch/ShredJob.h"

class TJobRecord {
public:
    // One entry of the list as the user saw it (a path, or "Recycle Bin"),
    // and the paths the job was given for it.
    struct TEntry {
        std::wstring Shown;
        std::vector<std::wstring> Paths;
    };
    // A file, entry or folder left, in the words the result uses for its reason.
    struct TLeft {
        std::wstring Path;
        std::wstring Reason;
    };

    // A job starts now with these entries; the engine makes Passes passes.
    void Begin(std::vector<TEntry> Entries, unsigned Passes);
    // A file the job met (shredded or not).
    void FileMet() { ++FFilesMet; }
    // The runner finished the path Path of an entry.
    void PathFinished(const std::wstring& Path) { FFinished.insert(Path); }
    // The job is over: what it left and its tally (after the job's ConfirmAndCountAll).
    void End(bool bStopped, const TJobTally& Tally, std::vector<TLeft> Left);

    bool Have() const { return FbHave; }
    // The record's text; Computer and User as the system names them.
    std::wstring Text(const std::wstring& Computer, const std::wstring& User) const;
    // Writes the text for this computer and user to Path (replacing a file
    // there) as UTF-8; the system's error code when that fails.
    DWORD SaveAs(const std::wstring& Path) const;
    // The name the save picker proposes: the job's start in it.
    std::wstring SuggestedName() const;
    // Whether Folder is one the job worked in: one of its entries, a folder
    // inside one, or the folder that held one; by the spelling the list gave
    // them, letter case aside.
    bool WorkedIn(const std::wstring& Folder) const;

private:
    std::wstring EntryOutcome(const TEntry& Entry) const;

    bool FbHave = false;
    FILETIME FStarted{};
    FILETIME FEnded{};
    unsigned FPasses = 0;
    std::vector<TEntry> FEntries;
    std::set<std::wstring> FFinished;
    unsigned FFilesMet = 0;
    bool FbStopped = false;
    TJobTally FTally;
    std::vector<TLeft> FLeft;
};

// This computer's name and the user this process runs as (DOMAIN\name).
std::wstring RecordComputerName();
std::wstring RecordUserName();
