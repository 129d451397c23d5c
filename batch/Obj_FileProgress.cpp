#include "batch/Obj_FileProgress.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "base/Exception.h"
#include "base/Finally.h"
#include "base/Modal.h"
#include "fs/LongPaths.h"

namespace {

// The bar takes a byte, so an unclamped 300 % would show as 44 %. Past the
// count (a count of 0 included) the job shows 100.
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
    std::vector<TJobEntry> Entries;
    for (int i = 0; i < ObjsList->Count(); ++i) Entries.push_back(TJobEntry{ObjsList->Get(i), {}, std::nullopt});
    ProceedObj(Entries, AllowCancel);
}

void TFileProgress::ProceedObj(const std::wstring& ObjAdd, bool AllowCancel)
{
    ProceedObj(std::vector<TJobEntry>{TJobEntry{ObjAdd, {}, std::nullopt}}, AllowCancel);
}

void TFileProgress::ProceedObj(const std::vector<TJobEntry>& Entries, bool AllowCancel)
{
    if (!FOnProceedOneFile && !FOnProceedListed) {
        ShowMessageBox(nullptr, L"Error", L"Error", MB_OK);
        return;
    }
    FbStop = false;
    FbNotBegun = false;
    FbCollecting = false;
    FbShownForCount = false;
    FUnreached.clear();
    FUnreachedFiles = 0;
    FPlan.clear();
    FPlanDirs.clear();
    FEntries = &Entries;
    FInHand = 0;
    TFinally ended{[this] {
        FEntries = nullptr;
        FbCounting = false;
        FbCollecting = false;
        FFileSearchEngine->SetOnListed(nullptr);
        FFileSearchEngine->SetOnUnread(nullptr);
        FFileSearchEngine->SetOnMissing(nullptr);
        FFileSearchEngine->SetOnChanged(nullptr);
        // The folders the count held go with the job.
        FPlan.clear();
        FPlanDirs.clear();
        FProgressSink->CompletedOperation(this);
    }};
    const bool bAsk = bool(FOnConfirmJob);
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

    // The one walk: what it finds is kept, in its order, each file with the
    // folder that listed it held, and the job after the question acts on
    // that. An entry not there at all, or no longer the object listed, is
    // said now, before anything is shredded.
    FbCounting = true;
    FFileSearchEngine->SetOnListed([this](TObject* Sender, const std::wstring& BasePath, const TListedEntry& Found) {
        CountFound(Sender, BasePath, Found);
    });
    FFileSearchEngine->SetOnMissing([this](const std::wstring& Path) {
        if (FOnMissing) FOnMissing(Path);
    });
    FFileSearchEngine->SetOnChanged([this](const std::wstring& Path) {
        if (FOnChanged) FOnChanged(Path);
    });
    FFileSearchEngine->SetOnUnread([this](TObject*, const std::wstring& Path, bool bFolder, DWORD Error) {
        TPlanned Step;
        Step.bUnread = true;
        Step.bFolder = bFolder;
        Step.Error = Error;
        Step.Entry.Name = Path;
        FPlan.back().push_back(std::move(Step));
    });
    for (const TJobEntry& Entry : Entries) {
        if (FbStop) break;
        FPlan.emplace_back();
        const uint32_t before = FAllFilesCount;
        if (Entry.Listed) FFileSearchEngine->Search(*Entry.Listed, Entry.Text, true, true);
        else FFileSearchEngine->Search(Entry.Text, true, true, Entry.Expected);
        FEntryFiles.push_back(FAllFilesCount - before);
        if (FFileSearchEngine->EnteredRoot()) ++FCount.FolderEntries;
    }
    FbCounting = false;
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
    if (FbNotBegun) return;
    ShowNumbers(true);

    for (size_t i = 0; i < FPlan.size(); ++i) {
        if (FbStop) {
            if (FbKeepUnreached) {
                for (size_t j = i; j < Entries.size(); ++j) {
                    const uint32_t files = j < FEntryFiles.size() ? FEntryFiles[j] : 0;
                    FUnreached.push_back(TUnreached{Entries[j].Text, true, 0, Entries[j].Expected, L"", {}, files});
                    FUnreachedFiles += files;
                }
            }
            break;
        }
        FInHand = i;
        ProceedPlanned(i);
        FbCollecting = false;
        // Let go of the folders the count held for this entry: under Wine a
        // folder goes only once its last handle closes, and the entry's end
        // removes what it emptied.
        std::vector<TPlanned>().swap(FPlan[i]);
        // A Stop during this entry: what it did not reach is still there.
        if (FbStop && FOnOneItemCutShort) FOnOneItemCutShort(Entries[i].Text);
        else if (FOnOneItemFinished) FOnOneItemFinished(Entries[i].Text);
    }
    if (!FbStop) ShowNumbers(true, true);
}

