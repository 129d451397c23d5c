// Why a job left a file, an entry or a folder, and all that is said of it:
// one table, read by the job that counts, the window that lists and tells,
// and the record that writes it down.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// Why a file or an entry of the job was not shredded.
enum class TLeftReason {
    Link,              // a link, left untouched
    Unreachable,       // a listed name no path can reach
    UnreachableFolder, // a listed folder whose name no path can reach
    NotOverwritten,    // removed or at restart, but its bytes were not overwritten
    NotRemoved,        // still there, the restart request refused too
    KeptRunning,       // a program runs it, and the user kept that program running
    OtherNames,        // it has other names (hard links) whose content it is too
    Changed,           // someone else kept changing it while it was shredded
    ChangedSinceListed,// a file whose name led to another object at the job than the count listed
    EntryUnreachable,  // a list entry the walk could not reach at all
    FolderUnlisted,    // a folder in the selection that could not be listed
    FolderHidesNames,  // a folder that would not go, its listing empty: it holds
                       // names the listing does not show (Wine hides dangling links)
    EntryNotFound,     // a list entry that was not there at all at Start
    EntryChanged,      // a list entry whose path opens another object than the one listed
    FolderGained,      // a folder that holds entries added after the count
    FolderNotRemoved,  // a chosen folder, emptied, that the system would not remove (in use)
};

// One file, entry or folder the job left, as the job met it.
struct TLeftFile {
    std::wstring Path;
    TLeftReason Reason = TLeftReason::NotOverwritten;
    // Handed to the system for deletion at the next restart, unoverwritten.
    bool bAtRestart = false;
    // Its file index as the job saw it (0: not known): listed again, the
    // entry is known by it.
    uint64_t Index = 0;
    // The system's reason where it gave one (ERROR_SUCCESS otherwise).
    DWORD Error = ERROR_SUCCESS;
    bool operator==(const TLeftFile& Other) const
    {
        return Path == Other.Path && Reason == Other.Reason && bAtRestart == Other.bAtRestart;
    }
};

// What a job did with its files, counted by outcome: success only when every
// file was overwritten and is gone, and every entry and folder was reached.
// Each reason's counter is named in the table below.
struct TJobTally {
    unsigned Links = 0;             // links left untouched
    unsigned Unreachable = 0;       // names no path can reach
    unsigned NotOverwritten = 0;    // removed or at restart, but not overwritten
    unsigned NotRemoved = 0;        // still there, the restart request refused
    unsigned KeptRunning = 0;       // program files whose program the user kept running: untouched
    unsigned OtherNames = 0;        // files with other names, left unwritten
    unsigned Changed = 0;           // files someone else kept changing, left
    unsigned ChangedSinceListed = 0;  // files whose name led to another object at the job
    unsigned EntriesUnreachable = 0;
    unsigned FoldersUnlisted = 0;
    unsigned FoldersHidingNames = 0;
    unsigned FoldersUnreachable = 0;  // listed folders whose names no path can reach
    unsigned EntriesNotFound = 0;     // list entries not there at Start
    unsigned EntriesChanged = 0;      // list entries whose path opens another object now
    unsigned FoldersGained = 0;       // folders holding entries added after the count
    unsigned FoldersNotRemoved = 0;   // chosen folders, emptied, that would not go
    unsigned AtRestart = 0;           // handed to the system for the next restart
    unsigned Shredded = 0;            // overwritten, and gone or handed to the next restart
    unsigned Stopped = 0;             // the file in hand at a Stop: under its own name, partly overwritten
    unsigned Absent = 0;              // gone before the job came to them

    // One more left for Reason.
    void Count(TLeftReason Reason);
    // Files left, the one a Stop left in hand aside.
    unsigned Left() const;
    // Entries and folders left whose files the job could not see.
    unsigned LeftUnseen() const;
};

// What the table says of a reason.
struct TLeftReasonRow {
    TLeftReason Reason;
    unsigned TJobTally::*Counter;
    // Files: counted among the files left; Unseen: among the entries and
    // folders left as they are; Apart: a line of its own.
    enum TGroup { Files, Unseen, Apart } Group;
    // The word its row shows in the list's Size column (50 pixels), or none
    // for what is never listed again.
    const wchar_t* Word;
    // Its line in the result and the record: "<path>: <Text>".
    const wchar_t* Text;
    // The summary's words after the number, for one and for many.
    const wchar_t* One;
    const wchar_t* Many;
    // What is left is a folder (the record counts folders apart).
    bool bFolder = false;
};

// Every reason, in the order the summary names them.
const std::vector<TLeftReasonRow>& LeftReasonRows();
const TLeftReasonRow& LeftReasonRow(TLeftReason Reason);

// The word and the line of one file left, with what the system said of it.
struct TLeftWording {
    std::wstring Word;
    std::wstring Text;
};
TLeftWording LeftWording(const TLeftFile& Left);

// The summary of a tally's left files ("3 files were not shredded: ...") and
// of its unseen entries and folders ("1 entry was left as it is: ..."); empty
// where nothing is counted.
std::wstring LeftFilesSummary(const TJobTally& Tally);
std::wstring LeftUnseenSummary(const TJobTally& Tally);
