// The drop watcher on real toolkit windows: drop handles built as the shell builds
// them, posted to the watched window and dispatched by the application's own pump.
#include <doctest/doctest.h>

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/DropFiles.h"
#include "tests/support/TempDir.h"
#include "ui/obj_DropWatch.h"
#include "toolkit/Forms.h"
#include "toolkit/ObjectInstance.h"

namespace {

bool Released(HGLOBAL Drop) { return GlobalFlags(Drop) == GMEM_INVALID_HANDLE; }

// Posted, not sent: the message goes the way the shell's does, through the pump.
void Deliver(HWND Window, HGLOBAL Drop)
{
    REQUIRE(PostMessageW(Window, WM_DROPFILES, WPARAM(Drop), 0));
    Application->ProcessMessages();
}

// A drop the watcher must not have taken: still ours to free.
void CheckNotTaken(HGLOBAL Drop)
{
    CHECK_FALSE(Released(Drop));
    if (!Released(Drop)) GlobalFree(Drop);
}

// Window procedures compared by their address as the window stores it.
LONG ProcId(WNDPROC Proc) { return LONG(LONG_PTR(Proc)); }
LONG CurrentProc(HWND Window) { return GetWindowLongW(Window, GWL_WNDPROC); }
void SetProc(HWND Window, LONG Proc) { SetWindowLongW(Window, GWL_WNDPROC, Proc); }
bool AcceptsFiles(HWND Window) { return (GetWindowLongW(Window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0; }

struct TDropRecorder {
    int Calls = 0;
    TObject* Sender = nullptr;
    TStrings* List = nullptr;
    std::vector<std::wstring> Names;
    std::vector<std::wstring>* Log = nullptr;

    TFilesDroppedEvent Handler()
    {
        return [this](TObject* ASender, TStrings* FilesList) {
            ++Calls;
            Sender = ASender;
            List = FilesList;
            Names.clear();
            for (int i = 0; i < FilesList->Count(); ++i) Names.push_back(FilesList->Get(i));
            if (Log) Log->push_back(L"handler");
        };
    }
};

// A window procedure of the test's own, chained in above or below the watcher,
// that notes the drop messages it sees.
WNDPROC gChainedPrev = nullptr;
std::vector<std::wstring>* gChainedLog = nullptr;
LRESULT CALLBACK ChainedProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    if (Msg == WM_DROPFILES && gChainedLog) gChainedLog->push_back(L"chained");
    return CallWindowProcW(gChainedPrev, Window, Msg, WParam, LParam);
}

// An empty toolkit form with its window made, and the procedure the toolkit gave it.
struct TWatchedForm {
    TForm Form{nullptr};
    HWND Window = Form.Handle();
    LONG OwnProc = CurrentProc(Window);
};

std::vector<std::wstring> MakeTree(const TempDir& Dir)
{
    WriteFileBytes(Dir / L"b.txt", 10, 'b');
    WriteFileBytes(Dir / L"sub\\inner\\c.bin", 100, 'c');
    WriteFileBytes(Dir / L"a.txt", 1, 'a');
    WriteFileBytes(Dir / L"\u00fcber \u65e5\u672c.dat", 5, 'u');
    MakeDirs(Dir / L"empty folder");
    // Deliberately not in name order: the list must keep the shell's order.
    return {Dir / L"b.txt", Dir / L"sub", Dir / L"a.txt", Dir / L"\u00fcber \u65e5\u672c.dat", Dir / L"empty folder",
            Dir / L"sub\\inner\\c.bin"};
}

}  // namespace

TEST_CASE("one drop of files and folders reaches the handler once, in the shell's order")
{
    TempDir dir;
    std::vector<std::wstring> first = MakeTree(dir);
    TWatchedForm w;
    TDropWatch watch(nullptr);
    TDropRecorder rec;
    watch.SetOnFilesDropped(rec.Handler());
    watch.SetWatchControl(&w.Form);
    watch.SetEnabled(true);

    HGLOBAL drop = MakeDrop(first);
    Deliver(w.Window, drop);
    CHECK(rec.Calls == 1);
    CHECK(rec.Sender == &watch);
    CHECK(rec.Names == first);
    CHECK(Released(drop));

    SUBCASE("a second drop replaces the first in the same list")
    {
        TStrings* list = rec.List;
        HGLOBAL second = MakeDrop({dir / L"a.txt"});
        Deliver(w.Window, second);
        CHECK(rec.Calls == 2);
        CHECK(rec.List == list);
        CHECK(rec.Names == std::vector<std::wstring>{dir / L"a.txt"});
        CHECK(Released(second));
    }
}

TEST_CASE("names longer than 255 units are delivered whole")
{
    // A name cut at a fixed 256-unit buffer would name another path, one that
    // may exist, and the list's paths are what gets shredded.
    std::vector<std::wstring> names;
    for (size_t length : {size_t(3), size_t(255), size_t(256), size_t(259), size_t(260), size_t(300), size_t(1000),
                          size_t(32767)}) {
        std::wstring name = L"C:\\";
        while (name.size() < length) name += (name.size() % 50 == 49) ? L'\\' : wchar_t(L'a' + names.size());
        names.push_back(name.substr(0, length));
    }
    TWatchedForm w;
    TDropWatch watch(nullptr);
    TDropRecorder rec;
    watch.SetOnFilesDropped(rec.Handler());
    watch.SetWatchControl(&w.Form);
    watch.SetEnabled(true);

    HGLOBAL drop = MakeDrop(names);
    Deliver(w.Window, drop);
    REQUIRE(rec.Calls == 1);
    REQUIRE(rec.Names.size() == names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        CAPTURE(names[i].size());
        CHECK(rec.Names[i].size() == names[i].size());
        CHECK(rec.Names[i] == names[i]);
    }
}

TEST_CASE("the drop handle is released however the drop ends")
{
    TWatchedForm w;
    TDropWatch watch(nullptr);
    watch.SetWatchControl(&w.Form);
    watch.SetEnabled(true);

    SUBCASE("no handler set")
    {
        HGLOBAL drop = MakeDrop({L"C:\\x.txt"});
        Deliver(w.Window, drop);
        CHECK(Released(drop));
    }
    SUBCASE("the handler throws: the error stops at the window procedure and the next drop works")
    {
        std::vector<std::wstring> errors;
        Application->SetOnException([&](TObject*, std::exception_ptr E) { errors.push_back(ExceptionMessage(E)); });
        int calls = 0;
        watch.SetOnFilesDropped([&](TObject*, TStrings*) {
            if (++calls == 1) throw Exception(L"handler failed");
        });
        HGLOBAL drop = MakeDrop({L"C:\\x.txt"});
        Deliver(w.Window, drop);
        CHECK(Released(drop));
        CHECK(errors == std::vector<std::wstring>{L"handler failed"});

        HGLOBAL next = MakeDrop({L"C:\\y.txt"});
        Deliver(w.Window, next);
        CHECK(calls == 2);
        CHECK(Released(next));
        Application->SetOnException(nullptr);
    }
}

TEST_CASE("Enabled switches the shell's drop flag of the hooked window without hooking again")
{
    bool enableFirst = false;
    SUBCASE("Enabled set before WatchControl") { enableFirst = true; }
    SUBCASE("Enabled set after WatchControl") { enableFirst = false; }

    TWatchedForm w;
    TDropWatch watch(nullptr);
    TDropRecorder rec;
    watch.SetOnFilesDropped(rec.Handler());
    CHECK_FALSE(watch.Enabled());
    if (enableFirst) watch.SetEnabled(true);
    watch.SetWatchControl(&w.Form);
    LONG hooked = CurrentProc(w.Window);
    CHECK(hooked != w.OwnProc);
    CHECK(AcceptsFiles(w.Window) == enableFirst);
    if (!enableFirst) watch.SetEnabled(true);
    CHECK(AcceptsFiles(w.Window));

    // Through the published property, as a form description would set it.
    SetOrdProp(&watch, L"Enabled", 0);
    CHECK_FALSE(watch.Enabled());
    CHECK_FALSE(AcceptsFiles(w.Window));
    CHECK(CurrentProc(w.Window) == hooked);

    watch.SetEnabled(true);
    CHECK(AcceptsFiles(w.Window));
    CHECK(CurrentProc(w.Window) == hooked);
    HGLOBAL drop = MakeDrop({L"C:\\after.txt"});
    Deliver(w.Window, drop);
    CHECK(rec.Calls == 1);
    CHECK(rec.Names == std::vector<std::wstring>{L"C:\\after.txt"});
}

TEST_CASE("WatchControl: the same control, none, another control")
{
    TWatchedForm w;
    TDropWatch watch(nullptr);
    TDropRecorder rec;
    watch.SetOnFilesDropped(rec.Handler());
    watch.SetEnabled(true);
    watch.SetWatchControl(&w.Form);
    LONG hooked = CurrentProc(w.Window);
    REQUIRE(hooked != w.OwnProc);

    SUBCASE("the control already watched changes nothing")
    {
        // A procedure chained on top shows any unhook-and-hook: the unhook would cut it off.
        gChainedPrev = reinterpret_cast<WNDPROC>(hooked);
        SetProc(w.Window, ProcId(&ChainedProc));
        watch.SetWatchControl(&w.Form);
        CHECK(CurrentProc(w.Window) == ProcId(&ChainedProc));
        CHECK(AcceptsFiles(w.Window));
        HGLOBAL drop = MakeDrop({L"C:\\same.txt"});
        Deliver(w.Window, drop);
        CHECK(rec.Calls == 1);
        SetProc(w.Window, hooked);
    }
    SUBCASE("none restores the window's own procedure and flag; back hooks again")
    {
        watch.SetWatchControl(nullptr);
        CHECK(watch.WatchControl() == nullptr);
        CHECK(CurrentProc(w.Window) == w.OwnProc);
        CHECK_FALSE(AcceptsFiles(w.Window));
        CHECK(watch.Enabled());
        HGLOBAL ignored = MakeDrop({L"C:\\ignored.txt"});
        Deliver(w.Window, ignored);
        CHECK(rec.Calls == 0);
        CheckNotTaken(ignored);

        watch.SetWatchControl(&w.Form);
        CHECK(CurrentProc(w.Window) != w.OwnProc);
        CHECK(AcceptsFiles(w.Window));
        HGLOBAL drop = MakeDrop({L"C:\\back.txt"});
        Deliver(w.Window, drop);
        CHECK(rec.Calls == 1);
        CHECK(Released(drop));
    }
    SUBCASE("another control: the first is left as found, the second watched")
    {
        TWatchedForm other;
        watch.SetWatchControl(&other.Form);
        CHECK(CurrentProc(w.Window) == w.OwnProc);
        CHECK_FALSE(AcceptsFiles(w.Window));
        CHECK(CurrentProc(other.Window) != other.OwnProc);
        CHECK(AcceptsFiles(other.Window));
        HGLOBAL drop = MakeDrop({L"C:\\other.txt"});
        Deliver(other.Window, drop);
        CHECK(rec.Calls == 1);
        watch.SetWatchControl(nullptr);
        CHECK(CurrentProc(other.Window) == other.OwnProc);
    }
}

TEST_CASE("the previous procedure sees every message first and keeps working underneath")
{
    TWatchedForm w;
    std::vector<std::wstring> log;
    gChainedLog = &log;
    gChainedPrev = reinterpret_cast<WNDPROC>(w.OwnProc);
    SetProc(w.Window, ProcId(&ChainedProc));

    {
        TDropWatch watch(nullptr);
        TDropRecorder rec;
        rec.Log = &log;
        watch.SetOnFilesDropped(rec.Handler());
        watch.SetWatchControl(&w.Form);
        watch.SetEnabled(true);

        HGLOBAL drop = MakeDrop({L"C:\\order.txt"});
        Deliver(w.Window, drop);
        CHECK(log == std::vector<std::wstring>{L"chained", L"handler"});

        // The toolkit's own handling of the form still runs under the hook.
        int closes = 0;
        w.Form.SetOnClose([&](TObject*, TCloseAction& Action) {
            ++closes;
            Action = caNone;
        });
        SendMessageW(w.Window, WM_CLOSE, 0, 0);
        CHECK(closes == 1);
        CHECK(TWinControl::FindControl(w.Window) == &w.Form);
    }
    // The watcher put back what it found, the test's procedure.
    CHECK(CurrentProc(w.Window) == ProcId(&ChainedProc));
    SetProc(w.Window, w.OwnProc);
    gChainedLog = nullptr;
}

TEST_CASE("a window destroyed before the watcher is not touched again")
{
    TWatchedForm w;
    auto* watch = new TDropWatch(nullptr);
    TDropRecorder rec;
    watch->SetOnFilesDropped(rec.Handler());
    watch->SetWatchControl(&w.Form);
    watch->SetEnabled(true);

    w.Form.DestroyHandle();
    CHECK_FALSE(IsWindow(w.Window));
    CHECK_FALSE(w.Form.HandleAllocated());
    // The toolkit makes a new window for the same control; the watch ended
    // with the old one. Its flag is set here so that a stray unhook would show.
    HWND fresh = w.Form.Handle();
    CHECK(CurrentProc(fresh) == w.OwnProc);
    DragAcceptFiles(fresh, TRUE);

    SUBCASE("setting the same control again does nothing")
    {
        watch->SetWatchControl(&w.Form);
        CHECK(CurrentProc(fresh) == w.OwnProc);
        HGLOBAL drop = MakeDrop({L"C:\\fresh.txt"});
        Deliver(fresh, drop);
        CHECK(rec.Calls == 0);
        CheckNotTaken(drop);
    }
    SUBCASE("freeing the watcher afterwards leaves the new window alone")
    {
        delete watch;
        watch = nullptr;
        CHECK(CurrentProc(fresh) == w.OwnProc);
        CHECK(AcceptsFiles(fresh));
    }
    SUBCASE("none and back watches the new window")
    {
        watch->SetWatchControl(nullptr);
        CHECK(AcceptsFiles(fresh));
        watch->SetWatchControl(&w.Form);
        CHECK(CurrentProc(fresh) != w.OwnProc);
        HGLOBAL drop = MakeDrop({L"C:\\fresh.txt"});
        Deliver(fresh, drop);
        CHECK(rec.Calls == 1);
        CHECK(Released(drop));
    }
    delete watch;
}

TEST_CASE("the watched control freed first ends the watch")
{
    int slots = TObjectInstance::InUse();

    SUBCASE("watcher owned elsewhere: it forgets the control")
    {
        auto* form = new TForm(nullptr);
        form->HandleNeeded();
        TDropWatch watch(nullptr);
        watch.SetWatchControl(form);
        watch.SetEnabled(true);
        delete form;
        CHECK(watch.WatchControl() == nullptr);
        CHECK_FALSE(watch.Enabled());
    }
    SUBCASE("watcher owned by the form it watches, as the main window has it")
    {
        auto* form = new TForm(nullptr);
        auto* watch = new TDropWatch(form);
        watch->SetWatchControl(form);
        watch->SetEnabled(true);
        CHECK(TObjectInstance::InUse() == slots + 1);
        delete form;
    }
    SUBCASE("a form closed with caFree frees itself and its watcher inside its window procedure")
    {
        auto* form = new TForm(nullptr);
        int forms = Application->FormCount();
        auto* watch = new TDropWatch(form);
        watch->SetWatchControl(form);
        watch->SetEnabled(true);
        HWND window = form->Handle();
        form->SetOnClose([](TObject*, TCloseAction& Action) { Action = caFree; });
        form->Close();
        Application->ProcessMessages();
        CHECK_FALSE(IsWindow(window));
        CHECK(Application->FormCount() == forms - 1);
    }
    CHECK(TObjectInstance::InUse() == slots);
}

TEST_CASE("a handler that frees the watcher: the drop is still released and the window left as found")
{
    TWatchedForm w;
    int slots = TObjectInstance::InUse();
    auto* watch = new TDropWatch(nullptr);
    watch->SetWatchControl(&w.Form);
    watch->SetEnabled(true);
    std::vector<std::wstring> seen;
    watch->SetOnFilesDropped([&](TObject* Sender, TStrings* FilesList) {
        seen.push_back(FilesList->Get(0));
        delete static_cast<TDropWatch*>(Sender);
    });
    HGLOBAL drop = MakeDrop({L"C:\\last.txt"});
    Deliver(w.Window, drop);
    CHECK(seen == std::vector<std::wstring>{L"C:\\last.txt"});
    CHECK(Released(drop));
    CHECK(CurrentProc(w.Window) == w.OwnProc);
    CHECK_FALSE(AcceptsFiles(w.Window));
    CHECK(TObjectInstance::InUse() == slots);
}

TEST_CASE("AllowDropMessages opens the process to the drop messages without error")
{
    // Wine has the function, so the call path is the Vista one.
    CHECK(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "ChangeWindowMessageFilter")) != nullptr);
    AllowDropMessages();
    AllowDropMessages();

    TWatchedForm w;
    TDropWatch watch(nullptr);
    TDropRecorder rec;
    watch.SetOnFilesDropped(rec.Handler());
    watch.SetWatchControl(&w.Form);
    watch.SetEnabled(true);
    HGLOBAL drop = MakeDrop({L"C:\\filtered.txt"});
    Deliver(w.Window, drop);
    CHECK(rec.Calls == 1);
}
