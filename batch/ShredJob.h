// One shred job's policy, beside the runner that walks it: each file the walk
// hands on is shredded by the engine, its outcome counted, and the folders the
// job empties are removed, within what the folder guard allows. The main
// window wires it to the runner and words the result; the rules live here.
#pragma once

#include <windows.h>

#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shred/Obj_FileDsty.h"
#include "batch/FolderGuard.h"
#include "batch/LeftReasons.h"

// Whether the engine's outcome leaves the file, and why. Every end the
// engine knows is decided here, so a new one cannot pass unnoticed.
bool LeftReasonOf(const TShredOutcome& Outcome, TLeftReason& Reason);

class TShredJob {
public:
    // The engine is the owner's and outlives the job.
    explicit TShredJob(TFilesDestroy& Engine);

    // A new job: the tally at zero, the system's folders to be read anew.
    void Begin();

    // Shreds one file the walk handed on and counts what became of it; its
    // folder is remembered for the entry's end. A file renamed and deleted is
    // counted once its folder's listing shows its temporary name gone: one
    // listing for the files the walk handed on from that folder in a row,
    // read when the walk moves on (or at a folder entry's end, or at ConfirmAndCountAll).
    // Listed: the entry as the walk listed it, its folder held (the walk's
    // Listed); the engine acts on that, and FileAdd is what is shown and
    // counted. Without one, FileAdd is looked up once.
    // EntryNo: the list entry the file belongs to, as the owner numbers them
    // (StoppedInHand gives it back).
    void ShredFile(const std::wstring& FileAdd, const TListedEntry* Listed = nullptr, size_t EntryNo = 0);
    // A listed name that no path reaches (bFolder: a folder's): counted,
    // nothing touched. A job counts such a name it left again the same way,
    // never resolving it as a path.
    void CountUnreachable(const std::wstring& FileAdd, bool bFolder = false);
    // A list entry that is not there at all at Start: counted and named.
    void CountMissing(const std::wstring& Path);
    // A list entry whose path opens another object than the one listed:
    // counted and named, nothing it leads to touched.
    void CountChanged(const std::wstring& Path);
    // An entry the walk could not reach, or a folder in it the walk could not
    // list (Error: the system's reason): counted and kept, nothing in it touched.
    void CountUnread(const std::wstring& Path, bool bFolder, DWORD Error);
    // A list entry is done; a folder entry's files are counted first (a file
    // entry's are counted with the rest of their folder's). Only folders the
    // user chose go: a folder entry leaves no empty tree (never through a
    // link); after a stop only the folders its shredded files emptied go. The
    // folder that holds an entry (a file entry's folder, a folder entry's
    // parent) is never removed: the user chose what is in it, not the folder
    // (a removed %TEMP% breaks the programs that write there).
    // Expected: what the entry was when it was listed; a folder entry whose
    // path opens another folder by now removes nothing.
    void EntryFinished(const std::wstring& ItemText, bool bStopped, const TListedIdentity& Expected = {});

    // Confirms and counts every file met so far: the owner calls it once the
    // walk is over, whether every entry finished or the walk broke off.
    void ConfirmAndCountAll();

    // Complete after ConfirmAndCountAll.
    const TJobTally& Tally() const { return FTally; }
    // Everything the job left, in the order it met it (complete after
    // ConfirmAndCountAll); what a Stop kept the job from reaching is not in it.
    const std::vector<TLeftFile>& Left() const { return FLeft; }
    // The files a Stop caught in flight (complete after ConfirmAndCountAll):
    // each stays under its own name, partly overwritten. Index: the file's
    // own (0 when no open showed it); EntryNo as ShredFile was given it.
    struct TStoppedFile {
        std::wstring Path;
        uint64_t Index = 0;
        size_t EntryNo = 0;
    };
    const std::vector<TStoppedFile>& StoppedInHand() const { return FStopped; }

    // Files shredded at once: while one waits for the disk, the others'
    // passes go on (measured by bench/zt_batch_bench inflight).
    static constexpr unsigned FilesInFlight = 8;

private:
    // Counts what the job left for Reason, and keeps it to be named and listed.
    void RecordLeft(const std::wstring& Path, TLeftReason Reason, bool bAtRestart = false, uint64_t Index = 0,
                    DWORD Error = ERROR_SUCCESS);
    // Counts one file's outcome, and keeps it when it leaves the file.
    void Count(const std::wstring& FileAdd, const TShredOutcome& Outcome);
    // The walk has come to a file of Folder: the files held from another
    // folder are set aside, to be counted once they have ended. The files met
    // are held, to be counted in the order met.
    // FolderIndex: the folder's file index, when the walk held it (0: unknown).
    void HoldIn(const std::wstring& Folder, uint64_t FolderIndex);
    // Waits for every file in flight and counts every file met so far.
    void CountHeld();
    // The files held so far, of one folder, set aside as a batch.
    void SetAsideHeld();
    // Counts the batches whose files have all ended, in the order met, up
    // to the first with a file in flight.
    void CountEnded();

    struct THeldFile {
        std::wstring Path;
        TFilesDestroy::TPending Pending;
        TShredOutcome Outcome;
        bool bUnreachable = false;
        bool bFolder = false;
        size_t EntryNo = 0;
    };

    TFilesDestroy& FEngine;
    TJobTally FTally;
    std::vector<TLeftFile> FLeft;
    std::vector<TStoppedFile> FStopped;
    // The system's folders as they are during this job, read at its first removal.
    TFolderGuard& Guard();
    std::optional<TFolderGuard> FGuard;
    // Folders of the entry's shredded files, as the walk spelt them: removed
    // at the entry's end, when the walk has let go of them (under Wine an
    // open listing keeps its folder) and the entry says which are chosen.
    std::set<std::wstring> FShreddedDirs;
    std::wstring FLastDir;
    // The last file shredded, as the walk spelt it: an entry that is that
    // file is a file entry.
    std::wstring FLastFile;
    // The files met in FHeldDir since the walk came to it, in their order.
    std::wstring FHeldDir;
    uint64_t FHeldIndex = 0;
    std::vector<THeldFile> FHeld;
    // The folders met before, each with its files, in their order, waiting
    // to be counted.
    struct TBatch {
        std::wstring Dir;
        uint64_t FolderIndex = 0;
        std::vector<THeldFile> Files;
    };
    std::deque<TBatch> FBatches;
    // Confirms a batch's deletions from one listing of its folder and counts its files.
    void CountBatch(TBatch& Batch);
    // Whether every file of Batch has ended.
    static bool Ended(const TBatch& Batch);
    // The folders of the entry in hand where the job left something (a file
    // left or at the restart, a folder it could not read): such a folder
    // stays for that, not for what came after the count.
    std::set<std::wstring> FKeptDirs;
};
