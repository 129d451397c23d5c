// TFileProgress: the batch runner. Runs one shred job over a list of files and
// folders (a counting walk, then a processing walk), hands every file to its
// owner and drives the progress window, whose Stop ends the job. The runner
// knows the window only as its progress sink, made by the maker the windows
// install (batch/Obj_ProgressSink.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Classes.h"
#include "base/Language.h"
#include "base/Strings.h"
#include "batch/Obj_ProgressSink.h"
#include "batch/Obj_SearchEngine.h"

// The full path of one file to shred.
using TProceedOneFileEvent = std::function<void(const std::wstring& FileAdd)>;
// The same with the file as the count listed it, its folder held: the owner
// acts on Listed, and FileAdd is for showing and counting.
using TProceedListedEvent = std::function<void(const std::wstring& FileAdd, const TListedEntry& Listed)>;
// A listed name that no path reaches; bFolder: a folder's.
using TUnreachableNameEvent = std::function<void(const std::wstring& FileAdd, bool bFolder)>;
// A list entry that is done, exactly as it stood in the list.
using TItemTextRespondEvent = std::function<void(const std::wstring& ItemText)>;

// What the count found that the job will overwrite: the files, the folders
// that hold them and their bytes; and what it will leave as it is (links,
// which are removed as links or left, never written, and names no path
// reaches).
struct TJobCount {
    uint32_t Files = 0;
    uint32_t Folders = 0;
    uint64_t Bytes = 0;
    uint32_t Links = 0;
    uint32_t NoPath = 0;
    // Folder entries the count entered: the job removes what they leave empty.
    uint32_t FolderEntries = 0;
};

// One entry of a job, as it stands in the list (Text), and what tells it.
struct TJobEntry {
    std::wstring Text;
    // What it was when it entered the list: a path that opens another object
    // now is not followed (unknown: taken as it is).
    TListedIdentity Expected;
    // An entry listed in a folder held (the Recycle Bin's items): opened from
    // that folder's handle, never by its path.
    std::optional<TListedEntry> Listed;
};
// Asked once the files are counted and before any is handed on; false ends
// the job there, nothing touched.
using TConfirmJobEvent = std::function<bool(const TJobCount& Count)>;

// A file or a list entry a stopped job did not reach.
struct TUnreached {
    std::wstring Path;
    bool bEntry = false;  // a list entry not begun, as it stood in the list
    int64_t Size = 0;     // a file's size as the walk found it
    // What it was when the job's count listed it (an entry: when it entered the list).
    TListedIdentity Expected;
    // A file's: the list entry it belongs to, and what that entry was.
    std::wstring Owner;
    TListedIdentity OwnerExpected;
    uint32_t Files = 1;   // an entry's files, by the count
};

class TFileProgress : public TObject {
public:
    // Makes the progress window through the installed maker, then the search
    // engine; Lang only chooses the window's texts. With no maker installed
    // (or one that makes nothing) raises Exception.
    explicit TFileProgress(TLanguage Lang);
    ~TFileProgress() override;
    TFileProgress(const TFileProgress&) = delete;
    TFileProgress& operator=(const TFileProgress&) = delete;
    std::wstring ClassName() const override { return L"TFileProgress"; }

    // Runs one job over ObjsList in list order and returns when it is over or
    // stopped; an error from OnProceedOneFile or the walk ends the job and
    // reaches the caller. AllowCancel: the window offers Stop. Without an
    // OnProceedOneFile handler only an "Error" box is shown.
    // The count walks every entry once and keeps what it found, each file as
    // its folder listed it with that folder held; after the question the job
    // acts on exactly that, never on a second walk by path: what is added
    // meanwhile is not touched, what changed is left.
    void ProceedObj(TStrings* ObjsList, bool AllowCancel);
    void ProceedObj(const std::wstring& ObjAdd, bool AllowCancel);
    void ProceedObj(const std::vector<TJobEntry>& Entries, bool AllowCancel);

    // The file's percentage, shaped to take the shredding engine's progress.
    void RefreshOneProgress(uint8_t percent);

    // Bound to the progress window's OnStopNow; the owner also calls it to stop
    // a job as a confirmed Stop would.
    void StopNow(TObject* Sender);

