#include "ui/UntFileDsty.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <iterator>

#include "base/Exception.h"
#include "base/Finally.h"
#include "base/Modal.h"
#include "base/SysUtils.h"
#include "base/Version.h"
#include "batch/JobRecord.h"
#include "batch/Obj_FileProgress.h"
#include "fs/FileSystem.h"
#include "fs/LongPaths.h"
#include "batch/ShredJob.h"
#include "lang/Obj_TransLang.h"
#include "report/DailyUsageReport.h"
#include "report/Obj_UpdateRegInfo.h"
#include "shred/Obj_FileDsty.h"
#include "sys/CommandLine.h"
#include "batch/FolderGuard.h"
#include "sys/HandOver.h"
#include "sys/Obj_RegInfo.h"
#include "sys/RecycleBin.h"
#include "sys/RunningProgram.h"
#include "sys/ShellHelpers.h"
#include "ui/FreeSpaceRun.h"
#include "ui/KeepInSight.h"
#include "ui/RepaintPace.h"
#include "ui/UntFrmProgrss.h"
#include "ui/obj_DropWatch.h"

TFrmFilesDsty* FrmFilesDsty = nullptr;

namespace {

// This build's version and interface language.
constexpr const wchar_t* kSoftVer = ZT_VERSION_WTEXT;
constexpr TLanguage kLanguage = Lang_EN;
constexpr uint8_t kErasedTimes = 3;

constexpr const wchar_t* kMsgAllShredded = L"Successfully shred all the files";
constexpr const wchar_t* kMsgSomeAtRestart = L"Some files will be automatically deleted after restarting the computer!";
constexpr const wchar_t* kMsgStopped = L"The operation was stopped; the remaining files were not shredded.";
constexpr const wchar_t* kHintText = L"Drag and drop files to this window";
// The hint is drawn in a light blue; white is left in the canvas's font once it is over.
constexpr TColor kHintColor = TColor(RGB(53, 146, 238));  // 15634997

// The question before a running program is ended so that its file can be shredded.
std::wstring EndProgramQuestion(const std::wstring& Program)
{
    return L"The program \"" + Program + L"\" is running, so its file cannot be shredded.\n"
           L"End that program now? Anything it has not saved is lost.";
}

// The message naming folders that were not taken into the list.
std::wstring RefusedFoldersMessage(const std::vector<std::wstring>& Folders)
{
    std::wstring Text;
    for (const std::wstring& Folder : Folders) {
        if (!Text.empty()) Text += L"\n";
        Text += L"\"" + Folder + L"\" cannot be shredded: it is a drive or share root, a system folder or a folder that holds one.";
    }
    return Text;
}

// The message naming paths that were given but do not exist.
std::wstring MissingPathsMessage(const std::vector<std::wstring>& Paths)
{
    // AddGivenPaths calls this only with at least one path; an empty list would give the plural
    // heading with nothing below it.
    std::wstring Text = Paths.size() == 1 ? L"This path does not exist and was not listed:"
                                          : L"These paths do not exist and were not listed:";
    for (const std::wstring& Path : Paths) Text += L"\n\"" + Path + L"\"";
    return Text;
}

// Posted to the window itself: given paths are listed once the loop runs, so
// that a message about them shows over the window, and never inside the
// sender's WM_COPYDATA.
constexpr UINT WM_ZT_GIVENPATHS = WM_APP + 0x117;
// Posted to the window itself once the focus may have come to it during a
// job: its progress window is put back over it (ui/KeepInSight.h).
constexpr UINT WM_ZT_KEEPINSIGHT = WM_APP + 0x118;

// Whether the focus may come into the window with Message: it is activated,
// a control of it is clicked, or the keyboard moves the focus on.
bool FocusMayEnter(const TMessage& Message)
{
    switch (Message.Msg) {
    case WM_ACTIVATE: return LOWORD(Message.WParam) != WA_INACTIVE;
    case WM_PARENTNOTIFY: {
        const UINT event = LOWORD(Message.WParam);
        return event == WM_LBUTTONDOWN || event == WM_RBUTTONDOWN || event == WM_MBUTTONDOWN || event == WM_XBUTTONDOWN;
    }
    case WM_NEXTDLGCTL: return true;
    }
    return false;
}

// BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_NONEWFOLDERBUTTON
constexpr UINT kFolderPickerFlags = 0x241;

// The cast gives null both for a name that is not there and for a component of another type, and
// both throw. The constructor therefore ends with every pointer it looks up set, and the handlers
// use them without a test.
template <class T>
T* Component(TForm* Form, const wchar_t* Name)
{
    T* c = dynamic_cast<T*>(Form->FindComponent(Name));
    if (!c) throw Exception(Format(L"The main window's description lacks %s", Name));
    return c;
}

}  // namespace

// The base class gets the description's name first, so its components can be looked up by name in
// the body. The pointers are borrowed: the destructor deletes none of them.
TFrmFilesDsty::TFrmFilesDsty(TComponent* AOwner) : TForm(AOwner, L"TFrmFilesDsty")
{
    imgIcon = Component<TImage>(this, L"imgIcon");
    btnBeginDsty = Component<TButton>(this, L"btnBeginDsty");
    btnClear = Component<TButton>(this, L"btnClear");
    btnAddFolder = Component<TButton>(this, L"btnAddFolder");
    lvFilesList = Component<TListView>(this, L"lvFilesList");
    ilIcon = Component<TImageList>(this, L"ilIcon");
    lblSoftDescrb = Component<TLabel>(this, L"lblSoftDescrb");
    btnExit = Component<TButton>(this, L"btnExit");
    bvlSep = Component<TBevel>(this, L"bvlSep");
    FileImportDlg = Component<TOpenDialog>(this, L"FileImportDlg");
    btnAddFiles = Component<TButton>(this, L"btnAddFiles");
    Bevel1 = Component<TBevel>(this, L"Bevel1");
    labWebsite = Component<TLabel>(this, L"labWebsite");
    LabWebName = Component<TLabel>(this, L"LabWebName");
    tmr1 = Component<TTimer>(this, L"tmr1");
    tmrUpdateUserInfo = Component<TTimer>(this, L"tmrUpdateUserInfo");
    btnFreeSpace = Component<TButton>(this, L"btnFreeSpace");
}

