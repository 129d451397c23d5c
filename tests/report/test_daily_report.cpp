// The once-a-day decision end to end: the real registry under a key of the
// test's own, the reporter, and a real HTTP server on 127.0.0.1 that records
// what arrives.
#include <doctest/doctest.h>

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/Modal.h"
#include "base/SysUtils.h"
#include "report/DailyUsageReport.h"
#include "report/Obj_UpdateRegInfo.h"
#include "sys/Obj_RegInfo.h"
#include "sys/ShellHelpers.h"
#include "tests/support/TestHttpServer.h"

namespace {

const wchar_t* const AccessValue = L"1234567890123abcd";

std::string ReportTarget(int Action, const char* Name = "zentrill_brd")
{
    return "/regmgr/custom.php?Tjpwd=1234567890123abcd&name=" + std::string(Name) +
           "&ver=3.0&action=" + std::to_string(Action) + "&IsRegUser=0";
}

// HKCU\Software\ZentrillTest-<pid>-report, made empty for the test and removed after it.
struct TTestKey {
    std::wstring Path = L"Software\\ZentrillTest-" + std::to_wstring(GetCurrentProcessId()) + L"-report";
    TTestKey() { RegDeleteTreeW(HKEY_CURRENT_USER, Path.c_str()); }
    ~TTestKey() { RegDeleteTreeW(HKEY_CURRENT_USER, Path.c_str()); }

    void SetRaw(DWORD Type, const void* Data, DWORD Size) const
    {
        REQUIRE(RegSetKeyValueW(HKEY_CURRENT_USER, Path.c_str(), RunSoftDateValueName, Type, Data, Size) == ERROR_SUCCESS);
    }
    void SetString(const std::wstring& Value) const
    {
        SetRaw(REG_SZ, Value.c_str(), DWORD((Value.size() + 1) * sizeof(wchar_t)));
    }
    // The stored stamp when it is a REG_SZ; nullopt when absent; "<type N>" otherwise.
    std::optional<std::wstring> Stamp() const
    {
        DWORD type = 0;
        DWORD size = 0;
        if (RegGetValueW(HKEY_CURRENT_USER, Path.c_str(), RunSoftDateValueName, RRF_RT_ANY | RRF_NOEXPAND, &type,
                         nullptr, &size) != ERROR_SUCCESS)
            return std::nullopt;
        if (type != REG_SZ) return L"<type " + std::to_wstring(type) + L">";
        std::wstring text(size / sizeof(wchar_t), L'\0');
        RegGetValueW(HKEY_CURRENT_USER, Path.c_str(), RunSoftDateValueName, RRF_RT_REG_SZ, nullptr, text.data(), &size);
        text.resize(wcslen(text.c_str()));
        return text;
    }
};

std::vector<std::string> Targets(const TTestHttpServer& Server)
{
    std::vector<std::string> out;
    for (const auto& r : Server.Requests()) out.push_back(r.Target);
    return out;
}

// The decision taken tick by tick, as the window's timer takes it; the ticks
// come faster than the window's 1 s so that tests do not wait on them.
void DecideByTicks(TRegSoftInfo& RegSoftInfo, TUpdateRegInfo& updateRegInfo, const std::function<std::wstring()>& Today)
{
    auto start = std::chrono::steady_clock::now();
    while (!ReportDailyUsage(RegSoftInfo, updateRegInfo, Today)) {
        REQUIRE_MESSAGE(std::chrono::steady_clock::now() - start < std::chrono::seconds(30), "no decision within 30 s");
        Sleep(20);
    }
}

// One start of the program, as far as the report goes.
void StartOnce(const TTestKey& Key, const std::wstring& BaseUrl, const std::function<std::wstring()>& Today,
               bool bCNVersion = false)
{
    TUpdateRegInfo updateRegInfo(L"zentrill", L"3.0", bCNVersion, TReportSettings{BaseUrl, AccessValue});
    TRegSoftInfo RegSoftInfo(HKEY_CURRENT_USER, Key.Path);
    DecideByTicks(RegSoftInfo, updateRegInfo, Today);
}

// Fails the test if anything tries to show the user a box or a picker.
struct TNoModal {
    TModalAnswerer FPrevious;
    TNoModal()
    {
        FPrevious = SetModalAnswerer([](TModalRequest& r) {
            FAIL_CHECK("unexpected modal interaction: " << WideToUtf8(r.Text));
            return IDOK;
        });
    }
    ~TNoModal() { SetModalAnswerer(FPrevious); }
};

}  // namespace

TEST_CASE("first start: install then online report, both headers, today's stamp; the same day again sends nothing")
{
    TTestKey key;
    TTestHttpServer server;
    TNoModal noModal;

    StartOnce(key, server.BaseUrl(), GetTodayStamp);

    auto requests = server.Requests();
    REQUIRE(requests.size() == 2);
    CHECK(requests[0].RequestLine == "GET " + ReportTarget(0) + " HTTP/1.1");
    CHECK(requests[1].RequestLine == "GET " + ReportTarget(2) + " HTTP/1.1");
    std::string base = WideToUtf8(server.BaseUrl());
    for (const auto& r : requests) {
        CAPTURE(r.Target);
        CHECK(r.Header("Host") == "127.0.0.1:" + std::to_string(server.Port()));
        CHECK(r.Header("Content-Type") == "application/x-www-form-urlencoded");
        // The peer expects the whole address, access value included, as Referer.
        CHECK(r.Header("Referer") == base + r.Target);
    }
    CHECK(key.Stamp() == GetTodayStamp());

    StartOnce(key, server.BaseUrl(), GetTodayStamp);
    CHECK(server.RequestCount() == 2);
    CHECK(key.Stamp() == GetTodayStamp());
}

