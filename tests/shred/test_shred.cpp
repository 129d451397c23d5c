// The shredding engine on real files under Wine: reports, sizes and bytes at
// every point the engine can be observed, abort, failure paths, locked files
// and the release of a running program file.
#include <doctest/doctest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/SysUtils.h"
#include "shred/FlushWorker.h"
#include "shred/Obj_FileDsty.h"
#include "sys/RunningProgram.h"
#include "tests/support/HelperProcess.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int64_t Chunk = TFilesDestroy::ChunkSize;

// ---- the engine's loop, taken literally, as the reference ------------------

// The byte that pass Pass leaves at file offset X.
uint8_t PatternByte(unsigned Pass, int64_t X)
{
    if (Pass % 2 == 1) return 0x00;
    return (X % Chunk) % 2 == 0 ? 0x01 : 0x00;
}

struct TReport {
    unsigned Pass;
    int64_t I;  // the chunk about to be written
    int Percent;
};

enum class TAct { None, Abort, Throw };

// Runs the loop one chunk at a time on a byte vector. Returns the reports in
// order and, per pass, the file as that pass found it; Act is asked at each report.
struct TReference {
    std::vector<TReport> Reports;
    std::vector<std::vector<uint8_t>> PassStart;  // index Pass - 1
    std::vector<uint8_t> Final;
    bool bAborted = false;

    TReference(std::vector<uint8_t> File, unsigned Times, const std::function<TAct(size_t)>& Act)
    {
        bool bAbort = false;
        for (unsigned Pass = 1; Pass <= Times; ++Pass) {
            // A small file's own bytes are written over in place before pass 1 starts.
            if (Pass == 1 && int64_t(File.size()) < TFilesDestroy::InPlaceBelow)
                for (size_t x = 0; x < File.size(); ++x) File[x] = PatternByte(1, int64_t(x));
            PassStart.push_back(File);
            const int64_t N = int64_t(File.size()) / Chunk + 1;
            int64_t K = N * Times / 100;
            if (K <= 0) K = 1;
            for (int64_t i = 1; i <= N; ++i) {
                if (bAbort) {
                    bAborted = true;
                    Final = File;
                    return;
                }
                if (i % K == 0) {
                    Reports.push_back({Pass, i, int(((Pass - 1) * N + i) * 100 / (N * Times))});
                    const TAct A = Act(Reports.size() - 1);
                    if (A == TAct::Throw) break;
                    if (A == TAct::Abort) bAbort = true;
                }
                if (File.size() < size_t(i * Chunk)) File.resize(size_t(i * Chunk));
                for (int64_t x = (i - 1) * Chunk; x < i * Chunk; ++x) File[size_t(x)] = PatternByte(Pass, x);
            }
        }
        Final = File;
    }

    // The file as it must be when report R is raised: the pass's earlier chunks
    // over what the pass found.
    bool Matches(size_t R, const std::vector<uint8_t>& Got) const
    {
        const TReport& Rep = Reports[R];
        const std::vector<uint8_t>& Before = PassStart[Rep.Pass - 1];
        if (Got.size() != std::max<size_t>(Before.size(), size_t((Rep.I - 1) * Chunk))) return false;
        for (size_t x = 0; x < Got.size(); ++x) {
            const uint8_t Want = int64_t(x) < (Rep.I - 1) * Chunk ? PatternByte(Rep.Pass, int64_t(x)) : Before[x];
            if (Got[x] != Want) return false;
        }
        return true;
    }
};

std::vector<uint8_t> Marker(size_t Size)
{
    std::vector<uint8_t> Bytes(Size);
    for (size_t i = 0; i < Size; ++i) Bytes[i] = uint8_t(0xA0 + i % 7);  // never 00 or 01
    return Bytes;
}

// ---- real-system helpers ---------------------------------------------------

class TOwned {
public:
    explicit TOwned(HANDLE H) : FH(H == INVALID_HANDLE_VALUE ? nullptr : H) {}
    ~TOwned()
    {
        if (FH) CloseHandle(FH);
    }
    TOwned(const TOwned&) = delete;
    TOwned& operator=(const TOwned&) = delete;
    HANDLE Get() const { return FH; }
    explicit operator bool() const { return FH != nullptr; }

private:
    HANDLE FH;
};

std::vector<uint8_t> ReadThrough(HANDLE File)
{
    LARGE_INTEGER Size{}, Zero{};
    GetFileSizeEx(File, &Size);
    SetFilePointerEx(File, Zero, nullptr, FILE_BEGIN);
    std::vector<uint8_t> Bytes(size_t(Size.QuadPart));
    size_t Done = 0;
    while (Done < Bytes.size()) {
        DWORD Got = 0;
        if (!ReadFile(File, Bytes.data() + Done, DWORD(Bytes.size() - Done), &Got, nullptr) || Got == 0) break;
        Done += Got;
    }
    Bytes.resize(Done);
    return Bytes;
}

std::wstring HelperExe() { return ShredHelperExe(); }

// File-name changes in one folder, as the system reports them.
class TDirWatch {
public:
    struct TChange {
        DWORD Action;
        std::wstring Name;
    };

