// The HTTP client against servers that answer slowly, endlessly or badly:
// every request ends by its deadline, keeps no more than its cap of the body,
// and gives up at once when its owner goes.
#include <winsock2.h>
#include <windows.h>
#include <psapi.h>

#include <doctest/doctest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "report/HttpClient.h"
#include "report/Obj_UpdateRegInfo.h"
#include "tests/support/TestHttpServer.h"

namespace {

using TClock = std::chrono::steady_clock;

double SecondsSince(TClock::time_point Start) { return std::chrono::duration<double>(TClock::now() - Start).count(); }

size_t WorkingSetKiB()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    return counters.WorkingSetSize / 1024;
}

std::string BodyOf(const TMemoryStream& Stream) { return std::string(Stream.Bytes().begin(), Stream.Bytes().end()); }

TTestHttpServer ServerAnswering(std::function<void(TTestResponse&)> Make)
{
    return TTestHttpServer([Make](const TRecordedRequest&) {
        TTestResponse r;
        Make(r);
        return r;
    });
}

}  // namespace

TEST_CASE("a hostile server costs one request at most its deadline and a few KiB of memory")
{
    // Scheduling on a loaded machine; the deadline itself is what is tried.
    // A short one, so that the table does not wait out the product's: the
    // slow servers send a byte five times per deadline, each restarting the
    // receive time-out, so that only the deadline can end them.
    const int deadlineMs = 500;
    const double margin = 1.5;
    struct Row {
        const char* What;
        std::function<void(TTestResponse&)> Make;
    } rows[] = {
        {"the response head, one byte every 100 ms", [](TTestResponse& r) { r.SlowHeadMs = 100; }},
        {"the body, one byte every 100 ms", [](TTestResponse& r) { r.SlowBodyMs = 100; }},
        {"200,000 header lines", [](TTestResponse& r) { r.ExtraHeaderLines = 200000; }},
        {"an endless body", [](TTestResponse& r) { r.bEndlessBody = true; }},
        {"a huge Content-Length streamed",
         [](TTestResponse& r) {
             r.bEndlessBody = true;
             r.Headers.emplace_back("Content-Length", "100000000000");
         }},
        {"silent", [](TTestResponse& r) { r.bNeverAnswer = true; }},
    };
    size_t memoryBefore = WorkingSetKiB();
    for (const Row& row : rows) {
        const std::string what = row.What;
        CAPTURE(what);
        TTestHttpServer server = ServerAnswering(row.Make);
        THttpClient client;
        client.SetDeadline(deadlineMs);
        TMemoryStream body;
        auto start = TClock::now();
        try {
            client.Get(server.BaseUrl() + L"/regmgr/custom.php", body);
        } catch (const EHttpError&) {
            // Giving up is the expected end for most of these; the time is what counts.
        }
        double seconds = SecondsSince(start);
        MESSAGE(what << ": " << seconds << " s, " << body.Size() << " bytes kept");
        CHECK(seconds < deadlineMs / 1000.0 + margin);
        CHECK(body.Size() <= int64_t(client.MaxBodySize()));
    }
    // Requests given up on may still hold a few buffers until their servers go.
    size_t memoryAfter = WorkingSetKiB();
    MESSAGE("working set " << memoryBefore << " KiB before, " << memoryAfter << " KiB after");
    CHECK(memoryAfter < memoryBefore + 16 * 1024);
}

TEST_CASE("of the answer's body only the first MaxBodySize bytes are kept; a shorter body comes whole")
{
    std::string big(1 << 20, 'b');
    big.replace(0, 5, "start");
    TTestHttpServer server([&](const TRecordedRequest& r) {
        TTestResponse ok;
        ok.Body = r.Target == "/big" ? big : "short";
        return ok;
    });
    THttpClient client;
    CHECK(client.MaxBodySize() == 4096);
    TMemoryStream body;
    client.Get(server.BaseUrl() + L"/big", body);
    CHECK(BodyOf(body) == big.substr(0, 4096));

    TMemoryStream small;
    client.Get(server.BaseUrl() + L"/small", small);
    CHECK(BodyOf(small) == "short");
}

TEST_CASE("a reporter that goes away gives up its requests at once, the one under way and the next")
{
    TTestHttpServer server = ServerAnswering([](TTestResponse& r) { r.SlowHeadMs = 1000; });
    auto reporter = std::make_unique<TUpdateRegInfo>(L"zentrill", L"3.0", false,
                                                     TReportSettings{server.BaseUrl(), L"1234567890123abcd"});
    reporter->StartDailyReports(true);
    CHECK(reporter->DailyReports() == TUpdateRegInfo::TDailyReports::Sending);
    REQUIRE(server.WaitForRequests(1, 5000));
    auto start = TClock::now();
    reporter.reset();
    double seconds = SecondsSince(start);
    MESSAGE("the reporter went " << seconds << " s after it was freed");
    CHECK(seconds < 1.0);
    // The online report after the aborted install report was never sent.
    Sleep(300);
    CHECK(server.RequestCount() == 1);
}

TEST_CASE("Abort from another thread ends a Get at once, and every later Get fails at once")
{
    TTestHttpServer server = ServerAnswering([](TTestResponse& r) { r.bNeverAnswer = true; });
    THttpClient client;
    std::thread aborter([&] {
        server.WaitForRequests(1, 5000);
        client.Abort();
    });
    TMemoryStream body;
    auto start = TClock::now();
    CHECK_THROWS_AS(client.Get(server.BaseUrl() + L"/x", body), EHttpError);
    aborter.join();
    CHECK(SecondsSince(start) < 2.0);

    start = TClock::now();
    CHECK_THROWS_AS(client.Get(server.BaseUrl() + L"/y", body), EHttpError);
    CHECK(SecondsSince(start) < 0.5);
    CHECK(server.RequestCount() == 1);
}