TFrmFilesDsty::~TFrmFilesDsty()
{
    // The order follows who refers to whom. The runner's callbacks reach the job and the engine,
    // so it goes first; the job was built on a reference to the engine and goes before it. The
    // free-space run was given a bare pointer to RegSoftInfo and so must be gone before that store
    // is reset further down.
    FFileProgress.reset();
    FShredJob.reset();
    FilesDestroy.reset();
    FFreeSpaceRun.reset();
    if (DropWatch) {
        DropWatch->SetEnabled(false);
        delete DropWatch;
        DropWatch = nullptr;
    }
    // The store would live to the end of the process; it goes with the window,
    // which is the same moment for the program and keeps tests tidy.
    RegSoftInfo.reset();
    updateRegInfo.reset();  // already gone when FormClose ran
    // Cleared only if it points here, so destroying another instance leaves the global one
    // reachable.
    if (FrmFilesDsty == this) FrmFilesDsty = nullptr;
}

// Maps a handler name from the description to a callable bound to this window; a name not in the
// table is left to the base class. A handler newly named in the description needs a row here. The
// callable holds a bare this and must not be used after the window is gone.
TNotifyEvent TFrmFilesDsty::FindMethod(const std::wstring& Name)
{
    static const std::pair<const wchar_t*, void (TFrmFilesDsty::*)(TObject*)> handlers[] = {
        {L"FormCreate", &TFrmFilesDsty::FormCreate},
        {L"btnAddFilesClick", &TFrmFilesDsty::btnAddFilesClick},
        {L"btnAddFolderClick", &TFrmFilesDsty::btnAddFolderClick},
        {L"btnClearClick", &TFrmFilesDsty::btnClearClick},
        {L"btnBeginDstyClick", &TFrmFilesDsty::btnBeginDstyClick},
        {L"btnExitClick", &TFrmFilesDsty::btnExitClick},
        {L"btnFreeSpaceClick", &TFrmFilesDsty::btnFreeSpaceClick},
        {L"labWebsiteClick", &TFrmFilesDsty::labWebsiteClick},
        {L"tmr1Timer", &TFrmFilesDsty::tmr1Timer},
        {L"tmrUpdateUserInfoTimer", &TFrmFilesDsty::tmrUpdateUserInfoTimer},
    };
    for (auto& [name, method] : handlers)
        if (SameTextAscii(name, Name)) return [this, method](TObject* Sender) { (this->*method)(Sender); };
    return TForm::FindMethod(Name);
}

