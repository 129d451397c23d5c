// The window's thread keeps answering while a pass's data is flushed: the
// flush is held long through the worker's seam, another thread sends messages
// to a window of the engine's thread meanwhile, and the engine's next step
// waits for the flush's end.
#include <doctest/doctest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "shred/FlushWorker.h"
#include "shred/Obj_FileDsty.h"
#include "tests/support/TempDir.h"

namespace {

constexpr UINT kAbortMessage = WM_APP + 1;

// What the held flushes saw, written on the worker's thread.
std::atomic<int> Answers{0};
std::atomic<int> Flushes{0};
std::atomic<int> AnsweredWhileHeld{0};
std::atomic<bool> bGrewWhileHeld{false};
// When set, the first flush asks this window to abort the engine as it starts holding.
std::atomic<HWND> AbortWindow{nullptr};
std::atomic<TFilesDestroy*> AbortEngine{nullptr};
// The first flush waits until the window has answered this often (or gives
// up after a while, as it does when nothing answers).
constexpr int kAnswersToWaitFor = 5;

BOOL WINAPI HeldFlush(HANDLE File)
{
    if (Flushes++ == 0) {
        LARGE_INTEGER Before{}, After{};
        GetFileSizeEx(File, &Before);
        if (AbortWindow) PostMessageW(AbortWindow, kAbortMessage, 0, reinterpret_cast<LPARAM>(AbortEngine.load()));
        const int From = Answers.load();
        for (int Waited = 0; Answers.load() - From < kAnswersToWaitFor && Waited < 10000; Waited += 5) Sleep(5);
        AnsweredWhileHeld = Answers.load() - From;
        GetFileSizeEx(File, &After);
        bGrewWhileHeld = After.QuadPart != Before.QuadPart;
    }
    return FlushFileBuffers(File);
}

LRESULT CALLBACK WindowProc(HWND W, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    if (Msg == kAbortMessage) {
        reinterpret_cast<TFilesDestroy*>(LParam)->AbortNow(nullptr);
        return 0;
    }
    return DefWindowProcW(W, Msg, WParam, LParam);
}

// A window of this thread, pinged from another thread until it is freed.
class TPingedWindow {
public:
    TPingedWindow()
    {
        WNDCLASSW Class{};
        Class.lpfnWndProc = WindowProc;
        Class.hInstance = GetModuleHandleW(nullptr);
        Class.lpszClassName = L"ZtFlushAnswers";
        RegisterClassW(&Class);
        FWindow = CreateWindowExW(0, Class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, Class.hInstance, nullptr);
        REQUIRE(FWindow);
        FPinger = std::thread([this] {
            while (!FbStop) {
                DWORD_PTR Result = 0;
                if (SendMessageTimeoutW(FWindow, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &Result)) ++Answers;
                Sleep(2);
            }
            FbDone = true;
        });
    }
    ~TPingedWindow()
    {
        FbStop = true;
        // The last ping may be waiting for this thread's pump.
        while (!FbDone) {
            Pump();
            Sleep(1);
        }
        FPinger.join();
        DestroyWindow(FWindow);
    }
    HWND Window() const { return FWindow; }

    static void Pump()
    {
        MSG Msg;
        while (PeekMessageW(&Msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&Msg);
    }

private:
    HWND FWindow = nullptr;
    std::atomic<bool> FbStop{false};
    std::atomic<bool> FbDone{false};
    std::thread FPinger;
};

struct TFlushSeam {
    TFlushSeam()
    {
        Answers = 0;
        Flushes = 0;
        AnsweredWhileHeld = 0;
        bGrewWhileHeld = false;
        AbortWindow = nullptr;
        AbortEngine = nullptr;
        TFlushWorker::SetFlushCallForTests(&HeldFlush);
    }
    ~TFlushSeam() { TFlushWorker::SetFlushCallForTests(nullptr); }
};

}  // namespace

TEST_CASE("a pass's flush, held long, leaves the window answering, and the engine waits for it")
{
    // Large enough for every pass's flush to go to the worker (a smaller one
    // is made at once, in less time than a write of the pass takes).
    {
        const size_t Size = 2 << 20;
        TempDir Dir;
        const std::wstring File = Dir / L"held.bin";
        WriteFileBytes(File, Size, 0x5A);
        TFlushSeam Seam;
        TPingedWindow Window;
        TFilesDestroy Engine(3);
        Engine.SetOnPump(&TPingedWindow::Pump);

        SUBCASE("to the end of the job")
        {
            CHECK(Engine.DestroyFile(File));
            CHECK(Engine.LastOutcome().End == TShredEnd::Gone);
            CHECK(Engine.LastOutcome().bOverwritten);
            CHECK_FALSE(FileExists(File));
            CHECK(Flushes.load() == 3);
        }
        SUBCASE("a Stop taken while the flush is held ends the job before the next pass")
        {
            AbortEngine = &Engine;
            AbortWindow = Window.Window();
            CHECK(Engine.DestroyFile(File));
            CHECK(Engine.LastOutcome().End == TShredEnd::Aborted);
            REQUIRE(FileExists(File));
            const std::vector<uint8_t> Left = ReadFileBytes(File);
            // The file as pass 1 left it, whole.
            const size_t Want = size_t((Size / TFilesDestroy::ChunkSize + 1) * TFilesDestroy::ChunkSize);
            CHECK(Left.size() == Want);
            CHECK(std::all_of(Left.begin(), Left.end(), [](uint8_t B) { return B == 0; }));
        }
        CHECK(AnsweredWhileHeld.load() >= kAnswersToWaitFor);
        CHECK_FALSE(bGrewWhileHeld.load());
    }
}
