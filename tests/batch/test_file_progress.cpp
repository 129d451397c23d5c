// The batch runner on real files with its real progress window under Xvfb:
// what it hands on and reports, the job's percentage as the bar shows it,
// Stop clicked for real and answered through the modal answerer, errors.
#include <doctest/doctest.h>

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "base/Exception.h"
#include "base/Modal.h"
#include "base/SysUtils.h"
#include "batch/Obj_FileProgress.h"
#include "shred/Obj_FileDsty.h"
#include "tests/support/Pump.h"
#include "tests/support/TempDir.h"
#include "ui/UntFrmProgrss.h"
#include "toolkit/ComCtrls.h"
#include "toolkit/Forms.h"
#include "toolkit/StdCtrls.h"

namespace doctest {
// Lists print as their elements, so a failed comparison shows what differed.
template <class T>
std::string JoinForTest(const T& Items)
{
    std::string out = "{";
    for (const auto& i : Items) {
        // Longer than the opening brace means an element is already there, so {1, 2} gets its
        // comma before the 2 and not before the 1.
        if (out.size() > 1) out += ", ";
        // Has to be decided at compile time: std::to_string has no overload for a wide string, so
        // a plain if would not compile.
        if constexpr (std::is_same_v<std::decay_t<decltype(i)>, std::wstring>)
            out += WideToUtf8(i);
        else
            out += std::to_string(i);
    }
    return out + "}";
}
template <>
struct StringMaker<std::vector<int>> {
    // The temporary string lives until the return value is built, and doctest's String copies the
    // characters.
    static String convert(const std::vector<int>& V) { return JoinForTest(V).c_str(); }
};
template <>
struct StringMaker<std::vector<std::wstring>> {
    static String convert(const std::vector<std::wstring>& V) { return JoinForTest(V).c_str(); }
};
template <>
struct StringMaker<std::set<std::wstring>> {
    static String convert(const std::set<std::wstring>& V) { return JoinForTest(V).c_str(); }
};
}  // namespace doctest

namespace {

const std::wstring kStopQuestion = L"Are you sure to cancel this operation?";

// What a window was told: shown/hidden, and every z-order request.
class TWindowSpy {
public:
    explicit TWindowSpy(HWND Window) : FWindow(Window)
    {
        // The window keeps this object's address as reference data, so the spy must stay where it
        // is until its subclass is removed.
        REQUIRE(SetWindowSubclass(Window, &TWindowSpy::Proc, 0x7A42, DWORD_PTR(this)));
    }
    ~TWindowSpy()
    {
        // The window may be gone before the spy, and then there is nothing left to unhook.
        if (IsWindow(FWindow)) RemoveWindowSubclass(FWindow, &TWindowSpy::Proc, 0x7A42);
    }
    // A copy would unhook the window in its destructor while the first spy still counts on it.
    TWindowSpy(const TWindowSpy&) = delete;
    TWindowSpy& operator=(const TWindowSpy&) = delete;