// Close handlers have a lookup of their own because they take a second argument, Action, through
// which FormClose can refuse the close.
TCloseEvent TFrmFilesDsty::FindCloseMethod(const std::wstring& Name)
{
    if (SameTextAscii(Name, L"FormClose"))
        return [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
    return TForm::FindCloseMethod(Name);
}

void TFrmFilesDsty::FormCreate(TObject*)
{
    g_SkinData = new TSkinData(this);
    g_SkinData->SetActive(true);
    {
        std::unique_ptr<TStream> skin = GetSkinResourceStream();
        g_SkinData->LoadFromStream(*skin);
    }

    Font()->SetName(L"MS Sans Serif");
    Font()->SetSize(9);

    {
        TTransLang translator(kSoftVer, kLanguage, false);
        translator.TransFormLang(this);
    }

    if (IsWinVistaOrLater()) AllowDropMessages();

    updateRegInfo = std::make_unique<TUpdateRegInfo>(L"zentrill", kSoftVer, false);
    RegSoftInfo = std::make_unique<TRegSoftInfo>(HKEY_CURRENT_USER, L"SOFTWARE\\Zentrill");

    SetProgressWindowMaker(&MakeProgressWindow);
    FFileProgress = std::make_unique<TFileProgress>(kLanguage);
    FFileProgress->SetOnProceedListed(
        [this](const std::wstring& FileAdd, const TListedEntry& Listed) { FileProgressProceedOneFile(FileAdd, Listed); });
    FFileProgress->SetOnUnreachableName([this](const std::wstring& FileAdd, bool bFolder) {
        FJobRecord->FileMet(FileAdd);
        FShredJob->CountUnreachable(FileAdd, bFolder);
    });
    FFileProgress->SetOnMissing([this](const std::wstring& Path) { FShredJob->CountMissing(Path); });
    FFileProgress->SetOnChanged([this](const std::wstring& Path) { FShredJob->CountChanged(Path); });
    FFileProgress->SetOnUnread(
        [this](const std::wstring& Path, bool bFolder, DWORD Error) { FShredJob->CountUnread(Path, bFolder, Error); });
    FFileProgress->SetOnOneItemFinished([this](const std::wstring& ItemText) { FileProgressOneItemFinished(ItemText); });
    FFileProgress->SetOnOneItemCutShort([this](const std::wstring& ItemText) { FileProgressOneItemCutShort(ItemText); });
    FFileProgress->SetOnConfirmJob([this](const TJobCount& Count) { return FileProgressConfirmJob(Count); });
    // After a Stop, what the job did not reach stays listed for one more Start.
    FFileProgress->SetbKeepUnreached(true);

    FilesDestroy = std::make_unique<TFilesDestroy>(kErasedTimes);
    FilesDestroy->SetOnDestoryProgress([this](uint8_t Percent) { FFileProgress->RefreshOneProgress(Percent); });
    FilesDestroy->SetOnPump([] { Application->ProcessMessagesPaced(); });
    // A chosen program file that runs: its program is ended only when the user agrees.
    FilesDestroy->SetOnReleaseRunning([](const TFileIdentity& File, const std::wstring& FileAdd) {
        const TAskEndProgram ask = [](const std::wstring& Program) {
            return ShowMessageBox(Application->Handle(), EndProgramQuestion(Program), Application->Title(),
                                  MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
        };
        return ReleaseRunningExe(File, FileAdd, ask) == TRelease::Kept;
    });
    FFileProgress->SetOnPump([] { Application->ProcessMessagesPaced(); });
    FFileProgress->SetOnAbortProceed([this](TObject* Sender) { FilesDestroy->AbortNow(Sender); });
    FShredJob = std::make_unique<TShredJob>(*FilesDestroy);
    FJobRecord = std::make_unique<TJobRecord>();
    // Made at the first Start, the progress window (under Wine a window and
    // its controls take tens of milliseconds) came between the click and the
    // question. A timer's tick comes once the queue holds nothing else, after
    // the window's first paint.
    FPrepareTimer = new TTimer(this);
    FPrepareTimer->SetInterval(1);
    FPrepareTimer->SetOnTimer([this](TObject*) {
        FPrepareTimer->SetEnabled(false);
        if (TProgressSink* Sink = FFileProgress->ProgressSink()) Sink->Prepare();
    });

    // Before anything else can run: a run that died left its files filling the drive.
    FFreeSpaceRun = std::make_unique<TFreeSpaceRun>(kLanguage, RegSoftInfo.get());
    FFreeSpaceRun->RemoveLeftover();

    SetPosition(poScreenCenter);
    SetAutoScroll(false);
    SetAutoSize(false);
    SetBorderStyle(bsSingle);
    SetBorderIcons(TBorderIcons{biSystemMenu});

    // Add Folder's arrow opens a small menu: the Recycle Bin is a hidden
    // system folder the folder picker does not show.
    HWND addFolder = btnAddFolder->Handle();
    SetWindowLongW(addFolder, GWL_STYLE, (GetWindowLongW(addFolder, GWL_STYLE) & ~LONG(BS_TYPEMASK)) | BS_SPLITBUTTON);

    DropWatch = new TDropWatch(this);
    DropWatch->SetOnFilesDropped([this](TObject* Sender, TStrings* FilesList) { DropWatchFilesDropped(Sender, FilesList); });
    DropWatch->SetWatchControl(this);
    DropWatch->SetEnabled(true);

    // A list that redraws at every entry a job finishes scrolls and repaints
    // each time, under Wine more slowly than a small file is shredded.
    TListItems* items = lvFilesList->Items();
    FListPace = std::make_unique<TRepaintPace>(
        [items] {
            items->BeginUpdate();
            return true;
        },
        [items] { items->EndUpdate(); });

    // The window and its columns are fixed: a path its column cuts is read whole in a tip.
    lvFilesList->SetCutTextTips(true);
    lvFilesList->Items()->Clear();
    FbTakesHandOvers = true;
}

// Rounds up, so a file of one byte shows as 1K and not as 0K. 1025 gives 2048 / 1024 = 2K, and
// 1048575 still gives 1024K. From 1048576 on the unit changes: that size gives 1M, and one byte
// more gives 2M.
std::wstring TFrmFilesDsty::SizeText(int64_t n)
{
    // Ceilings of the real quotients; a size of -1 (unreadable) rounds up to 0.
    if (n < 0x100000) return IntToStr(n <= 0 ? 0 : (n + 1023) / 1024) + L"K";
    return IntToStr((n + 0xFFFFF) / 0x100000) + L"M";
}

void TFrmFilesDsty::AddFileItem(const std::wstring& path, const TListedIdentity* Known)
{
    FRowIds[path] = Known ? *Known : IdentityOf(path);
    AddRow(ExtractFileName(path), path, SizeText(GetFileSizeByName(path)));
    if (FbJobRunning) ++FAddedDuringJob;
}

void TFrmFilesDsty::AddRow(const std::wstring& Caption, const std::wstring& Path, const std::wstring& Size)
{
    // Every row has the one picture and comes checked.
    TListItem* item = lvFilesList->Items()->Add();
    item->SetCaption(Caption);
    item->SubItems()->Add(Path);
    item->SetImageIndex(0);
    item->SetChecked(true);
    item->SubItems()->Add(Size);
}

TLeftWording TFrmFilesDsty::LeftReason(const TLeftFile& Left) { return LeftWording(Left); }

void TFrmFilesDsty::ListWhatWasLeft()
{
    TListItems* items = lvFilesList->Items();
    items->BeginUpdate();
    TFinally endUpdate{[items] { items->EndUpdate(); }};
    std::vector<std::pair<std::wstring, bool>> added;
    for (int i = std::max(0, items->Count() - FAddedDuringJob); i < items->Count(); ++i) {
        TListItem* item = items->Item(i);
        const std::wstring path = IsRecycleBinRow(item) ? kRecycleBinEntry
                                  : item->SubItems()->Count() > 0 ? item->SubItems()->Get(0) : L"";
        added.emplace_back(path, item->Checked());
    }
    FAddedDuringJob = 0;
    items->Clear();
    FNoPathRows.clear();
    const std::map<std::wstring, TListedIdentity> oldIds = std::move(FRowIds);
    const std::map<std::wstring, TRowOwner> oldOwners = std::move(FRowOwners);
    FRowIds.clear();
    FRowOwners.clear();
    auto listRow = [this](const std::wstring& Path, const std::wstring& Size) {
        AddRow(ExtractFileName(WithoutTrailingSeparator(Path)), Path, Size);
    };
    for (const TLeftFile& left : FShredJob->Left()) {
        // Only what can be tried again as itself: an entry that was not there is named in the message alone.
        if (!LeftReasonRow(left.Reason).Word) continue;
        if (left.Reason == TLeftReason::Unreachable || left.Reason == TLeftReason::UnreachableFolder)
            FNoPathRows[left.Path] = left.Reason == TLeftReason::UnreachableFolder;
        // Known by the object the job saw; an entry that changed since it
        // was listed keeps what it was, so that the next Start says so again.
        if (auto it = oldIds.find(left.Path); left.Reason == TLeftReason::EntryChanged && it != oldIds.end())
            FRowIds[left.Path] = it->second;
        else
            FRowIds[left.Path] = TListedIdentity{TFileIdentity{0, left.Index}, false};
        listRow(left.Path, LeftReason(left).Word);
    }
    // After a Stop: the file it left in hand, then what the job never reached;
    // a folder entry's files keep that folder, to be finished with them.
    auto keepOwner = [&](const std::wstring& Path, const std::wstring& Owner, const TListedIdentity& OwnerId) {
        if (Owner.empty()) return;
        if (auto it = oldOwners.find(Owner); it != oldOwners.end()) FRowOwners[Path] = it->second;
        else if (OwnerId.bFolder) FRowOwners[Path] = TRowOwner{Owner, OwnerId};
    };
    for (const TStoppedInHand& stopped : FStoppedInHand) {
        FRowIds[stopped.Path] = stopped.Id;
        listRow(stopped.Path, SizeText(stopped.Size));
        keepOwner(stopped.Path, stopped.Owner, stopped.OwnerId);
    }
    if (FFileProgress->bStop()) {
        for (const TUnreached& u : FFileProgress->Unreached()) {
            if (u.bEntry) {
                AddFileItem(u.Path, &u.Expected);
                if (auto it = oldOwners.find(u.Path); it != oldOwners.end()) FRowOwners[u.Path] = it->second;
                continue;
            }
            FRowIds[u.Path] = u.Expected;
            listRow(u.Path, SizeText(u.Size));
            keepOwner(u.Path, u.Owner, u.OwnerExpected);
        }
    }
    for (const auto& [path, bChecked] : added) {
        if (path == kRecycleBinEntry) ListRecycleBin();
        else if (auto it = oldIds.find(path); it != oldIds.end()) AddFileItem(path, &it->second);
        else AddFileItem(path);
        items->Item(items->Count() - 1)->SetChecked(bChecked);
    }
}

void TFrmFilesDsty::AddEntries(TStrings* Paths, bool bGiven)
{
    // The one guard against a picker, a drop or a slip of the hand that would
    // wipe a disk with one press on Start: under Wine the folder browser can
    // hand back Z:\, the whole Linux file system.
    TFolderGuard guard;
    std::vector<std::wstring> refused;
    // A given path that names nothing (a typo, a relative path handed over,
    // a wildcard) is named, never listed.
    std::vector<std::wstring> missing;
    {
        // A list that redraws as it grows scrolls and repaints at every entry:
        // under Wine thousands of dropped paths would take minutes.
        TListItems* items = lvFilesList->Items();
        items->BeginUpdate();
        TFinally endUpdate{[items] { items->EndUpdate(); }};
        for (int i = 0; i < Paths->Count(); ++i) {
            const std::wstring path = Paths->Get(i);
            if (SameTextAscii(path, kRecycleBinEntry)) ListRecycleBin();
            else if (guard.Refuses(path)) refused.push_back(path);
            else if (bGiven && PathNamesNothing(path)) missing.push_back(path);
            else AddFileItem(path);
        }
    }
    if (!refused.empty()) ShowInfoMessage(RefusedFoldersMessage(refused));
    if (!missing.empty()) ShowInfoMessage(MissingPathsMessage(missing));
}

bool TFrmFilesDsty::IsRecycleBinRow(TListItem* Item)
{
    // Every other row holds a path; this one its item count.
    return Item->Caption() == kRecycleBinCaption && Item->SubItems()->Count() > 0 &&
           Item->SubItems()->Get(0).find(L'\\') == std::wstring::npos;
}

TListItem* TFrmFilesDsty::RecycleBinRow() const
{
    TListItems* items = lvFilesList->Items();
    for (int i = 0; i < items->Count(); ++i)
        if (IsRecycleBinRow(items->Item(i))) return items->Item(i);
    return nullptr;
}

void TFrmFilesDsty::ListRecycleBin()
{
    const TRecycleBin bin = ReadRecycleBin();
    const unsigned n = bin.ItemCount();
    const std::wstring count = IntToStr(n) + (n == 1 ? L" item" : L" items");
    if (TListItem* row = RecycleBinRow()) {
        row->SubItems()->Put(0, count);
        row->SubItems()->Put(1, SizeText(bin.Size()));
        row->SetChecked(true);
        return;
    }
    AddRow(kRecycleBinCaption, count, SizeText(bin.Size()));
    if (FbJobRunning) ++FAddedDuringJob;
}

void TFrmFilesDsty::ShowAddFolderMenu()
{
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    AppendMenuW(menu, MF_STRING, kMenuRecycleBin, kRecycleBinCaption);
    RECT r{};
    GetWindowRect(btnAddFolder->Handle(), &r);
    TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON, r.left, r.bottom, 0, Handle(), nullptr);
    DestroyMenu(menu);
}

void TFrmFilesDsty::DropWatchFilesDropped(TObject*, TStrings* FilesList) { AddEntries(FilesList, true); }

void TFrmFilesDsty::WndProc(TMessage& Message)
{
    switch (Message.Msg) {
    case WM_COPYDATA:
        Message.Result = TakeHandOver(Message.WParam, Message.LParam) ? TRUE : FALSE;
        return;
    case WM_ZT_GIVENPATHS:
        AddGivenPaths();
        return;
    case WM_ACTIVATE:
    case WM_PARENTNOTIFY:
    case WM_NEXTDLGCTL:
        TForm::WndProc(Message);
        // Posted, so that it comes once the focus has moved.
        if (FocusMayEnter(Message) && JobGoesOn()) PostMessageW(Handle(), WM_ZT_KEEPINSIGHT, 0, 0);
        return;
    case WM_ZT_KEEPINSIGHT:
        if (JobGoesOn()) KeepOwnedInSight(Handle());
        return;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(Message.LParam);
        if (header && header->hwndFrom == btnAddFolder->Handle() && header->code == UINT(BCN_DROPDOWN)) {
            if (btnAddFolder->Enabled()) ShowAddFolderMenu();
            Message.Result = 0;
            return;
        }
        break;
    }
    case WM_COMMAND:
        if (Message.LParam == 0 && LOWORD(Message.WParam) == kMenuRecycleBin) {
            TStringList bin;
            bin.Add(kRecycleBinEntry);
            AddEntries(&bin, false);
            Message.Result = 0;
            return;
        }
        break;
    }
    TForm::WndProc(Message);
}

