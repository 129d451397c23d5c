#include "batch/Obj_FileProgress.h"

#include <windows.h>

#include <vector>

#include "base/Exception.h"
#include "base/Modal.h"
#include "fs/LongPaths.h"

namespace {

// Files created between the two walks push the count of handled files past
// the counted total; the bar takes a byte, so an unclamped 300 % would show
// as 44 %. Past the count (a count of 0 included) the job shows 100.
uint8_t TotalPercent(uint32_t ProceedCount, uint32_t AllFilesCount)
{
    if (ProceedCount >= AllFilesCount) return 100;
    return uint8_t(double(ProceedCount) * 100.0 / double(AllFilesCount));
}

}  // namespace

TFileProgress::TFileProgress(TLanguage Lang)
{
    // The window first: with no window there is no runner, and no walk is made.
    const TProgressWindowMaker maker = ProgressWindowMaker();
    if (!maker) throw Exception(L"No progress window maker is installed.");
    FProgressSink = maker(Lang);
    if (!FProgressSink) throw Exception(L"The progress window maker made no window.");
    FFileSearchEngine = std::make_unique<TFileSearchEngine>(nullptr);
    FProgressSink->SetOnStopNow([this](TObject* Sender) { StopNow(Sender); });
    FbStop = false;
    FbShowProgressWindow = true;
}

TFileProgress::~TFileProgress()
{
    // The window first, then the walk, as they were made.
    FProgressSink.reset();
    FFileSearchEngine.reset();
}

void TFileProgress::ProceedObj(TStrings* ObjsList, bool AllowCancel)
{
    if (!FOnProceedOneFile) {
        ShowMessageBox(nullptr, L"Error", L"Error", MB_OK);
        return;
    }
    FbStop = false;
    try {
        FProgressSink->SetbAllowCancel(AllowCancel);
        FProgressSink->InitOperation(this, FbShowProgressWindow);
        FAllFilesCount = 0;
        FProceedCount = 0;
        FPerPart = 0;

        FFileSearchEngine->SetOnFound(
            [this](TObject* Sender, const std::wstring& BasePath, const TSearchRec& FoundRec) {
                CountFound(Sender, BasePath, FoundRec);
            });
        // An entry not there at all is said by the counting walk, before
        // anything is shredded: one that a job empties on its way (listed
        // twice) was there at Start.
        FFileSearchEngine->SetOnMissing([this](const std::wstring& Path) {
            if (FOnMissing) FOnMissing(Path);
        });
        for (int i = 0; i < ObjsList->Count(); ++i) FFileSearchEngine->Search(ObjsList->Get(i), true, true);
        FFileSearchEngine->SetOnMissing(nullptr);

        FPerPart = FAllFilesCount / 100;
        if (FPerPart == 0) FPerPart = 1;

        FFileSearchEngine->SetOnFound(
            [this](TObject* Sender, const std::wstring& BasePath, const TSearchRec& FoundRec) {
                ProceedFound(Sender, BasePath, FoundRec);
            });
        // Said once, by the walk that acts; the counting walk meets the same.
        FFileSearchEngine->SetOnUnread([this](TObject*, const std::wstring& Path, bool bFolder, DWORD Error) {
            if (FOnUnread) FOnUnread(Path, bFolder, Error);
        });
        for (int i = 0; i < ObjsList->Count(); ++i) {
            // The walk's own abort switch is cleared by every Search, so a
            // Stop has to be remembered here for the rest of the list.
            if (FbStop) break;
            const std::wstring Entry = ObjsList->Get(i);
            FFileSearchEngine->Search(Entry, true, true);
            if (FOnOneItemFinished) FOnOneItemFinished(Entry);
        }
    } catch (...) {
        FFileSearchEngine->SetOnUnread(nullptr);
        FFileSearchEngine->SetOnMissing(nullptr);
        FProgressSink->CompletedOperation(this);
        throw;
    }
    FFileSearchEngine->SetOnUnread(nullptr);
    FFileSearchEngine->SetOnMissing(nullptr);
    FProgressSink->CompletedOperation(this);
}

void TFileProgress::ProceedObj(const std::wstring& ObjAdd, bool AllowCancel)
{
    TStringList List;
    List.Add(ObjAdd);
    ProceedObj(&List, AllowCancel);
}

void TFileProgress::RefreshOneProgress(uint8_t percent) { FProgressSink->RefreshOneProgress(percent); }

void TFileProgress::StopNow(TObject*)
{
    FbStop = true;
    FFileSearchEngine->SetAborted(true);
    FProgressSink->CompletedOperation(this);
    if (FOnAbortProceed) FOnAbortProceed(this);
}

void TFileProgress::CountFound(TObject*, const std::wstring&, const TSearchRec&) { ++FAllFilesCount; }

void TFileProgress::ProceedFound(TObject*, const std::wstring& BasePath, const TSearchRec& FoundRec)
{
    ++FProceedCount;
    // Refreshed before the file is handled: the file just starting counts as done.
    if (FProceedCount % FPerPart == 0) FProgressSink->RefreshTotalProgress(TotalPercent(FProceedCount, FAllFilesCount));
    FProgressSink->NewFileBeginProcessed(FoundRec.Name, static_cast<int32_t>(FoundRec.Size));
    // BasePath + a name holding "\" or ".." would be read as a path to
    // another file; such a name is counted, never shredded.
    if (!IsOneName(FoundRec.Name)) {
        if (FOnUnreachableName) FOnUnreachableName(BasePath + FoundRec.Name);
    } else if (FOnProceedOneFile) {
        FOnProceedOneFile(BasePath + FoundRec.Name);
    }
    FProgressSink->RefreshOneProgress(100);
}
