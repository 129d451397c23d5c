// One shred job's policy, beside the runner that walks it: each file the walk
// hands on is shredded by the engine, its outcome counted, and the folders the
// job empties are removed, within what the folder guard allows. The main
// window wires it to the runner and words the result; the rules live here.
#pragma once

#include <string>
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

    void Add(const TShredOutcome& Outcome);
    unsigned Left() const { return Links + Unreachable + NotOverwritten + NotRemoved; }
};

class TShredJob {
public:
    // The engine is the owner's and outlives the job.
    explicit TShredJob(TFilesDestroy& Engine);

    // A new job: the tally at zero, the system's folders read anew.
    void Begin();

    // Shreds one file the walk handed on, counts what became of it, and
    // removes its folder when that file was the last thing in it.
    void ShredFile(const std::wstring& FileAdd);
    // A listed name that no path reaches: counted, nothing touched.
    void CountUnreachable(const std::wstring& FileAdd);
    // A list entry is done. The folders its walk kept busy are tried again;
    // a folder entry leaves no empty tree (not after a stop, never through a
    // link); the folder that holds the entry goes when empty.
    void EntryFinished(const std::wstring& ItemText, bool bStopped);

    const TJobTally& Tally() const { return FTally; }

private:
    TFilesDestroy& FEngine;
    TJobTally FTally;
    TFolderGuard FGuard;
    // Folders of shredded files that could not go while the walk listed them.
    std::vector<std::wstring> FBusyDirs;
};