void TFrmFilesDsty::RefuseCommandLine()
{
    FbGivenTooLong = true;
    PostMessageW(Handle(), WM_ZT_GIVENPATHS, 0, 0);
}

void TFrmFilesDsty::ListGivenPaths(const std::vector<std::wstring>& Paths, bool bBringToFront)
{
    // Calls may pile up before the loop runs. The first posted message then takes the whole queue,
    // and the later ones find it empty and do nothing. The flag is only ever raised here, so a
    // plain call cannot cancel an earlier request to come to the front.
    FGivenPaths.insert(FGivenPaths.end(), Paths.begin(), Paths.end());
    FbBringToFront = FbBringToFront || bBringToFront;
    PostMessageW(Handle(), WM_ZT_GIVENPATHS, 0, 0);
}

bool TFrmFilesDsty::TakeHandOver(WPARAM WParam, LPARAM LParam)
{
    std::vector<std::wstring> paths;
    // The flag is tested first, so that nothing is received while FormCreate is still at work.
    if (!FbTakesHandOvers || !ReceiveHandOver(Handle(), WParam, LParam, paths)) return false;
    ListGivenPaths(paths, true);
    return true;
}

void TFrmFilesDsty::AddGivenPaths()
{
    std::vector<std::wstring> paths;
    paths.swap(FGivenPaths);
    if (FbBringToFront) SetForegroundWindow(Handle());
    FbBringToFront = false;
    if (FbGivenTooLong) ShowInfoMessage(TFrmFilesDsty::kMsgCommandLineTooLong);
    FbGivenTooLong = false;
    // As a drop during a job, they are listed and not taken by that job.
    TStringList given;
    for (const std::wstring& path : paths) given.Add(path);
    if (given.Count() > 0) AddEntries(&given, true);
}

