#include "report/HttpClient.h"

#include <cwctype>
#include <vector>

TWinHttpHandle& TWinHttpHandle::operator=(TWinHttpHandle&& Other) noexcept
{
    if (this != &Other) {
        Reset(Other.FHandle);
        Other.FHandle = nullptr;
    }
    return *this;
}

void TWinHttpHandle::Reset(HINTERNET Handle)
{
    if (FHandle) WinHttpCloseHandle(FHandle);
    FHandle = Handle;
}

namespace {

[[noreturn]] void RaiseTransport(const wchar_t* Step)
{
    DWORD code = GetLastError();
    throw EHttpError(Format(L"HTTP %s failed (error %lu)", Step, static_cast<unsigned long>(code)), 0);
}

bool IsRedirectStatus(int Status)
{
    return Status == 301 || Status == 302 || Status == 303 || Status == 307 || Status == 308;
}

// Length of a leading "scheme:" (letters, digits, + - .), 0 when there is none.
size_t SchemeLength(const std::wstring& S)
{
    if (S.empty() || !iswalpha(S[0])) return 0;
    for (size_t i = 1; i < S.size(); ++i) {
        wchar_t c = S[i];
        if (c == L':') return i;
        if (!(iswalnum(c) || c == L'+' || c == L'-' || c == L'.')) return 0;
    }
    return 0;
}

// Scheme and authority ("http://host:port") of an absolute URL, scheme in lower case.
std::wstring UrlOrigin(const std::wstring& URL)
{
    size_t schemeEnd = SchemeLength(URL);
    size_t authorityStart = schemeEnd + 1;
    if (URL.compare(authorityStart, 2, L"//") == 0) authorityStart += 2;
    size_t pathStart = URL.find_first_of(L"/?#", authorityStart);
    std::wstring origin = URL.substr(0, pathStart);
    for (size_t i = 0; i < schemeEnd; ++i) origin[i] = wchar_t(towlower(origin[i]));
    return origin;
}

}  // namespace

std::wstring ResolveRedirectLocation(const std::wstring& BaseURL, const std::wstring& Location)
{
    if (SchemeLength(Location) > 0) return Location;
    size_t schemeEnd = SchemeLength(BaseURL);  // index of the ':'
    std::wstring scheme = BaseURL.substr(0, schemeEnd + 1);
    if (Location.rfind(L"//", 0) == 0) return scheme + Location;

    size_t authorityStart = schemeEnd + 1;
    if (BaseURL.compare(authorityStart, 2, L"//") == 0) authorityStart += 2;
    size_t pathStart = BaseURL.find_first_of(L"/?#", authorityStart);
    if (pathStart == std::wstring::npos) pathStart = BaseURL.size();
    std::wstring origin = BaseURL.substr(0, pathStart);
    if (!Location.empty() && Location[0] == L'/') return origin + Location;

    size_t queryStart = BaseURL.find_first_of(L"?#", pathStart);
    std::wstring path = BaseURL.substr(pathStart, queryStart == std::wstring::npos ? std::wstring::npos : queryStart - pathStart);
    if (path.empty()) path = L"/";
    if (!Location.empty() && Location[0] == L'?') return origin + path + Location;
    return origin + path.substr(0, path.rfind(L'/') + 1) + Location;
}

HINTERNET THttpClient::Session()
{
    if (!FSession) {
        FSession.Reset(WinHttpOpen(L"Zentrill", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                   WINHTTP_NO_PROXY_BYPASS, 0));
        if (!FSession) RaiseTransport(L"session");
    }
    return FSession.Get();
}

void THttpClient::Get(const std::wstring& URL, TStream& Response)
{
    std::wstring current = URL;
    // The Referer carries the whole first URL, access value included: it goes
    // only to the origin it was meant for, never to wherever a redirect points.
    const std::wstring origin = UrlOrigin(URL);
    int redirects = 0;
    for (;;) {
        std::wstring location;
        int status = GetOnce(current, Response, location, UrlOrigin(current) == origin);
        FResponseCode = status;
        if (status >= 200 && status <= 299) return;
        if (FbHandleRedirects && IsRedirectStatus(status) && !location.empty()) {
            if (++redirects > FRedirectMaximum)
                throw EHttpError(Format(L"Too many redirects (more than %d)", FRedirectMaximum), status);
            current = ResolveRedirectLocation(current, location);
            continue;
        }
        throw EHttpError(Format(L"HTTP status %d", status), status);
    }
}

