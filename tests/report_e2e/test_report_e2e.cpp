// The usage report as a user's machine sees it: the real zentrill.exe, copied
// into a folder of the test's own with a zentrill.ini beside it, started under
// Wine in this test's prefix, and a real HTTP server on 127.0.0.1 that records
// what arrives, politely or as a hostile server would. The program is watched
// only from outside: its window (and how soon it answers another process),
// its registry value, its memory, the requests on the wire.
#include <doctest/doctest.h>

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/SysUtils.h"
#include "sys/ShellHelpers.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHttpServer.h"

#include "base/Version.h"

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

const wchar_t* const MainWindowCaption = L"Zentrill  " ZT_VERSION_WTEXT;
const wchar_t* const StoreKey = L"SOFTWARE\\Zentrill";
const wchar_t* const StampValue = L"RunSoftDate";

// The build's zentrill.exe as Wine sees it: the Unix root is drive Z:.
std::wstring BuiltProgram()
{
    std::wstring path = L"Z:" + Utf8ToWide(ZT_PROGRAM_UNIX_PATH);
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

// Of the documented form, 13 digits and 4 lower-case letters, made up afresh
// for every run so that nothing in the tree looks like a real one.
std::string MadeUpAccessValue()
{
    std::random_device seed;
    std::mt19937 gen(seed() ^ GetTickCount() ^ GetCurrentProcessId());
    std::string value;
    for (int i = 0; i < 13; ++i) value += char('0' + std::uniform_int_distribution<int>(0, 9)(gen));
    for (int i = 0; i < 4; ++i) value += char('a' + std::uniform_int_distribution<int>(0, 25)(gen));
    return value;
}

std::string ReportTarget(const std::string& AccessValue, int Action)
{
    return "/regmgr/custom.php?Tjpwd=" + AccessValue + "&name=zentrill_brd&ver=3.0&action=" + std::to_string(Action) +
           "&IsRegUser=0";
}

void DeleteStamp()
{
    LSTATUS rc = RegDeleteKeyValueW(HKEY_CURRENT_USER, StoreKey, StampValue);
    REQUIRE((rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND));
}

// The stored stamp; nullopt when the value is absent or not a string.
std::optional<std::wstring> ReadStamp()
{
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, StoreKey, StampValue, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    size = DWORD(text.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_CURRENT_USER, StoreKey, StampValue, RRF_RT_REG_SZ, nullptr, text.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    text.resize(wcslen(text.c_str()));
    return text;
}

bool WaitUntil(const std::function<bool()>& Condition, std::chrono::milliseconds Limit)
{
    auto until = TClock::now() + Limit;
    for (;;) {
        if (Condition()) return true;
        if (TClock::now() >= until) return false;
        std::this_thread::sleep_for(50ms);
    }
}

// A folder of the test's own holding a copy of the program and, when given,
// its zentrill.ini: the build's folder and whatever ini might be there stay
// out of it.
struct TProgramFolder {
    TempDir Dir;
    std::wstring Exe = Dir / L"zentrill.exe";

    TProgramFolder() { REQUIRE_MESSAGE(CopyFileW(BuiltProgram().c_str(), Exe.c_str(), FALSE), "cannot copy the program"); }
    void WriteIni(const std::wstring& BaseUrl, const std::string& AccessValue) const
    {
        std::string text = "[Report]\r\nBaseUrl=" + WideToUtf8(BaseUrl) + "\r\nAccessValue=" + AccessValue + "\r\n";
        WriteFileBytes(Dir / L"zentrill.ini", std::vector<uint8_t>(text.begin(), text.end()));
    }
};

struct TWindowSearch {
    DWORD Pid;
    HWND Found = nullptr;
};

BOOL CALLBACK FindMainWindow(HWND Wnd, LPARAM Param)
{
    auto* search = reinterpret_cast<TWindowSearch*>(Param);
    DWORD pid = 0;
    GetWindowThreadProcessId(Wnd, &pid);
    wchar_t caption[64] = L"";
    GetWindowTextW(Wnd, caption, int(std::size(caption)));
    if (pid != search->Pid || !IsWindowVisible(Wnd) || wcscmp(caption, MainWindowCaption) != 0) return TRUE;
    search->Found = Wnd;
    return FALSE;
}

// One run of the program, started in its own folder. Whatever happens in the
// test, the process is gone when this is.
class TProgramRun {
public:
    explicit TProgramRun(const TProgramFolder& Folder)
    {
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        std::wstring cmd = L"\"" + Folder.Exe + L"\"";
        Started = TClock::now();
        if (!CreateProcessW(Folder.Exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            Folder.Dir.Path().c_str(), &si, &FInfo))
            FAIL("cannot start zentrill.exe, error " << GetLastError());
        CloseHandle(FInfo.hThread);
    }
    ~TProgramRun()
    {
        if (WaitForSingleObject(FInfo.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(FInfo.hProcess, 1);
            WaitForSingleObject(FInfo.hProcess, 10000);
        }
        CloseHandle(FInfo.hProcess);
    }
    TProgramRun(const TProgramRun&) = delete;
    TProgramRun& operator=(const TProgramRun&) = delete;

    // The visible main window of this process, or null after Limit.
    HWND WaitForMainWindow(std::chrono::milliseconds Limit)
    {
        TWindowSearch search{FInfo.dwProcessId};
        WaitUntil(
            [&] {
                EnumWindows(FindMainWindow, LPARAM(&search));
                return search.Found != nullptr || Exited();
            },
            Limit);
        if (search.Found) WindowShown = TClock::now();
        return search.Found;
    }

    bool Exited() const { return WaitForSingleObject(FInfo.hProcess, 0) == WAIT_OBJECT_0; }

    // Closes the window as its close box would; true when the process then
    // ended by itself within Limit.
    bool CloseAndWait(HWND MainWindow, std::chrono::milliseconds Limit)
    {
        PostMessageW(MainWindow, WM_CLOSE, 0, 0);
        return WaitForSingleObject(FInfo.hProcess, DWORD(Limit.count())) == WAIT_OBJECT_0;
    }

    HANDLE Process() const { return FInfo.hProcess; }

    DWORD ExitCode() const
    {
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(FInfo.hProcess, &code);
        return code;
    }

    TClock::time_point Started;
    TClock::time_point WindowShown;

private:
    PROCESS_INFORMATION FInfo{};
};

double SecondsSince(TClock::time_point From) { return std::chrono::duration<double>(TClock::now() - From).count(); }

// After the window appears the program decides in about a second; a run that
// has sent nothing this long after it is taken to send nothing at all.
constexpr auto QuietPeriod = 4s;

// Starts the program, checks it comes up and closes on WM_CLOSE with exit code 0;
// Middle runs while its window is up.
void RunOnce(const TProgramFolder& Folder, const std::function<void(TProgramRun&)>& Middle)
{
    TProgramRun run(Folder);
    HWND wnd = run.WaitForMainWindow(30s);
    REQUIRE_MESSAGE(wnd != nullptr, "no window \"Zentrill  " ZT_VERSION_TEXT "\" within 30 s; exited: " << run.Exited());
    Middle(run);
    CHECK_MESSAGE(run.CloseAndWait(wnd, 10s), "the program did not end within 10 s of WM_CLOSE");
    CHECK(run.ExitCode() == 0);
}

}  // namespace

TEST_CASE("first start reports install then online use and stores today's stamp; a second start that day sends nothing")
{
    TTestHttpServer server;
    TProgramFolder folder;
    const std::string access = MadeUpAccessValue();
    folder.WriteIni(server.BaseUrl(), access);
    DeleteStamp();

    std::wstring todayBefore = GetTodayStamp();
    RunOnce(folder, [&](TProgramRun& run) {
        REQUIRE_MESSAGE(server.WaitForRequests(2, 20000), "requests seen within 20 s: " << server.RequestCount());
        MESSAGE("both reports arrived " << SecondsSince(run.Started) << " s after start, "
                                        << SecondsSince(run.WindowShown) << " s after the window appeared");
        // The stamp follows the answer to the second request.
        CHECK(WaitUntil([] { return ReadStamp().has_value(); }, 5s));
    });

    auto requests = server.Requests();
    REQUIRE(requests.size() == 2);
    CHECK(requests[0].RequestLine == "GET " + ReportTarget(access, 0) + " HTTP/1.1");
    CHECK(requests[1].RequestLine == "GET " + ReportTarget(access, 2) + " HTTP/1.1");
    for (const auto& r : requests) {
        CAPTURE(r.Target);
        CHECK(r.Header("Host") == "127.0.0.1:" + std::to_string(server.Port()));
        CHECK(r.Header("Content-Type") == "application/x-www-form-urlencoded");
        CHECK(r.Header("Referer") == WideToUtf8(server.BaseUrl()) + r.Target);
    }
    std::wstring todayAfter = GetTodayStamp();
    auto stamp = ReadStamp();
    REQUIRE(stamp.has_value());
    CAPTURE(WideToUtf8(*stamp));
    CHECK((*stamp == todayAfter || *stamp == todayBefore));

    RunOnce(folder, [&](TProgramRun&) { std::this_thread::sleep_for(QuietPeriod); });
    CHECK(server.RequestCount() == 2);
    CHECK(ReadStamp() == stamp);
}

TEST_CASE("without zentrill.ini nothing is sent and the program still starts and closes normally")
{
    TTestHttpServer server;
    TProgramFolder folder;
    DeleteStamp();

    RunOnce(folder, [&](TProgramRun&) {
        // The day's decision still runs: it stores the stamp, only without requests.
        CHECK(WaitUntil([] { return ReadStamp().has_value(); }, QuietPeriod));
        std::this_thread::sleep_for(1s);
    });
    CHECK(server.RequestCount() == 0);
    CHECK(ReadStamp() == GetTodayStamp());
}

namespace {

// How long, at the longest, the window took to answer a message from this
// process: WM_NULL sent every 100 ms with a 1 s limit. A stretch with no
// answer counts whole, from the first unanswered message to the next answer.
class TWindowPinger {
public:
    explicit TWindowPinger(HWND Window)
        : FThread([this, Window] {
              std::optional<TClock::time_point> silentSince;
              while (!FbStop) {
                  auto sent = TClock::now();
                  DWORD_PTR result = 0;
                  bool answered = SendMessageTimeoutW(Window, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result) != 0;
                  if (!answered && !silentSince) silentSince = sent;
                  auto from = silentSince.value_or(sent);
                  int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - from).count());
                  FLongestMs = std::max(FLongestMs.load(), ms);
                  if (answered) silentSince.reset();
                  std::this_thread::sleep_for(100ms);
              }
          })
    {
    }
    ~TWindowPinger()
    {
        FbStop = true;
        FThread.join();
    }
    double LongestSeconds() const { return FLongestMs / 1000.0; }

private:
    std::atomic<bool> FbStop{false};
    std::atomic<int> FLongestMs{0};
    std::thread FThread;
};

std::vector<std::string> Targets(const TTestHttpServer& Server)
{
    std::vector<std::string> out;
    for (const auto& r : Server.Requests()) out.push_back(r.Target);
    return out;
}

size_t WorkingSetKiB(HANDLE Process)
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    if (!GetProcessMemoryInfo(Process, &counters, sizeof(counters))) return 0;
    return counters.WorkingSetSize / 1024;
}

