// What the batch runner and its progress window cost on top of the shredding
// engine: a job over a tree of small files through TFileProgress (window shown,
// the engine's percentages forwarded to it, as the program wires them) against
// the engine alone on the same files, both in one run, in alternating order.
//   zt_batch_bench [FOLDERS FILES_PER_FOLDER FILE_SIZE ROUNDS]   (100 100 1024 5)
//   zt_batch_bench count FOLDER  the count before the question alone over a folder made
//                                beforehand, and the memory it holds
//   zt_batch_bench inflight FOLDERS FILES_PER_FOLDER FILE_SIZE ROUNDS
//                                the job as the program runs it (runner, window, shred job)
//                                with 1, 2, 4 and 8 files in flight, in turn each round:
//                                files per second, and each against one at a time
// Prints files per second of both, and the ratio of their times per round;
// and the same runner with a window that leaves out the numbers beside its
// job's bar, for what those cost.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "batch/Obj_FileProgress.h"
#include "batch/ShredJob.h"
#include "bench/BenchClock.h"
#include "shred/Obj_FileDsty.h"
#include "sys/ShellHelpers.h"
#include "ui/UntFrmProgrss.h"
#include "toolkit/Forms.h"
#include "toolkit/Skin.h"

namespace {

// The process's own processor time, user and kernel: less at the mercy of
// other processes on the machine than the wall clock, but blind to the time
// the Wine server spends for us.
double CpuNow()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto ticks = [](const FILETIME& T) { return double((uint64_t(T.dwHighDateTime) << 32) | T.dwLowDateTime); };
    return (ticks(kernel) + ticks(user)) / 1e7;
}

struct TTree {
    std::wstring Root;
    std::vector<std::wstring> Files;
};

TTree MakeTree(const std::wstring& Root, int Folders, int PerFolder, size_t Size)
{
    TTree tree{Root, {}};
    CreateDirectoryW(Root.c_str(), nullptr);
    std::vector<char> bytes(Size);
    for (size_t i = 0; i < Size; ++i) bytes[i] = char('a' + i % 26);
    for (int d = 0; d < Folders; ++d) {
        const std::wstring dir = Root + L"\\d" + std::to_wstring(d);
        CreateDirectoryW(dir.c_str(), nullptr);
        for (int f = 0; f < PerFolder; ++f) {
            const std::wstring path = dir + L"\\file" + std::to_wstring(f) + L".dat";
            HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (h == INVALID_HANDLE_VALUE) {
                std::fprintf(stderr, "cannot create %ls\n", path.c_str());
                std::exit(1);
            }
            DWORD done = 0;
            WriteFile(h, bytes.data(), DWORD(bytes.size()), &done, nullptr);
            CloseHandle(h);
            tree.Files.push_back(path);
        }
    }
    return tree;
}

