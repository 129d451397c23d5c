// The usage reporter: builds the install and the daily online report
// addresses and sends them through its own HTTP client, never reporting a
// failure, on the caller's thread or, for the day's pair, on a thread of its
// own; plus the two settings it is configured with.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "base/Classes.h"
#include "report/HttpClient.h"

// Where the reports go. Both come from the machine's zentrill.ini, never
// from the source tree; the access value is a secret and is only ever put
// into the report requests themselves.
struct TReportSettings {
    std::wstring ReportBaseUrl;      // scheme and host, e.g. http://host; empty = send nothing
    std::wstring ReportAccessValue;  // the Tjpwd query value
};

// zentrill.ini beside the executable.
std::wstring ReportSettingsFileName();
// Section [Report], keys BaseUrl and AccessValue; a missing file or key gives "".
// The file is read as UTF-8 when it is UTF-8 (with or without a byte-order
// mark), as UTF-16 after a UTF-16 mark, and in the ANSI code page otherwise.
TReportSettings ReadReportSettings(const std::wstring& IniFileName);

class TUpdateRegInfo : public TObject {
public:
    // Settings from ReportSettingsFileName(), read once here at start-up.
    TUpdateRegInfo(const std::wstring& softName, const std::wstring& softVer, bool bCNVersion);
    TUpdateRegInfo(const std::wstring& softName, const std::wstring& softVer, bool bCNVersion,
                   TReportSettings Settings);
    // Gives up a request under way at once rather than waiting for it.
    ~TUpdateRegInfo() override;
    TUpdateRegInfo(const TUpdateRegInfo&) = delete;
    TUpdateRegInfo& operator=(const TUpdateRegInfo&) = delete;

    std::wstring ClassName() const override { return L"TUpdateRegInfo"; }

    const std::wstring& SoftName() const { return FSoftName; }
    const std::wstring& SoftVer() const { return FSoftVer; }

    // The install report (action 0) and the daily online report (action 2);
    // IsRegUser is "1" for a true flag. Neither raises; with no base URL
    // configured neither sends anything.
    void updateInstallInfo(bool flag);
    void updateOnlineInfo(bool flag);

    // One GET of URL; the answer's body as text, or "" on any failure.
    std::wstring SendReportRequest(const std::wstring& URL);
    // Milliseconds one report request may take in all (its client's
    // deadline, which bounds every wait in it); for requests made after it is
    // set. Tests that only need a deadline to pass shorten it.
    int RequestDeadline() const { return FIdhttp->Deadline(); }
    void SetRequestDeadline(int Value) { FIdhttp->SetDeadline(Value); }

    // The day's reports, sent so that the window never waits on the network:
    // on a thread of their own, the install report first when bInstall, then
    // the online report, each with false. Returns at once; with no base URL
    // configured there is nothing to wait for and they count as sent at once.
    void StartDailyReports(bool bInstall);
    enum class TDailyReports { NotStarted, Sending, Sent };
    // Sent once both requests have ended, whatever their outcome.
    TDailyReports DailyReports() const { return FDailyReports; }

private:
    void SendReport(const wchar_t* Tail, bool flag);

    std::wstring FSoftName;
    std::wstring FSoftVer;
    std::unique_ptr<THttpClient> FIdhttp;
    TReportSettings FSettings;
    std::atomic<TDailyReports> FDailyReports{TDailyReports::NotStarted};
    std::thread FDailyThread;
};
