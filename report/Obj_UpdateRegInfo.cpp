#include "report/Obj_UpdateRegInfo.h"

#include <windows.h>

#include <vector>

#include "ui/toolkit/Streams.h"
#include "ui/toolkit/SysUtils.h"

namespace {

const wchar_t* const ReportPath = L"/regmgr/custom.php";
const wchar_t* const InstallTail = L"&name=%s&ver=%s&action=0&IsRegUser=%s";
const wchar_t* const OnlineTail = L"&name=%s&ver=%s&action=2&IsRegUser=%s";

std::wstring ReadIniString(const std::wstring& FileName, const wchar_t* Section, const wchar_t* Key)
{
    std::vector<wchar_t> buf(256);
    for (;;) {
        DWORD n = GetPrivateProfileStringW(Section, Key, L"", buf.data(), DWORD(buf.size()), FileName.c_str());
        // n == size - 1 means the value was cut to fit.
        if (n + 1 < buf.size()) return std::wstring(buf.data(), n);
        buf.resize(buf.size() * 2);
    }
}

}  // namespace

std::wstring ReportSettingsFileName()
{
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
        if (n == 0) return L"zentrill.ini";
        if (n < buf.size()) return ExtractFilePath(std::wstring(buf.data(), n)) + L"zentrill.ini";
        buf.resize(buf.size() * 2);
    }
}

TReportSettings ReadReportSettings(const std::wstring& IniFileName)
{
    return {ReadIniString(IniFileName, L"Report", L"BaseUrl"), ReadIniString(IniFileName, L"Report", L"AccessValue")};
}

TUpdateRegInfo::TUpdateRegInfo(const std::wstring& softName, const std::wstring& softVer, bool bCNVersion)
    : TUpdateRegInfo(softName, softVer, bCNVersion, ReadReportSettings(ReportSettingsFileName()))
{
}

TUpdateRegInfo::TUpdateRegInfo(const std::wstring& softName, const std::wstring& softVer, bool bCNVersion,
                               TReportSettings Settings)
    : FSoftName(softName), FSoftVer(softVer), FIdhttp(std::make_unique<THttpClient>()), FSettings(std::move(Settings))
{
    if (!bCNVersion) FSoftName += L"_brd";
}

TUpdateRegInfo::~TUpdateRegInfo() = default;

void TUpdateRegInfo::updateInstallInfo(bool flag)
{
    SendReport(InstallTail, flag);
}

void TUpdateRegInfo::updateOnlineInfo(bool flag)
{
    SendReport(OnlineTail, flag);
}

void TUpdateRegInfo::SendReport(const wchar_t* Tail, bool flag)
{
    if (FSettings.ReportBaseUrl.empty()) return;
    std::wstring flagText = flag ? L"1" : L"0";
    std::wstring URL = FSettings.ReportBaseUrl + ReportPath + L"?Tjpwd=" + FSettings.ReportAccessValue +
                       Format(Tail, FSoftName.c_str(), FSoftVer.c_str(), flagText.c_str());
    SendReportRequest(URL);
}

std::wstring TUpdateRegInfo::SendReportRequest(const std::wstring& URL)
{
    // A report is a courtesy to the maker: whatever goes wrong, the user hears nothing of it.
    try {
        TMemoryStream response;
        FIdhttp->SetHandleRedirects(true);
        FIdhttp->Request().SetContentType(L"application/x-www-form-urlencoded");
        // The peer checks the Referer against the request, access value included.
        FIdhttp->Request().SetReferer(URL);
        FIdhttp->Get(URL, response);
        const auto& bytes = response.Bytes();
        return Utf8ToWide(std::string(bytes.begin(), bytes.end()));
    } catch (...) {
        return L"";
    }
}
