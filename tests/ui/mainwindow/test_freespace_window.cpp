// The free-space run from the main window, on loop images that freespace.sh
// made and mounted: the button, the picker, the question naming the drive
// and its free space, the progress window and its Stop, the result message,
// the window disabled during the run and enabled after it; and a read-only
// drive's plain message. Every run is on the image: the picker is answered
// only with a folder whose volume is no larger than the image.
#include <doctest/doctest.h>

#include <windows.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "fs/LinkCheck.h"
#include "tests/ui/mainwindow/MainWindowTest.h"
#include "tests/support/BoundedVolume.h"
#include "tests/support/TempDir.h"
#include "ui/FreeSpaceRun.h"
#include "toolkit/ComCtrls.h"
#include "toolkit/StdCtrls.h"

namespace {

// A folder on one of the images, checked against the image's size before
// any picker hands it to the window.
std::wstring ImageFolder(const char* Name)
{
    const std::wstring folder = FixtureFolder(Name);
    const char* max = std::getenv("ZT_FREESPACE_MAX");
    REQUIRE(max != nullptr);
    REQUIRE(VolumeWithin(folder, std::strtoull(max, nullptr, 10)));
    return folder;
}

uint64_t FreeOn(const std::wstring& Folder)
{
    ULARGE_INTEGER avail{}, total{}, free{};
    REQUIRE(GetDiskFreeSpaceExW((Folder + L"\\").c_str(), &avail, &total, &free));
    return avail.QuadPart;
}

// Within a few blocks: the folders' own blocks may be laid out anew.
bool Near(uint64_t A, uint64_t B) { return (A > B ? A - B : B - A) <= 16 * 4096; }

// The program's key's value Name, or nothing.
std::wstring RecordValue(const wchar_t* Name)
{
    wchar_t value[1024];
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, L"SOFTWARE\\Zentrill", Name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return L"";
    return value;
}

bool Recorded()
{
    wchar_t value[1024];
    DWORD size = sizeof(value);
    return RegGetValueW(HKEY_CURRENT_USER, L"SOFTWARE\\Zentrill", TFreeSpaceRun::LeftoverValue, RRF_RT_REG_SZ,
                        nullptr, value, &size) == ERROR_SUCCESS;
}

// The window as it was at one progress report of the run.
struct TSeen {
    bool bProgressShown, bStartEnabled, bFreeSpaceEnabled, bExitEnabled, bRecorded;
    std::wstring Line;
    uint8_t Total;
    std::wstring Numbers;
};

// A control of the free-space run's progress window, its window made.
template <class T>
T* RunControl(TMainWindow& W, const wchar_t* Name)
{
    auto* c = dynamic_cast<T*>(W.Form->FreeSpaceRun()->ProgressWindow()->FindComponent(Name));
    REQUIRE(c != nullptr);
    c->Handle();
    return c;
}

// Runs Each at every progress report, after the window has taken it.
void OnEachReport(TMainWindow& W, std::function<void(uint8_t Total)> Each)
{
    TFreeSpaceWipe& wipe = W.Form->FreeSpaceRun()->Wipe();
    TWipeProgress shown = wipe.OnProgress();
    REQUIRE(shown);
    wipe.SetOnProgress([shown, Each](TWipeStage Stage, uint8_t File, uint8_t Total) {
        shown(Stage, File, Total);
        Each(Total);
    });
}

}  // namespace