bool TFrmFilesDsty::JobGoesOn() const { return FbJobRunning || (FFreeSpaceRun && FFreeSpaceRun->Running()); }

// Picks where the next dialog opens: at first the drive of the program, later one level above the
// last folder. After a choice from D:\work\docs the next dialog opens in D:\work. The step is
// taken before the dialog shows and not undone on Cancel, so each cancelled dialog moves the start
// up once more.
void TFrmFilesDsty::MoveImportInitialDir()
{
    if (FImportInitialDir.empty()) {
        wchar_t exe[MAX_PATH * 4];
        DWORD n = GetModuleFileNameW(nullptr, exe, DWORD(std::size(exe)));
        // A path longer than the buffer comes back cut, which does not matter here because only
        // its drive is used.
        FImportInitialDir = ExtractFileDrive(std::wstring(exe, n));
    } else {
        FImportInitialDir = ExtractFileDir(FImportInitialDir);
    }
}

void TFrmFilesDsty::btnAddFilesClick(TObject*)
{
    MoveImportInitialDir();
    FileImportDlg->SetTitle(L"Select files to shred");
    FileImportDlg->SetFilter(L"All Files(*.*)|*");
    FileImportDlg->SetInitialDir(FImportInitialDir);
    FileImportDlg->SetOptions(TOpenOptions{ofAllowMultiSelect, ofEnableSizing});
    if (!FileImportDlg->Execute()) return;
    TStrings* files = FileImportDlg->Files();
    if (files->Count() == 0) return;
    FImportInitialDir = ExtractFileDir(files->Get(0));
    AddEntries(files, false);
}

void TFrmFilesDsty::btnAddFolderClick(TObject*)
{
    MoveImportInitialDir();
    std::wstring folder = FImportInitialDir;
    if (!SelectDirectory(Application->Handle(), L"Select a Folder to shred", L"", folder, kFolderPickerFlags)) return;
    FImportInitialDir = folder;
    TStringList chosen;
    chosen.Add(folder);
    AddEntries(&chosen, false);
}

void TFrmFilesDsty::btnClearClick(TObject*)
{
    lvFilesList->Items()->Clear();
    FNoPathRows.clear();
    FRowIds.clear();
    FRowOwners.clear();
}

