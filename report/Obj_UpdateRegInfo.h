// The usage reporter: builds the install and the daily online report
// addresses and sends them through its own HTTP client, never reporting a
// failure; plus the two settings it is configured with.
#pragma once

#include <memory>
#include <string>

#include "report/HttpClient.h"
#include "ui/toolkit/Classes.h"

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
TReportSettings ReadReportSettings(const std::wstring& IniFileName);

class TUpdateRegInfo : public TObject {
public:
    // Settings from ReportSettingsFileName(), read once here at start-up.
    TUpdateRegInfo(const std::wstring& softName, const std::wstring& softVer, bool bCNVersion);
    TUpdateRegInfo(const std::wstring& softName, const std::wstring& softVer, bool bCNVersion,
                   TReportSettings Settings);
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

private:
    void SendReport(const wchar_t* Tail, bool flag);

    std::wstring FSoftName;
    std::wstring FSoftVer;
    std::unique_ptr<THttpClient> FIdhttp;
    TReportSettings FSettings;
};