    int Shown = 0;
    int Hidden = 0;
    int NoLongerOnTop = 0;  // what CompletedOperation asks for, once per call
    std::function<void(const std::wstring&)> OnText;  // after a WM_SETTEXT

private:
    static LRESULT CALLBACK Proc(HWND W, UINT M, WPARAM WP, LPARAM LP, UINT_PTR, DWORD_PTR Ref)
    {
        auto* self = reinterpret_cast<TWindowSpy*>(Ref);
        if (M == WM_SHOWWINDOW) ++(WP ? self->Shown : self->Hidden);
        // SWP_NOZORDER makes Windows ignore hwndInsertAfter, so a position change carrying that
        // flag is not counted as a request to leave the topmost windows.
        if (M == WM_WINDOWPOSCHANGING && reinterpret_cast<WINDOWPOS*>(LP)->hwndInsertAfter == HWND_NOTOPMOST &&
            !(reinterpret_cast<WINDOWPOS*>(LP)->flags & SWP_NOZORDER))
            ++self->NoLongerOnTop;
        // The control handles the message first, so OnText runs when the new text is already in
        // place.
        LRESULT r = DefSubclassProc(W, M, WP, LP);
        if (M == WM_SETTEXT && self->OnText) self->OnText(reinterpret_cast<const wchar_t*>(LP));
        return r;
    }
    HWND FWindow;
};

// One runner with its window's controls at hand and every event written down.
struct TJob {
    TJob()
    {
        static bool initialised = false;
        if (!initialised) Application->Initialize();
        initialised = true;

        // The cast holds because FOldMaker, a member declared before Runner, has installed the
        // maker of the real window by the time Runner is built.
        Frm = dynamic_cast<TFrmProgress*>(Runner.ProgressSink());
        REQUIRE(Frm != nullptr);
        btnStop = Control<TButton>(L"btnStop");
        btnOk = Control<TButton>(L"btnOk");
        pbOneProgress = Control<TProgressBar>(L"pbOneProgress");
        pbTotalProgress = Control<TProgressBar>(L"pbTotalProgress");
        lblFileName = Control<TLabel>(L"lblFileName");

        // Stands in for the user at every modal question: the request is kept for the checks, and
        // Answer is read at the moment of asking, so a test may change it after the job object is
        // made.
        FOldAnswerer = SetModalAnswerer([this](TModalRequest& R) {
            Asked.push_back(R);
            return Answer;
        });
        Runner.SetOnProceedOneFile([this](const std::wstring& FileAdd) {
            Events.push_back(L"file " + FileAdd);
            // Taken before OnFile runs, so it is the bar's position at the hand-over and not what
            // the handler's own pumping may lead to.
            TotalShown.push_back(pbTotalProgress->Position());
            if (OnFile) OnFile(FileAdd);
        });
        Runner.SetOnOneItemFinished([this](const std::wstring& ItemText) {
            Events.push_back(L"item " + ItemText);
            if (OnItem) OnItem(ItemText);
        });
        // The runner only announces the stop. Passing it on to the engine is what makes a file in
        // hand end early.
        Runner.SetOnAbortProceed([this](TObject* Sender) {
            CHECK(Sender == &Runner);
            Events.push_back(L"abort");
            Engine.AbortNow(Sender);
        });
        Engine.SetOnDestoryProgress([this](uint8_t Percent) { Runner.RefreshOneProgress(Percent); });
        // The engine calls this between chunks of a file, which lets a queued click on Stop be
        // taken in the middle of DestroyFile.
        Engine.SetOnPump([] { Application->ProcessMessagesPaced(); });
    }
    ~TJob()
    {
        // Back in the program's message loop the window's last messages are
        // handled before anything is freed. Wine without a window manager
        // (the test prefix) ends the process with BadWindow when a window
        // shown and hidden without a pump in between is destroyed first.
        Application->ProcessMessages();
        // Both replacements are process-wide and the answerer captures this object, so they are
        // put back before the members go.
        SetModalAnswerer(std::move(FOldAnswerer));
        SetProgressWindowMaker(FOldMaker);
    }

    template <class C>
    C* Control(const std::wstring& Name)
    {
        auto* c = dynamic_cast<C*>(Frm->FindComponent(Name));
        REQUIRE(c != nullptr);
        // Asks for the handle at once, so that tests can post messages to the control and read its
        // window before a job has shown anything.
        c->Handle();
        return c;
    }

    void Run(const std::vector<std::wstring>& Entries, bool AllowCancel = true)
    {
        TStringList list;
        for (const auto& e : Entries) list.Add(e);
        Runner.ProceedObj(&list, AllowCancel);
    }

    // A click on Stop as the user makes it: queued, taken at the next pump
    // point once the pump interval is over.
    void ClickStopLater()
    {
        PostMessageW(btnStop->Handle(), BM_CLICK, 0, 0);
        PassPumpInterval();
    }

