#include "ui/UntFrmProgrss.h"

#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "base/Modal.h"
#include "base/SysUtils.h"
#include "ui/RepaintPace.h"
#include "toolkit/ComCtrls.h"
#include "toolkit/ExtCtrls.h"
#include "toolkit/StdCtrls.h"

namespace {
struct TCaptionSet {
    const wchar_t* Title;
    const wchar_t* lblDesFileName;
    const wchar_t* lblTotalProgress;
    const wchar_t* btnStop;
    const wchar_t* btnOk;
    const wchar_t* AskSureToStop;
};

// The packs are not consulted for this window: two fixed sets.
const TCaptionSet kChineseCaptions = {
    L"\u8FDB\u5EA6",                                        // 进度
    L"\u6587\u4EF6\u540D:",                                 // 文件名:
    L"\u8FDB\u5EA6:",                                       // 进度:
    L"\u505C\u6B62",                                        // 停止
    L"\u786E\u5B9A",                                        // 确定
    L"\u786E\u5B9A\u53D6\u6D88\u64CD\u4F5C\u5417?",         // 确定取消操作吗?
};
const TCaptionSet kEnglishCaptions = {
    L"Progress", L"File Name:", L"Progress:", L"Stop", L"OK", L"Are you sure to cancel this operation?",
};

// A zero leaves that coordinate as it is, which keeps the window itself centred.
void Place(TControl* Control, int ALeft, int ATop, int AWidth, int AHeight)
{
    if (AHeight != 0) Control->SetHeight(AHeight);
    if (AWidth != 0) Control->SetWidth(AWidth);
    if (ALeft != 0) Control->SetLeft(ALeft);
    if (ATop != 0) Control->SetTop(ATop);
}

constexpr UINT kTopmostFlags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;  // 0x13
}  // namespace

// A job of small files changes the window's name and bars several times per
// file, and each change paints: the bars even paint inside PBM_SETPOS. A paint
// and the messages to a window (under Wine each a round trip to its server)
// cost more than shredding a small file; painting every change made the job
// several times slower than its files. Within
// RepaintInterval of a change shown, the three changing controls are therefore
// held (TWinControl::HoldWindow, paced by TRepaintPace): the objects take
// every value at once, and a timer passes the last ones to the windows once
// the interval is over. Every pump in which Stop can arrive is as before; only
// states that would stay on screen for less than the interval are skipped.
TFrmProgress::TFrmProgress(TComponent* AOwner, TLanguage Lang) : TCommLangForm(AOwner, Lang, L"", false)
{
    SetName(L"FrmProgress");
    FbAllowCancel = true;
    SetVisible(false);
    SetFormStyle(fsNormal);

    lblDesFileName = new TLabel(this);
    lblDesFileName->SetName(L"lblDesFileName");
    lblFileName = new TLabel(this);
    lblFileName->SetName(L"lblFileName");
    lblTotalProgress = new TLabel(this);
    lblTotalProgress->SetName(L"lblTotalProgress");
    pbOneProgress = new TProgressBar(this);
    pbOneProgress->SetName(L"pbOneProgress");
    pbTotalProgress = new TProgressBar(this);
    pbTotalProgress->SetName(L"pbTotalProgress");
    btnStop = new TButton(this);
    btnStop->SetName(L"btnStop");
    btnOk = new TButton(this);
    btnOk->SetName(L"btnOk");

    const TCaptionSet& caps = Lang == Lang_CH ? kChineseCaptions : kEnglishCaptions;
    Title = caps.Title;
    CaplblDesFileName = caps.lblDesFileName;
    CaplblTotalProgress = caps.lblTotalProgress;
    CapbtnStop = caps.btnStop;
    CapbtnOk = caps.btnOk;
    Msg_AskSureToStop = caps.AskSureToStop;

    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetWidth(300);
    SetHeight(192);
    SetCaption(Title);

    // The labels get their texts after their places: they size themselves to
    // them, so a face wider than the one the widths were made for cuts nothing.
    lblDesFileName->SetParent(this);
    Place(lblDesFileName, 16, 27, 50, 13);
    lblDesFileName->SetCaption(CaplblDesFileName);
    lblFileName->SetParent(this);
    // A file name is data: an "&" in it is shown, not taken as an accelerator.
    lblFileName->SetShowAccelChar(false);
    Place(lblFileName, 88, 27, 177, 13);
    pbOneProgress->SetParent(this);
    Place(pbOneProgress, 16, 47, 250, 9);
    pbOneProgress->SetSmooth(true);
    lblTotalProgress->SetParent(this);
    Place(lblTotalProgress, 16, 67, 44, 13);
    lblTotalProgress->SetCaption(CaplblTotalProgress);
    pbTotalProgress->SetParent(this);
    Place(pbTotalProgress, 16, 87, 250, 9);
    pbTotalProgress->SetSmooth(true);
    btnStop->SetParent(this);
    btnStop->SetCaption(CapbtnStop);
    Place(btnStop, 105, 115, 75, 25);
    btnOk->SetParent(this);
    btnOk->SetCaption(CapbtnOk);
    Place(btnOk, 190, 115, 75, 25);

    btnStop->SetOnClick([this](TObject* Sender) { btnStopClick(Sender); });
    btnOk->SetOnClick([this](TObject* Sender) { btnOkClick(Sender); });
    btnOk->SetEnabled(false);

    // The name label first: it must have a window for the others to be held.
    const std::vector<TWinControl*> paced{lblFileName, pbOneProgress, pbTotalProgress, lblTotalProgress};
    FPaintPace = std::make_unique<TRepaintPace>(
        [paced] {
            if (!paced.front()->ExistingHandle()) return false;
            for (TWinControl* c : paced) c->HoldWindow();
            return true;
        },
        // The held windows repaint themselves (a label that shrank leaves its
        // old extent to the form, as any window that shrinks).
        [paced] {
            for (TWinControl* c : paced) c->ReleaseWindow();
        });
}

