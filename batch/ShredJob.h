// One shred job's policy, beside the runner that walks it: each file the walk
// hands on is shredded by the engine, its outcome counted, and the folders the
// job empties are removed, within what the folder guard allows. The main
// window wires it to the runner and words the result; the rules live here.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "shred/Obj_FileDsty.h"
#include "sys/FolderGuard.h"

// What a job did with its files, counted by outcome: success only when every
// file was overwritten and is gone.
struct TJobTally {
    unsigned Links = 0;           // links left untouched
    unsigned Unreachable = 0;     // names no path can reach
    unsigned NotOverwritten = 0;  // removed or at restart, but not overwritten
    unsigned NotRemoved = 0;      // still there, the restart request refused
    unsigned AtRestart = 0;       // handed to the system for the next restart
    unsigned OtherNames = 0;      // files with other names, left unwritten
    unsigned Changed = 0;         // files someone else kept changing, left

    void Add(const TShredOutcome& Outcome);
    unsigned Left() const { return Links + Unreachable + NotOverwritten + NotRemoved + OtherNames + Changed; }
};

class TShredJob {
public:
    // The engine is the owner's and outlives the job.
    explicit TShredJob(TFilesDestroy& Engine);

    // A new job: the tally at zero, the system's folders read anew.
    void Begin();

    // Shreds one file the walk handed on and counts what became of it; its
    // folder is remembered for the entry's end.
    void ShredFile(const std::wstring& FileAdd);
    // A listed name that no path reaches: counted, nothing touched.
    void CountUnreachable(const std::wstring& FileAdd);
    // A list entry is done. Only folders the user chose go: a folder entry
    // leaves no empty tree (never through a link); after a stop only the
    // folders its shredded files emptied go. The folder that holds an entry
    // (a file entry's folder, a folder entry's parent) is never removed: the
    // user chose what is in it, not the folder (a removed %TEMP% breaks the
    // programs that write there).
    void EntryFinished(const std::wstring& ItemText, bool bStopped);

    const TJobTally& Tally() const { return FTally; }

private:
    TFilesDestroy& FEngine;
    TJobTally FTally;
    TFolderGuard FGuard;
    // Folders of the entry's shredded files, as the walk spelt them: removed
    // at the entry's end, when the walk has let go of them (under Wine an
    // open listing keeps its folder) and the entry says which are chosen.
    std::unordered_set<std::wstring> FShreddedDirs;
    std::wstring FLastDir;
};