int THttpClient::GetOnce(const std::wstring& URL, TStream& Response, std::wstring& Location, bool bSendReferer)
{
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    parts.dwSchemeLength = DWORD(-1);
    parts.dwHostNameLength = DWORD(-1);
    parts.dwUrlPathLength = DWORD(-1);
    parts.dwExtraInfoLength = DWORD(-1);
    if (!WinHttpCrackUrl(URL.c_str(), DWORD(URL.size()), 0, &parts)) RaiseTransport(L"address");
    std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring object = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                          std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (object.empty()) object = L"/";
    bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

    HINTERNET session = Session();
    // Applied per request so that a change of the properties takes effect at once.
    if (!WinHttpSetTimeouts(session, 0, FConnectTimeout, FSendTimeout, FReceiveTimeout)) RaiseTransport(L"time-outs");

    TWinHttpHandle connection(WinHttpConnect(session, host.c_str(), parts.nPort, 0));
    if (!connection) RaiseTransport(L"connect");

    static const wchar_t* const acceptTypes[] = {L"text/html", L"*/*", nullptr};
    TWinHttpHandle request(WinHttpOpenRequest(connection.Get(), L"GET", object.c_str(), nullptr, WINHTTP_NO_REFERER,
                                              const_cast<const wchar_t**>(acceptTypes), secure ? WINHTTP_FLAG_SECURE : 0));
    if (!request) RaiseTransport(L"request");
    if (!WinHttpSetTimeouts(request.Get(), 0, FConnectTimeout, FSendTimeout, FReceiveTimeout)) RaiseTransport(L"time-outs");
    // Waiting for the answer's headers has a time-out of its own, which Wine
    // leaves unlimited unless it is set.
    DWORD responseTimeout = DWORD(FReceiveTimeout);
    if (!WinHttpSetOption(request.Get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseTimeout, sizeof(responseTimeout)))
        RaiseTransport(L"time-outs");

    // Redirects are followed here, not by WinHTTP, so that the limit and the
    // error for too many are ours on every system.
    DWORD disable = WINHTTP_DISABLE_REDIRECTS;
    if (!WinHttpSetOption(request.Get(), WINHTTP_OPTION_DISABLE_FEATURE, &disable, sizeof(disable)))
        RaiseTransport(L"options");

    std::wstring headers;
    if (!FRequest.ContentType().empty()) headers += L"Content-Type: " + FRequest.ContentType() + L"\r\n";
    // As a header of our own: Wine drops the referrer given to WinHttpOpenRequest.
    if (bSendReferer && !FRequest.Referer().empty()) headers += L"Referer: " + FRequest.Referer() + L"\r\n";
    if (!WinHttpSendRequest(request.Get(), headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                            headers.empty() ? 0 : DWORD(-1), WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
        RaiseTransport(L"send");
    if (!WinHttpReceiveResponse(request.Get(), nullptr)) RaiseTransport(L"receive");

    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!WinHttpQueryHeaders(request.Get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        RaiseTransport(L"status");

    if (IsRedirectStatus(int(status))) {
        DWORD bytes = 0;
        WinHttpQueryHeaders(request.Get(), WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX,
                            WINHTTP_NO_OUTPUT_BUFFER, &bytes, WINHTTP_NO_HEADER_INDEX);
        if (GetLastError() == ERROR_INSUFFICIENT_BUFFER && bytes > 0) {
            std::vector<wchar_t> buf(bytes / sizeof(wchar_t) + 1);
            if (WinHttpQueryHeaders(request.Get(), WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX,
                                    buf.data(), &bytes, WINHTTP_NO_HEADER_INDEX))
                Location.assign(buf.data(), bytes / sizeof(wchar_t));
        }
    }
    if (status < 200 || status > 299) return int(status);

    std::vector<char> chunk(8192);
    for (;;) {
        DWORD read = 0;
        if (!WinHttpReadData(request.Get(), chunk.data(), DWORD(chunk.size()), &read)) RaiseTransport(L"read");
        if (read == 0) break;
        Response.Write(chunk.data(), read);
    }
    return int(status);
}