// The pacing holds the controls and goes with this class's members; the
// controls belong to the form and go with it, after them.
TFrmProgress::~TFrmProgress() = default;

void TFrmProgress::InitOperation(TObject*, bool bShowProgressWindow)
{
    if (bShowProgressWindow) Show();
    btnOk->SetEnabled(false);
    pbOneProgress->SetPosition(0);
    pbTotalProgress->SetPosition(0);
    if (lblTotalProgress->Caption() != CaplblTotalProgress) lblTotalProgress->SetCaption(CaplblTotalProgress);
    SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, 0, 0, kTopmostFlags);
    // Drawn now: the walk that counts the files comes next.
    Application->ProcessMessagesPaced();
}

void TFrmProgress::CompletedOperation(TObject*)
{
    FPaintPace->Release();
    SetWindowPos(Handle(), HWND_NOTOPMOST, 0, 0, 0, 0, kTopmostFlags);
    Hide();
    btnOk->SetEnabled(true);
}

void TFrmProgress::NewFileBeginProcessed(const std::wstring& Name, int)
{
    FPaintPace->BeforeChange();
    lblFileName->SetCaption(Name);
    Application->ProcessMessagesPaced();
}

void TFrmProgress::RefreshOneProgress(uint8_t percent)
{
    FPaintPace->BeforeChange();
    Application->ProcessMessagesPaced();
    pbOneProgress->SetPosition(percent);
}

void TFrmProgress::RefreshTotalProgress(uint8_t percent) { pbTotalProgress->SetPosition(percent); }

void TFrmProgress::ShowNumbers(const std::wstring& Text)
{
    const std::wstring caption = Text.empty() ? CaplblTotalProgress : CaplblTotalProgress + L" " + Text;
    if (lblTotalProgress->Caption() == caption) return;
    FPaintPace->BeforeChange();
    lblTotalProgress->SetCaption(caption);
}

void TFrmProgress::ShowCounting(uint32_t Files)
{
    ShowNumbers(L"counting, " + GroupedInt(Files) + (Files == 1 ? L" file" : L" files"));
}

void TFrmProgress::ShowFiles(uint32_t Done, uint32_t All, int64_t SecondsLeft)
{
    std::wstring text = GroupedInt(Done) + L" of " + GroupedInt(All) + (All == 1 ? L" file" : L" files");
    if (SecondsLeft >= 0) text += L", " + TimeLeftText(SecondsLeft);
    ShowNumbers(text);
}

std::wstring TFrmProgress::TimeLeftText(int64_t Seconds)
{
    if (Seconds < 0) return L"";
    if (Seconds < 10) return L"a few seconds left";
    // Rounded to what the next few updates will not contradict.
    if (Seconds < 60) return L"about " + IntToStr((Seconds + 5) / 10 * 10) + L" s left";
    const int64_t minutes = (Seconds + 30) / 60;
    if (minutes < 60) return L"about " + IntToStr(minutes) + L" min left";
    return L"about " + IntToStr(minutes / 60) + L" h " + IntToStr(minutes % 60) + L" min left";
}

unsigned TFrmProgress::RepaintInterval() const { return FPaintPace->Interval(); }

void TFrmProgress::SetRepaintInterval(unsigned Milliseconds) { FPaintPace->SetInterval(Milliseconds); }

void TFrmProgress::SetbAllowCancel(bool Value)
{
    FbAllowCancel = Value;
    btnStop->SetEnabled(Value);
}

void TFrmProgress::btnStopClick(TObject*)
{
    if (!FbAllowCancel) return;
    AskStop();
}

bool TFrmProgress::AskStop()
{
    int answer = ShowMessageBox(Handle(), Msg_AskSureToStop, Application->Title(), MB_YESNO | MB_ICONQUESTION);
    if (answer != IDYES || !FOnStopNow) return false;
    FOnStopNow(this);
    return true;
}

void TFrmProgress::btnOkClick(TObject*) { Close(); }

std::unique_ptr<TProgressSink> MakeProgressWindow(TLanguage Lang) { return std::make_unique<TFrmProgress>(nullptr, Lang); }
