#include "ui/FreeSpaceRun.h"

#include "sys/Obj_RegInfo.h"
#include "ui/UntFrmProgrss.h"
#include "toolkit/Dialogs.h"
#include "base/Exception.h"
#include "toolkit/Forms.h"
#include "base/Modal.h"
#include "base/SysUtils.h"

namespace {

// BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_NONEWFOLDERBUTTON, as Add Folder.
constexpr UINT kFolderPickerFlags = 0x241;

// Without a default label a compiler can warn when a stage is added but has no text; the last
// return covers a value outside the enumeration.
const wchar_t* StageText(TWipeStage Stage)
{
    switch (Stage) {
    case TWipeStage::Filling: return L"Writing over the free space";
    case TWipeStage::LastSpace: return L"Writing over the last free space";
    case TWipeStage::Records: return L"Writing over unused file records";
    case TWipeStage::Removing: return L"Removing the files it wrote";
    }
    return L"";
}

std::wstring SystemMessage(DWORD Error)
{
    wchar_t* Text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in Text, hence the
    // cast of a pointer to the pointer and the LocalFree below. IGNORE_INSERTS leaves placeholders
    // as they are, since no arguments are given.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, Error, 0, reinterpret_cast<wchar_t*>(&Text), 0, nullptr);
    std::wstring Out = n && Text ? std::wstring(Text, n) : L"error " + IntToStr(Error);
    if (Text) LocalFree(Text);
    // System messages end in a full stop and a line break, which would look wrong inside the
    // brackets the callers put around them.
    while (!Out.empty() && (Out.back() == L'\n' || Out.back() == L'\r' || Out.back() == L'.' || Out.back() == L' '))
        Out.pop_back();
    return Out;
}

// As the shred job's numbers: at the bars' pace, the time left after a few seconds.
constexpr uint64_t kNumbersIntervalMs = 100;
constexpr uint64_t kFirstEstimateMs = 3000;

}  // namespace

std::wstring BytesInWords(uint64_t Bytes)
{
    if (Bytes < 1024) return IntToStr(int64_t(Bytes)) + L" bytes";
    static const wchar_t* const Units[] = {L"KiB", L"MiB", L"GiB", L"TiB"};
    double Value = double(Bytes) / 1024;
    size_t u = 0;
    // Stops at the last unit however large the value: 1536 bytes give "1.5 KiB", while 2048 TiB
    // stay "2048.0 TiB".
    while (Value >= 1024 && u + 1 < std::size(Units)) {
        Value /= 1024;
        ++u;
    }
    return Format(L"%.1f %s", Value, Units[u]);
}

TFreeSpaceRun::TFreeSpaceRun(TLanguage Lang, TRegSoftInfo* Store)
    : FStore(Store), FLang(Lang)
{
    FWipe.SetOnProgress([this](TWipeStage Stage, uint8_t File, uint8_t Total) { Progress(Stage, File, Total); });
    FWipe.SetOnPump([] { Application->ProcessMessagesPaced(); });
    FWipe.SetOnWorkFolderMade([this](const TWorkFolder& Work) { Record(Work); });
}

// Defined here because unique_ptr needs the complete TFrmProgress to delete it, and the header
// only declares the class.
TFreeSpaceRun::~TFreeSpaceRun() = default;

std::wstring TFreeSpaceRun::Question(const std::wstring& Drive, uint64_t Free, const std::wstring& WorkFolder)
{
    return L"Overwrite the free space of the drive " + Drive + L" (" + BytesInWords(Free) +
           L" free)?\n\nZentrill fills it with files of its own in the folder \"" + WorkFolder +
           L"\" and then removes them; nothing that is on the drive now is touched. The drive will be full for a "
           L"short while: other programs that write to it meanwhile may fail.";
}