void TFileProgress::ProceedPlanned(size_t i)
{
    const std::vector<TPlanned>& Steps = FPlan[i];
    for (size_t k = 0; k < Steps.size(); ++k) {
        // A Stop that keeps what is not reached goes on collecting; any other ends here.
        if (FbStop && !FbCollecting) return;
        const TPlanned& Step = Steps[k];
        if (Step.bUnread) {
            if (FOnUnread) FOnUnread(Step.Entry.Name, Step.bFolder, Step.Error);
        } else {
            ProceedFound(this, FPlanDirs[Step.Dir], Step.Entry);
        }
        // Links and unreadable names pass without the engine's pumps.
        if (k % kCountPumpEvery == kCountPumpEvery - 1 && FOnPump) FOnPump();
    }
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
    if (FbCounting) FFileSearchEngine->SetAborted(true);
    else if (FbKeepUnreached) FbCollecting = true;
    FProgressSink->CompletedOperation(this);
    if (FOnAbortProceed) FOnAbortProceed(this);
}

bool TFileProgress::AskStop() { return FProgressSink->AskStop(); }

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

void TFileProgress::CountFound(TObject*, const std::wstring& BasePath, const TListedEntry& Found)
{
    ++FAllFilesCount;
    if (FPlanDirs.empty() || FPlanDirs.back() != BasePath) FPlanDirs.push_back(BasePath);
    TPlanned Step;
    Step.Dir = uint32_t(FPlanDirs.size() - 1);
    Step.Entry = Found;
    FPlan.back().push_back(std::move(Step));
    if (FAllFilesCount % kCountPumpEvery == 0) {
        CountingPulse();
        if (FOnPump) FOnPump();
    }
    // The question counts what will be overwritten: a link is removed as a
    // link or left, and a name no path reaches is left.
    if (!IsOneName(Found.Name)) {
        ++FCount.NoPath;
        return;
    }
    if (Found.Attr & FILE_ATTRIBUTE_REPARSE_POINT) {
        ++FCount.Links;
        return;
    }
    // What the listing cannot tell is left to the engine: under Wine a Linux
    // link to a file lists as that file, and no listing tells a file with
    // other names. A look at each from its folder's handle costs a quarter of
    // a millisecond under Wine, sixty times the count itself, and the job
    // names them all the same.
    ++FCount.Files;
    if (Found.Size > 0) FCount.Bytes += uint64_t(Found.Size);
    // The walk goes depth first: the folders it has left are dropped from
    // the chain, and a folder not on it is met for the first time.
    while (!FCountedChain.empty() && !WithinFolder(BasePath, FCountedChain.back())) FCountedChain.pop_back();
    if (FCountedChain.empty() || FCountedChain.back() != BasePath) {
        FCountedChain.push_back(BasePath);
        ++FCount.Folders;
    }
}

void TFileProgress::ProceedFound(TObject*, const std::wstring& BasePath, const TListedEntry& Found)
{
    if (FbCollecting) {
        FUnreached.push_back(TUnreached{BasePath + Found.Name, false, Found.Size,
                                        TListedIdentity{TFileIdentity{0, Found.Index}, false}, EntryInHand(),
                                        EntryInHandExpected(), 1});
        ++FUnreachedFiles;
        return;
    }
    ++FProceedCount;
    // Refreshed before the file is handled: the file just starting counts as done.
    if (FProceedCount % FPerPart == 0) FProgressSink->RefreshTotalProgress(TotalPercent(FProceedCount, FAllFilesCount));
    FProgressSink->NewFileBeginProcessed(Found.Name, static_cast<int32_t>(Found.Size));
    FbInFile = true;
    FFileSize = Found.Size > 0 ? Found.Size : 0;
    FFilePercent = 0;
    ShowNumbers(false);
    // BasePath + a name holding "\" or ".." would be read as a path to
    // another file; such a name is counted, never shredded.
    const std::wstring FileAdd = BasePath + Found.Name;
    if (!IsOneName(Found.Name)) {
        if (FOnUnreachableName) FOnUnreachableName(FileAdd, (Found.Attr & FILE_ATTRIBUTE_DIRECTORY) != 0);
    } else if (FOnProceedListed) {
        FOnProceedListed(FileAdd, Found);
    } else if (FOnProceedOneFile) {
        FOnProceedOneFile(FileAdd);
    }
    RefreshOneProgress(100);
    FbInFile = false;
    FDoneBytes += uint64_t(FFileSize);
}
