// TFileProgress: the batch runner. Runs one shred job over a list of files and
// folders (a counting walk, then a processing walk), hands every file to its
// owner and drives the progress window, whose Stop ends the job. The runner
// knows the window only as its progress sink, made by the maker the windows
// install (batch/Obj_ProgressSink.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/Classes.h"
#include "base/Language.h"
#include "base/Strings.h"
#include "batch/Obj_ProgressSink.h"
#include "batch/Obj_SearchEngine.h"

// The full path of one file to shred.
using TProceedOneFileEvent = std::function<void(const std::wstring& FileAdd)>;
// A list entry that is done, exactly as it stood in the list.
using TItemTextRespondEvent = std::function<void(const std::wstring& ItemText)>;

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
    void ProceedObj(TStrings* ObjsList, bool AllowCancel);
    void ProceedObj(const std::wstring& ObjAdd, bool AllowCancel);

    // The file's percentage, shaped to take the shredding engine's progress.
    void RefreshOneProgress(uint8_t percent);

    // Bound to the progress window's OnStopNow; the owner also calls it to stop
    // a job as a confirmed Stop would.
    void StopNow(TObject* Sender);

    // The two walks' handlers, bound in turn to the search engine's OnFound.
    void CountFound(TObject* Sender, const std::wstring& BasePath, const TSearchRec& FoundRec);
    void ProceedFound(TObject* Sender, const std::wstring& BasePath, const TSearchRec& FoundRec);

    TNotifyEvent OnAbortProceed() const { return FOnAbortProceed; }
    void SetOnAbortProceed(TNotifyEvent Value) { FOnAbortProceed = std::move(Value); }
    TProceedOneFileEvent OnProceedOneFile() const { return FOnProceedOneFile; }
    void SetOnProceedOneFile(TProceedOneFileEvent Value) { FOnProceedOneFile = std::move(Value); }
    // A listed name that no path reaches ("..\out", "a:b"): never handed to
    // OnProceedOneFile, whose path would lead elsewhere. FileAdd is the folder
    // and the name as listed, for the owner to count and show.
    TProceedOneFileEvent OnUnreachableName() const { return FOnUnreachableName; }
    void SetOnUnreachableName(TProceedOneFileEvent Value) { FOnUnreachableName = std::move(Value); }
    // What the processing walk could not read: an entry it cannot reach
    // (bFolder false) or a folder it cannot list (bFolder true); Error is the
    // system's reason.
    using TUnreadEvent = std::function<void(const std::wstring& Path, bool bFolder, DWORD Error)>;
    TUnreadEvent OnUnread() const { return FOnUnread; }
    void SetOnUnread(TUnreadEvent Value) { FOnUnread = std::move(Value); }
    // Raised by the walks at every folder they enter (a long chain of
    // folders holds no file to report); the owner pumps its window there.
    void SetOnPump(std::function<void()> Value) { FFileSearchEngine->SetOnPump(std::move(Value)); }
    TItemTextRespondEvent OnOneItemFinished() const { return FOnOneItemFinished; }
    void SetOnOneItemFinished(TItemTextRespondEvent Value) { FOnOneItemFinished = std::move(Value); }
    bool bShowProgressWindow() const { return FbShowProgressWindow; }
    void SetbShowProgressWindow(bool Value) { FbShowProgressWindow = Value; }
    // Kept only; the walk is never filtered by it.
    TStrings* FilterKWList() const { return FFilterKWList; }
    void SetFilterKWList(TStrings* Value) { FFilterKWList = Value; }

    // The entry OnProceedOneFile is called for, as the walk listed it, its
    // folder held: valid during that call only. The owner acts on it.
    const TListedEntry* Listed() const { return FFileSearchEngine->Listed(); }
    // An entry of the list that is not there at all when the job starts.
    void SetOnMissing(std::function<void(const std::wstring& Path)> Value) { FOnMissing = std::move(Value); }

    // Whether the last job was stopped.
    bool bStop() const { return FbStop; }

    // Read-only views of the job's state, for whoever watches the runner.
    TProgressSink* ProgressSink() const { return FProgressSink.get(); }
    uint32_t AllFilesCount() const { return FAllFilesCount; }
    uint32_t PerPart() const { return FPerPart; }
    uint32_t ProceedCount() const { return FProceedCount; }

private:
    uint32_t FAllFilesCount = 0;
    uint32_t FPerPart = 0;
    uint32_t FProceedCount = 0;
    TStrings* FFilterKWList = nullptr;
    TNotifyEvent FOnAbortProceed;
    TItemTextRespondEvent FOnOneItemFinished;
    TProceedOneFileEvent FOnProceedOneFile;
    TProceedOneFileEvent FOnUnreachableName;
    TUnreadEvent FOnUnread;
    std::function<void(const std::wstring& Path)> FOnMissing;
    bool FbShowProgressWindow = true;
    bool FbStop = false;
    // The progress window, owned as the sink the runner drives.
    std::unique_ptr<TProgressSink> FProgressSink;
    std::unique_ptr<TFileSearchEngine> FFileSearchEngine;
};
