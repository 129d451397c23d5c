// The HTTP client and the reporter's single request against a real server on
// 127.0.0.1: redirects, error statuses, time-outs, and the report settings file.
#include <winsock2.h>

#include <doctest/doctest.h>

#include <chrono>
#include <string>

#include "base/SysUtils.h"
#include "report/HttpClient.h"
#include "report/Obj_UpdateRegInfo.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHttpServer.h"

namespace {

// /hop/N redirects to /hop/N-1 (with the given status and form of Location);
// /hop/0 and every other path answer 200 "landed at <path>".
TTestResponse HopHandler(const TRecordedRequest& r, uint16_t Port, int Status, bool bAbsolute)
{
    if (r.Target.rfind("/hop/", 0) == 0) {
        int n = std::stoi(r.Target.substr(5));
        if (n > 0) {
            std::string next = "/hop/" + std::to_string(n - 1);
            return TTestResponse::Redirect(Status, bAbsolute ? "http://127.0.0.1:" + std::to_string(Port) + next : next);
        }
    }
    TTestResponse ok;
    ok.Body = "landed at " + r.Target;
    return ok;
}

double SecondsSince(std::chrono::steady_clock::time_point Start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

TReportSettings SettingsFor(const std::wstring& BaseUrl)
{
    return {BaseUrl, L"1234567890123abcd"};
}

// Writes Bytes as Dir's zentrill.ini and reads the settings back from it.
TReportSettings SettingsFromIni(const TempDir& Dir, const std::vector<uint8_t>& Bytes)
{
    WriteFileBytes(Dir / L"zentrill.ini", Bytes);
    return ReadReportSettings(Dir / L"zentrill.ini");
}

TReportSettings SettingsFromIni(const TempDir& Dir, const std::string& Text)
{
    return SettingsFromIni(Dir, std::vector<uint8_t>(Text.begin(), Text.end()));
}

}  // namespace

TEST_CASE("a redirect Location is resolved against the URL that answered")
{
    struct Row {
        const wchar_t* Base;
        const wchar_t* Location;
        const wchar_t* Expected;
    } rows[] = {
        {L"http://h:81/a/b?q=1", L"http://other/x", L"http://other/x"},
        {L"http://h:81/a/b?q=1", L"https://other/x", L"https://other/x"},
        {L"http://h:81/a/b?q=1", L"//other/x", L"http://other/x"},
        {L"http://h:81/a/b?q=1", L"/second?y=2", L"http://h:81/second?y=2"},
        {L"http://h:81/a/b?q=1", L"c?y=2", L"http://h:81/a/c?y=2"},
        {L"http://h:81/a/b?q=1", L"?y=2", L"http://h:81/a/b?y=2"},
        {L"http://h", L"c", L"http://h/c"},
        {L"HTTP://h:80/a", L"/c", L"http://h/c"},
        // Against the base as WinHTTP reads it: the host after the "@".
        {L"http://127.0.0.1:1000?@127.0.0.1:2000/a/b", L"/c", L"http://127.0.0.1:2000/c"},
        {L"http://127.0.0.1:1000#@127.0.0.1:2000/a/b", L"c", L"http://127.0.0.1:2000/a/c"},
    };
    for (const Row& row : rows) {
        CAPTURE(WideToUtf8(row.Location));
        CHECK(ResolveRedirectLocation(row.Base, row.Location) == row.Expected);
    }
}

TEST_CASE("redirects are followed to another path on the same server, at most 15 of them")
{
    struct Row {
        int Status;
        bool bAbsolute;
        int Hops;
        bool bLands;
    } rows[] = {
        {302, false, 1, true}, {301, true, 1, true}, {303, false, 2, true},
        {307, true, 3, true},  {308, false, 1, true}, {302, false, 15, true},
        {302, false, 16, false},
    };
    for (const Row& row : rows) {
        CAPTURE(row.Status);
        CAPTURE(row.Hops);
        uint16_t port = 0;
        TTestHttpServer server([&](const TRecordedRequest& r) { return HopHandler(r, port, row.Status, row.bAbsolute); });
        port = server.Port();

        THttpClient client;
        client.SetHandleRedirects(true);
        TMemoryStream body;
        std::wstring url = server.BaseUrl() + L"/hop/" + std::to_wstring(row.Hops);
        if (row.bLands) {
            client.Get(url, body);
            CHECK(client.ResponseCode() == 200);
            CHECK(std::string(body.Bytes().begin(), body.Bytes().end()) == "landed at /hop/0");
            CHECK(server.RequestCount() == size_t(row.Hops + 1));
        } else {
            CHECK_THROWS_AS(client.Get(url, body), EHttpError);
            CHECK(body.Size() == 0);
            // The 16th redirect is refused, not fetched.
            CHECK(server.RequestCount() == 16);
        }
    }
}

TEST_CASE("without redirect handling a redirect is an error")
{
    TTestHttpServer server([](const TRecordedRequest&) { return TTestResponse::Redirect(302, "/elsewhere"); });
    THttpClient client;
    TMemoryStream body;
    try {
        client.Get(server.BaseUrl() + L"/here", body);
        FAIL("a redirect was taken for success");
    } catch (const EHttpError& e) {
        CHECK(e.ResponseCode() == 302);
    }
    CHECK(server.RequestCount() == 1);
}

TEST_CASE("an error status is a failure: the client raises, the reporter returns empty")
{
    for (int status : {400, 404, 500, 503}) {
        CAPTURE(status);
        TTestHttpServer server([status](const TRecordedRequest&) {
            TTestResponse r;
            r.Status = status;
            r.Reason = "Failed";
            r.Body = "error page";
            return r;
        });
        THttpClient client;
        TMemoryStream body;
        try {
            client.Get(server.BaseUrl() + L"/x", body);
            FAIL("an error status was taken for success");
        } catch (const EHttpError& e) {
            CHECK(e.ResponseCode() == status);
            // The message goes nowhere near the URL, which may carry the access value.
            CHECK(e.Message().find(L"127.0.0.1") == std::wstring::npos);
        }
        CHECK(body.Size() == 0);

        TUpdateRegInfo reporter(L"zentrill", L"3.0", false, SettingsFor(server.BaseUrl()));
        CHECK(reporter.SendReportRequest(server.BaseUrl() + L"/regmgr/custom.php?Tjpwd=x").empty());
    }
}

TEST_CASE("the reporter returns the body of a successful answer and follows a redirect to it")
{
    TTestHttpServer server([](const TRecordedRequest& r) {
        if (r.Target.rfind("/regmgr/", 0) == 0) return TTestResponse::Redirect(302, "/second/path?from=report");
        TTestResponse ok;
        ok.Body = "thanks \xC3\xA9";  // UTF-8 é
        return ok;
    });
    TUpdateRegInfo reporter(L"zentrill", L"3.0", false, SettingsFor(server.BaseUrl()));
    std::wstring url = server.BaseUrl() + L"/regmgr/custom.php?Tjpwd=1";
    CHECK(reporter.SendReportRequest(url) == L"thanks \u00E9");
    auto requests = server.Requests();
    REQUIRE(requests.size() == 2);
    CHECK(requests[1].Target == "/second/path?from=report");
    // Both legs carry the reporter's headers.
    for (const auto& r : requests) {
        CHECK(r.Header("Content-Type") == "application/x-www-form-urlencoded");
        CHECK(r.Header("Referer") == WideToUtf8(url));
    }
}

TEST_CASE("the Referer, which holds the access value, never reaches an origin other than its own")
{
    // Each Location is answered by the first server; OTHER stands for the
    // second server's port. Where WinHTTP reads the host differently from a
    // naive reader (the "?@", "#@" and backslash-"@" forms), the request really goes
    // to the second server, so the test sees what a stranger would get.
    struct Row {
        const char* Location;
        bool bReachesOther;
    } rows[] = {
        {"http://127.0.0.1:PORT?@127.0.0.1:OTHER/", true},
        {"http://127.0.0.1:PORT#@127.0.0.1:OTHER/", true},
        {"http://127.0.0.1:PORT\\@127.0.0.1:OTHER/", true},
        {"http://127.0.0.1:OTHER/landing", true},
        {"//127.0.0.1:OTHER/landing", true},
        {"HTTP://127.0.0.1:OTHER/landing", true},
        {"https://127.0.0.1:OTHER/", false},
    };
    for (const Row& row : rows) {
        const std::string where = row.Location;
        CAPTURE(where);
        TTestHttpServer other;
        uint16_t port = 0;
        std::string location;
        TTestHttpServer server([&](const TRecordedRequest&) { return TTestResponse::Redirect(302, location); });
        port = server.Port();
        location = row.Location;
        location.replace(location.find("OTHER"), 5, std::to_string(other.Port()));
        if (location.find("PORT") != std::string::npos) location.replace(location.find("PORT"), 4, std::to_string(port));

        TUpdateRegInfo reporter(L"zentrill", L"3.0", false, SettingsFor(server.BaseUrl()));
        // A request that cannot land (TLS to a plain server) waits only for a
        // short deadline, not the product's.
        if (!row.bReachesOther) reporter.SetRequestDeadline(500);
        reporter.updateOnlineInfo(false);

        auto first = server.Requests();
        REQUIRE(first.size() == 1);
        CHECK(first[0].Header("Referer").find("Tjpwd=1234567890123abcd") != std::string::npos);
        if (row.bReachesOther) {
            auto second = other.Requests();
            REQUIRE(second.size() == 1);
            CHECK_FALSE(second[0].HasHeader("Referer"));
            CHECK(second[0].Header("Content-Type") == "application/x-www-form-urlencoded");
        }
        // Nowhere in what arrived there: no header, no URL, no TLS hello.
        CHECK(other.ReceivedBytes().find("1234567890123abcd") == std::string::npos);
    }
}

TEST_CASE("a redirect within the origin keeps the Referer, as the origin reads it too")
{
    for (const char* form : {"http://127.0.0.1:PORT/second", "/second"}) {
        const std::string where = form;
        CAPTURE(where);
        std::string location;
        TTestHttpServer server([&](const TRecordedRequest& r) {
            if (r.Target.rfind("/regmgr/", 0) == 0) return TTestResponse::Redirect(302, location);
            return TTestResponse();
        });
        location = form;
        if (location.find("PORT") != std::string::npos) location.replace(location.find("PORT"), 4, std::to_string(server.Port()));
        TUpdateRegInfo reporter(L"zentrill", L"3.0", false, SettingsFor(server.BaseUrl()));
        reporter.updateOnlineInfo(false);
        auto requests = server.Requests();
        REQUIRE(requests.size() == 2);
        CHECK(requests[1].Header("Referer") == requests[0].Header("Referer"));
    }
}

TEST_CASE("nothing listening: the request fails at once, within the connect time-out")
{
    std::wstring url = L"http://127.0.0.1:" + std::to_wstring(TTestHttpServer::UnusedPort()) + L"/regmgr/custom.php";
    THttpClient client;
    TMemoryStream body;
    auto start = std::chrono::steady_clock::now();
    try {
        client.Get(url, body);
        FAIL("a refused connection was taken for success");
    } catch (const EHttpError& e) {
        CHECK(e.ResponseCode() == 0);
    }
    CHECK(SecondsSince(start) < 6.0);
}

TEST_CASE("a server whose backlog is full is cut off by the connect time-out")
{
    // A listener that never accepts: once its queue is full the system drops
    // further connection attempts unanswered, as a dead host would.
    TTestHttpServer::UnusedPort();  // starts Winsock
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof(addr);
    REQUIRE(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0);
    REQUIRE(listen(listener, 0) == 0);
    REQUIRE(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) == 0);
    std::vector<SOCKET> fillers;
    bool bFull = false;
    for (int i = 0; i < 16 && !bFull; ++i) {
        SOCKET c = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        u_long nonBlocking = 1;
        ioctlsocket(c, FIONBIO, &nonBlocking);
        connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        fd_set writable;
        FD_ZERO(&writable);
        FD_SET(c, &writable);
        timeval wait{0, 300 * 1000};
        bFull = select(0, nullptr, &writable, nullptr, &wait) == 0;
        fillers.push_back(c);
    }
    if (bFull) {
        // A connect time-out shorter than the deadline (the product's, left
        // as it is): the request ends by the one it is given.
        THttpClient client;
        client.SetConnectTimeout(1000);
        TMemoryStream body;
        auto start = std::chrono::steady_clock::now();
        try {
            client.Get(L"http://127.0.0.1:" + std::to_wstring(ntohs(addr.sin_port)) + L"/regmgr/custom.php", body);
            FAIL("an unanswered connection was taken for success");
        } catch (const EHttpError& e) {
            CHECK(e.ResponseCode() == 0);
        }
        double seconds = SecondsSince(start);
        CHECK(seconds > 0.8);
        CHECK(seconds < 4.5);
    } else {
        MESSAGE("the system kept accepting connections; the connect time-out could not be provoked");
    }
    for (SOCKET c : fillers) closesocket(c);
    closesocket(listener);
}

