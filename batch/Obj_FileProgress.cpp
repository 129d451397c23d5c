#include "batch/Obj_FileProgress.h"

#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "ui/UntFrmProgrss.h"
#include "ui/toolkit/ExtCtrls.h"
#include "ui/toolkit/Modal.h"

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

// A job of small files changes the window's name and bars several times per
// file, and each change paints: the bars even paint inside PBM_SETPOS. Under
// Wine a paint costs about a millisecond, more than shredding a 1 KiB file,
// so painting every change made the job several times slower than its files.
// Within kInterval of a paint the three changing controls are therefore held
// unpainted (WM_SETREDRAW off) while they still take every value, and a
// timer repaints what changed once the interval is over. The controls'
// values, and every pump in which Stop can arrive, are exactly as before;
// only states that would stay on screen for less than kInterval are skipped.
class TFileProgress::TPaintPace {
public:
    explicit TPaintPace(TFrmProgress& Frm) : FFrm(Frm)
    {
        FName = dynamic_cast<TWinControl*>(Frm.FindComponent(L"lblFileName"));
        for (const wchar_t* bar : {L"pbOneProgress", L"pbTotalProgress"})
            if (auto* c = dynamic_cast<TWinControl*>(Frm.FindComponent(bar))) FBars.push_back({c, 0});
        FTimer.SetEnabled(false);
        FTimer.SetOnTimer([this](TObject*) { Release(); });
    }
    ~TPaintPace() { Release(); }
    TPaintPace(const TPaintPace&) = delete;
    TPaintPace& operator=(const TPaintPace&) = delete;

    // Before every change the job makes to the window.
    void BeforeChange()
    {
        if (FbHeld || !FName) return;
        const ULONGLONG now = GetTickCount64();
        if (now - FLastPaint >= kInterval) {
            FLastPaint = now;
            return;
        }
        Hold(UINT(kInterval - (now - FLastPaint)));
    }

    // Paints from now on, and repaints what changed while held.
    void Release()
    {
        if (!FbHeld) return;
        FbHeld = false;
        FTimer.SetEnabled(false);
        FLastPaint = GetTickCount64();
        HWND name = FName->ExistingHandle();
        if (name) SendMessageW(name, WM_SETREDRAW, TRUE, 0);
        for (auto& bar : FBars)
            if (HWND h = bar.Control->ExistingHandle()) {
                SendMessageW(h, WM_SETREDRAW, TRUE, 0);
                if (SendMessageW(h, PBM_GETPOS, 0, 0) != bar.Shown) RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
            }
        HWND form = FFrm.ExistingHandle();
        if (name && form && FName->Caption() != FShownName) {
            // The label sizes itself to the name; a shorter name leaves the
            // end of the longer one on the window unless the row is redrawn.
            RECT client{}, row{};
            GetClientRect(form, &client);
            GetWindowRect(name, &row);
            MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&row), 2);
            row.right = client.right;
            RedrawWindow(form, &row, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        }
    }

private:
    static constexpr ULONGLONG kInterval = 50;

    struct TBar {
        TWinControl* Control;
        LRESULT Shown;
    };

    void Hold(UINT Remaining)
    {
        HWND name = FName->ExistingHandle();
        if (!name) return;
        try {
            FTimer.SetInterval(int(Remaining));
            FTimer.SetEnabled(true);
        } catch (...) {
            // Without a timer nothing would repaint later: keep painting at once.
            return;
        }
        // What is due is painted first: WM_SETREDRAW FALSE drops it otherwise.
        UpdateWindow(name);
        FShownName = FName->Caption();
        SendMessageW(name, WM_SETREDRAW, FALSE, 0);
        for (auto& bar : FBars)
            if (HWND h = bar.Control->ExistingHandle()) {
                UpdateWindow(h);
                bar.Shown = SendMessageW(h, PBM_GETPOS, 0, 0);
                SendMessageW(h, WM_SETREDRAW, FALSE, 0);
            }
        FbHeld = true;
    }

    TFrmProgress& FFrm;
    TWinControl* FName = nullptr;
    std::vector<TBar> FBars;
    TTimer FTimer{nullptr};
    ULONGLONG FLastPaint = 0;
    bool FbHeld = false;
    std::wstring FShownName;
};

TFileProgress::TFileProgress(TLanguage Lang)
    : FFrmProgress(std::make_unique<TFrmProgress>(nullptr, Lang)),
      FFileSearchEngine(std::make_unique<TFileSearchEngine>(nullptr)),
      FPaintPace(std::make_unique<TPaintPace>(*FFrmProgress))
{
    FFrmProgress->SetOnStopNow([this](TObject* Sender) { StopNow(Sender); });
    FbStop = false;
    FbShowProgressWindow = true;
}

TFileProgress::~TFileProgress()
{
    // The window first, then the walk, as they were made; the pacing holds
    // the window's controls and goes before it.
    FPaintPace.reset();
    FFrmProgress.reset();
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
        FFrmProgress->SetbAllowCancel(AllowCancel);
        FFrmProgress->InitOperation(this, FbShowProgressWindow);
        FAllFilesCount = 0;
        FProceedCount = 0;
        FPerPart = 0;

        FFileSearchEngine->SetOnFound(
            [this](TObject* Sender, const std::wstring& BasePath, const TSearchRec& FoundRec) {
                CountFound(Sender, BasePath, FoundRec);
            });
        for (int i = 0; i < ObjsList->Count(); ++i) FFileSearchEngine->Search(ObjsList->Get(i), true, true);

        FPerPart = FAllFilesCount / 100;
        if (FPerPart == 0) FPerPart = 1;

        FFileSearchEngine->SetOnFound(
            [this](TObject* Sender, const std::wstring& BasePath, const TSearchRec& FoundRec) {
                ProceedFound(Sender, BasePath, FoundRec);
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
        FPaintPace->Release();
        FFrmProgress->CompletedOperation(this);
        throw;
    }
    FPaintPace->Release();
    FFrmProgress->CompletedOperation(this);
}

void TFileProgress::ProceedObj(const std::wstring& ObjAdd, bool AllowCancel)
{
    TStringList List;
    List.Add(ObjAdd);
    ProceedObj(&List, AllowCancel);
}

void TFileProgress::RefreshOneProgress(uint8_t percent)
{
    FPaintPace->BeforeChange();
    FFrmProgress->RefreshOneProgress(percent);
}

void TFileProgress::StopNow(TObject*)
{
    FbStop = true;
    FFileSearchEngine->SetAborted(true);
    FPaintPace->Release();
    FFrmProgress->CompletedOperation(this);
    if (FOnAbortProceed) FOnAbortProceed(this);
}

void TFileProgress::CountFound(TObject*, const std::wstring&, const TSearchRec&) { ++FAllFilesCount; }

void TFileProgress::ProceedFound(TObject*, const std::wstring& BasePath, const TSearchRec& FoundRec)
{
    ++FProceedCount;
    FPaintPace->BeforeChange();
    // Refreshed before the file is handled: the file just starting counts as done.
    if (FProceedCount % FPerPart == 0) FFrmProgress->RefreshTotalProgress(TotalPercent(FProceedCount, FAllFilesCount));
    FFrmProgress->NewFileBeginProcessed(FoundRec.Name, static_cast<int32_t>(FoundRec.Size));
    if (FOnProceedOneFile) FOnProceedOneFile(BasePath + FoundRec.Name);
    FPaintPace->BeforeChange();
    FFrmProgress->RefreshOneProgress(100);
}