void TFrmFilesDsty::btnBeginDstyClick(TObject*)
{
    std::vector<TJobEntry> paths;
    // A name a job left as no path is counted again as it is, never walked:
    // resolved as a path, "sel\..\out" names the folder beside the selection.
    std::vector<std::pair<std::wstring, bool>> noPath;
    std::vector<TJobRecord::TEntry> entries;
    // The entries for the question: a path's name, or the bin with its items.
    std::vector<std::wstring> shown;
    // Folder entries a Stop cut short whose kept rows are all in this job.
    std::map<std::wstring, TRowOwner> owners;
    std::map<std::wstring, bool> ownerWhole;
    bool bShredsBin = false;
    TListItems* items = lvFilesList->Items();
    for (int i = 0; i < items->Count(); ++i) {
        TListItem* item = items->Item(i);
        if (item->SubItems()->Count() == 0) continue;
        const bool bBin = IsRecycleBinRow(item);
        const std::wstring path = bBin ? L"" : item->SubItems()->Get(0);
        if (!bBin) {
            if (auto it = FRowOwners.find(path); it != FRowOwners.end()) {
                owners.emplace(it->second.Folder, it->second);
                auto [w, bNew] = ownerWhole.emplace(it->second.Folder, true);
                w->second = w->second && item->Checked();
            }
        }
        if (!item->Checked()) continue;
        if (bBin) {
            // Read at Start: what is in the bin now, not when it was listed,
            // each item held by the bin folder it was listed in.
            const TRecycleBin bin = ReadRecycleBin();
            std::vector<std::wstring> binPaths;
            for (TRecycleBin::TItemEntry& one : bin.Entries()) {
                binPaths.push_back(one.Path);
                paths.push_back(TJobEntry{one.Path, {}, std::move(one.Entry)});
            }
            entries.push_back({kRecycleBinCaption, binPaths});
            const unsigned n = bin.ItemCount();
            shown.push_back(L"\"" + std::wstring(kRecycleBinCaption) + L"\" (" + IntToStr(n) +
                            (n == 1 ? L" item)" : L" items)"));
            bShredsBin = true;
            continue;
        }
        entries.push_back({path, {path}});
        if (auto it = FNoPathRows.find(path); it != FNoPathRows.end()) {
            noPath.emplace_back(path, it->second);
            continue;
        }
        const auto id = FRowIds.find(path);
        paths.push_back(TJobEntry{path, id != FRowIds.end() ? id->second : TListedIdentity{}, std::nullopt});
        const std::wstring name = ExtractFileName(WithoutTrailingSeparator(path));
        shown.push_back(L"\"" + (name.empty() ? path : name) + L"\"");
    }
    if (paths.empty() && noPath.empty()) return;
    FNoPathInJob = unsigned(noPath.size());

    DisableButtons();
    FAddedDuringJob = 0;
    FbJobRunning = true;
    FStoppedInHand.clear();
    FJobEntries = std::move(shown);
    FShredJob->Begin();
    for (const auto& [path, bFolder] : noPath) FShredJob->CountUnreachable(path, bFolder);
    FJobRecord->Begin(std::move(entries), kErasedTimes);
    try {
        FFileProgress->ProceedObj(paths, true);
        // A folder a Stop cut short is finished as that job would have
        // finished it, once every row it kept was taken and reached.
        if (!FFileProgress->bStop() && !FFileProgress->bNotBegun())
            for (const auto& [folder, owner] : owners)
                if (ownerWhole[folder]) FShredJob->EntryFinished(folder, false, owner.Expected);
    } catch (...) {
        // A broken job still ends with the result message and an empty list.
    }
    FShredJob->ConfirmAndCountAll();
    for (const TShredJob::TStoppedFile& stopped : FShredJob->StoppedInHand()) {
        const TJobEntry* owner = stopped.EntryNo < paths.size() ? &paths[stopped.EntryNo] : nullptr;
        FStoppedInHand.push_back(TStoppedInHand{stopped.Path, GetFileSizeByName(stopped.Path),
                                                TListedIdentity{TFileIdentity{0, stopped.Index}, false},
                                                owner ? owner->Text : L"", owner ? owner->Expected : TListedIdentity{}});
    }
    FbJobRunning = false;
    FListPace->Release();
    EndJobRecord();
    if (bShredsBin) NotifyRecycleBinChanged();

    if (FFileProgress->bNotBegun()) {
        // Nothing was touched: the list stays as it is, with no result to tell.
        FAddedDuringJob = 0;
        EnableButtons();
        if (FbCloseAfterJob) {
            FbCloseAfterJob = false;
            Close();
        }
        return;
    }

    // The list is what the job left before the result tells of it.
    ListWhatWasLeft();
    {
        TFinally enable{[this] { EnableButtons(); }};
        ShowJobResult();
    }

    if (FbCloseAfterJob) {
        // Told what the job did and did not reach, the user is leaving: a
        // window that is closing lists nothing more.
        lvFilesList->Items()->Clear();
        FbCloseAfterJob = false;
        Close();
    }
}

void TFrmFilesDsty::EndJobRecord()
{
    std::vector<TJobRecord::TLeft> left;
    for (const TLeftFile& file : FShredJob->Left()) {
        left.push_back({file.Path, LeftReason(file).Text, LeftReasonRow(file.Reason).bFolder});
    }
    for (const TStoppedInHand& stopped : FStoppedInHand)
        left.push_back({stopped.Path, L"the job was stopped while it was shredded; it stays under its own name, partly overwritten"});
    std::vector<TJobRecord::TNotReached> notReached;
    if (FFileProgress->bStop())
        for (const TUnreached& u : FFileProgress->Unreached()) notReached.push_back({u.Path, u.Files});
    FJobRecord->End(FFileProgress->bStop(), FShredJob->Tally(), std::move(left), std::move(notReached));
}