TEST_CASE("the free-space run: picker, question with the drive and its free space, progress, result, window back")
{
    const std::wstring folder = ImageFolder("ZT_FREESPACE_FOLDER");
    const std::wstring drive = FixtureFolder("ZT_FREESPACE_DRIVE") + L"\\";
    const uint64_t free0 = FreeOn(folder);
    TMainWindow w;
    CHECK(w.Form->FreeSpaceRun()->ProgressWindow() == nullptr);
    std::vector<TSeen> seen;
    // The record names the folder the run made, by its path and its identity.
    std::wstring recordedPath, recordedIdentity, madeIdentity;
    // The run's clock moves a second at every report.
    uint64_t now = 0;
    w.Form->FreeSpaceRun()->SetClock([&] { return now; });
    OnEachReport(w, [&](uint8_t Total) {
        if (recordedPath.empty()) {
            recordedPath = RecordValue(TFreeSpaceRun::LeftoverValue);
            recordedIdentity = RecordValue(TFreeSpaceRun::LeftoverIdentityValue);
            TWorkFolder made{recordedPath, {}};
            if (GetFileIdentity(recordedPath, made.Identity)) madeIdentity = made.IdentityText();
        }
        HWND progress = w.Form->FreeSpaceRun()->ProgressWindow()->Handle();
        TLabel* line = RunControl<TLabel>(w, L"lblFileName");
        seen.push_back(TSeen{IsWindowVisible(progress) != FALSE, IsWindowEnabled(w.Form->btnBeginDsty->Handle()) != FALSE,
                             IsWindowEnabled(w.Form->btnFreeSpace->Handle()) != FALSE,
                             IsWindowEnabled(w.Form->btnExit->Handle()) != FALSE, Recorded(), line->Caption(), Total,
                             RunControl<TLabel>(w, L"lblTotalProgress")->Caption()});
        now += 1000;
    });
    w.QuestionAnswer = IDYES;
    w.Picks.push_back(std::vector<std::wstring>{folder});
    w.Click(w.Form->btnFreeSpace);

    REQUIRE(w.Asked.size() == 3);
    const TModalRequest& picker = w.Asked[0].Request;
    CHECK(picker.Kind == TModalKind::BrowseFolder);
    CHECK(picker.Title == TFreeSpaceRun::PickerText);
    const TAsked& question = w.Asked[1];
    CHECK(question.Request.Style == (MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
    CAPTURE(WideToUtf8(question.Request.Text));
    CHECK(question.Request.Text.starts_with(L"Overwrite the free space of the drive " + drive + L" (" +
                                            BytesInWords(free0) + L" free)?"));
    CHECK(question.Request.Text.find(L"full for a short while") != std::wstring::npos);
    CHECK(question.Request.Text.find(TFreeSpaceWipe::WorkFolderOf(folder)) != std::wstring::npos);
    CHECK_FALSE(question.bStartEnabled);

    REQUIRE_FALSE(seen.empty());
    bool bFilling = false;
    for (const TSeen& s : seen) {
        CHECK(s.bProgressShown);
        CHECK_FALSE(s.bStartEnabled);
        CHECK_FALSE(s.bFreeSpaceEnabled);
        CHECK(s.bExitEnabled);
        CHECK(s.bRecorded);
        bFilling = bFilling || s.Line == L"Writing over the free space";
    }
    CHECK(bFilling);
    CHECK(seen.back().Total == 100);
    CHECK(recordedPath == TFreeSpaceWipe::WorkFolderOf(folder));
    CHECK_FALSE(madeIdentity.empty());
    CHECK(recordedIdentity == madeIdentity);
    // Written of the free space beside the bar; the time left from the third second on.
    const std::wstring ofFree = L" of " + BytesInWords(free0);
    CHECK(seen[0].Numbers == L"Progress:");
    bool bCount = false, bLeft = false;
    for (size_t i = 1; i < seen.size(); ++i) {
        CAPTURE(WideToUtf8(seen[i].Numbers));
        if (seen[i].Line != L"Writing over the free space") continue;
        CHECK(seen[i].Numbers.starts_with(L"Progress: "));
        CHECK(seen[i].Numbers.find(ofFree) != std::wstring::npos);
        const bool bSaysLeft = seen[i].Numbers.ends_with(L" left");
        CHECK(bSaysLeft == (i >= 3));
        bCount = true;
        bLeft = bLeft || bSaysLeft;
    }
    CHECK(bCount);
    CHECK(bLeft);
    CHECK(seen.back().Numbers.ends_with(L" written"));

    const TAsked& result = w.Asked[2];
    CAPTURE(WideToUtf8(result.Request.Text));
    CHECK(result.Request.Text.starts_with(L"The free space was overwritten: "));
    CHECK(result.Request.Text.ends_with(L".\nDrive: " + drive));
    CHECK(result.Request.Style == (MB_OK | MB_ICONINFORMATION));
    CHECK_FALSE(DirectoryExists(TFreeSpaceWipe::WorkFolderOf(folder)));
    CHECK(Near(FreeOn(folder), free0));
    CHECK_FALSE(Recorded());
    // Made for the run, and gone with it.
    CHECK(w.Form->FreeSpaceRun()->ProgressWindow() == nullptr);
    for (TButton* b : {w.Form->btnAddFiles, w.Form->btnAddFolder, w.Form->btnClear, w.Form->btnBeginDsty,
                       w.Form->btnFreeSpace, w.Form->btnExit})
        CHECK(IsWindowEnabled(b->Handle()));
    // The first picker had nothing selected; the next opens on the folder of this run.
    CHECK(picker.InitialDir.empty());
    w.Picks.push_back(std::nullopt);
    w.Click(w.Form->btnFreeSpace);
    REQUIRE(w.Asked.size() == 4);
    CHECK(w.Asked[3].Request.Kind == TModalKind::BrowseFolder);
    CHECK(w.Asked[3].Request.InitialDir == folder);
}

TEST_CASE("the free-space run's Stop asks first: No goes on, Yes stops, the message says how far it got")
{
    const std::wstring folder = ImageFolder("ZT_FREESPACE_FOLDER");
    const uint64_t free0 = FreeOn(folder);
    TMainWindow w;
    w.StopAnswer = IDNO;
    int clicks = 0;
    uint8_t last = 0;
    OnEachReport(w, [&](uint8_t Total) {
        last = Total;
        // Posted, and taken by the run's next pump as a click is.
        if ((clicks == 0 && Total >= 20) || (clicks == 1 && Total >= 45)) {
            if (clicks == 1) w.StopAnswer = IDYES;
            PostMessageW(RunControl<TButton>(w, L"btnStop")->Handle(), BM_CLICK, 0, 0);
            ++clicks;
        }
    });
    w.QuestionAnswer = IDYES;
    w.Picks.push_back(std::vector<std::wstring>{folder});
    w.Click(w.Form->btnFreeSpace);

    int questions = 0;
    for (const TAsked& a : w.Asked) questions += a.Request.Text == kStopQuestion;
    CHECK(questions == 2);
    CHECK(last < 80);
    const std::vector<std::wstring> messages = w.Messages();
    REQUIRE(messages.size() == 2);
    CAPTURE(WideToUtf8(messages[1]));
    CHECK(messages[1].starts_with(L"The operation was stopped: "));
    CHECK(messages[1].ends_with(L" of free space were overwritten; the rest was not.\nDrive: " +
                                FixtureFolder("ZT_FREESPACE_DRIVE") + L"\\"));
    CHECK_FALSE(DirectoryExists(TFreeSpaceWipe::WorkFolderOf(folder)));
    CHECK(Near(FreeOn(folder), free0));
    CHECK(IsWindowEnabled(w.Form->btnFreeSpace->Handle()));
}

TEST_CASE("the free-space run writes nothing when the picker is cancelled or the question answered No")
{
    const std::wstring folder = ImageFolder("ZT_FREESPACE_FOLDER");
    TMainWindow w;
    bool bReported = false;
    OnEachReport(w, [&](uint8_t) { bReported = true; });
    w.Picks.push_back(std::nullopt);
    w.Click(w.Form->btnFreeSpace);
    CHECK(w.Asked.size() == 1);
    w.Picks.push_back(std::vector<std::wstring>{folder});
    w.QuestionAnswer = IDNO;
    w.Click(w.Form->btnFreeSpace);
    CHECK(w.Asked.size() == 3);
    CHECK_FALSE(bReported);
    CHECK_FALSE(DirectoryExists(TFreeSpaceWipe::WorkFolderOf(folder)));
    CHECK(FolderNames(folder).empty());
    CHECK(IsWindowEnabled(w.Form->btnFreeSpace->Handle()));
}

TEST_CASE("a drive that refuses new files (a read-only mount) gives the plain message, and nothing changes")
{
    const std::wstring folder = ImageFolder("ZT_FREESPACE_READONLY");
    const std::vector<std::wstring> before = FolderNames(folder);
    TMainWindow w;
    w.QuestionAnswer = IDYES;
    w.Picks.push_back(std::vector<std::wstring>{folder});
    w.Click(w.Form->btnFreeSpace);
    const std::vector<std::wstring> messages = w.Messages();
    REQUIRE(messages.size() == 2);
    CAPTURE(WideToUtf8(messages[1]));
    CHECK(messages[1].starts_with(L"The free space cannot be overwritten: the drive does not take new files in the "
                                  L"chosen folder ("));
    CHECK(messages[1].ends_with(L").\nDrive: " + folder + L"\\"));
    CHECK(FolderNames(folder) == before);
    CHECK_FALSE(Recorded());
    CHECK(IsWindowEnabled(w.Form->btnFreeSpace->Handle()));
}

TEST_CASE("closing during a free-space run asks the Stop question; Yes stops it, removes its files, tells how far it got, and the window closes once that is answered")
{
    const std::wstring folder = ImageFolder("ZT_FREESPACE_FOLDER");
    const uint64_t free0 = FreeOn(folder);
    TMainWindow w;
    MSG quit;
    while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    bool bAsked = false;
    uint8_t last = 0;
    OnEachReport(w, [&](uint8_t Total) {
        last = Total;
        if (!bAsked && Total >= 30) {
            bAsked = true;
            PostMessageW(w.Form->Handle(), WM_CLOSE, 0, 0);
        }
    });
    w.QuestionAnswer = IDYES;
    w.Picks.push_back(std::vector<std::wstring>{folder});
    // Whether the end of the loop was already asked for when the result showed.
    std::optional<bool> quitAtResult;
    TModalAnswerer inner;
    inner = SetModalAnswerer([&](TModalRequest& Request) {
        if (Request.Text.starts_with(L"The operation was stopped: "))
            quitAtResult = PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE;
        return inner(Request);
    });
    w.Click(w.Form->btnFreeSpace);
    SetModalAnswerer(std::move(inner));
    REQUIRE(bAsked);
    CHECK(last < 80);
    int questions = 0;
    for (const TAsked& a : w.Asked) questions += a.Request.Text == kStopQuestion;
    CHECK(questions == 1);
    // The question before the run, then how far it got, told to a user who is
    // leaving; the loop's end is asked for only once that is answered.
    const std::vector<std::wstring> messages = w.Messages();
    REQUIRE(messages.size() == 2);
    CAPTURE(WideToUtf8(messages[1]));
    CHECK(messages[1].starts_with(L"The operation was stopped: "));
    CHECK(quitAtResult == std::optional<bool>(false));
    CHECK(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE);
    CHECK(IsWindow(w.Form->Handle()));
    CHECK_FALSE(DirectoryExists(TFreeSpaceWipe::WorkFolderOf(folder)));
    CHECK(Near(FreeOn(folder), free0));
    CHECK_FALSE(Recorded());
}