TEST_CASE("a server that accepts and never answers is cut off by the receive time-out")
{
    TTestHttpServer server([](const TRecordedRequest&) {
        TTestResponse r;
        r.bNeverAnswer = true;
        return r;
    });
    TUpdateRegInfo reporter(L"zentrill", L"3.0", false, SettingsFor(server.BaseUrl()));
    auto start = std::chrono::steady_clock::now();
    CHECK(reporter.SendReportRequest(server.BaseUrl() + L"/regmgr/custom.php?Tjpwd=1").empty());
    double seconds = SecondsSince(start);
    CHECK(server.RequestCount() == 1);
    // The 5 s receive time-out, not an early failure and not an endless wait:
    // the one test that waits out the product's own figure, the reporter as
    // the window makes it; the others are given shorter ones.
    CHECK(seconds > 4.0);
    CHECK(seconds < 9.0);
}

TEST_CASE("report settings come from [Report] BaseUrl and AccessValue of the ini file")
{
    TempDir dir;
    SUBCASE("both keys")
    {
        TReportSettings s = SettingsFromIni(dir, "[Other]\r\nBaseUrl=http://wrong\r\n[Report]\r\nBaseUrl=http://127.0.0.1:8080\r\n"
                                                 "AccessValue=1234567890123abcd\r\n");
        CHECK(s.ReportBaseUrl == L"http://127.0.0.1:8080");
        CHECK(s.ReportAccessValue == L"1234567890123abcd");
    }
    SUBCASE("a value longer than the first read buffer comes whole")
    {
        std::string longUrl = "http://" + std::string(600, 'h') + ".test";
        CHECK(SettingsFromIni(dir, "[Report]\r\nBaseUrl=" + longUrl + "\r\n").ReportBaseUrl == Utf8ToWide(longUrl));
    }
    SUBCASE("UTF-8 with or without a byte-order mark, UTF-16, and ANSI otherwise")
    {
        const std::wstring value = L"p\u00E4ssw\u00F6rd\u20AC";
        auto ini = [](const std::string& Prefix, const std::string& Value) {
            std::string text = Prefix + "[Report]\r\nAccessValue=" + Value + "\r\n";
            return std::vector<uint8_t>(text.begin(), text.end());
        };
        const std::string utf8 = WideToUtf8(value);
        const std::string ansi = "p\xE4ssw\xF6rd\x80";  // the same text in Windows-1252
        std::vector<uint8_t> utf16{0xFF, 0xFE};
        std::wstring wideText = L"[Report]\r\nAccessValue=" + value + L"\r\n";
        for (wchar_t c : wideText) {
            utf16.push_back(uint8_t(c & 0xFF));
            utf16.push_back(uint8_t(c >> 8));
        }
        // What the system's ANSI code page makes of the Windows-1252 bytes.
        std::wstring ansiValue(16, L'\0');
        ansiValue.resize(size_t(MultiByteToWideChar(CP_ACP, 0, ansi.data(), int(ansi.size()), ansiValue.data(), 16)));
        if (GetACP() == 1252) CHECK(ansiValue == value);
        struct Row {
            const char* What;
            std::vector<uint8_t> Bytes;
            std::wstring Expected;
        } rows[] = {
            {"UTF-8 without a mark", ini("", utf8), value},
            {"UTF-8 with a mark", ini("\xEF\xBB\xBF", utf8), value},
            {"UTF-16 with its mark", utf16, value},
            {"ANSI", ini("", ansi), ansiValue},
            {"ASCII", ini("", "1234567890123abcd"), L"1234567890123abcd"},
        };
        for (const Row& row : rows) {
            const std::string what = row.What;
            CAPTURE(what);
            CHECK(SettingsFromIni(dir, row.Bytes).ReportAccessValue == row.Expected);
        }
    }
    SUBCASE("the system's ini rules: names without regard to case, spaces and one pair of quotes taken off, the first match")
    {
        TReportSettings s = SettingsFromIni(dir, "; comment\r\n[report]\r\n  baseurl = \"http://127.0.0.1:1\" \r\n"
                                                 "BaseUrl=http://second\r\nAccessValue='quoted'\r\n"
                                                 "[Report]\r\nAccessValue=later section\r\n");
        CHECK(s.ReportBaseUrl == L"http://127.0.0.1:1");
        CHECK(s.ReportAccessValue == L"quoted");
        // The same answers as GetPrivateProfileStringW gives for an ASCII file.
        wchar_t system[64] = L"";
        GetPrivateProfileStringW(L"Report", L"AccessValue", L"", system, 64, (dir / L"zentrill.ini").c_str());
        CHECK(s.ReportAccessValue == system);
        GetPrivateProfileStringW(L"Report", L"BaseUrl", L"", system, 64, (dir / L"zentrill.ini").c_str());
        CHECK(s.ReportBaseUrl == system);
    }
    SUBCASE("no base URL, or no file at all: empty settings, so nothing is sent")
    {
        CHECK(SettingsFromIni(dir, "[Report]\r\nAccessValue=1234567890123abcd\r\n").ReportBaseUrl.empty());
        TReportSettings none = ReadReportSettings(dir / L"missing.ini");
        CHECK(none.ReportBaseUrl.empty());
        CHECK(none.ReportAccessValue.empty());
    }
}

TEST_CASE("a UTF-8 zentrill.ini with a non-ASCII access value is sent as UTF-8")
{
    TempDir dir;
    TTestHttpServer server;
    TUpdateRegInfo reporter(L"zentrill", L"3.0", false,
                            SettingsFromIni(dir, "[Report]\r\nBaseUrl=" + WideToUtf8(server.BaseUrl()) +
                                                     "\r\nAccessValue=p\xC3\xA4ssw\xC3\xB6rd\xE2\x82\xAC\r\n"));
    reporter.updateOnlineInfo(false);
    auto requests = server.Requests();
    REQUIRE(requests.size() == 1);
    // WinHTTP escapes what is not ASCII; the escaped bytes are the value's UTF-8.
    CHECK(requests[0].Target.rfind("/regmgr/custom.php?Tjpwd=p%C3%A4ssw%C3%B6rd%E2%82%AC&name=", 0) == 0);
}