    // The count's handler, bound to the search engine's OnListed, and the
    // job's, which takes what the count kept in its order.
    void CountFound(TObject* Sender, const std::wstring& BasePath, const TListedEntry& Found);
    void ProceedFound(TObject* Sender, const std::wstring& BasePath, const TListedEntry& Found);

    TNotifyEvent OnAbortProceed() const { return FOnAbortProceed; }
    void SetOnAbortProceed(TNotifyEvent Value) { FOnAbortProceed = std::move(Value); }
    TProceedOneFileEvent OnProceedOneFile() const { return FOnProceedOneFile; }
    void SetOnProceedOneFile(TProceedOneFileEvent Value) { FOnProceedOneFile = std::move(Value); }
    // When set, raised for each file instead of OnProceedOneFile.
    TProceedListedEvent OnProceedListed() const { return FOnProceedListed; }
    void SetOnProceedListed(TProceedListedEvent Value) { FOnProceedListed = std::move(Value); }
    // A listed name that no path reaches ("..\out", "a:b"): never handed to
    // OnProceedOneFile, whose path would lead elsewhere. FileAdd is the folder
    // and the name as listed, for the owner to count and show.
    TUnreachableNameEvent OnUnreachableName() const { return FOnUnreachableName; }
    void SetOnUnreachableName(TUnreachableNameEvent Value) { FOnUnreachableName = std::move(Value); }
    // What the processing walk could not read: an entry it cannot reach
    // (bFolder false) or a folder it cannot list (bFolder true); Error is the
    // system's reason.
    using TUnreadEvent = std::function<void(const std::wstring& Path, bool bFolder, DWORD Error)>;
    TUnreadEvent OnUnread() const { return FOnUnread; }
    void SetOnUnread(TUnreadEvent Value) { FOnUnread = std::move(Value); }
    // Raised by the walks at every folder they enter (a long chain of
    // folders holds no file to report); the owner pumps its window there.
    // The count raises it every few files too, so that a folder of many files
    // does not hold the window while it is counted.
    void SetOnPump(std::function<void()> Value) { FOnPump = std::move(Value); }
    // With it set, the progress window shows only when the count takes a
    // while, and is hidden while the question is asked.
    TConfirmJobEvent OnConfirmJob() const { return FOnConfirmJob; }
    void SetOnConfirmJob(TConfirmJobEvent Value) { FOnConfirmJob = std::move(Value); }
    TItemTextRespondEvent OnOneItemFinished() const { return FOnOneItemFinished; }
    void SetOnOneItemFinished(TItemTextRespondEvent Value) { FOnOneItemFinished = std::move(Value); }
    // The entry whose walk a Stop cut short, raised in place of
    // OnOneItemFinished; with none set, that entry is reported finished.
    TItemTextRespondEvent OnOneItemCutShort() const { return FOnOneItemCutShort; }
    void SetOnOneItemCutShort(TItemTextRespondEvent Value) { FOnOneItemCutShort = std::move(Value); }
    bool bShowProgressWindow() const { return FbShowProgressWindow; }
    void SetbShowProgressWindow(bool Value) { FbShowProgressWindow = Value; }
    // Kept only; the walk is never filtered by it.
    TStrings* FilterKWList() const { return FFilterKWList; }
    void SetFilterKWList(TStrings* Value) { FFilterKWList = Value; }

    // An entry of the list that is not there at all when the job starts.
    void SetOnMissing(std::function<void(const std::wstring& Path)> Value) { FOnMissing = std::move(Value); }
    // An entry of the list whose path opens another object than the one
    // listed: nothing it leads to now is touched.
    void SetOnChanged(std::function<void(const std::wstring& Path)> Value) { FOnChanged = std::move(Value); }

    // Whether the last job was stopped.
    bool bStop() const { return FbStop; }
    // Whether the last job ended before its first file was handed on: the
    // question answered No, or a Stop during the count.
    bool bNotBegun() const { return FbNotBegun; }
    // Asks the Stop question as the window's Stop does; true when the job is
    // stopped.
    bool AskStop();