    explicit TDirWatch(const std::wstring& Folder)
        : FDir(CreateFileW(Folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr)),
          FEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)), FBuf(64 * 1024)
    {
        Issue();
    }
    ~TDirWatch()
    {
        if (FDir) {
            CancelIo(FDir.Get());
            DWORD Got;
            GetOverlappedResult(FDir.Get(), &FOv, &Got, TRUE);
        }
    }

    // Everything reported until the folder has been quiet for QuietMs.
    std::vector<TChange> Collect(DWORD QuietMs)
    {
        std::vector<TChange> Changes;
        while (WaitForSingleObject(FEvent.Get(), QuietMs) == WAIT_OBJECT_0) {
            DWORD Got = 0;
            if (!GetOverlappedResult(FDir.Get(), &FOv, &Got, FALSE)) break;
            for (size_t Off = 0; Got > 0;) {
                auto* Info = reinterpret_cast<FILE_NOTIFY_INFORMATION*>(FBuf.data() + Off);
                Changes.push_back({Info->Action, std::wstring(Info->FileName, Info->FileNameLength / sizeof(wchar_t))});
                if (!Info->NextEntryOffset) break;
                Off += Info->NextEntryOffset;
            }
            Issue();
        }
        return Changes;
    }

private:
    void Issue()
    {
        ResetEvent(FEvent.Get());
        FOv = OVERLAPPED{};
        FOv.hEvent = FEvent.Get();
        ReadDirectoryChangesW(FDir.Get(), FBuf.data(), DWORD(FBuf.size()), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME,
                              nullptr, &FOv, nullptr);
    }

    TOwned FDir;
    TOwned FEvent;
    std::vector<uint8_t> FBuf;
    OVERLAPPED FOv{};
};

