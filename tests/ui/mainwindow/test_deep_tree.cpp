// A tree past Linux's path limit (about 2000 folders deep), made on the Linux side (tests/ui/mainwindow/
// run_deep.sh), chosen in the real main window and shredded with Start,
// while a thread of the test asks the window to answer all along.
#include <doctest/doctest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/ui/mainwindow/MainWindowTest.h"
#include "tests/support/Pump.h"
#include "tests/support/TempDir.h"

namespace {

// Asks Window for an answer (WM_NULL, which every window answers at once
// when its thread takes messages) again and again, and keeps the longest wait.
class TPinger {
public:
    explicit TPinger(HWND Window)
        : FThread([this, Window] {
              while (!FbStop) {
                  const ULONGLONG Start = GetTickCount64();
                  DWORD_PTR Result;
                  SendMessageTimeoutW(Window, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &Result);
                  FLongest = std::max<ULONGLONG>(FLongest, GetTickCount64() - Start);
                  if (GetTickCount64() - Start > 100) {
                      std::lock_guard<std::mutex> Lock(FSlowLock);
                      FSlow.push_back({Start, GetTickCount64() - Start});
                  }
                  ++FAsked;
                  Sleep(20);
              }
              FbDone = true;
          })
    {
    }
    ~TPinger() { Stop(); }
    // The last question may be on its way: the window's thread answers it
    // while it waits for the pinger to end.
    void Stop()
    {
        FbStop = true;
        PumpUntil([this] { return FbDone.load(); }, 70000);
        if (FThread.joinable()) FThread.join();
    }
    ULONGLONG Longest() const { return FLongest; }
    unsigned Asked() const { return FAsked; }
    // The answers that took over 100 ms: when each was asked, and how long it took.
    std::vector<std::pair<ULONGLONG, ULONGLONG>> Slow()
    {
        std::lock_guard<std::mutex> Lock(FSlowLock);
        return FSlow;
    }

private:
    std::mutex FSlowLock;
    std::vector<std::pair<ULONGLONG, ULONGLONG>> FSlow;
    std::atomic<bool> FbStop{false};
    std::atomic<bool> FbDone{false};
    std::atomic<ULONGLONG> FLongest{0};
    std::atomic<unsigned> FAsked{0};
    std::thread FThread;
};

}  // namespace

TEST_CASE("a tree past Linux's path limit is walked, shredded and removed; the window answers throughout")
{
    const std::wstring Deep = FixtureFolder("ZT_DEEP_TREE");
    const int Depth = std::atoi(std::getenv("ZT_DEEP_DEPTH"));
    // Its deepest folder lies past what Linux takes as one name, wherever the
    // build lies (run_deep.sh: a little further, Wine's listings stop).
    REQUIRE(std::atoi(std::getenv("ZT_DEEP_PAST")) >= 1);
    const std::wstring Chain = Deep + L"\\chain";
    const std::vector<uint8_t> Kept = ReadFileBytes(Deep + L"\\outside\\keep.txt");
    REQUIRE(Kept.size() == 5000);

    TMainWindow w;
    w.AddFolder(Chain);
    REQUIRE(w.Rows() == std::vector<TRow>{TRow{L"chain", Chain, L"0K", true}});

    TPinger Pinger(w.Form->Handle());
    const ULONGLONG Start = GetTickCount64();
    w.Start();
    const ULONGLONG Took = GetTickCount64() - Start;
    Pinger.Stop();
    MESSAGE("depth " << Depth << ": the job took " << Took << " ms; the window was asked " << Pinger.Asked()
                     << " times, its longest answer " << Pinger.Longest() << " ms");

    auto Slow = Pinger.Slow();
    std::sort(Slow.begin(), Slow.end(), [](const auto& A, const auto& B) { return A.second > B.second; });
    MESSAGE(Slow.size() << " answers took over 100 ms");
    for (size_t i = 0; i < Slow.size() && i < 5; ++i)
        MESSAGE("an answer asked at +" << (Slow[i].first - Start) << " ms took " << Slow[i].second << " ms");
    CHECK(w.Messages() == std::vector<std::wstring>{L"Successfully shred all the files"});
    CHECK_FALSE(DirectoryExists(Chain));
    // The folder holding the entry, and what lies beside it, stay as they were.
    CHECK(FolderNames(Deep) == std::vector<std::wstring>{L"outside"});
    CHECK(ReadFileBytes(Deep + L"\\outside\\keep.txt") == Kept);
    // Under Wine one folder opened 2000 deep holds the Wine server (and so
    // every window of the prefix) for a few tenths of a second: the bound is
    // generous on purpose, a window that stops answering for the job's
    // length is what it catches.
    CHECK(Pinger.Asked() > 10);
    CHECK(Pinger.Longest() < 3000);
}