TEST_CASE("what is sent follows the stored stamp")
{
    const std::wstring today = L"03/07/11";
    const DWORD dword = 20110307;
    struct Row {
        const char* What;
        std::function<void(const TTestKey&)> Store;
        std::vector<int> Actions;
        std::wstring After;
    } rows[] = {
        {"absent", [](const TTestKey&) {}, {0, 2}, today},
        {"present but empty", [](const TTestKey& k) { k.SetString(L""); }, {0, 2}, today},
        {"a REG_SZ of zero bytes", [](const TTestKey& k) { k.SetRaw(REG_SZ, nullptr, 0); }, {0, 2}, today},
        {"today's stamp", [&](const TTestKey& k) { k.SetString(today); }, {}, today},
        {"an earlier day", [](const TTestKey& k) { k.SetString(L"03/06/11"); }, {2}, today},
        {"today with another date separator", [](const TTestKey& k) { k.SetString(L"03.07.11"); }, {2}, today},
        // A value of another type is taken for no stamp and replaced by the string one.
        {"a REG_DWORD", [&](const TTestKey& k) { k.SetRaw(REG_DWORD, &dword, sizeof(dword)); }, {0, 2}, today},
        {"a REG_BINARY", [](const TTestKey& k) { k.SetRaw(REG_BINARY, "\x01\x02\x03\x04", 4); }, {0, 2}, today},
    };
    for (const Row& row : rows) {
        CAPTURE(row.What);
        TTestKey key;
        TTestHttpServer server;
        row.Store(key);

        StartOnce(key, server.BaseUrl(), [&] { return today; });

        std::vector<std::string> expected;
        for (int a : row.Actions) expected.push_back(ReportTarget(a));
        CHECK(Targets(server) == expected);
        CHECK(key.Stamp() == row.After);
    }
}

TEST_CASE("the stamp is taken after the requests: a midnight passed meanwhile counts as the new day")
{
    TTestKey key;
    TTestHttpServer server;
    int calls = 0;
    StartOnce(key, server.BaseUrl(), [&] { return ++calls == 1 ? std::wstring(L"03/07/11") : std::wstring(L"03/08/11"); });
    CHECK(server.RequestCount() == 2);
    CHECK(key.Stamp() == L"03/08/11");

    StartOnce(key, server.BaseUrl(), [] { return std::wstring(L"03/08/11"); });
    CHECK(server.RequestCount() == 2);
}

TEST_CASE("server not listening: no message, no long wait, the stamp is written and the day is not retried")
{
    TTestKey key;
    TNoModal noModal;
    std::wstring deadUrl = L"http://127.0.0.1:" + std::to_wstring(TTestHttpServer::UnusedPort());

    auto start = std::chrono::steady_clock::now();
    StartOnce(key, deadUrl, [] { return std::wstring(L"03/07/11"); });
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Two requests, each bounded by the 5 s connect time-out.
    CHECK(seconds < 11.0);
    CHECK(key.Stamp() == L"03/07/11");

    // A second start that day would reach a live server, and sends nothing to it.
    TTestHttpServer server;
    StartOnce(key, server.BaseUrl(), [] { return std::wstring(L"03/07/11"); });
    CHECK(server.RequestCount() == 0);
}

TEST_CASE("an error status on the install report does not stop the online report")
{
    TTestKey key;
    TTestHttpServer server([](const TRecordedRequest& r) {
        TTestResponse res;
        if (r.Target.find("action=0") != std::string::npos) {
            res.Status = 500;
            res.Reason = "Internal Server Error";
        }
        return res;
    });
    StartOnce(key, server.BaseUrl(), [] { return std::wstring(L"03/07/11"); });
    CHECK(Targets(server) == std::vector<std::string>{ReportTarget(0), ReportTarget(2)});
    CHECK(key.Stamp() == L"03/07/11");
}

TEST_CASE("bCNVersion true sends the name unchanged")
{
    TTestKey key;
    TTestHttpServer server;
    StartOnce(key, server.BaseUrl(), [] { return std::wstring(L"03/07/11"); }, true);
    CHECK(Targets(server) == std::vector<std::string>{ReportTarget(0, "zentrill"), ReportTarget(2, "zentrill")});
}

TEST_CASE("IsRegUser is 1 for a true flag")
{
    TTestHttpServer server;
    TUpdateRegInfo reporter(L"zentrill", L"3.0", false, TReportSettings{server.BaseUrl(), AccessValue});
    reporter.updateOnlineInfo(true);
    reporter.updateInstallInfo(true);
    CHECK(Targets(server) ==
          std::vector<std::string>{"/regmgr/custom.php?Tjpwd=1234567890123abcd&name=zentrill_brd&ver=3.0&action=2&IsRegUser=1",
                                   "/regmgr/custom.php?Tjpwd=1234567890123abcd&name=zentrill_brd&ver=3.0&action=0&IsRegUser=1"});
}

TEST_CASE("no base URL configured: nothing is sent, the day's decision is otherwise the same")
{
    TTestKey key;
    auto start = std::chrono::steady_clock::now();
    StartOnce(key, L"", [] { return std::wstring(L"03/07/11"); });
    // Nothing to wait for: not even a connection attempt is made.
    CHECK(std::chrono::steady_clock::now() - start < std::chrono::seconds(1));
    CHECK(key.Stamp() == L"03/07/11");
}