std::wstring TFrmFilesDsty::ResultMessage() const
{
    auto count = [](unsigned n, const wchar_t* one, const wchar_t* many) {
        return IntToStr(n) + L" " + (n == 1 ? one : many);
    };
    const TJobTally& tally = FShredJob->Tally();
    const std::wstring left = LeftFilesSummary(tally);
    const std::wstring unseen = LeftUnseenSummary(tally);
    std::vector<std::wstring> lines;
    // After a stop the files not reached are not counted; what was left before it is.
    if (FFileProgress->bStop()) {
        lines.push_back(kMsgStopped);
        const uint64_t unreached = FFileProgress->UnreachedFiles() + FStoppedInHand.size();
        if (unreached > 0)
            lines.push_back(GroupedInt(unreached) + (unreached == 1 ? L" file was not reached and stays in the list"
                                                                    : L" files were not reached and stay in the list"));
    }
    if (!left.empty()) lines.push_back(left);
    if (!unseen.empty()) lines.push_back(unseen);
    if (tally.EntriesNotFound > 0) {
        const TLeftReasonRow& notFound = LeftReasonRow(TLeftReason::EntryNotFound);
        lines.push_back(count(tally.EntriesNotFound, notFound.One, notFound.Many));
    }
    // The first of them by name; the list holds them all.
    const std::vector<TLeftFile>& named = FShredJob->Left();
    constexpr size_t kNamed = 10;
    for (size_t i = 0; i < named.size() && i < kNamed; ++i) lines.push_back(named[i].Path + L": " + LeftReason(named[i]).Text);
    if (named.size() > kNamed) lines.push_back(L"and " + IntToStr(int64_t(named.size() - kNamed)) + L" more, still in the list");
    if (!FFileProgress->bStop() && tally.AtRestart > 0) lines.push_back(kMsgSomeAtRestart);
    if (lines.empty()) return kMsgAllShredded;
    std::wstring text = lines[0];
    for (size_t i = 1; i < lines.size(); ++i) text += L"\n" + lines[i];
    return text;
}

void TFrmFilesDsty::ShowJobResult()
{
    TModalRequest box;
    box.Owner = Application->Handle();
    box.Text = ResultMessage();
    box.Caption = Application->Title();
    box.Style = MB_OK | MB_ICONINFORMATION;
    box.ActionButton = kSaveRecordButton;
    box.OnAction = [this] { SaveJobRecord(); };
    RunModal(box);
}

void TFrmFilesDsty::SaveJobRecord()
{
    TModalRequest picker;
    picker.Kind = TModalKind::SaveFile;
    picker.Owner = GetActiveWindow();
    picker.Title = L"Save a record of this job";
    picker.Filter = L"Text files (*.txt)|*.txt|All Files(*.*)|*";
    picker.Options = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOREADONLYRETURN;
    // Never left to the picker, which would open where a picker last was:
    // often the folder just shredded.
    picker.InitialDir = RecordFolder();
    picker.Files.push_back(FJobRecord->SuggestedName());
    if (!RunModal(picker) || picker.Files.empty()) return;
    const std::wstring path = picker.Files.front();
    if (const DWORD error = FJobRecord->SaveAs(path)) {
        ShowMessageBox(picker.Owner, L"The record could not be written to \"" + path + L"\" (system error " + IntToStr(error) + L").",
                       Application->Title(), MB_OK | MB_ICONERROR);
        return;
    }
    FRecordFolder = ExtractFileDir(path);
}

std::wstring TFrmFilesDsty::RecordFolder() const
{
    // The record names what was destroyed: beside where it was is the last place for it.
    for (const std::wstring& folder : {FRecordFolder, KnownFolderPath(FOLDERID_Documents), KnownFolderPath(FOLDERID_Profile)})
        if (!folder.empty() && GetAttributes(folder).IsFolder() && !FJobRecord->WorkedIn(folder)) return folder;
    return L"";
}

void TFrmFilesDsty::FileProgressProceedOneFile(const std::wstring& FileAdd, const TListedEntry& Listed)
{
    FJobRecord->FileMet(FileAdd);
    // The file as the count listed it, its folder held: FileAdd is for showing and counting.
    FShredJob->ShredFile(FileAdd, &Listed, FFileProgress->EntryInHandNo());
}

std::wstring TFrmFilesDsty::StartQuestion(const TJobCount& Count, const std::vector<std::wstring>& Entries)
{
    auto count = [](uint64_t n, const wchar_t* one, const wchar_t* many) {
        return GroupedInt(n) + L" " + (n == 1 ? one : many);
    };
    std::wstring text = L"Shred " + count(Count.Files, L"file", L"files") + L" in " +
                        count(Count.Folders, L"folder", L"folders") + L", " + BytesInWords(Count.Bytes) + L" in all?";
    // What the job meets but does not write: links go as links or stay, and
    // a name no path reaches stays.
    std::vector<std::wstring> apart;
    if (Count.Links > 0) apart.push_back(count(Count.Links, L"link", L"links"));
    if (Count.NoPath > 0) apart.push_back(count(Count.NoPath, L"name no path can reach", L"names no path can reach"));
    if (!apart.empty()) {
        std::wstring line = apart[0];
        for (size_t i = 1; i < apart.size(); ++i) line += (i + 1 == apart.size() ? L" and " : L", ") + apart[i];
        const bool bOne = Count.Links + Count.NoPath == 1;
        text += L"\n" + line + (bOne ? L" stays as it is." : L" stay as they are.");
    }
    // Names, not paths: a message box breaks a long path over its lines.
    constexpr size_t kNamed = 5;
    std::wstring names;
    for (size_t i = 0; i < Entries.size() && i < kNamed; ++i) names += (i == 0 ? L"\n\n" : L"\n") + Entries[i];
    text += names;
    if (Entries.size() > kNamed) text += L"\nand " + count(Entries.size() - kNamed, L"more entry", L"more entries");
    text += Count.Files == 1 ? L"\n\nIt is overwritten and deleted. This cannot be undone."
                             : L"\n\nThey are overwritten and deleted. This cannot be undone.";
    return text;
}

std::wstring TFrmFilesDsty::NothingToShredMessage(const TJobCount& Count) const
{
    auto count = [](uint64_t n, const wchar_t* one, const wchar_t* many) {
        return GroupedInt(n) + L" " + (n == 1 ? one : many);
    };
    std::wstring text = L"Nothing was shredded: the checked entries hold no file to overwrite.";
    const TJobTally& tally = FShredJob->Tally();
    if (tally.EntriesNotFound > 0)
        text += L"\n" + count(tally.EntriesNotFound, L"entry was not found", L"entries were not found");
    if (tally.EntriesChanged > 0)
        text += L"\n" + count(tally.EntriesChanged, L"entry changed since it was listed and was left as it is",
                               L"entries changed since they were listed and were left as they are");
    if (tally.EntriesUnreachable + tally.FoldersUnlisted > 0)
        text += L"\n" + count(tally.EntriesUnreachable + tally.FoldersUnlisted, L"entry could not be read",
                               L"entries could not be read");
    if (Count.Links > 0) text += L"\n" + count(Count.Links, L"link was met", L"links were met") + L" (links are not overwritten)";
    const uint64_t noPath = uint64_t(Count.NoPath) + FNoPathInJob;
    if (noPath > 0) text += L"\n" + count(noPath, L"name no path can reach is left as it is", L"names no path can reach are left as they are");
    return text;
}