std::wstring TFreeSpaceRun::ResultMessage(const TWipeOutcome& Out, const std::wstring& Drive,
                                          const std::wstring& WorkFolder)
{
    // The drive and the folder on lines of their own: a message box breaks a
    // long path where it runs out of room.
    std::wstring Text;
    switch (Out.End) {
    case TWipeEnd::Done:
        Text = L"The free space was overwritten: " + BytesInWords(Out.Written) + L".";
        break;
    case TWipeEnd::Aborted:
        Text = L"The operation was stopped: " + BytesInWords(Out.Written) + L" of the " +
               BytesInWords(Out.FreeBefore) + L" of free space were overwritten; the rest was not.";
        break;
    case TWipeEnd::Refused:
        Text = L"The free space cannot be overwritten: the drive does not take new files in the chosen folder (" +
               SystemMessage(Out.Error) + L").";
        break;
    case TWipeEnd::Unfilled:
        Text = L"The free space was not all overwritten: the drive took " + BytesInWords(Out.Written) +
               L" and refused more, while it still says " + BytesInWords(Out.FreeLeft) +
               L" are free (a quota, or a network drive that does not take what it offers).";
        break;
    }
    Text += L"\nDrive: " + Drive;
    if (!Out.bRemoved)
        Text += L"\nSome of the files it wrote could not be removed; Zentrill tries again to remove them at its next "
                L"start. They are in:\n" + WorkFolder;
    if (!Out.Foreign.empty()) Text += L"\n" + LeftoverMessage(TCleanUp{true, false, Out.Foreign}, WorkFolder);
    return Text;
}

std::wstring TFreeSpaceRun::LeftoverMessage(const TCleanUp& CleanUp, const std::wstring& WorkFolder)
{
    if (CleanUp.bNotOurs)
        return L"The folder \"" + WorkFolder + L"\", recorded by a free-space run that did not end, is not the folder "
               L"that run made; nothing in it was removed.";
    if (CleanUp.Foreign.empty()) return L"";
    constexpr size_t kNamed = 10;
    std::wstring Text = L"The free-space run's folder \"" + WorkFolder +
                        L"\" holds what Zentrill did not make there; it was left, and the folder with it:";
    for (size_t i = 0; i < CleanUp.Foreign.size() && i < kNamed; ++i) Text += L"\n\"" + CleanUp.Foreign[i] + L"\"";
    if (CleanUp.Foreign.size() > kNamed) Text += L"\nand " + IntToStr(int64_t(CleanUp.Foreign.size() - kNamed)) + L" more.";
    return Text;
}

void TFreeSpaceRun::Record(const TWorkFolder& Work)
{
    if (!FStore) return;
    FStore->WriteRegStringValue(LeftoverValue, Work.Path);
    FStore->WriteRegStringValue(LeftoverIdentityValue, Work.IdentityText());
}

void TFreeSpaceRun::ForgetRecord()
{
    if (!FStore) return;
    FStore->DeleteValue(LeftoverIdentityValue);
    FStore->DeleteValue(LeftoverValue);
}

