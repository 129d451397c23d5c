#include "batch/Obj_FileProgress.h"

#include <windows.h>

#include <algorithm>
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

// How often the job's numbers move at most: the bars' own pace.
constexpr uint64_t kNumbersIntervalMs = 100;
// The time left is said once the job has run this long: before, one slow
// first file would promise hours.
constexpr uint64_t kFirstEstimateMs = 3000;
// With the question to ask, the progress window shows for a count that
// takes this long; a short count shows nothing before the question.
constexpr uint64_t kShowCountAfterMs = 500;
// A file's rename, deletion and flushes, weighed as bytes written, so that
// the time left of many small files is not taken from their bytes alone.
constexpr uint64_t kFileCostBytes = 64 * 1024;
// The count lets the window answer every so many files.
constexpr uint32_t kCountPumpEvery = 64;

// Whether the folder Base (ending in its separator) is Folder or lies in it.
bool WithinFolder(const std::wstring& Base, const std::wstring& Folder)
{
    return Base.size() >= Folder.size() && Base.compare(0, Folder.size(), Folder) == 0;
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
    FFileSearchEngine->SetOnPump([this] {
        if (FbCounting) CountingPulse();
        if (FOnPump) FOnPump();
    });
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
    FbNotBegun = false;
    FbCollecting = false;
    FbDropUnreached = false;
    FbShownForCount = false;
    FUnreached.clear();
    FUnreachedFiles = 0;
    struct TCountingGuard {
        bool& Flag;
        ~TCountingGuard() { Flag = false; }
    } counting{FbCounting};
    const bool bAsk = bool(FOnConfirmJob);
    try {
        FProgressSink->SetbAllowCancel(AllowCancel);
        // Asked first, the question comes before any window of the job.
        FProgressSink->InitOperation(this, FbShowProgressWindow && !bAsk);
        FAllFilesCount = 0;
        FProceedCount = 0;
        FPerPart = 0;
        FCount = TJobCount{};
        FCountedChain.clear();
        FEntryFiles.clear();
        FDoneBytes = 0;
        FFileSize = 0;
        FFilePercent = 0;
        FbInFile = false;
        FStartTick = Now();
        FLastNumbers = 0;

        FbCounting = true;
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
        for (int i = 0; i < ObjsList->Count(); ++i) {
            if (FbStop) break;
            const uint32_t before = FAllFilesCount;
            FFileSearchEngine->Search(ObjsList->Get(i), true, true);
            FEntryFiles.push_back(FAllFilesCount - before);
        }
        FFileSearchEngine->SetOnMissing(nullptr);
        FbCounting = false;
        FCount.Files = FAllFilesCount;
        FCountedChain.clear();

        FPerPart = FAllFilesCount / 100;
        if (FPerPart == 0) FPerPart = 1;

        if (bAsk) {
            if (FbShownForCount) FProgressSink->CompletedOperation(this);
            if (!FbStop && !FOnConfirmJob(FCount)) FbNotBegun = true;
            // A Stop during the count, or while the question was open.
            if (FbStop) FbNotBegun = true;
            if (!FbNotBegun) FProgressSink->InitOperation(this, FbShowProgressWindow);
        }
        FStartTick = Now();
        if (!FbNotBegun) ShowNumbers(true);

        FFileSearchEngine->SetOnFound(
            [this](TObject* Sender, const std::wstring& BasePath, const TSearchRec& FoundRec) {
                ProceedFound(Sender, BasePath, FoundRec);
            });
        // Said once, by the walk that acts; the counting walk meets the same.
        FFileSearchEngine->SetOnUnread([this](TObject*, const std::wstring& Path, bool bFolder, DWORD Error) {
            if (FOnUnread) FOnUnread(Path, bFolder, Error);
        });
        for (int i = 0; !FbNotBegun && i < ObjsList->Count(); ++i) {
            // The walk's own abort switch is cleared by every Search, so a
            // Stop has to be remembered here for the rest of the list.
            if (FbStop) {
                if (FbKeepUnreached && !FbDropUnreached) {
                    for (int j = i; j < ObjsList->Count(); ++j) {
                        const uint32_t files = size_t(j) < FEntryFiles.size() ? FEntryFiles[size_t(j)] : 0;
                        FUnreached.push_back(TUnreached{ObjsList->Get(j), true, 0, files});
                        FUnreachedFiles += files;
                    }
                }
                break;
            }
            const std::wstring Entry = ObjsList->Get(i);
            FFileSearchEngine->Search(Entry, true, true);
            FbCollecting = false;
            // A Stop during this entry's walk: what it did not reach is still there.
            if (FbStop && FOnOneItemCutShort) FOnOneItemCutShort(Entry);
            else if (FOnOneItemFinished) FOnOneItemFinished(Entry);
        }
        if (!FbNotBegun && !FbStop) ShowNumbers(true, true);
    } catch (...) {
        FbCollecting = false;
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

void TFileProgress::RefreshOneProgress(uint8_t percent)
{
    FProgressSink->RefreshOneProgress(percent);
    FFilePercent = percent;
    if (FbInFile) ShowNumbers(false);
}

void TFileProgress::StopNow(TObject*)
{
    FbStop = true;
    // The rest of the entry in hand is still walked, to be kept, but nothing
    // more is handed on; a Stop during the count ends it at once.
    if (FbKeepUnreached && !FbCounting && FFileSearchEngine->Working()) FbCollecting = true;
    else FFileSearchEngine->SetAborted(true);
    FProgressSink->CompletedOperation(this);
    if (FOnAbortProceed) FOnAbortProceed(this);
}

bool TFileProgress::AskStop() { return FProgressSink->AskStop(); }

void TFileProgress::EndWalkNow()
{
    if (!FbStop) return;
    FbCollecting = false;
    FbDropUnreached = true;
    FUnreached.clear();
    FUnreachedFiles = 0;
    FFileSearchEngine->SetAborted(true);
}

uint64_t TFileProgress::Now() const { return FClock ? FClock() : GetTickCount64(); }

void TFileProgress::CountingPulse()
{
    if (!FbShownForCount && FOnConfirmJob && FbShowProgressWindow && Now() - FStartTick >= kShowCountAfterMs) {
        FbShownForCount = true;
        FProgressSink->InitOperation(this, true);
    }
    if (!FbShownForCount) return;
    const uint64_t t = Now();
    if (t - FLastNumbers < kNumbersIntervalMs) return;
    FLastNumbers = t;
    FProgressSink->ShowCounting(FAllFilesCount);
}

void TFileProgress::ShowNumbers(bool bNow, bool bEnd)
{
    const uint64_t t = Now();
    if (!bNow && t - FLastNumbers < kNumbersIntervalMs) return;
    FLastNumbers = t;
    int64_t secondsLeft = -1;
    const uint64_t elapsed = t - FStartTick;
    if (!bEnd && elapsed >= kFirstEstimateMs) {
        // The file in hand counts for its share done.
        const double filesDone = FbInFile ? double(FProceedCount - 1) + FFilePercent / 100.0 : double(FProceedCount);
        const double bytesDone = double(FDoneBytes) + (FbInFile ? double(FFileSize) * FFilePercent / 100.0 : 0.0);
        const double all = double(FCount.Bytes) + double(FCount.Files) * double(kFileCostBytes);
        const double done = bytesDone + filesDone * double(kFileCostBytes);
        if (done > 0 && all > done) secondsLeft = int64_t(double(elapsed) * (all - done) / done / 1000.0 + 0.5);
        else if (done > 0) secondsLeft = 0;
    }
    FProgressSink->ShowFiles(FProceedCount, std::max(FAllFilesCount, FProceedCount), secondsLeft);
}

void TFileProgress::CountFound(TObject*, const std::wstring& BasePath, const TSearchRec& FoundRec)
{
    ++FAllFilesCount;
    if (FoundRec.Size > 0) FCount.Bytes += uint64_t(FoundRec.Size);
    // The walk goes depth first: the folders it has left are dropped from
    // the chain, and a folder not on it is met for the first time.
    while (!FCountedChain.empty() && !WithinFolder(BasePath, FCountedChain.back())) FCountedChain.pop_back();
    if (FCountedChain.empty() || FCountedChain.back() != BasePath) {
        FCountedChain.push_back(BasePath);
        ++FCount.Folders;
    }
    if (FAllFilesCount % kCountPumpEvery == 0) {
        CountingPulse();
        if (FOnPump) FOnPump();
    }
}

void TFileProgress::ProceedFound(TObject*, const std::wstring& BasePath, const TSearchRec& FoundRec)
{
    if (FbCollecting) {
        FUnreached.push_back(TUnreached{BasePath + FoundRec.Name, false, FoundRec.Size});
        ++FUnreachedFiles;
        return;
    }
    ++FProceedCount;
    // Refreshed before the file is handled: the file just starting counts as done.
    if (FProceedCount % FPerPart == 0) FProgressSink->RefreshTotalProgress(TotalPercent(FProceedCount, FAllFilesCount));
    FProgressSink->NewFileBeginProcessed(FoundRec.Name, static_cast<int32_t>(FoundRec.Size));
    FbInFile = true;
    FFileSize = FoundRec.Size > 0 ? FoundRec.Size : 0;
    FFilePercent = 0;
    ShowNumbers(false);
    // BasePath + a name holding "\" or ".." would be read as a path to
    // another file; such a name is counted, never shredded.
    if (!IsOneName(FoundRec.Name)) {
        if (FOnUnreachableName) FOnUnreachableName(BasePath + FoundRec.Name);
    } else if (FOnProceedOneFile) {
        FOnProceedOneFile(BasePath + FoundRec.Name);
    }
    RefreshOneProgress(100);
    FbInFile = false;
    FDoneBytes += uint64_t(FFileSize);
}