    bool Visible() const { return IsWindowVisible(Frm->ExistingHandle()) != 0; }
    bool OnTop() const { return (GetWindowLongW(Frm->ExistingHandle(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

    // Installed before the runner is made, as the main window does.
    TProgressWindowMaker FOldMaker = SetProgressWindowMaker(&MakeProgressWindow);
    TFileProgress Runner{Lang_EN};
    TFilesDestroy Engine{3};
    TFrmProgress* Frm = nullptr;
    TButton* btnStop = nullptr;
    TButton* btnOk = nullptr;
    TProgressBar* pbOneProgress = nullptr;
    TProgressBar* pbTotalProgress = nullptr;
    TLabel* lblFileName = nullptr;

    // Stop counts as confirmed unless a test sets IDNO.
    int Answer = IDYES;
    std::vector<TModalRequest> Asked;
    std::vector<std::wstring> Events;
    std::vector<int> TotalShown;  // the job bar's position as each file is handed on
    std::function<void(const std::wstring&)> OnFile;
    std::function<void(const std::wstring&)> OnItem;

private:
    TModalAnswerer FOldAnswerer;
};

void MakeFiles(const std::wstring& Dir, int Count, size_t Size = 16)
{
    // Each file is filled with its own index, so f2.bin holds only bytes of value 2 and a later
    // check can tell an untouched file from a changed one.
    for (int i = 0; i < Count; ++i) WriteFileBytes(Dir + L"\\f" + std::to_wstring(i) + L".bin", Size, uint8_t(i));
}

std::set<std::wstring> HandedOn(const std::vector<std::wstring>& Events)
{
    // A set, because the order in which a folder's files are found is not part of what the tests
    // require. Repeats vanish in it, so counts are checked through ProceedCount or the event list.
    std::set<std::wstring> out;
    for (const auto& e : Events)
        if (e.rfind(L"file ", 0) == 0) out.insert(e.substr(5));
    return out;
}

std::vector<std::wstring> NonFileEvents(const std::vector<std::wstring>& Events)
{
    // Item and abort events keep their order here, since that order is what the stop tests
    // compare.
    std::vector<std::wstring> out;
    for (const auto& e : Events)
        if (e.rfind(L"file ", 0) != 0) out.push_back(e);
    return out;
}

bool LeftoverShredName(const std::wstring& Dir)
{
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((Dir + L"\\1070E08F*").c_str(), &fd);
    // A failed search counts as nothing left, whether no name matches or the folder itself is
    // gone.
    if (h == INVALID_HANDLE_VALUE) return false;
    FindClose(h);
    return true;
}

// A maker that writes down the language it was asked for and makes the real window.
TLanguage g_MadeFor = Lang_KO;
std::unique_ptr<TProgressSink> RecordingMaker(TLanguage Lang)
{
    g_MadeFor = Lang;
    return MakeProgressWindow(Lang);
}
std::unique_ptr<TProgressSink> MakerOfNothing(TLanguage) { return nullptr; }

}  // namespace

TEST_CASE("the runner's window comes from the installed maker, in the runner's language; without one no runner is made")
{
    static bool initialised = false;
    if (!initialised) Application->Initialize();
    initialised = true;
    // doctest runs the whole body again for each subcase, so the maker found here is saved and put
    // back on every pass.
    const TProgressWindowMaker before = SetProgressWindowMaker(&RecordingMaker);

    SUBCASE("the installed maker")
    {
        {
            TFileProgress runner(Lang_CH);
            // The recorder starts at Lang_KO, so Lang_CH here can only come from the runner's
            // request.
            CHECK(g_MadeFor == Lang_CH);
            auto* window = dynamic_cast<TFrmProgress*>(runner.ProgressSink());
            REQUIRE(window != nullptr);
            CHECK(window->Owner() == nullptr);
            // Handles the window's pending messages before the runner and its window go at the end
            // of this block, as TJob's destructor does.
            Application->ProcessMessages();
        }
        // Setting a maker returns the one it replaces, which shows that making a runner left the
        // installed maker in place.
        const bool replacedTheRecorder = SetProgressWindowMaker(nullptr) == &RecordingMaker;
        CHECK(replacedTheRecorder);
    }

    struct TCase {
        const char* Name;
        TProgressWindowMaker Maker;
        const wchar_t* Message;
    };
    for (const TCase& c : {TCase{"none installed", nullptr, L"No progress window maker is installed."},
                           TCase{"a maker that makes nothing", &MakerOfNothing,
                                 L"The progress window maker made no window."}}) {
        // Both rounds share this source line, so doctest tells the subcases apart by name; the two
        // names must differ.
        SUBCASE(c.Name)
        {
            SetProgressWindowMaker(c.Maker);
            try {
                TFileProgress runner(Lang_EN);
                // FAIL leaves by throwing a type of doctest's own, which the handler below does
                // not catch, so a runner made by mistake is still reported.
                FAIL("a runner was made without a window");
            } catch (const Exception& e) {
                CHECK(e.Message() == c.Message);
            }
        }
    }
    SetProgressWindowMaker(before);
}

TEST_CASE("an empty list: the window is prepared, shown and completed, and nothing else happens")
{
    TJob job;
    // Both bars start away from zero, so the zeros checked below must come from the job's own
    // reset.
    job.pbOneProgress->SetPosition(60);
    job.pbTotalProgress->SetPosition(70);
    TWindowSpy spy(job.Frm->Handle());

    job.Run({});

    CHECK(job.Events.empty());
    CHECK(job.Asked.empty());
    CHECK(spy.Shown == 1);
    CHECK(spy.Hidden == 1);
    CHECK(spy.NoLongerOnTop == 1);
    CHECK_FALSE(job.Visible());
    CHECK_FALSE(job.OnTop());
    CHECK(job.btnOk->Enabled());
    // Asks the bar's window and not the control object, because the window can lag behind while
    // repaints are held back.
    CHECK(SendMessageW(job.pbOneProgress->Handle(), PBM_GETPOS, 0, 0) == 0);
    CHECK(SendMessageW(job.pbTotalProgress->Handle(), PBM_GETPOS, 0, 0) == 0);
    CHECK(job.Runner.AllFilesCount() == 0);
    // With no files the step is still 1, not 0.
    CHECK(job.Runner.PerPart() == 1);
    CHECK_FALSE(job.Runner.bStop());
}

TEST_CASE("without OnProceedOneFile only the Error box appears")
{
    TJob job;
    job.Runner.SetOnProceedOneFile(nullptr);
    TempDir tmp;
    WriteFileBytes(tmp / L"a.txt", 10, 1);
    TWindowSpy spy(job.Frm->Handle());

    job.Run({tmp / L"a.txt"});

    REQUIRE(job.Asked.size() == 1);
    CHECK(job.Asked[0].Kind == TModalKind::MessageBox);
    CHECK(job.Asked[0].Owner == nullptr);
    CHECK(job.Asked[0].Text == L"Error");
    CHECK(job.Asked[0].Caption == L"Error");
    CHECK(job.Asked[0].Style == UINT(MB_OK));
    CHECK(job.Events.empty());
    // The job is refused before the window is shown or a file counted, hence no show, no
    // completion and a count of 0.
    CHECK(spy.Shown == 0);
    CHECK(spy.NoLongerOnTop == 0);
    CHECK(job.Runner.AllFilesCount() == 0);
    CHECK(FileExists(tmp / L"a.txt"));
}

TEST_CASE("entries: a single file, a folder tree and a missing path, in list order")
{
    TJob job;
    TempDir tmp;
    const std::wstring single = tmp / L"one\\single file.txt";
    WriteFileBytes(single, 40000, 7);
    const std::wstring tree = tmp / L"tree";
    WriteFileBytes(tree + L"\\a.txt", 3, 1);
    WriteFileBytes(tree + L"\\sub\\b.txt", 3, 2);
    WriteFileBytes(tree + L"\\sub\\deeper\\c.txt", 3, 3);
    // Folders without files add nothing to the count and raise no event of their own.
    MakeDirs(tree + L"\\empty\\emptier");
    const std::wstring missing = tmp / L"not there";

    // The flags start opposite to what the first subcase expects, so a handler that never ran
    // would fail its checks.
    bool stopEnabledDuring = true, visibleDuring = false;
    std::wstring nameShown;
    job.OnFile = [&](const std::wstring& FileAdd) {
        stopEnabledDuring = IsWindowEnabled(job.btnStop->Handle()) != 0;
        visibleDuring = job.Visible();
        nameShown = job.lblFileName->Caption();
        if (FileAdd == single) CHECK(nameShown == L"single file.txt");
    };

    SUBCASE("one list")
    {
        // The folder written with its separator: reported exactly as written.
        job.Run({single, tree + L"\\", missing}, false);

        // One single file plus three in the tree; the missing path and the empty folders add none.
        CHECK(job.Runner.AllFilesCount() == 4);
        CHECK(job.Runner.ProceedCount() == 4);
        // Four file events and three item events: the missing path is still reported as finished.
        REQUIRE(job.Events.size() == 7);
        CHECK(job.Events[0] == L"file " + single);
        CHECK(job.Events[1] == L"item " + single);
        // Events 2 to 4 are the tree's files, compared as a set because their order depends on the
        // walk.
        CHECK(HandedOn({job.Events.begin() + 2, job.Events.begin() + 5}) ==
              std::set<std::wstring>{tree + L"\\a.txt", tree + L"\\sub\\b.txt", tree + L"\\sub\\deeper\\c.txt"});
        CHECK(job.Events[5] == L"item " + tree + L"\\");
        CHECK(job.Events[6] == L"item " + missing);
        CHECK_FALSE(stopEnabledDuring);
        CHECK(visibleDuring);
        CHECK(job.Asked.empty());
        // The runner only hands files on; it touches none itself.
        CHECK(FileExists(single));
        CHECK(DirectoryExists(tree + L"\\empty\\emptier"));
    }
    SUBCASE("a single path, the window kept hidden")
    {
        job.Runner.SetbShowProgressWindow(false);
        job.Runner.ProceedObj(single, true);

        CHECK(job.Events == std::vector<std::wstring>{L"file " + single, L"item " + single});
        CHECK(stopEnabledDuring);
        CHECK_FALSE(visibleDuring);
        CHECK(job.TotalShown == std::vector<int>{100});
        // No engine runs in this case, so the runner itself has brought the file bar to 100.
        CHECK(SendMessageW(job.pbOneProgress->Handle(), PBM_GETPOS, 0, 0) == 100);
    }
}

TEST_CASE("the job's percentage on the bar, file by file, as it stands when each file is handed on")
{
    TJob job;
    TempDir tmp;

    SUBCASE("1 file: 100 before it is handled")
    {
        MakeFiles(tmp.Path(), 1);
        job.Run({tmp.Path()});
        CHECK(job.Runner.PerPart() == 1);
        CHECK(job.TotalShown == std::vector<int>{100});
    }
    SUBCASE("99 files: 1, 2, ... 98, then 100")
    {
        MakeFiles(tmp.Path(), 99);
        job.Run({tmp.Path()});
        CHECK(job.Runner.PerPart() == 1);
        REQUIRE(job.TotalShown.size() == 99);
        // The bar shows k * 100 / 99 cut to a whole number: k = 1 gives 1.01, so 1, and k = 98
        // gives 98.98, so 98.
        for (int k = 1; k <= 98; ++k) CHECK(job.TotalShown[k - 1] == k);
        CHECK(job.TotalShown[98] == 100);
    }
    SUBCASE("250 files over two entries: every second file, 0 first, 99 at 248, 100 at 250")
    {
        // 101 and 149 files make 250. The percentage runs over the whole job and does not start
        // again at the second entry.
        MakeFiles(tmp / L"a", 101);
        MakeFiles(tmp / L"b", 149);
        job.Run({tmp / L"a", tmp / L"b"});

        CHECK(job.Runner.AllFilesCount() == 250);
        // At 250 files the bar moves at every second file; below 200 it would have to move at each
        // one to show every percent.
        CHECK(job.Runner.PerPart() == 2);
        REQUIRE(job.TotalShown.size() == 250);
        // Before the second file nothing but the job's start has set the bar.
        CHECK(job.TotalShown[0] == 0);
        // The second file does set the bar, but 2 * 100 / 250 is 0.8 and is cut to 0.
        CHECK(job.TotalShown[1] == 0);
        for (int k = 2; k <= 250; k += 2) {
            CHECK(job.TotalShown[k - 1] == k * 2 / 5);  // trunc(k * 100 / 250)
            // Index k is file k + 1, an odd one, which must leave the bar where the even file
            // before it put it.
            if (k < 250) CHECK(job.TotalShown[k] == job.TotalShown[k - 1]);
        }
        // Index 247 is file 248: 248 * 100 / 250 is 99.2, cut to 99.
        CHECK(job.TotalShown[247] == 99);
        CHECK(job.TotalShown[249] == 100);
    }
}

TEST_CASE("the job hands on what the count found: files made after it are not, and the bar ends at 100")
{
    TJob job;
    TempDir tmp;
    const std::wstring later = tmp / L"later";
    MakeDirs(later);
    // Made once the job is under way: the count never saw them.
    job.OnItem = [&](const std::wstring& Item) {
        if (Item != later) MakeFiles(later, 4);
    };

    SUBCASE("one file counted and handed on; the four made since are not")
    {
        WriteFileBytes(tmp / L"first.txt", 5, 1);
        job.Run({tmp / L"first.txt", later});
        CHECK(job.Runner.AllFilesCount() == 1);
        CHECK(job.Events == std::vector<std::wstring>{L"file " + tmp / L"first.txt", L"item " + tmp / L"first.txt",
                                                      L"item " + later});
        CHECK(job.TotalShown == std::vector<int>{100});
        CHECK(FolderNames(later).size() == 4);
    }
    SUBCASE("a file made in a counted folder before the job reaches it is not handed on")
    {
        WriteFileBytes(later + L"\\counted.txt", 5, 1);
        WriteFileBytes(tmp / L"first.txt", 5, 1);
        job.Run({tmp / L"first.txt", later});
        CHECK(job.Events == std::vector<std::wstring>{L"file " + tmp / L"first.txt", L"item " + tmp / L"first.txt",
                                                      L"file " + later + L"\\counted.txt", L"item " + later});
    }
}

TEST_CASE("Stop confirmed during the second of three entries, then a job after the stopped one")
{
    TJob job;
    TempDir tmp;
    const std::wstring e1 = tmp / L"e1", e2 = tmp / L"e2", e3 = tmp / L"e3";
    MakeFiles(e1, 2);
    // Big enough for the engine to pump between chunks, where the click lands.
    MakeFiles(e2, 3, 300000);
    MakeFiles(e3, 2);
    TWindowSpy spy(job.Frm->Handle());

    std::wstring inHand;
    bool okEnabledAtItem2 = false, visibleAtItem2 = true;
    job.OnFile = [&](const std::wstring& FileAdd) {
        if (FileAdd.rfind(e2, 0) == 0 && inHand.empty()) {
            inHand = FileAdd;
            job.ClickStopLater();
        }
        // What the stop leaves of each file is looked at on the disk.
        static_cast<void>(job.Engine.DestroyFile(FileAdd));
    };
    job.OnItem = [&](const std::wstring& Item) {
        if (Item == e2) {
            okEnabledAtItem2 = job.btnOk->Enabled();
            visibleAtItem2 = job.Visible();
        }
    };

    job.Run({e1, e2, e3});

    REQUIRE(job.Asked.size() == 1);
    CHECK(job.Asked[0].Text == kStopQuestion);
    CHECK(job.Asked[0].Owner == job.Frm->ExistingHandle());
    CHECK(job.Asked[0].Style == UINT(MB_YESNO | MB_ICONQUESTION));
    CHECK(job.Runner.bStop());
    CHECK(job.Runner.AllFilesCount() == 7);
    CHECK(job.Runner.ProceedCount() == 3);
    CHECK(HandedOn(job.Events) == std::set<std::wstring>{e1 + L"\\f0.bin", e1 + L"\\f1.bin", inHand});
    CHECK(NonFileEvents(job.Events) == std::vector<std::wstring>{L"item " + e1, L"abort", L"item " + e2});
    // Once by the stop, once as the job unwinds.
    CHECK(spy.NoLongerOnTop == 2);
    CHECK(okEnabledAtItem2);
    CHECK_FALSE(visibleAtItem2);
    CHECK_FALSE(job.Visible());
    CHECK_FALSE(job.OnTop());
    // The file in hand was left before its next chunk, under its own name.
    CHECK(FileExists(inHand));
    CHECK(ReadFileBytes(inHand).size() == 300000);
    CHECK_FALSE(LeftoverShredName(e2));
    CHECK(FileExists(e3 + L"\\f0.bin"));
    CHECK(FileExists(e3 + L"\\f1.bin"));
    CHECK_FALSE(FileExists(e1 + L"\\f0.bin"));
    CHECK_FALSE(FileExists(e1 + L"\\f1.bin"));

    // The next job runs in full.
    job.Events.clear();
    job.Asked.clear();
    job.OnFile = [&](const std::wstring& FileAdd) { CHECK(job.Engine.DestroyFile(FileAdd)); };
    job.Run({e2, e3});

    CHECK_FALSE(job.Runner.bStop());
    CHECK(job.Asked.empty());
    CHECK(job.Runner.ProceedCount() == 5);
    CHECK(NonFileEvents(job.Events) == std::vector<std::wstring>{L"item " + e2, L"item " + e3});
    for (int i = 0; i < 3; ++i) CHECK_FALSE(FileExists(e2 + L"\\f" + std::to_wstring(i) + L".bin"));
    for (int i = 0; i < 2; ++i) CHECK_FALSE(FileExists(e3 + L"\\f" + std::to_wstring(i) + L".bin"));
    CHECK_FALSE(LeftoverShredName(e2));
}

TEST_CASE("with the cut-short event set, the entry a Stop cut short is reported cut short, not finished; what it did not reach is kept, an entry not begun with its files")
{
    TJob job;
    TempDir tmp;
    const std::wstring e1 = tmp / L"e1", e2 = tmp / L"e2", e3 = tmp / L"e3";
    MakeFiles(e1, 2);
    MakeFiles(e2, 3, 300000);
    MakeFiles(e3, 2);
    job.Runner.SetbKeepUnreached(true);
    job.Runner.SetOnOneItemCutShort([&](const std::wstring& Item) { job.Events.push_back(L"cut short " + Item); });
    std::wstring inHand;
    job.OnFile = [&](const std::wstring& FileAdd) {
        if (FileAdd.rfind(e2, 0) == 0 && inHand.empty()) {
            inHand = FileAdd;
            job.ClickStopLater();
        }
        // What the job keeps is the runner's; the engine's answer does not matter here.
        static_cast<void>(job.Engine.DestroyFile(FileAdd));
    };

    job.Run({e1, e2, e3});

    REQUIRE(job.Runner.bStop());
    CHECK(NonFileEvents(job.Events) == std::vector<std::wstring>{L"item " + e1, L"abort", L"cut short " + e2});
    // The rest of the entry in hand file by file, then the entry not begun
    // with the files the count found in it.
    const std::vector<TUnreached>& unreached = job.Runner.Unreached();
    REQUIRE(unreached.size() == 3);
    std::set<std::wstring> restOfE2;
    for (size_t i = 0; i < 2; ++i) {
        CHECK_FALSE(unreached[i].bEntry);
        CHECK(unreached[i].Files == 1);
        CHECK(unreached[i].Size == 300000);
        restOfE2.insert(unreached[i].Path);
    }
    std::set<std::wstring> allOfE2;
    for (int i = 0; i < 3; ++i) allOfE2.insert(e2 + L"\\f" + std::to_wstring(i) + L".bin");
    allOfE2.erase(inHand);
    CHECK(restOfE2 == allOfE2);
    CHECK(unreached[2].bEntry);
    CHECK(unreached[2].Path == e3);
    CHECK(unreached[2].Files == 2);
    CHECK(job.Runner.UnreachedFiles() == 4);
}

TEST_CASE("Stop answered No leaves the job running")
{
    TJob job;
    TempDir tmp;
    MakeFiles(tmp.Path(), 3);
    job.Answer = IDNO;
    job.OnFile = [&](const std::wstring&) {
        // Once the question has been asked no further click is queued, so exactly one is expected.
        // No engine runs here, so the runner's own pumping must take the click.
        if (job.Asked.empty()) job.ClickStopLater();
    };

    job.Run({tmp.Path()});

    CHECK(job.Asked.size() == 1);
    CHECK_FALSE(job.Runner.bStop());
    CHECK(HandedOn(job.Events).size() == 3);
    CHECK(NonFileEvents(job.Events) == std::vector<std::wstring>{L"item " + tmp.Path()});
}

TEST_CASE("Stop confirmed just after a name is shown: that file is still shredded in full, then the walk ends")
{
    TJob job;
    TempDir tmp;
    MakeFiles(tmp.Path(), 4, 200000);
    const std::wstring other = tmp / L"other";
    MakeFiles(other, 1);

    // The second name reaching the label: the click is queued before the pump
    // that follows the name, so it is taken before the file is handed on.
    // Every name is to reach the label's window at once for this.
    job.Frm->SetRepaintInterval(0);
    TWindowSpy label(job.lblFileName->Handle());
    std::wstring shownWhenClicked;
    int names = 0;
    label.OnText = [&](const std::wstring& Text) {
        // Counts the names as the label's window receives them; the first passes, so one file is
        // finished before the stop.
        if (++names == 2) {
            shownWhenClicked = Text;
            job.ClickStopLater();
        }
    };
    std::vector<bool> stoppedBefore;
    job.OnFile = [&](const std::wstring& FileAdd) {
        // Records whether the stop was already set at the hand-over, which proves that the click
        // came before the second file and not during it.
        stoppedBefore.push_back(job.Runner.bStop());
        // Must succeed for the second file as well: an abort given before DestroyFile starts does
        // not cancel that call.
        CHECK(job.Engine.DestroyFile(FileAdd));
    };

    job.Run({tmp.Path(), other});

    REQUIRE(job.Asked.size() == 1);
    CHECK(job.Runner.bStop());
    const std::set<std::wstring> handed = HandedOn(job.Events);
    REQUIRE(handed.size() == 2);
    // The first file came before the click. The second was handed on with the stop already
    // confirmed, since its name was on show.
    CHECK(stoppedBefore == std::vector<bool>{false, true});
    // The label carries the bare file name, so the folder is put in front to compare it with the
    // path handed on.
    CHECK(handed.count(tmp.Path() + L"\\" + shownWhenClicked) == 1);
    CHECK(NonFileEvents(job.Events) == std::vector<std::wstring>{L"abort", L"item " + tmp.Path()});
    for (const auto& f : handed) CHECK_FALSE(FileExists(f));
    CHECK_FALSE(LeftoverShredName(tmp.Path()));
    int left = 0;
    for (int i = 0; i < 4; ++i) {
        const std::wstring f = tmp.Path() + L"\\f" + std::to_wstring(i) + L".bin";
        if (!handed.count(f)) {
            ++left;
            // The files not handed on must be unchanged byte for byte, each still filled with its
            // own index.
            CHECK(ReadFileBytes(f) == std::vector<uint8_t>(200000, uint8_t(i)));
        }
    }
    // Four files less the two handed on.
    CHECK(left == 2);
    // This folder lies inside the first entry and is also the second entry; the stop must keep its
    // file from being reached either way.
    CHECK(FileExists(other + L"\\f0.bin"));
}

TEST_CASE("an error from OnProceedOneFile ends the job after CompletedOperation and reaches the caller")
{
    TJob job;
    TempDir tmp;
    const std::wstring e1 = tmp / L"e1", e2 = tmp / L"e2", e3 = tmp / L"e3";
    MakeFiles(e1, 1);
    MakeFiles(e2, 3);
    MakeFiles(e3, 1);
    TWindowSpy spy(job.Frm->Handle());
    job.OnFile = [&](const std::wstring& FileAdd) {
        // Throws at the first file of e2, so the remaining files of e2 and all of e3 are never
        // handed on.
        if (FileAdd.rfind(e2, 0) == 0) throw Exception(L"disk gone: " + FileAdd);
    };

    std::wstring message;
    try {
        job.Run({e1, e2, e3});
    } catch (const Exception& E) {
        message = E.Message();
    }

    // The file of e1, the item e1 and the failing file, whose event is noted before the handler
    // throws. An entry that ends in an error gets no item event.
    REQUIRE(job.Events.size() == 3);
    CHECK(job.Events[0] == L"file " + e1 + L"\\f0.bin");
    CHECK(job.Events[1] == L"item " + e1);
    // The path comes from the recorded event, because which file of e2 is found first is up to the
    // walk.
    CHECK(message == L"disk gone: " + job.Events[2].substr(5));
    CHECK(job.Events[2].rfind(L"file " + e2, 0) == 0);
    // The window is completed once while the exception passes through, so it is neither left on
    // the screen nor completed a second time by the runner.
    CHECK(spy.NoLongerOnTop == 1);
    CHECK_FALSE(job.Visible());
    CHECK(job.btnOk->Enabled());
    // An error is not a stop: the flag stays clear and no abort event is raised.
    CHECK_FALSE(job.Runner.bStop());

    // The runner is fit for the next job.
    job.Events.clear();
    job.OnFile = nullptr;
    job.Run({e3});
    CHECK(job.Events == std::vector<std::wstring>{L"file " + e3 + L"\\f0.bin", L"item " + e3});
}

TEST_CASE("a burst of small files: the window's repaints are held back briefly, never for longer")
{
    TJob job;
    TempDir tmp;
    MakeFiles(tmp.Path(), 40);
    // A held window goes on showing what it was last told.
    auto showsName = [&] {
        wchar_t text[MAX_PATH] = L"";
        GetWindowTextW(job.lblFileName->Handle(), text, MAX_PATH);
        // Compares the control object's caption, set at once, with the text its window holds; they
        // differ while a repaint is held back.
        return job.lblFileName->Caption() == text;
    };
    auto showsPosition = [&](TProgressBar* Bar) {
        return SendMessageW(Bar->Handle(), PBM_GETPOS, 0, 0) == Bar->Position();
    };
    auto windowsCaughtUp = [&] { return showsName() && showsPosition(job.pbOneProgress) && showsPosition(job.pbTotalProgress); };
    int files = 0;
    bool heldInBurst = false, caughtUpAfterPause = false, nothingLeftToPaint = false;
    job.OnFile = [&](const std::wstring&) {
        ++files;
        // Back-to-back files come well within a frame of each other; on a loaded
        // machine a single gap can still pass one, so any file of the burst counts.
        if (files > 1 && !windowsCaughtUp()) heldInBurst = true;
        // Only the second file pauses. The others return at once, so the rest of the burst keeps
        // its pace.
        if (files != 2) return;
        // A file that takes longer than a frame, pumping as the engine does.
        Sleep(120);
        // After the pause the held values are overdue, so one round of messages must bring the
        // windows up to date and paint them.
        Application->ProcessMessages();
        caughtUpAfterPause = windowsCaughtUp();
        nothingLeftToPaint = !GetUpdateRect(job.lblFileName->Handle(), nullptr, FALSE) &&
                             !GetUpdateRect(job.pbOneProgress->Handle(), nullptr, FALSE) &&
                             !GetUpdateRect(job.Frm->Handle(), nullptr, FALSE);
    };

    SUBCASE("to the end")
    {
        job.Run({tmp.Path()});
        CHECK(files == 40);
    }
    SUBCASE("stopped while held")
    {
        // A copy, since job.OnFile is replaced next and the new handler calls the old one. It
        // lives until Run returns, as the new handler refers to it.
        auto inner = job.OnFile;
        job.OnFile = [&](const std::wstring& F) {
            inner(F);
            if (files == 20) job.ClickStopLater();
        };
        job.Run({tmp.Path()});
        CHECK(job.Runner.bStop());
        // The click queued in file 20 is taken before file 21 is named or handed on.
        CHECK(files == 20);
    }
    CHECK(heldInBurst);
    CHECK(caughtUpAfterPause);
    CHECK(nothingLeftToPaint);
    // Holds for both endings: a job that is stopped while repaints are held must still pass the
    // last values on to the windows.
    CHECK(windowsCaughtUp());
    // Every value reached the controls' objects, and the last ones their windows.
    std::wstring lastFile;
    for (const auto& e : job.Events)
        if (e.rfind(L"file ", 0) == 0) lastFile = e.substr(5);
    // The caption is the last file handed on, so a stopped job has not gone on to show the name of
    // a file it skips.
    CHECK(job.lblFileName->Caption() == ExtractFileName(lastFile));
    CHECK(SendMessageW(job.pbOneProgress->Handle(), PBM_GETPOS, 0, 0) == 100);
}