// Both runs must have destroyed every file, or the figures compare different work.
int RemoveTree(const TTree& Tree)
{
    int left = 0;
    for (const auto& f : Tree.Files)
        if (GetFileAttributesW(f.c_str()) != INVALID_FILE_ATTRIBUTES) {
            ++left;
            DeleteFileW(f.c_str());
        }
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((Tree.Root + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::wstring n = fd.cFileName;
            if (n != L"." && n != L"..") RemoveDirectoryW((Tree.Root + L"\\" + n).c_str());
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryW(Tree.Root.c_str());
    return left;
}

struct TTimes {
    double Wall = 0;
    double Cpu = 0;
};

template <class F>
TTimes Timed(F Body)
{
    const double wall = Now(), cpu = CpuNow();
    Body();
    return {Now() - wall, CpuNow() - cpu};
}

TTimes EngineAlone(const TTree& Tree)
{
    TFilesDestroy engine(3);
    engine.SetOnPump([] { Application->ProcessMessagesPaced(); });
    return Timed([&] {
        // RemoveTree counts what either run left.
        for (const auto& f : Tree.Files) static_cast<void>(engine.DestroyFile(f));
    });
}

TTimes ThroughRunner(TFileProgress& Runner, TFilesDestroy& Engine, const TTree& Tree)
{
    Runner.SetOnProceedOneFile([&](const std::wstring& FileAdd) { static_cast<void>(Engine.DestroyFile(FileAdd)); });
    Runner.SetOnAbortProceed([&](TObject* Sender) { Engine.AbortNow(Sender); });
    Engine.SetOnDestoryProgress([&](uint8_t Percent) { Runner.RefreshOneProgress(Percent); });
    // As the program wires it: the question before the job, answered Yes.
    Runner.SetOnConfirmJob([](const TJobCount&) { return true; });
    Runner.SetbKeepUnreached(true);
    TStringList list;
    list.Add(Tree.Root);
    TTimes t = Timed([&] { Runner.ProceedObj(&list, true); });
    // What the program's message loop would do next; the window's last
    // repaints belong to the job.
    t.Wall += Timed([] { Application->ProcessMessages(); }).Wall;
    return t;
}

// The runner's share without any shredding: jobs over the same tree whose
// handler leaves the files alone, so that only the walk and the window remain.
void WhereTheTimeGoes(TFileProgress& Runner, const std::wstring& Root, double EngineMsPerFile)
{
    const int n = 2000;
    TTree tree = MakeTree(Root, 20, n / 20, 16);
    TStringList list;
    list.Add(Root);
    auto perFile = [&](bool Shown, TProceedOneFileEvent Handler) {
        Runner.SetbShowProgressWindow(Shown);
        Runner.SetOnProceedOneFile(std::move(Handler));
        const double t = Timed([&] {
                             Runner.ProceedObj(&list, true);
                             Application->ProcessMessages();
                         }).Wall;
        return t * 1000 / n;
    };
    auto nothing = [](const std::wstring&) {};
    // What the engine reports for a file of one chunk: one percentage in the
    // first pass, two in the second, three in the third.
    auto percentages = [&](const std::wstring&) {
        for (uint8_t p : {33, 50, 66, 77, 88, 100}) Runner.RefreshOneProgress(p);
    };
    const double shown = perFile(true, nothing), hidden = perFile(false, nothing);
    const double withPercent = perFile(true, percentages);
    const double pump = Timed([] {
                            for (int i = 0; i < n; ++i) Application->ProcessMessages();
                        }).Wall * 1000 / n;
    Runner.SetbShowProgressWindow(true);
    RemoveTree(tree);
    std::printf("where the time goes, per file, without shredding (%d files):\n", n);
    std::printf("  walk + name + bar, window shown           %7.3f ms\n", shown);
    std::printf("  the same, window hidden                   %7.3f ms\n", hidden);
    std::printf("  with the engine's 6 percentages, shown    %7.3f ms\n", withPercent);
    std::printf("  one pump of an empty queue                %7.3f ms\n", pump);
    std::printf("  the engine alone shreds a file in         %7.3f ms\n", EngineMsPerFile);
}

// The same progress window without the numbers beside its job's bar: what
// they cost is the difference between the two runners.
class TWindowWithoutNumbers : public TFrmProgress {
public:
    using TFrmProgress::TFrmProgress;
    void ShowCounting(uint32_t) override {}
    void ShowFiles(uint32_t, uint32_t, int64_t) override {}
};
std::unique_ptr<TProgressSink> MakeWindowWithoutNumbers(TLanguage Lang)
{
    return std::make_unique<TWindowWithoutNumbers>(nullptr, Lang);
}

// The count before the question, over a flat folder of many files: how long
// it takes and the longest stretch in which the window could not answer
// (between two pumps), the question answered No so that nothing is touched.
// The process's private bytes now.
double PrivateMiB()
{
    PROCESS_MEMORY_COUNTERS m{};
    m.cb = sizeof(m);
    GetProcessMemoryInfo(GetCurrentProcess(), &m, sizeof(m));
    return double(m.PagefileUsage) / (1 << 20);
}

// Files 0: Root is a folder made beforehand (a large one is made faster on
// the host's side, where a new name costs no read of the folder), counted as
// it is and left.
void CountSilence(TFileProgress& Runner, const std::wstring& Root, int Files)
{
    CreateDirectoryW(Root.c_str(), nullptr);
    for (int f = 0; f < Files; ++f) {
        const std::wstring path = Root + L"\\f" + std::to_wstring(f);
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    double last = 0, longest = 0;
    Runner.SetOnPump([&] {
        const double t = Now();
        longest = std::max(longest, t - last);
        last = t;
        Application->ProcessMessagesPaced();
    });
    Runner.SetOnProceedOneFile([](const std::wstring&) {});
    uint32_t counted = 0;
    double asked = 0;
    const double before = PrivateMiB();
    double held = 0;
    Runner.SetOnConfirmJob([&](const TJobCount& Count) {
        counted = Count.Files;
        asked = Now();
        held = PrivateMiB() - before;
        longest = std::max(longest, asked - last);
        return false;
    });
    TStringList list;
    list.Add(Root);
    const double t0 = Now();
    last = t0;
    Runner.ProceedObj(&list, true);
    Runner.SetOnPump([] { Application->ProcessMessagesPaced(); });
    for (int f = 0; f < Files; ++f) DeleteFileW((Root + L"\\f" + std::to_wstring(f)).c_str());
    if (Files > 0) RemoveDirectoryW(Root.c_str());
    std::printf("the count before the question, %u files in one folder: %.0f ms, the longest stretch without a pump "
                "%.1f ms (%.2f of the count); memory held at the question %.1f MiB\n",
                counted, (asked - t0) * 1000, longest * 1000, longest / (asked - t0), held);
}

double Median(std::vector<double> V)
{
    std::sort(V.begin(), V.end());
    const size_t n = V.size();
    return n % 2 ? V[n / 2] : (V[n / 2 - 1] + V[n / 2]) / 2;
}

// One job over Tree as the main window wires it: the runner hands each file
// to the shred job, which begins it in the engine; each entry's end and the
// job's end count what became of every file.
TTimes AsTheProgramRunsIt(TFileProgress& Runner, TFilesDestroy& Engine, const TTree& Tree, unsigned InFlight)
{
    TShredJob job(Engine);
    Engine.SetFilesInFlight(InFlight);
    job.Begin();
    Runner.SetOnProceedOneFile(nullptr);
    Runner.SetOnProceedListed(
        [&](const std::wstring& FileAdd, const TListedEntry& Listed) { job.ShredFile(FileAdd, &Listed); });
    Runner.SetOnOneItemFinished([&](const std::wstring& Item) { job.EntryFinished(Item, Runner.bStop()); });
    Runner.SetOnAbortProceed([&](TObject* Sender) { Engine.AbortNow(Sender); });
    Engine.SetOnDestoryProgress([&](uint8_t Percent) { Runner.RefreshOneProgress(Percent); });
    Runner.SetOnConfirmJob([](const TJobCount&) { return true; });
    TStringList list;
    list.Add(Tree.Root);
    TTimes t = Timed([&] {
        Runner.ProceedObj(&list, true);
        job.ConfirmAndCountAll();
    });
    t.Wall += Timed([] { Application->ProcessMessages(); }).Wall;
    if (job.Tally().Shredded != Tree.Files.size())
        std::printf("  (the job counted %u of %zu files shredded)\n", job.Tally().Shredded, Tree.Files.size());
    return t;
}

// The peak of the process's private bytes.
double PeakMiB()
{
    PROCESS_MEMORY_COUNTERS m{};
    m.cb = sizeof(m);
    GetProcessMemoryInfo(GetCurrentProcess(), &m, sizeof(m));
    return double(m.PeakPagefileUsage) / (1 << 20);
}

int InFlight(const std::wstring& Root, int Folders, int PerFolder, size_t Size, int Rounds)
{
    TSkinData skin(nullptr);
    skin.SetActive(true);
    skin.LoadFromStream(*GetSkinResourceStream());
    SetProgressWindowMaker(&MakeProgressWindow);
    TFileProgress runner(Lang_EN);
    TFilesDestroy engine(3);
    engine.SetOnPump([] { Application->ProcessMessagesPaced(); });
    const int files = Folders * PerFolder;
    const unsigned kCounts[] = {1, 2, 4, 8};
    constexpr int kSides = 4;
    std::printf("%d files of %zu bytes in %d folders, %d rounds, the job with 1, 2, 4 and 8 files in flight\n", files,
                Size, Folders, Rounds);
    std::vector<double> wall[kSides], cpu[kSides], ratio[kSides], held[kSides];
    int left = 0;
    for (int r = 0; r < Rounds; ++r) {
        TTimes t[kSides];
        for (int k = 0; k < kSides; ++k) {
            const int side = (k + r) % kSides;
            TTree tree = MakeTree(Root, Folders, PerFolder, Size);
            t[side] = AsTheProgramRunsIt(runner, engine, tree, kCounts[side]);
            // What the job leaves held: its threads' stacks, and nothing of its files.
            held[side].push_back(PrivateMiB());
            left += RemoveTree(tree);
            std::printf("  round %d, %u in flight %8.3f s  %8.0f files/s  (processor %.3f s)\n", r + 1, kCounts[side],
                        t[side].Wall, files / t[side].Wall, t[side].Cpu);
        }
        for (int side = 0; side < kSides; ++side) {
            wall[side].push_back(t[side].Wall);
            cpu[side].push_back(t[side].Cpu);
            ratio[side].push_back(t[0].Wall / t[side].Wall);
        }
    }
    if (left) {
        std::printf("%d files were left behind: the runs did not do the same work\n", left);
        return 1;
    }
    for (int side = 0; side < kSides; ++side)
        std::printf("%u in flight  %8.0f files/s (median %.3f s), speed against 1 in flight %.2f (median of the rounds), "
                    "processor %.3f s, private bytes after it %.1f MiB\n",
                    kCounts[side], files / Median(wall[side]), Median(wall[side]), Median(ratio[side]),
                    Median(cpu[side]), Median(held[side]));
    std::printf("peak private bytes of the process %.1f MiB\n", PeakMiB());
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    int folders = 100, perFolder = 100, rounds = 5;
    size_t size = 1024;
    if (argc == 5) {
        folders = _wtoi(argv[1]);
        perFolder = _wtoi(argv[2]);
        size = size_t(_wtoi(argv[3]));
        rounds = _wtoi(argv[4]);
    } else if (argc == 3 && std::wstring(argv[1]) == L"count") {
        // zt_batch_bench count FOLDER: the count before the question alone,
        // over a folder made beforehand.
        Application->Initialize();
        SetProgressWindowMaker(&MakeProgressWindow);
        TFileProgress runner(Lang_EN);
        CountSilence(runner, argv[2], 0);
        return 0;
    } else if (argc == 6 && std::wstring(argv[1]) == L"inflight") {
        Application->Initialize();
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        return InFlight(std::wstring(tmp) + L"zt-batch-bench-" + std::to_wstring(GetCurrentProcessId()), _wtoi(argv[2]),
                        _wtoi(argv[3]), size_t(_wtoi(argv[4])), _wtoi(argv[5]));
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: zt_batch_bench [FOLDERS FILES_PER_FOLDER FILE_SIZE ROUNDS] | count FILES | inflight "
                             "FOLDERS FILES_PER_FOLDER FILE_SIZE ROUNDS\n");
        return 64;
    }
    Application->Initialize();
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    const std::wstring root = std::wstring(tmp) + L"zt-batch-bench-" + std::to_wstring(GetCurrentProcessId());

    // The program's own progress window in its own skin, installed as the main
    // window does: the skin decides how the bars are drawn, and so what they cost.
    TSkinData skin(nullptr);
    skin.SetActive(true);
    skin.LoadFromStream(*GetSkinResourceStream());
    SetProgressWindowMaker(&MakeWindowWithoutNumbers);
    TFileProgress quiet(Lang_EN);
    SetProgressWindowMaker(&MakeProgressWindow);
    TFileProgress runner(Lang_EN);
    TFilesDestroy engine(3);
    engine.SetOnPump([] { Application->ProcessMessagesPaced(); });
    const int files = folders * perFolder;
    std::printf("%d files of %zu bytes in %d folders, %d rounds\n", files, size, folders, rounds);

    std::vector<double> ratios, cpuRatios, numberRatios, numberCpuRatios;
    std::vector<TTimes> alone, job;
    int left = 0;
    for (int r = 0; r < rounds; ++r) {
        // Each run in turn first, so that none always meets a cold or a warm
        // cache. The machine may be shared: each round's ratios compare runs
        // made one after the other.
        TTimes times[3];
        static const char* const kNames[] = {"engine alone", "runner+window", "without numbers"};
        for (int k = 0; k < 3; ++k) {
            const int side = (k + r) % 3;
            TTree tree = MakeTree(root, folders, perFolder, size);
            const TTimes t = side == 0 ? EngineAlone(tree) : ThroughRunner(side == 1 ? runner : quiet, engine, tree);
            times[side] = t;
            left += RemoveTree(tree);
            std::printf("  round %d %-16s %8.3f s  %8.0f files/s  (processor %.3f s)\n", r + 1, kNames[side], t.Wall,
                        files / t.Wall, t.Cpu);
        }
        alone.push_back(times[0]);
        job.push_back(times[1]);
        ratios.push_back(times[1].Wall / times[0].Wall);
        cpuRatios.push_back(times[1].Cpu / times[0].Cpu);
        numberRatios.push_back(times[1].Wall / times[2].Wall);
        numberCpuRatios.push_back(times[1].Cpu / times[2].Cpu);
    }
    if (left) {
        std::printf("%d files were left behind: the runs did not do the same work\n", left);
        return 1;
    }
    std::vector<double> aw, jw;
    for (const auto& t : alone) aw.push_back(t.Wall);
    for (const auto& t : job) jw.push_back(t.Wall);
    const double a = Median(aw), j = Median(jw), ratio = Median(ratios), cpu = Median(cpuRatios);
    std::printf("engine alone   %8.0f files/s (median %.3f s)\n", files / a, a);
    std::printf("runner+window  %8.0f files/s (median %.3f s)\n", files / j, j);
    std::printf("time ratio runner/engine, median of the rounds: %.3f  overhead %+.1f %% (target at most 5 %%)\n", ratio,
                (ratio - 1) * 100);
    std::printf("processor time ratio, median of the rounds:     %.3f\n", cpu);
    const double numbers = Median(numberRatios), numbersCpu = Median(numberCpuRatios);
    std::printf("the numbers beside the bar: time ratio with/without, median of the rounds: %.3f  (%+.1f %%, target at "
                "most 1 %%); processor %.3f (%+.1f %%)\n",
                numbers, (numbers - 1) * 100, numbersCpu, (numbersCpu - 1) * 100);
    // On a shared machine the least disturbed pair comes closest to the cost
    // of the runner itself.
    std::printf("best round: time ratio %.3f (overhead %+.1f %%)\n", *std::min_element(ratios.begin(), ratios.end()),
                (*std::min_element(ratios.begin(), ratios.end()) - 1) * 100);
    WhereTheTimeGoes(runner, root, a * 1000 / files);
    CountSilence(runner, root + L"-flat", 20000);
    return 0;
}