// The program's bound on one report request, connect to last byte.
constexpr double RequestDeadline = 5.0;
// Scheduling on a loaded machine, and the 1 s tick that takes the outcome.
constexpr double Margin = 3.0;

struct THostileServer {
    const char* What;
    std::function<void(TTestResponse&)> Make;
};

const THostileServer HostileServers[] = {
    {"the response head, one byte every 4 s", [](TTestResponse& r) { r.SlowHeadMs = 4000; }},
    {"the body, one byte every 4 s", [](TTestResponse& r) { r.SlowBodyMs = 4000; }},
    {"200,000 header lines", [](TTestResponse& r) { r.ExtraHeaderLines = 200000; }},
    {"an endless body", [](TTestResponse& r) { r.bEndlessBody = true; }},
    {"a huge Content-Length streamed", [](TTestResponse& r) {
         r.bEndlessBody = true;
         r.Headers.emplace_back("Content-Length", "100000000000");
     }},
    {"silent", [](TTestResponse& r) { r.bNeverAnswer = true; }},
};

}  // namespace

TEST_CASE("a hostile server never holds the window: both reports in order, each within the deadline, memory bounded")
{
    for (const THostileServer& hostile : HostileServers) {
        const std::string what = hostile.What;
        CAPTURE(what);
        TTestHttpServer server([&](const TRecordedRequest&) {
            TTestResponse r;
            hostile.Make(r);
            return r;
        });
        TProgramFolder folder;
        const std::string access = MadeUpAccessValue();
        folder.WriteIni(server.BaseUrl(), access);
        DeleteStamp();

        RunOnce(folder, [&](TProgramRun& run) {
            HANDLE process = run.Process();
            size_t memoryBefore = WorkingSetKiB(process);
            size_t memoryMost = memoryBefore;
            TWindowPinger pinger(run.WaitForMainWindow(1s));
            std::vector<double> arrivals;
            std::optional<double> stamped;
            auto start = TClock::now();
            // Two requests and the tick that takes their outcome, with room to spare.
            const double limit = 2 * RequestDeadline + 2 * Margin + 2.0;
            while (SecondsSince(start) < limit && !stamped) {
                while (arrivals.size() < server.RequestCount()) arrivals.push_back(SecondsSince(start));
                if (ReadStamp()) stamped = SecondsSince(start);
                memoryMost = std::max(memoryMost, WorkingSetKiB(process));
                std::this_thread::sleep_for(50ms);
            }
            while (arrivals.size() < server.RequestCount()) arrivals.push_back(SecondsSince(start));
            MESSAGE(what << ": window unanswered at most " << pinger.LongestSeconds() << " s; requests at "
                                 << (arrivals.size() > 0 ? arrivals[0] : -1) << " and "
                                 << (arrivals.size() > 1 ? arrivals[1] : -1) << " s, stamp at "
                                 << (stamped ? *stamped : -1) << " s; working set " << memoryBefore << " -> most "
                                 << memoryMost << " KiB");
            CHECK(pinger.LongestSeconds() < 1.0);
            CHECK(memoryMost < memoryBefore + 32 * 1024);
            CHECK(Targets(server) == std::vector<std::string>{ReportTarget(access, 0), ReportTarget(access, 2)});
            CHECK(stamped.has_value());
            if (arrivals.size() == 2 && stamped) {
                CHECK(arrivals[1] - arrivals[0] < RequestDeadline + Margin);
                CHECK(*stamped - arrivals[1] < RequestDeadline + Margin);
            }
        });
    }
}

TEST_CASE("closing the window while a report waits on a slow server ends the program within the deadline")
{
    TTestHttpServer server([](const TRecordedRequest&) {
        TTestResponse r;
        r.SlowHeadMs = 4000;
        return r;
    });
    TProgramFolder folder;
    folder.WriteIni(server.BaseUrl(), MadeUpAccessValue());
    DeleteStamp();

    TProgramRun run(folder);
    HWND wnd = run.WaitForMainWindow(30s);
    REQUIRE(wnd != nullptr);
    REQUIRE_MESSAGE(server.WaitForRequests(1, 20000), "no report request within 20 s");
    auto asked = TClock::now();
    CHECK(run.CloseAndWait(wnd, std::chrono::milliseconds(int((RequestDeadline + Margin) * 1000))));
    MESSAGE("closed " << SecondsSince(asked) << " s after WM_CLOSE");
    CHECK(run.ExitCode() == 0);
    // Given up, not completed: that day's reports are tried again at the next start.
    CHECK_FALSE(ReadStamp().has_value());
}