void TFreeSpaceRun::Execute()
{
    std::wstring Folder = FLastFolder;
    if (!SelectDirectory(Application->Handle(), PickerText, L"", Folder, kFolderPickerFlags)) return;
    std::wstring Drive;
    uint64_t Free = 0;
    if (!TFreeSpaceWipe::VolumeOf(Folder, Drive, Free)) {
        ShowInfoMessage(L"The drive that holds \"" + Folder + L"\" cannot be reached (" +
                        SystemMessage(GetLastError()) + L").");
        return;
    }
    if (ShowMessageBox(Application->Handle(), Question(Drive, Free, TFreeSpaceWipe::NewWorkFolderOf(Folder)),
                       Application->Title(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    FLastFolder = Folder;

    // The run records its folder once it has made it (Record), and the record
    // is kept until the run has removed what it made: a run that dies on the
    // way leaves it, and the next start removes what the run made.
    FbRunning = true;
    FStage = TWipeStage::Removing;
    // A window of its own, made for the run only: the job's progress window
    // stays the one "Progress" window the rest of the time.
    FWindow = std::make_unique<TFrmProgress>(nullptr, FLang);
    FWindow->SetOnStopNow([this](TObject* Sender) { FWipe.AbortNow(Sender); });
    FWindow->SetbAllowCancel(true);
    FWindow->InitOperation(nullptr, true);
    FStartTick = FClock ? FClock() : GetTickCount64();
    FLastNumbers = FStartTick;
    TWipeOutcome Out;
    try {
        Out = FWipe.Run(Folder);
    } catch (...) {
        // An error in a handler ends the run; the fill was removed on the way out.
        Out.End = TWipeEnd::Aborted;
        Out.WorkFolder = FWipe.WorkFolder().Path;
        if (!Out.WorkFolder.empty()) {
            TCleanUp CleanUp = TFreeSpaceWipe::RemoveLeftover(FWipe.WorkFolder());
            Out.bRemoved = CleanUp.bOwnGone && !CleanUp.bNotOurs;
            Out.Foreign = std::move(CleanUp.Foreign);
        }
    }
    FWindow->CompletedOperation(nullptr);
    FWindow.reset();
    FbRunning = false;
    if (Out.bRemoved) ForgetRecord();
    const std::wstring Work = Out.WorkFolder.empty() ? TFreeSpaceWipe::NewWorkFolderOf(Folder) : Out.WorkFolder;
    ShowInfoMessage(ResultMessage(Out, Drive, Work));
}

bool TFreeSpaceRun::AskStop() { return FbRunning && FWindow && FWindow->AskStop(); }

void TFreeSpaceRun::RemoveLeftover()
{
    if (!FStore) return;
    TWorkFolder Work;
    Work.Path = FStore->ReadRegStringValue(LeftoverValue, L"");
    if (Work.Path.empty()) return;
    // A record without the folder's identity (changed, or of an older build)
    // cannot tell the run's folder from another: nothing in it is touched.
    TCleanUp CleanUp;
    if (!TWorkFolder::ParseIdentity(FStore->ReadRegStringValue(LeftoverIdentityValue, L""), Work.Identity))
        CleanUp.bNotOurs = true;
    else
        CleanUp = TFreeSpaceWipe::RemoveLeftover(Work);
    // Tried again at the next start only while the run's own files stay.
    if (CleanUp.bOwnGone || CleanUp.bNotOurs) ForgetRecord();
    const std::wstring Text = LeftoverMessage(CleanUp, Work.Path);
    if (!Text.empty()) ShowInfoMessage(Text);
}

void TFreeSpaceRun::Progress(TWipeStage Stage, uint8_t FilePercent, uint8_t TotalPercent)
{
    if (!FWindow) return;
    if (Stage != FStage) {
        FStage = Stage;
        FWindow->NewFileBeginProcessed(StageText(Stage), 0);
    }
    FWindow->RefreshTotalProgress(TotalPercent);
    const uint64_t now = FClock ? FClock() : GetTickCount64();
    if (now - FLastNumbers >= kNumbersIntervalMs) {
        FLastNumbers = now;
        const uint64_t written = FWipe.Written(), free = FWipe.FreeBefore();
        int64_t left = -1;
        // Only the fill is timed: the file records and the removal are short.
        const bool bFilling = Stage == TWipeStage::Filling || Stage == TWipeStage::LastSpace;
        if (bFilling && now - FStartTick >= kFirstEstimateMs && written > 0)
            left = written >= free ? 0 : int64_t(double(now - FStartTick) * double(free - written) / double(written) / 1000.0 + 0.5);
        FWindow->ShowNumbers(bFilling ? NumbersText(written, free, left) : BytesInWords(written) + L" written");
    }
    FWindow->RefreshOneProgress(FilePercent);
}

std::wstring TFreeSpaceRun::NumbersText(uint64_t Written, uint64_t Free, int64_t SecondsLeft)
{
    std::wstring text = BytesInWords(Written) + L" of " + BytesInWords(Free);
    if (SecondsLeft >= 0) text += L", " + TFrmProgress::TimeLeftText(SecondsLeft);
    return text;
}