    // When set, a Stop lets the walk of the entry in hand go on without
    // handing anything on, to keep what it did not reach (Unreached); false
    // (the default) ends the walk at once.
    bool bKeepUnreached() const { return FbKeepUnreached; }
    void SetbKeepUnreached(bool Value) { FbKeepUnreached = Value; }
    // After a stopped job: the files of the entry in hand the walk had not
    // handed on, then the entries not begun; and how many files that is, by
    // the count (a file in hand at the Stop is not among them).
    const std::vector<TUnreached>& Unreached() const { return FUnreached; }
    // While a job runs: the list entry it is in, and what that entry was.
    std::wstring EntryInHand() const { return FEntries && FInHand < FEntries->size() ? (*FEntries)[FInHand].Text : L""; }
    TListedIdentity EntryInHandExpected() const
    {
        return FEntries && FInHand < FEntries->size() ? (*FEntries)[FInHand].Expected : TListedIdentity{};
    }
    // Its place among the job's entries.
    size_t EntryInHandNo() const { return FInHand; }
    uint32_t UnreachedFiles() const { return FUnreachedFiles; }
    // A stopped job's walk ends now, what it did not reach no longer kept
    // (the window is closing).


    // The clock the numbers and the time left are taken from, in
    // milliseconds (GetTickCount64 unless set).
    void SetClock(std::function<uint64_t()> Value) { FClock = std::move(Value); }

    // Read-only views of the job's state, for whoever watches the runner.
    TProgressSink* ProgressSink() const { return FProgressSink.get(); }
    uint32_t AllFilesCount() const { return FAllFilesCount; }
    uint32_t PerPart() const { return FPerPart; }
    uint32_t ProceedCount() const { return FProceedCount; }

private:
    // The job's numbers to the window, at most once per repaint interval
    // unless bNow.
    void ShowNumbers(bool bNow, bool bEnd = false);
    void CountingPulse();
    uint64_t Now() const;
    // The job over what the count kept of entry i; a Stop keeps the rest.
    void ProceedPlanned(size_t i);

    // One thing the count met, in its order: a file (or link) as its folder
    // listed it, that folder held, or what it could not read (its path in
    // Entry.Name, no folder).
    struct TPlanned {
        uint32_t Dir = 0;  // the folder's path as the walk spelt it: FPlanDirs
        bool bUnread = false;
        bool bFolder = false;
        DWORD Error = ERROR_SUCCESS;
        TListedEntry Entry;
    };
    std::vector<std::vector<TPlanned>> FPlan;
    std::vector<std::wstring> FPlanDirs;
    // The job's entries while it runs (borrowed from ProceedObj), and the one in hand.
    const std::vector<TJobEntry>* FEntries = nullptr;
    size_t FInHand = 0;

    uint32_t FAllFilesCount = 0;
    uint32_t FPerPart = 0;
    uint32_t FProceedCount = 0;
    TStrings* FFilterKWList = nullptr;
    TNotifyEvent FOnAbortProceed;
    TItemTextRespondEvent FOnOneItemFinished;
    TItemTextRespondEvent FOnOneItemCutShort;
    TProceedOneFileEvent FOnProceedOneFile;
    TProceedListedEvent FOnProceedListed;
    TUnreachableNameEvent FOnUnreachableName;
    TUnreadEvent FOnUnread;
    std::function<void(const std::wstring& Path)> FOnMissing;
    std::function<void(const std::wstring& Path)> FOnChanged;
    TConfirmJobEvent FOnConfirmJob;
    std::function<void()> FOnPump;
    std::function<uint64_t()> FClock;
    bool FbShowProgressWindow = true;
    bool FbStop = false;
    bool FbNotBegun = false;
    bool FbKeepUnreached = false;
    bool FbCounting = false;
    bool FbCollecting = false;
    bool FbShownForCount = false;
    TJobCount FCount;
    // The folders holding the files counted, along the walk's current chain:
    // a folder is counted once, whatever order its files come in.
    std::vector<std::wstring> FCountedChain;
    std::vector<uint32_t> FEntryFiles;
    std::vector<TUnreached> FUnreached;
    uint32_t FUnreachedFiles = 0;
    uint32_t FEntryProceed = 0;
    uint64_t FDoneBytes = 0;
    int64_t FFileSize = 0;
    uint8_t FFilePercent = 0;
    bool FbInFile = false;
    uint64_t FStartTick = 0;
    uint64_t FLastNumbers = 0;
    // The progress window, owned as the sink the runner drives.
    std::unique_ptr<TProgressSink> FProgressSink;
    std::unique_ptr<TFileSearchEngine> FFileSearchEngine;
};