bool IsTempName(const std::wstring& Name)
{
    const std::wstring Stem = L"1070E08F";
    if (Name.rfind(Stem, 0) != 0) return false;
    const std::wstring Digits = Name.substr(Stem.size());
    if (Digits.empty() || Digits.size() > 3 || (Digits.size() > 1 && Digits[0] == L'0')) return false;
    return std::all_of(Digits.begin(), Digits.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

}  // namespace

// ---- reports, sizes and bytes ----------------------------------------------

// A second handle that shares reading and writing but not deletion lets every
// pass through and keeps the file after the last one, so that the bytes are
// seen at every report and at the very end. (The engine then cannot rename or
// delete it and asks for deletion at restart; that is checked here too.)
TEST_CASE("every report comes in order, with its value, over exactly the bytes written so far")
{
    struct TCase {
        const char* What;
        size_t Size;
        unsigned Times;
        std::vector<int> Reports;          // when given, exactly these
        std::vector<size_t> SizesAtPass;   // the size each pass finds, then the final size
        TAct Act = TAct::None;
        size_t ActAt = 0;                  // index of the report that acts
    };
    const TCase Cases[] = {
        {"worked example: 20000 bytes, 3 passes", 20000, 3,
         {11, 22, 33, 41, 50, 58, 66, 73, 80, 86, 93, 100}, {20000, 24273, 32364, 40455}},
        {"empty file, 3 passes", 0, 3, {33, 50, 66, 77, 88, 100}, {0, 8091, 16182, 24273}},
        {"a file under 4 KiB, written over in place before pass 1: nothing else differs", 600, 3,
         {33, 50, 66, 77, 88, 100}, {600, 8091, 16182, 24273}},
        {"exactly one chunk gets two in pass 1", 8091, 1, {50, 100}, {8091, 16182}},
        {"no passes: nothing written, nothing reported", 20000, 0, {}, {20000}},
        {"3 MB, 3 passes: runs of several chunks between reports", 3000000, 3, {}, {3000000, 3001761, 3009852, 3017943}},
        {"an error from the handler in pass 2 ends that pass only", 20000, 3, {11, 22, 33, 41, 50, 75, 83, 91, 100},
         {20000, 24273, 24273, 32364}, TAct::Throw, 4},
    };
    for (const TCase& C : Cases) {
        const std::string What = C.What;
        CAPTURE(What);
        TempDir Dir;
        TPendingCleanup Cleanup(Dir);
        const std::wstring Path = Dir / L"victim.bin";
        const std::vector<uint8_t> Original = Marker(C.Size);
        WriteFileBytes(Path, Original);
        const TReference Ref(Original, C.Times, [&](size_t R) { return R == C.ActAt ? C.Act : TAct::None; });

        std::vector<int> Reports;
        bool bBytesRight = true;
        {
            TOwned Reader(CreateFileW(Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
            REQUIRE(Reader);
            TFilesDestroy Engine(uint8_t(C.Times));
            Engine.SetOnDestoryProgress([&](uint8_t Percent) {
                const size_t R = Reports.size();
                Reports.push_back(Percent);
                if (R < Ref.Reports.size() && !Ref.Matches(R, ReadThrough(Reader.Get()))) bBytesRight = false;
                if (R == C.ActAt && C.Act == TAct::Throw) throw std::runtime_error("from the handler");
            });
            CHECK_FALSE(Engine.DestroyFile(Path));
            CHECK(ReadThrough(Reader.Get()) == Ref.Final);
        }
        std::vector<int> Expected;
        for (const TReport& R : Ref.Reports) Expected.push_back(R.Percent);
        CHECK(Reports == Expected);
        if (!C.Reports.empty() || C.Times == 0) CHECK(Reports == C.Reports);
        CHECK(bBytesRight);
        std::vector<size_t> Sizes;
        for (auto& P : Ref.PassStart) Sizes.push_back(P.size());
        Sizes.push_back(Ref.Final.size());
        CHECK(Sizes == C.SizesAtPass);
        CHECK(FileExists(Path));
        CHECK(DeletionPending(Path));
    }
}

TEST_CASE("reporting cadence with one pass follows K = N div 100")
{
    struct TCase {
        size_t Chunks;  // N of the only pass
        size_t Count;
        int Last;
    };
    for (const TCase& C : {TCase{199, 199, 100}, TCase{200, 100, 100}, TCase{299, 149, 99}}) {
        CAPTURE(C.Chunks);
        TempDir Dir;
        const std::wstring Path = Dir / L"one.bin";
        WriteFileBytes(Path, (C.Chunks - 1) * Chunk + (C.Chunks == 200 ? 0 : Chunk - 1), 0x5A);
        TFilesDestroy Engine(1);
        std::vector<int> Reports;
        Engine.SetOnDestoryProgress([&](uint8_t P) { Reports.push_back(P); });
        CHECK(Engine.DestroyFile(Path));
        CHECK(Reports.size() == C.Count);
        REQUIRE(!Reports.empty());
        CHECK(Reports.back() == C.Last);
        CHECK(std::is_sorted(Reports.begin(), Reports.end()));
        CHECK_FALSE(FileExists(Path));
    }
}

TEST_CASE("the owner's pump is raised every 10 chunks of every pass; with none set nothing is pumped")
{
    TempDir Dir;
    const std::wstring Path = Dir / L"pumped.bin";
    // 299 chunks in pass 1: pump points at chunks 10, 20, ... 290; pass 1 grows
    // the file to whole chunks, so pass 2 has 300 and a pump point at 300 too.
    WriteFileBytes(Path, 298 * Chunk + 1, 0x5A);
    TFilesDestroy Engine(2);
    int Pumps = 0;
    Engine.SetOnPump([&] { ++Pumps; });
    // Beside these, the window's thread is pumped while a flush takes long.
    const unsigned FlushPumps = TFlushWorker::PumpsWhileFlushing();
    CHECK(Engine.DestroyFile(Path));
    CHECK(Pumps - int(TFlushWorker::PumpsWhileFlushing() - FlushPumps) == 29 + 30);
    CHECK_FALSE(FileExists(Path));

    // A message waiting in the thread's queue stays there for its own pump.
    WriteFileBytes(Path, 40 * Chunk, 0x5A);
    Engine.SetOnPump(nullptr);
    REQUIRE(PostThreadMessageW(GetCurrentThreadId(), WM_APP + 7, 0, 0));
    CHECK(Engine.DestroyFile(Path));
    MSG Msg;
    CHECK(PeekMessageW(&Msg, nullptr, WM_APP + 7, WM_APP + 7, PM_REMOVE));
    CHECK_FALSE(FileExists(Path));
}

TEST_CASE("a file larger than 64 MiB is cut a stretch at a time before its deletion, the owner's queue pumped in between")
{
    TempDir Dir;
    const std::wstring Path = Dir / L"large.bin";
    // 150 MiB with one pass: the cut gives back 64, 64 and 22 MiB, pumping after each.
    WriteFileBytes(Path, size_t(150) << 20, 0x5A);
    TFilesDestroy Engine(1);
    int Pumps = 0, AtLastReport = -1;
    Engine.SetOnPump([&] { ++Pumps; });
    Engine.SetOnDestoryProgress([&](uint8_t) { AtLastReport = Pumps; });
    const unsigned FlushPumps = TFlushWorker::PumpsWhileFlushing();
    CHECK(Engine.DestroyFile(Path));
    CHECK(Engine.LastOutcome().End == TShredEnd::Gone);
    CHECK(Engine.LastOutcome().bOverwritten);
    CHECK_FALSE(FileExists(Path));
    REQUIRE(AtLastReport >= 0);
    // After the last report: the pump points from its chunk to the last
    // one, the flush's own, and one after each stretch of the cut.
    const int64_t N = (int64_t(150) << 20) / Chunk + 1, K = N / 100, Last = N / K * K;
    const int PumpPoints = int(N / 10 - (Last - 1) / 10);
    CHECK(Pumps - AtLastReport - int(TFlushWorker::PumpsWhileFlushing() - FlushPumps) - PumpPoints == 3);
}

TEST_CASE("the patterns on the disk: 00 after odd passes, 01 00 after even ones")
{
    TempDir Dir;
    const std::wstring Path = Dir / L"p.bin";
    WriteFileBytes(Path, 20000, 0xEE);
    TOwned Reader(CreateFileW(Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr));
    REQUIRE(Reader);
    std::vector<std::vector<uint8_t>> AtReport;
    TFilesDestroy Engine(3);
    Engine.SetOnDestoryProgress([&](uint8_t) { AtReport.push_back(ReadThrough(Reader.Get())); });
    TPendingCleanup Cleanup(Dir);
    // The reader keeps it, renamed or not, until the restart.
    CHECK_FALSE(Engine.DestroyFile(Path));
    REQUIRE(AtReport.size() == 12);
    // Report 3 is the first of pass 2: pass 1 is whole on the file.
    const auto& After1 = AtReport[3];
    CHECK(After1.size() == 24273);
    CHECK(std::all_of(After1.begin(), After1.end(), [](uint8_t b) { return b == 0; }));
    // Report 7 is the first of pass 3.
    const auto& After2 = AtReport[7];
    REQUIRE(After2.size() == 32364);
    CHECK(After2[0] == 1);
    CHECK(After2[1] == 0);
    for (size_t Boundary : {8091, 16182, 24273}) {
        CAPTURE(Boundary);
        CHECK(After2[Boundary - 1] == 1);
        CHECK(After2[Boundary] == 1);
        CHECK(After2[Boundary + 1] == 0);
    }
    CHECK(After2.back() == 1);
    CHECK(std::count(After2.begin(), After2.end(), 1) == 4 * 4046);
}

// ---- abort ---------------------------------------------------------------

namespace {
TFilesDestroy* PumpTarget = nullptr;
LRESULT CALLBACK AbortWndProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L)
{
    if (Msg == WM_APP && PumpTarget) PumpTarget->AbortNow(nullptr);
    return DefWindowProcW(Wnd, Msg, W, L);
}
}  // namespace

TEST_CASE("abort leaves the file under its own name, finished passes whole and the pass in hand as far as it got")
{
    struct TCase {
        const char* What;
        size_t Size;
        std::optional<size_t> AbortAtReport;  // nothing: abort from a message in the pump
        bool bGone;                           // the abort came too late to matter
    };
    const TCase Cases[] = {
        {"from the handler at the 2nd report of pass 2", 20000, 4, false},
        {"from the handler at the 1st report of pass 2", 20000, 3, false},
        {"from the handler between two pumps: the next chunk still goes out, no more", 600000, 0, false},
        {"from a window message handled in the pump (chunk 10 of pass 1)", 600000, std::nullopt, false},
        {"at the last chunk of the last pass: too late", 20000, 11, true},
    };
    WNDCLASSW Wc{};
    Wc.lpfnWndProc = AbortWndProc;
    Wc.hInstance = GetModuleHandleW(nullptr);
    Wc.lpszClassName = L"ZtShredAbortTest";
    RegisterClassW(&Wc);
    for (const TCase& C : Cases) {
        const std::string What = C.What;
        CAPTURE(What);
        TempDir Dir;
        const std::wstring Path = Dir / L"keep.bin";
        const auto Original = Marker(C.Size);
        WriteFileBytes(Path, Original);
        TFilesDestroy Engine(3);
        size_t Count = 0;
        Engine.SetOnDestoryProgress([&](uint8_t) {
            if (C.AbortAtReport && Count == *C.AbortAtReport) Engine.AbortNow(nullptr);
            ++Count;
        });
        HWND Wnd = CreateWindowExW(0, Wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, Wc.hInstance, nullptr);
        REQUIRE(Wnd);
        // Every pump point pumps here, so that the abort lands at the first one.
        Engine.SetOnPump([] {
            MSG Msg;
            while (PeekMessageW(&Msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&Msg);
        });
        PumpTarget = &Engine;
        if (!C.AbortAtReport) PostMessageW(Wnd, WM_APP, 0, 0);
        CHECK(Engine.DestroyFile(Path));
        PumpTarget = nullptr;
        DestroyWindow(Wnd);

        std::vector<uint8_t> Want;
        if (C.AbortAtReport) {
            Want = TReference(Original, 3, [&](size_t R) { return R == *C.AbortAtReport ? TAct::Abort : TAct::None; })
                       .Final;
        } else {
            // The first pump is at chunk 10; that chunk still goes out.
            Want = Original;
            std::fill(Want.begin(), Want.begin() + 10 * Chunk, 0);
        }
        if (C.bGone) {
            CHECK_FALSE(FileExists(Path));
            CHECK(FolderNames(Dir.Path()).empty());
            continue;
        }
        CHECK(FolderNames(Dir.Path()) == std::vector<std::wstring>{L"keep.bin"});
        CHECK(ReadFileBytes(Path) == Want);

        // The switch is cleared by the next call, which runs to the end.
        Engine.SetOnDestoryProgress(nullptr);
        CHECK(Engine.DestroyFile(Path));
        CHECK_FALSE(FileExists(Path));
        CHECK(FolderNames(Dir.Path()).empty());
    }
}

// ---- the end of a file ---------------------------------------------------

TEST_CASE("shredded files go through a temporary name in their own folder and are deleted, whatever their attributes")
{
    struct TCase {
        DWORD Attr;
        unsigned Times;
    };
    const TCase Cases[] = {{FILE_ATTRIBUTE_NORMAL, 3},
                           {FILE_ATTRIBUTE_READONLY, 3},
                           {FILE_ATTRIBUTE_HIDDEN, 3},
                           {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, 1},
                           {FILE_ATTRIBUTE_READONLY, 0}};
    for (const TCase& C : Cases) {
        CAPTURE(C.Attr);
        CAPTURE(C.Times);
        TempDir Dir;
        const std::wstring Path = Dir / L"doc.txt";
        WriteFileBytes(Path, 5000, 'x');
        REQUIRE(SetFileAttributesW(Path.c_str(), C.Attr));
        TFilesDestroy Engine(uint8_t(C.Times));
        TDirWatch Watch(Dir.Path());
        CHECK(Engine.DestroyFile(Path));
        CHECK_FALSE(FileExists(Path));
        CHECK(FolderNames(Dir.Path()).empty());

        const auto Changes = Watch.Collect(300);
        std::vector<std::wstring> Log;
        for (auto& Ch : Changes) Log.push_back(std::to_wstring(Ch.Action) + L":" + Ch.Name);
        std::wstring Joined;
        for (auto& L : Log) Joined += L + L" ";
        const std::string Seen = WideToUtf8(Joined);
        CAPTURE(Seen);
        REQUIRE(Changes.size() == 3);
        CHECK(Changes[0].Action == FILE_ACTION_RENAMED_OLD_NAME);
        CHECK(Changes[0].Name == L"doc.txt");
        CHECK(Changes[1].Action == FILE_ACTION_RENAMED_NEW_NAME);
        CHECK(IsTempName(Changes[1].Name));
        CHECK(Changes[2].Action == FILE_ACTION_REMOVED);
        CHECK(Changes[2].Name == Changes[1].Name);
    }
}

TEST_CASE("a folder or a missing path gives True and is left alone")
{
    TempDir Dir;
    const std::wstring Folder = Dir / L"sub";
    WriteFileBytes(Folder + L"\\inner.txt", 300, 'i');
    TFilesDestroy Engine(3);
    bool bReported = false;
    Engine.SetOnDestoryProgress([&](uint8_t) { bReported = true; });
    for (const std::wstring& Path : {Folder, Folder + L"\\", Dir / L"missing.txt", Dir / L"nofolder\\missing.txt"}) {
        CAPTURE(WideToUtf8(Path));
        CHECK(Engine.DestroyFile(Path));
        CHECK(FolderNames(Dir.Path()) == std::vector<std::wstring>{L"sub"});
        CHECK(FolderNames(Folder) == std::vector<std::wstring>{L"inner.txt"});
        CHECK(ReadFileBytes(Folder + L"\\inner.txt") == std::vector<uint8_t>(300, 'i'));
    }
    CHECK_FALSE(bReported);
}

TEST_CASE("when every temporary name is taken the file is deleted under its own name, and no other file is touched")
{
    TempDir Dir;
    for (int n = 0; n < 1000; ++n) WriteFileBytes(Dir / (L"1070E08F" + std::to_wstring(n)), 1, 'd');
    const std::wstring Path = Dir / L"victim.bin";
    WriteFileBytes(Path, 30000, 0x77);
    TFilesDestroy Engine(3);
    CHECK(Engine.DestroyFile(Path));
    CHECK_FALSE(FileExists(Path));
    const auto Names = FolderNames(Dir.Path());
    CHECK(Names.size() == 1000);
    bool bDecoysIntact = true;
    for (int n = 0; n < 1000; ++n)
        if (ReadFileBytes(Dir / (L"1070E08F" + std::to_wstring(n))) != std::vector<uint8_t>{'d'}) bDecoysIntact = false;
    CHECK(bDecoysIntact);
}

// ---- other processes ---------------------------------------------------

TEST_CASE("a file held open without sharing by another process: passes skipped, deletion left to the restart, False")
{
    TempDir Dir;
    TPendingCleanup Cleanup(Dir);
    const std::wstring Path = Dir / L"locked.bin";
    const auto Original = Marker(12345);
    WriteFileBytes(Path, Original);
    {
        TChild Holder(HelperExe(), L"hold \"" + Path + L"\"");
        TFilesDestroy Engine(3);
        bool bReported = false;
        Engine.SetOnDestoryProgress([&](uint8_t) { bReported = true; });
        CHECK_FALSE(Engine.DestroyFile(Path));
        CHECK_FALSE(bReported);
        CHECK(DeletionPending(Path));
        // Not a program file, so its holder is not looked for.
        CHECK(Holder.Running());
    }
    CHECK(ReadFileBytes(Path) == Original);
}

TEST_CASE("a running program whose own file is shredded is ended only when the user agrees, and only that very file's")
{
    struct TCase {
        const char* Name;
        const wchar_t* File;      // the file chosen, a copy of the helper
        const wchar_t* Started;   // the copy started; "" for the chosen one
        bool bUpperCase;          // started through its name in capitals
        int Answer;               // -1: nobody to ask
        bool bAsked;
        bool bEnded;
        bool bLinuxMade;  // in the programs the Linux side made (tests/support/make_odd_trees.sh)
    };
    const TCase Cases[] = {
        {"Yes: ended, then shredded", L"holder.exe", L"", false, IDYES, true, true, false},
        {"the extension in capitals", L"holder.EXE", L"", false, IDYES, true, true, false},
        {"started by its name in capitals, which is the same file", L"holder.Exe", L"", true, IDYES, true, true, false},
        {"No: it runs on, its file left", L"holder.exe", L"", false, IDNO, true, false, false},
        {"nobody to ask: it runs on", L"holder.exe", L"", false, -1, false, false, false},
        {"not a program file", L"setup.exe.txt", L"", false, IDYES, false, false, false},
        // On a disk that tells case apart these are two programs: the one
        // running is not the one chosen, so nobody is asked about it.
        {"App.exe chosen while another file app.exe runs", L"App.exe", L"app.exe", false, IDYES, false, false, true},
        // It could not be shredded with its program gone either.
        {"an immutable program", L"immutable.exe", L"", false, IDYES, false, false, true},
    };
    for (const TCase& C : Cases) {
        CAPTURE(std::string(C.Name));
        TempDir Dir;
        const std::wstring Folder = C.bLinuxMade ? FixtureFolder("ZT_ODD_TREES") + L"\\programs" : Dir.Path();
        TPendingCleanup Cleanup(Folder);
        const std::wstring Path = Folder + L"\\" + C.File;
        const std::wstring Started = *C.Started ? Folder + L"\\" + C.Started : Path;
        if (std::wstring(C.File) == L"immutable.exe" && !FileExists(Folder + L"\\immutable-made")) {
            MESSAGE("chattr +i was refused on this machine: no immutable program to try");
            continue;
        }
        if (!C.bLinuxMade) REQUIRE(CopyFileW(HelperExe().c_str(), Path.c_str(), FALSE));
        // The chosen file held by another process all the same, so that it cannot be opened.
        std::unique_ptr<TChild> Holder;
        if (Started != Path) Holder = std::make_unique<TChild>(HelperExe(), L"hold \"" + Path + L"\"");
        TChild Running(C.bUpperCase ? UpperCaseAscii(Started) : Started, L"self");
        TFilesDestroy Engine(3);
        std::vector<std::wstring> Asked;
        // Wired as the main window wires it; with no answer to give, nobody is asked.
        TAskEndProgram Ask;
        if (C.Answer >= 0)
            Ask = [&](const std::wstring& Program) {
                Asked.push_back(Program);
                return C.Answer == IDYES;
            };
        Engine.SetOnReleaseRunning([&](const TFileIdentity& File, const std::wstring& FileAdd) {
            return ReleaseRunningExe(File, FileAdd, Ask) == TRelease::Kept;
        });
        size_t Reports = 0;
        Engine.SetOnDestoryProgress([&](uint8_t) { ++Reports; });
        const bool Result = Engine.DestroyFile(Path);
        CHECK(Asked == (C.bAsked ? std::vector<std::wstring>{Path} : std::vector<std::wstring>{}));
        if (C.bEnded) {
            CHECK(Result);
            CHECK(Running.ExitCode(5000) == DWORD(ERROR_PROCESS_ABORTED));
            CHECK_FALSE(FileExists(Path));
            CHECK(FolderNames(Folder).empty());
            // Pass 1 failed on the lock; passes 2 and 3 ran.
            CHECK(Reports > 0);
        } else {
            const bool bKept = C.bAsked || C.Answer < 0;
            CHECK_FALSE(Result);
            CHECK(Running.Running());
            CHECK(FileExists(Path));
            CHECK(Reports == 0);
            // Kept running when found, whether the user said No or nobody could be asked.
            CHECK(Engine.LastOutcome().bKeptRunning == bKept);
            CHECK_FALSE(Engine.LastOutcome().bOverwritten);
            if (bKept) {
                // The program's file as it was, under its own name, for a Start
                // once the program has ended: never renamed, nor handed to the restart.
                CHECK(Engine.LastOutcome().End == TShredEnd::NotRemoved);
                CHECK(FolderNames(Folder) == std::vector<std::wstring>{C.File});
                CHECK_FALSE(DeletionPending(Path));
                CHECK_FALSE(DeletionPending(Path));
            } else {
                CHECK(DeletionPending(Path));
            }
        }
    }
}

TEST_CASE("a program that shreds its own running file is not ended by it")
{
    TempDir Dir;
    TPendingCleanup Cleanup(Dir);
    const std::wstring Path = Dir / L"self.exe";
    REQUIRE(CopyFileW(HelperExe().c_str(), Path.c_str(), FALSE));
    TChild Self(Path, L"selfshred", false);
    // 11: DestroyFile returned False (the file is its own and held); killed would be 1067.
    CHECK(Self.ExitCode(30000) == DWORD(11));
    CHECK(DeletionPending(Path));
}

// ---- names, links and files the path layer mishandles ------------------------

namespace {

std::wstring Literal(const std::wstring& Path) { return L"\\\\?\\" + Path; }

bool ExistsLiterally(const std::wstring& Path)
{
    return GetFileAttributesW(Literal(Path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring OddTrees() { return FixtureFolder("ZT_ODD_TREES"); }

}  // namespace

TEST_CASE("each odd name is the file overwritten and removed, never its namesake or a device")
{
    TempDir Dir;
    std::wstring Deep = Dir.Path();
    for (int i = 0; i < 6; ++i) Deep += L"\\" + std::wstring(50, L'd') + std::to_wstring(i);
    MakeDirs(Literal(Deep));
    struct TCase {
        std::wstring Name;
        std::wstring Namesake;  // what the plain path layer would reach instead
    };
    const TCase Cases[] = {
        {L"dot.", L"dot"}, {L"space ", L"space"}, {L"con", L""}, {L"NUL.txt", L""}, {L"aux.log", L""},
        {L"com1.dat", L""}, {L"\u4E2D\u6587\u540D.txt", L""}, {L"\U0001F600 emoji.txt", L""}, {L"a&b %20.txt", L""},
        {Deep.substr(Dir.Path().size() + 1) + L"\\at the end of a long path.txt", L""},
    };
    for (const TCase& C : Cases) {
        CAPTURE(WideToUtf8(C.Name));
        const std::wstring Path = Dir / C.Name;
        const auto Original = Marker(20000);
        WriteFileBytes(Literal(Path), Original);
        if (!C.Namesake.empty()) WriteFileBytes(Dir / C.Namesake, Marker(300));
        TFilesDestroy Engine(3);
        std::vector<std::vector<uint8_t>> AtReport;
        // At the first report of pass 2 the file holds pass 1 whole: read by its own name.
        Engine.SetOnDestoryProgress([&](uint8_t) { AtReport.push_back(ReadFileBytes(Literal(Path))); });
        CHECK(Engine.DestroyFile(Path));
        CHECK(Engine.LastOutcome().End == TShredEnd::Gone);
        CHECK(Engine.LastOutcome().bOverwritten);
        REQUIRE(AtReport.size() == 12);
        CHECK(AtReport[3] == std::vector<uint8_t>(24273, 0));
        CHECK_FALSE(ExistsLiterally(Path));
        if (!C.Namesake.empty()) CHECK(ReadFileBytes(Dir / C.Namesake) == Marker(300));
        std::vector<std::wstring> Stay{std::wstring(50, L'd') + L"0"};
        if (!C.Namesake.empty()) Stay.push_back(C.Namesake);
        std::sort(Stay.begin(), Stay.end());
        CHECK(FolderNames(Dir.Path()) == Stay);
        if (!C.Namesake.empty()) DeleteFileW((Dir / C.Namesake).c_str());
    }
}

TEST_CASE("links are never written: left untouched where the system follows them, their targets byte-identical")
{
    const std::wstring Trees = OddTrees();
    struct TCase {
        const wchar_t* Link;
        const wchar_t* Target;  // a file the link leads to, or into
        size_t Size;
        char Fill;
    };
    const TCase Cases[] = {
        {L"links\\filelink.txt", L"outside\\target.txt", 4000, 'T'},
        // Not even the attributes of a read-only target change.
        {L"rolinks\\readonlylink.txt", L"outside\\readonly.txt", 3000, 'O'},
        {L"links\\dirlink", L"outside\\dir\\inside.txt", 4000, 'U'},
        // Equal to "dot" once Wine strips the dot: the namesake check must catch it.
        {L"namesake\\dot.", L"namesake\\dot", 2000, 'Y'},
        // Equal to "Case" when letter case is ignored, as Windows names are compared.
        {L"namesake\\case", L"namesake\\Case", 2000, 'K'},
        {L"entrylink", L"outside\\entrytarget\\one.txt", 4000, 'V'},
    };
    for (const TCase& C : Cases) {
        CAPTURE(WideToUtf8(C.Link));
        const DWORD TargetAttributes = GetFileAttributesW((Trees + L"\\" + C.Target).c_str());
        TFilesDestroy Engine(3);
        bool bReported = false;
        Engine.SetOnDestoryProgress([&](uint8_t) { bReported = true; });
        CHECK(Engine.DestroyFile(Trees + L"\\" + C.Link));
        CHECK(Engine.LastOutcome().End == TShredEnd::LeftLink);
        CHECK_FALSE(bReported);
        CHECK(ExistsLiterally(Trees + L"\\" + C.Link));
        CHECK(ReadFileBytes(Trees + L"\\" + C.Target) == std::vector<uint8_t>(C.Size, uint8_t(C.Fill)));
        CHECK(TargetAttributes == GetFileAttributesW((Trees + L"\\" + C.Target).c_str()));
    }
}

TEST_CASE("a name no path reaches is not done, and a file that stays after its deletion goes to the restart")
{
    const std::wstring Folder = OddTrees() + L"\\unreachable";
    for (const wchar_t* Name : {L"star*.txt", L"what?.txt", L"line\nbreak.txt", L"tab\there.txt"}) {
        CAPTURE(WideToUtf8(Name));
        TFilesDestroy Engine(3);
        CHECK(Engine.DestroyFile(Folder + L"\\" + Name));
        CHECK(Engine.LastOutcome().End == TShredEnd::Unreachable);
    }
    TFilesDestroy Engine(3);
    CHECK(Engine.DestroyFile(Folder + L"\\missing.txt"));
    CHECK(Engine.LastOutcome().End == TShredEnd::Absent);

    if (!FileExists(OddTrees() + L"\\immutable-made")) {
        MESSAGE("chattr +i was refused on this machine: no immutable file to try");
        return;
    }
    TPendingCleanup Cleanup(Folder);
    const std::wstring Immutable = Folder + L"\\immutable.txt";
    // Wine's DeleteFileW answers TRUE for it and leaves it.
    CHECK_FALSE(Engine.DestroyFile(Immutable));
    CHECK(Engine.LastOutcome().End == TShredEnd::AtRestart);
    CHECK_FALSE(Engine.LastOutcome().bOverwritten);
    CHECK(DeletionPending(Immutable));
    CHECK(ReadFileBytes(Immutable) == std::vector<uint8_t>(1000, 'r'));
}

// ---- what else a name leads to, and files changed by others -----------------

TEST_CASE("a file with other names is left unwritten: its content is theirs too")
{
    const std::wstring Shared = OddTrees() + L"\\shared";
    for (const wchar_t* Name : {L"sel\\one.txt", L"single\\only.txt"}) {
        CAPTURE(WideToUtf8(Name));
        const std::wstring Path = Shared + L"\\" + Name;
        const std::wstring Other = Shared + L"\\outside\\" + ExtractFileName(Path);
        const std::vector<uint8_t> Before = ReadFileBytes(Other);
        REQUIRE(Before.size() == 3000);
        const DWORD Attributes = GetFileAttributesW(Other.c_str());
        for (unsigned Times : {3u, 1u}) {
            TFilesDestroy Engine{uint8_t(Times)};
            bool bReported = false;
            Engine.SetOnDestoryProgress([&](uint8_t) { bReported = true; });
            CHECK(Engine.DestroyFile(Path));
            CHECK(Engine.LastOutcome().End == TShredEnd::OtherNames);
            CHECK_FALSE(Engine.LastOutcome().bOverwritten);
            CHECK_FALSE(bReported);
            CHECK(ReadFileBytes(Path) == Before);
            CHECK(ReadFileBytes(Other) == Before);
            CHECK(GetFileAttributesW(Other.c_str()) == Attributes);
        }
    }
}

TEST_CASE("a name swapped for a link or a hard link while its file is shredded: nothing reaches what it leads to then")
{
    const std::wstring Race = OddTrees() + L"\\race";
    struct TCase {
        const wchar_t* Case;
        size_t SwapAt;  // the report at which the file's folder is swapped
    };
    // 20000 bytes in 3 passes give 12 reports: report 3 is the first of
    // pass 2, report 11 comes before the last chunk of the last pass, and
    // the rename and the deletion follow it. Every pass writes through the
    // handle the first one opened, so the swapped name is first opened for
    // the rename.
    const TCase Cases[] = {{L"hard-during", 3}, {L"hard-after", 11}, {L"sym-during", 3}, {L"sym-after", 11}};
    const std::vector<uint8_t> Original = Marker(20000);
    const TReference Ref(Original, 3, [](size_t) { return TAct::None; });
    for (const TCase& C : Cases) {
        CAPTURE(WideToUtf8(C.Case));
        const std::wstring Folder = Race + L"\\" + C.Case;
        const std::wstring Outside = Race + L"\\outside\\" + C.Case + L".txt";
        const std::vector<uint8_t> OutsideBefore = ReadFileBytes(Outside);
        REQUIRE(OutsideBefore.size() == 30000);
        const std::wstring Path = Folder + L"\\sel\\a.txt";
        WriteFileBytes(Path, Original);
        TFilesDestroy Engine(3);
        size_t Reports = 0;
        bool bSwapped = false;
        Engine.SetOnDestoryProgress([&](uint8_t) {
            if (Reports++ != C.SwapAt) return;
            // The folder, not the name: the pass holds the file without
            // sharing deletion, and Wine's MoveFileW moves a link's target.
            bSwapped = MoveFileW((Folder + L"\\sel").c_str(), (Folder + L"\\aside").c_str()) &&
                       MoveFileW((Folder + L"\\swap").c_str(), (Folder + L"\\sel").c_str());
        });
        // The file held through its folder, moved aside, is the chosen one and
        // gets every pass. Under Wine its rename and deletion would act on the
        // name its folder was reached by, which leads into the swapped-in
        // folder now, and an open by its name from the folder's handle reaches
        // what is there: the file is left (as that link, or as not removed)
        // and nothing else is touched.
        const bool bAnswer = Engine.DestroyFile(Path);
        REQUIRE(bSwapped);
        const TShredEnd End = Engine.LastOutcome().End;
        CHECK((End == TShredEnd::LeftLink || End == TShredEnd::NotRemoved));
        // Left for want of a deletion is what the answer says, a link is not.
        CHECK(bAnswer == (End == TShredEnd::LeftLink));
        // What the name leads to now is byte-identical and in its place, and
        // so is the name itself.
        CHECK(ReadFileBytes(Outside) == OutsideBefore);
        CHECK(FolderNames(Folder + L"\\sel") == std::vector<std::wstring>{L"a.txt"});
        CHECK(ReadFileBytes(Path) == OutsideBefore);
        // The chosen file, moved aside with its folder, got every pass.
        CHECK(ReadFileBytes(Folder + L"\\aside\\a.txt") == Ref.Final);
    }
}

TEST_CASE("a file that gains another name while it is shredded is written no more and left, under both names")
{
    TempDir Dir;
    const std::wstring Path = Dir / L"chosen.txt", Other = Dir / L"other.txt";
    const std::vector<uint8_t> Original = Marker(20000);
    WriteFileBytes(Path, Original);
    const TReference Ref(Original, 3, [](size_t) { return TAct::None; });
    TFilesDestroy Engine(3);
    size_t Reports = 0;
    bool bLinked = false;
    // Report 3 is the first of pass 2: pass 3 finds the second name.
    Engine.SetOnDestoryProgress([&](uint8_t) {
        if (Reports++ == 3) bLinked = CreateHardLinkW(Other.c_str(), Path.c_str(), nullptr);
    });
    CHECK(Engine.DestroyFile(Path));
    REQUIRE(bLinked);
    CHECK(Engine.LastOutcome().End == TShredEnd::OtherNames);
    CHECK_FALSE(Engine.LastOutcome().bOverwritten);
    CHECK(ReadFileBytes(Path) == Ref.PassStart[2]);
    CHECK(ReadFileBytes(Other) == Ref.PassStart[2]);
}

TEST_CASE("a file that grows while it is shredded: what was added is written over too; one that keeps growing is left")
{
    TempDir Dir;
    TPendingCleanup Cleanup(Dir);
    const std::wstring Path = Dir / L"app.log";
    // Adds Size marker bytes at the end, through a handle of its own, as a log's writer does.
    auto AddTo = [&Path](size_t Size) {
        TOwned Log(CreateFileW(Path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr));
        const std::vector<uint8_t> Added = Marker(Size);
        DWORD Written = 0;
        return Log && WriteFile(Log.Get(), Added.data(), DWORD(Added.size()), &Written, nullptr) &&
               Written == Added.size();
    };
    {
        // Added at the last report, more than the last chunk covers: the
        // pass ends 11909 bytes short of the new end.
        WriteFileBytes(Path, Marker(20000));
        TOwned Reader(CreateFileW(Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr));
        REQUIRE(Reader);
        TFilesDestroy Engine(3);
        size_t Reports = 0;
        bool bAdded = false;
        Engine.SetOnDestoryProgress([&](uint8_t) {
            if (Reports++ == 11) bAdded = AddTo(20000);
        });
        // The reader keeps the file (renamed) until the restart, as any
        // open handle does; the disk test sees it go.
        CHECK_FALSE(Engine.DestroyFile(Path));
        REQUIRE(bAdded);
        CHECK(Engine.LastOutcome().End == TShredEnd::AtRestart);
        CHECK(Engine.LastOutcome().bOverwritten);
        CHECK_FALSE(FileExists(Path));
        // Every byte the file holds at the end is a pattern's.
        const std::vector<uint8_t> Left = ReadThrough(Reader.Get());
        CHECK(Left.size() == 32364 + 20000);
        CHECK(std::all_of(Left.begin(), Left.end(), [](uint8_t b) { return b <= 1; }));
    }
    {
        // Added to at the last report, and again once the engine has written
        // over that: the engine pumps after its catch-up (and may while it
        // flushes), and the pump sees the added part written over.
        WriteFileBytes(Path, Marker(20000));
        TFilesDestroy Engine(3);
        size_t Reports = 0;
        bool bAddedAgain = false;
        Engine.SetOnDestoryProgress([&](uint8_t) {
            if (Reports++ == 11) AddTo(20000);
        });
        Engine.SetOnPump([&] {
            if (bAddedAgain || Reports <= 11) return;
            const std::vector<uint8_t> Now = ReadFileBytes(Path);
            if (Now.size() == 32364 + 20000 && Now.back() <= 1) bAddedAgain = AddTo(100);
        });
        CHECK(Engine.DestroyFile(Path));
        REQUIRE(bAddedAgain);
        CHECK(Engine.LastOutcome().End == TShredEnd::Changed);
        CHECK_FALSE(Engine.LastOutcome().bOverwritten);
        CHECK(FolderNames(Dir.Path()) == std::vector<std::wstring>{L"app.log"});
        // Written over as far as the engine got, what came last aside.
        const std::vector<uint8_t> Left = ReadFileBytes(Path);
        REQUIRE(Left.size() == 32364 + 20000 + 100);
        CHECK(std::all_of(Left.begin(), Left.end() - 100, [](uint8_t b) { return b <= 1; }));
    }
}
