#include "report/Obj_UpdateRegInfo.h"

#include <windows.h>

#include <vector>

#include "base/Streams.h"
#include "base/Strings.h"
#include "base/SysUtils.h"
#include "base/WinHandles.h"
#include "fs/FileSystem.h"

namespace {

const wchar_t* const ReportPath = L"/regmgr/custom.php";
const wchar_t* const InstallTail = L"&name=%s&ver=%s&action=0&IsRegUser=%s";
const wchar_t* const OnlineTail = L"&name=%s&ver=%s&action=2&IsRegUser=%s";

// The ini rules of GetPrivateProfileStringW, which cannot be told a file's
// encoding: "[section]" lines, "key=value" lines with both sides trimmed and
// one pair of enclosing quotes taken off the value, names matched without
// regard to ASCII case, the first section and key of a name winning, ";"
// lines ignored.
std::wstring IniValue(const std::vector<std::wstring>& Lines, const std::wstring& Section, const std::wstring& Key)
{
    auto trim = [](const std::wstring& S) {
        size_t b = S.find_first_not_of(L" \t");
        if (b == std::wstring::npos) return std::wstring();
        return S.substr(b, S.find_last_not_of(L" \t") - b + 1);
    };
    bool inSection = false;
    for (const std::wstring& raw : Lines) {
        std::wstring line = trim(raw);
        if (line.empty() || line[0] == L';') continue;
        if (line[0] == L'[') {
            // Only the first section of the name counts, as for the system.
            if (inSection) break;
            size_t close = line.find(L']');
            inSection = SameTextAscii(trim(line.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1)), Section);
            continue;
        }
        size_t eq = line.find(L'=');
        if (!inSection || eq == std::wstring::npos || !SameTextAscii(trim(line.substr(0, eq)), Key)) continue;
        std::wstring value = trim(line.substr(eq + 1));
        if (value.size() >= 2 && (value[0] == L'"' || value[0] == L'\'') && value.back() == value[0])
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return L"";
}

bool IsUtf8(const std::vector<uint8_t>& Bytes)
{
    return Bytes.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(Bytes.data()),
                                                int(Bytes.size()), nullptr, 0) > 0;
}

std::vector<uint8_t> ReadWholeFile(const std::wstring& FileName)
{
    TKernelHandle file = OpenPath(FileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_ATTRIBUTE_NORMAL);
    std::vector<uint8_t> bytes;
    LARGE_INTEGER size{};
    // A settings file of a few lines; anything near this is not one.
    if (!file || !GetFileSizeEx(file.Get(), &size) || size.QuadPart > 1 << 20) return bytes;
    bytes.resize(size_t(size.QuadPart));
    DWORD read = 0;
    if (!bytes.empty() && !ReadFile(file.Get(), bytes.data(), DWORD(bytes.size()), &read, nullptr)) read = 0;
    bytes.resize(read);
    return bytes;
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
    // Every editor writes UTF-8 today, often without a mark; a file that is
    // not valid UTF-8 is one of the ANSI code page, as the system would read it.
    std::vector<uint8_t> bytes = ReadWholeFile(IniFileName);
    std::vector<std::wstring> lines = SplitLines(DecodeText(bytes.data(), bytes.size(), IsUtf8(bytes) ? CP_UTF8 : CP_ACP));
    return {IniValue(lines, L"Report", L"BaseUrl"), IniValue(lines, L"Report", L"AccessValue")};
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

TUpdateRegInfo::~TUpdateRegInfo()
{
    // A request under way ends at once; the one after it fails at once.
    FIdhttp->Abort();
    if (FDailyThread.joinable()) FDailyThread.join();
}

void TUpdateRegInfo::StartDailyReports(bool bInstall)
{
    if (FDailyReports != TDailyReports::NotStarted) return;
    if (FSettings.ReportBaseUrl.empty()) {
        FDailyReports = TDailyReports::Sent;
        return;
    }
    FDailyReports = TDailyReports::Sending;
    try {
        FDailyThread = std::thread([this, bInstall] {
            try {
                if (bInstall) updateInstallInfo(false);
                updateOnlineInfo(false);
            } catch (...) {
                // Nothing of a report ever reaches the user.
            }
            FDailyReports = TDailyReports::Sent;
        });
    } catch (...) {
        // No thread, no reports: the day counts as one whose reports failed.
        FDailyReports = TDailyReports::Sent;
    }
}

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