bool TFrmFilesDsty::FileProgressConfirmJob(const TJobCount& Count)
{
    // Nothing for a job to do is no question: the message says why, and
    // nothing is touched. A folder entry is removed once emptied, and a link
    // as a link where the system can, so either is a job.
    if (Count.Files == 0 && Count.Links == 0 && Count.FolderEntries == 0) {
        ShowMessageBox(Application->Handle(), NothingToShredMessage(Count), Application->Title(), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    return ShowMessageBox(Application->Handle(), StartQuestion(Count, FJobEntries), Application->Title(),
                          MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

void TFrmFilesDsty::FileProgressOneItemFinished(const std::wstring& ItemText)
{
    const auto id = FRowIds.find(ItemText);
    FShredJob->EntryFinished(ItemText, false, id != FRowIds.end() ? id->second : TListedIdentity{});
    FJobRecord->PathFinished(ItemText);
    TListItems* items = lvFilesList->Items();
    for (int i = 0; i < items->Count(); ++i) {
        TListItem* item = items->Item(i);
        if (item->SubItems()->Count() > 0 && item->SubItems()->Get(0) == ItemText) {
            FListPace->DeferChange();
            items->Delete(i);
            return;
        }
    }
}

void TFrmFilesDsty::FileProgressOneItemCutShort(const std::wstring& ItemText)
{
    // Not done: only the folders its shredded files emptied go, and its row
    // stays until the list shows what the Stop kept the job from.
    const auto id = FRowIds.find(ItemText);
    FShredJob->EntryFinished(ItemText, true, id != FRowIds.end() ? id->second : TListedIdentity{});
}

// Exit stays enabled, so the window can still be closed during the work; FormClose turns that into
// a stop.
void TFrmFilesDsty::DisableButtons()
{
    btnBeginDsty->SetEnabled(false);
    btnClear->SetEnabled(false);
    btnAddFolder->SetEnabled(false);
    btnAddFiles->SetEnabled(false);
    btnFreeSpace->SetEnabled(false);
}

void TFrmFilesDsty::EnableButtons()
{
    btnBeginDsty->SetEnabled(true);
    btnClear->SetEnabled(true);
    btnAddFolder->SetEnabled(true);
    btnAddFiles->SetEnabled(true);
    btnFreeSpace->SetEnabled(true);
}

void TFrmFilesDsty::btnFreeSpaceClick(TObject*)
{
    if (FbJobRunning || FFreeSpaceRun->Running()) return;
    DisableButtons();
    {
        TFinally enable{[this] { EnableButtons(); }};
        // On the run's own last folder, never on the one the other pickers
        // remember: that starts on the program's drive, on Windows the system's.
        FFreeSpaceRun->Execute();
    }
    if (FbCloseAfterJob) {
        FbCloseAfterJob = false;
        Close();
    }
}

void TFrmFilesDsty::tmr1Timer(TObject*)
{
    ++FCount;
    TCanvas* canvas = lvFilesList->Canvas();
    canvas->Font()->SetColor(kHintColor);
    if (FCount < 25) {
        canvas->Font()->SetSize(14);
        canvas->TextOut(ScaledLength(70), ScaledLength(100), kHintText);
        return;
    }
    canvas->Font()->SetColor(clWhite);
    tmr1->SetEnabled(false);
    lvFilesList->Repaint();
}

void TFrmFilesDsty::tmrUpdateUserInfoTimer(TObject*)
{
    // One decision per start, whatever the decision does. Its requests run on
    // a thread of their own; the ticks after the first take their outcome.
    bool bDecided = true;
    // Captures the flag by reference, so it sees the value set below. As the flag starts out true,
    // the timer is also switched off when a store is missing or the call throws.
    TFinally off{[this, &bDecided] {
        if (bDecided) tmrUpdateUserInfo->SetEnabled(false);
    }};
    if (RegSoftInfo && updateRegInfo) bDecided = ReportDailyUsage(*RegSoftInfo, *updateRegInfo);
}

// The caption itself is what gets opened, so changing the label's text changes the target too.
void TFrmFilesDsty::labWebsiteClick(TObject*) { ShellOpenFile(labWebsite->Caption()); }

void TFrmFilesDsty::btnExitClick(TObject*) { Close(); }

void TFrmFilesDsty::FormClose(TObject*, TCloseAction& Action)
{
    if (FFreeSpaceRun && FFreeSpaceRun->Running()) {
        // As for a job: asked first; Yes stops the run as its Stop does, which
        // removes its files and tells how far it got, and the window closes
        // once btnFreeSpaceClick has unwound.
        Action = caNone;
        if (FbCloseAfterJob || !FFreeSpaceRun->AskStop()) return;
        FbCloseAfterJob = true;
        return;
    }
    if (FbJobRunning) {
        // Closing from inside the job's pump would tear down objects that are
        // still on the call stack: the job is stopped as a confirmed Stop
        // stops it, its result is told as after a Stop, and the window closes
        // once btnBeginDstyClick has unwound and the result is answered.
        // The Stop question comes first; No goes on with the job.
        Action = caNone;
        if (FbCloseAfterJob) return;
        if (!FFileProgress->bStop() && !FFileProgress->AskStop()) return;
        FbCloseAfterJob = true;
        return;
    }
    updateRegInfo.reset();
}
