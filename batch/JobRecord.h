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
        bool bFolder = false;  // a folder left (unlisted, unreachable), not a file
    };
    // What a Stop kept the job from: a path and how many files it holds.
    struct TNotReached {
        std::wstring Path;
        unsigned Files = 1;
    };

    // A job starts now with these entries; the engine makes Passes passes.
    void Begin(std::vector<TEntry> Entries, unsigned Passes);
    // A file the job met (shredded or not), as the walk spelt it.
    void FileMet(const std::wstring& Path);
    // The runner finished the path Path of an entry; a path a Stop cut short
    // is never finished.
    void PathFinished(const std::wstring& Path) { FFinished.insert(Path); }
    // The job is over: what it left (the file a Stop left in hand among it),
    // what a Stop kept it from, and its tally (after the job's ConfirmAndCountAll).
    void End(bool bStopped, const TJobTally& Tally, std::vector<TLeft> Left, std::vector<TNotReached> NotReached = {});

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
    std::wstring EntryOutcome(size_t Index) const;
    // The entry Path belongs to, or FEntries.size().
    size_t EntryOf(const std::wstring& Path);

    bool FbHave = false;
    FILETIME FStarted{};
    FILETIME FEnded{};
    unsigned FPasses = 0;
    std::vector<TEntry> FEntries;
    std::set<std::wstring> FFinished;
    unsigned FFilesMet = 0;
    // The files met of each entry, and the entry the last one belonged to:
    // the walk goes entry by entry.
    std::vector<unsigned> FMetIn;
    size_t FLastEntry = 0;
    bool FbStopped = false;
    TJobTally FTally;
    std::vector<TLeft> FLeft;
    std::vector<TNotReached> FNotReached;
};

// This computer's name and the user this process runs as (DOMAIN\name).
std::wstring RecordComputerName();
std::wstring RecordUserName();
