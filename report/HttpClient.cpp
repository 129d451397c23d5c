#include "report/HttpClient.h"

#include <algorithm>
#include <cwctype>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/SysUtils.h"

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

[[noreturn]] void RaiseTransport(const wchar_t* Step, DWORD Code)
{
    throw EHttpError(Format(L"HTTP %s failed (error %lu)", Step, static_cast<unsigned long>(Code)), 0);
}

[[noreturn]] void RaiseTransport(const wchar_t* Step)
{
    RaiseTransport(Step, GetLastError());
}

bool IsRedirectStatus(int Status)
{
    return Status == 301 || Status == 302 || Status == 303 || Status == 307 || Status == 308;
}

// A reference that names its own scheme ("scheme:" of letters, digits, + - .)
// is taken as it stands; WinHTTP reads it, or refuses it, when it is sent.
bool HasScheme(const std::wstring& Reference)
{
    if (Reference.empty() || !iswalpha(Reference[0])) return false;
    for (wchar_t c : Reference) {
        if (c == L':') return true;
        if (!(iswalnum(c) || c == L'+' || c == L'-' || c == L'.')) return false;
    }
    return false;
}

INTERNET_PORT DefaultPort(INTERNET_SCHEME Scheme)
{
    return Scheme == INTERNET_SCHEME_HTTPS ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
}

DWORD MillisecondsLeft(std::chrono::steady_clock::time_point Until)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(Until - std::chrono::steady_clock::now()).count();
    return left > 0 ? DWORD(left) : 0;
}

}  // namespace

bool THttpUrl::Crack(const std::wstring& URL, THttpUrl& Parts)
{
    URL_COMPONENTS c{};
    c.dwStructSize = sizeof(c);
    c.dwSchemeLength = DWORD(-1);
    c.dwHostNameLength = DWORD(-1);
    c.dwUrlPathLength = DWORD(-1);
    c.dwExtraInfoLength = DWORD(-1);
    if (URL.empty() || !WinHttpCrackUrl(URL.c_str(), DWORD(URL.size()), 0, &c)) return false;
    auto part = [](const wchar_t* P, DWORD N) { return P ? std::wstring(P, N) : std::wstring(); };
    Parts.Scheme = c.nScheme;
    Parts.SchemeName = part(c.lpszScheme, c.dwSchemeLength);
    Parts.HostName = part(c.lpszHostName, c.dwHostNameLength);
    Parts.Port = c.nPort;
    Parts.UrlPath = part(c.lpszUrlPath, c.dwUrlPathLength);
    Parts.ExtraInfo = part(c.lpszExtraInfo, c.dwExtraInfoLength);
    return !Parts.HostName.empty();
}

std::wstring THttpUrl::Origin() const
{
    std::wstring origin = LowerCaseAscii(SchemeName) + L"://" + HostName;
    if (Port != DefaultPort(Scheme)) origin += L":" + std::to_wstring(Port);
    return origin;
}

bool THttpUrl::SameOrigin(const THttpUrl& Other) const
{
    return Scheme == Other.Scheme && Port == Other.Port && SameTextAscii(HostName, Other.HostName);
}

std::wstring ResolveRedirectLocation(const std::wstring& BaseURL, const std::wstring& Location)
{
    THttpUrl base;
    if (HasScheme(Location) || !THttpUrl::Crack(BaseURL, base)) return Location;
    if (Location.rfind(L"//", 0) == 0) return LowerCaseAscii(base.SchemeName) + L":" + Location;
    std::wstring origin = base.Origin();
    if (!Location.empty() && Location[0] == L'/') return origin + Location;
    std::wstring path = base.UrlPath.empty() ? L"/" : base.UrlPath;
    if (!Location.empty() && Location[0] == L'?') return origin + path + Location;
    return origin + path.substr(0, path.rfind(L'/') + 1) + Location;
}

// One request's network waits, shared by the Get that waits for them and the
// thread that does them. The thread owns the handles from the moment it
// starts; once Get has given up it ends at its next step.
struct THttpTransfer {
    TWinHttpHandle Connection;
    TWinHttpHandle Request;
    std::wstring Headers;
    size_t MaxBodySize = 0;
    TKernelHandle Done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::atomic<bool> bAbandoned{false};

    // Written by the thread before Done is set, read by Get only after.
    const wchar_t* FailedStep = nullptr;
    DWORD Error = 0;
    int Status = 0;
    std::wstring Location;
    std::string Body;

    void Run();
};

void THttpTransfer::Run()
{
    auto fail = [this](const wchar_t* Step) {
        FailedStep = Step;
        Error = GetLastError();
    };
    HINTERNET request = Request.Get();
    if (!WinHttpSendRequest(request, Headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : Headers.c_str(),
                            Headers.empty() ? 0 : DWORD(-1), WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
        return fail(L"send");
    if (bAbandoned) return;
    if (!WinHttpReceiveResponse(request, nullptr)) return fail(L"receive");
    if (bAbandoned) return;

    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                             &status, &size, WINHTTP_NO_HEADER_INDEX))
        return fail(L"status");
    Status = int(status);

    if (IsRedirectStatus(Status)) {
        DWORD bytes = 0;
        WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                            &bytes, WINHTTP_NO_HEADER_INDEX);
        if (GetLastError() == ERROR_INSUFFICIENT_BUFFER && bytes > 0) {
            std::vector<wchar_t> buf(bytes / sizeof(wchar_t) + 1);
            if (WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, buf.data(), &bytes,
                                    WINHTTP_NO_HEADER_INDEX))
                Location.assign(buf.data(), bytes / sizeof(wchar_t));
        }
    }
    if (Status < 200 || Status > 299) return;

    // Only what is kept is read: past the cap the answer is left unread and
    // the connection goes with the request handle.
    while (Body.size() < MaxBodySize && !bAbandoned) {
        char chunk[4096];
        DWORD read = 0;
        DWORD want = DWORD(std::min(sizeof(chunk), MaxBodySize - Body.size()));
        if (!WinHttpReadData(request, chunk, want, &read)) return fail(L"read");
        if (read == 0) break;
        Body.append(chunk, read);
    }
}

THttpClient::THttpClient() : FAbortEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

HINTERNET THttpClient::Session()
{
    if (!FSession) {
        FSession.Reset(WinHttpOpen(L"Zentrill", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                   WINHTTP_NO_PROXY_BYPASS, 0));
        if (!FSession) RaiseTransport(L"session");
    }
    return FSession.Get();
}

void THttpClient::Abort()
{
    FbAborted = true;
    if (FAbortEvent) SetEvent(FAbortEvent.Get());
}

void THttpClient::Get(const std::wstring& URL, TStream& Response)
{
    const auto until = TClock::now() + std::chrono::milliseconds(FDeadline);
    // The Referer carries the whole first URL, access value included: it goes
    // only to the origin it was meant for, as WinHTTP reads both addresses.
    THttpUrl first;
    bool bFirstRead = THttpUrl::Crack(URL, first);
    std::wstring current = URL;
    int redirects = 0;
    for (;;) {
        THttpUrl here;
        if (!THttpUrl::Crack(current, here)) RaiseTransport(L"address");
        std::wstring location;
        int status = GetOnce(here, Response, location, bFirstRead && here.SameOrigin(first), until);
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

bool THttpClient::WaitFor(THttpTransfer& Transfer, TClock::time_point Until)
{
    HANDLE events[] = {Transfer.Done.Get(), FAbortEvent.Get()};
    DWORD count = FAbortEvent ? 2 : 1;
    return WaitForMultipleObjects(count, events, FALSE, MillisecondsLeft(Until)) == WAIT_OBJECT_0;
}

int THttpClient::GetOnce(const THttpUrl& URL, TStream& Response, std::wstring& Location, bool bSendReferer,
                         TClock::time_point Until)
{
    if (FbAborted) throw EHttpError(L"HTTP request aborted", 0);
    DWORD left = MillisecondsLeft(Until);
    if (left == 0) throw EHttpError(Format(L"HTTP request took longer than %d ms", FDeadline), 0);

    // Handles and options are made here, where nothing waits on the network;
    // only the sending and receiving go to the transfer's thread.
    auto transfer = std::make_shared<THttpTransfer>();
    if (!transfer->Done) RaiseTransport(L"event");
    transfer->MaxBodySize = FMaxBodySize;
    transfer->Connection.Reset(WinHttpConnect(Session(), URL.HostName.c_str(), URL.Port, 0));
    if (!transfer->Connection) RaiseTransport(L"connect");

    std::wstring object = URL.UrlPath + URL.ExtraInfo;
    if (object.empty()) object = L"/";
    static const wchar_t* const acceptTypes[] = {L"text/html", L"*/*", nullptr};
    transfer->Request.Reset(WinHttpOpenRequest(transfer->Connection.Get(), L"GET", object.c_str(), nullptr,
                                               WINHTTP_NO_REFERER, const_cast<const wchar_t**>(acceptTypes),
                                               URL.Scheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
    HINTERNET request = transfer->Request.Get();
    if (!request) RaiseTransport(L"request");
    // No wait may outlast the deadline, so that a request given up on ends soon after.
    auto bounded = [left](int Timeout) { return int(Timeout > 0 ? std::min<DWORD>(DWORD(Timeout), left) : left); };
    if (!WinHttpSetTimeouts(request, bounded(FConnectTimeout), bounded(FConnectTimeout), bounded(FSendTimeout),
                            bounded(FReceiveTimeout)))
        RaiseTransport(L"time-outs");
    // Waiting for the answer's headers has a time-out of its own, which Wine
    // leaves unlimited unless it is set.
    DWORD responseTimeout = DWORD(bounded(FReceiveTimeout));
    if (!WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseTimeout, sizeof(responseTimeout)))
        RaiseTransport(L"time-outs");
    // Redirects are followed here, not by WinHTTP, so that the limit, the
    // error for too many and the Referer's origin are ours on every system.
    DWORD disable = WINHTTP_DISABLE_REDIRECTS;
    if (!WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &disable, sizeof(disable)))
        RaiseTransport(L"options");

    if (!FRequest.ContentType().empty()) transfer->Headers += L"Content-Type: " + FRequest.ContentType() + L"\r\n";
    // As a header of our own: Wine drops the referrer given to WinHttpOpenRequest.
    if (bSendReferer && !FRequest.Referer().empty()) transfer->Headers += L"Referer: " + FRequest.Referer() + L"\r\n";

    std::thread([transfer] {
        transfer->Run();
        SetEvent(transfer->Done.Get());
    }).detach();

    if (!WaitFor(*transfer, Until)) {
        transfer->bAbandoned = true;
        if (FbAborted) throw EHttpError(L"HTTP request aborted", 0);
        throw EHttpError(Format(L"HTTP request took longer than %d ms", FDeadline), 0);
    }
    if (transfer->FailedStep) RaiseTransport(transfer->FailedStep, transfer->Error);
    Location = transfer->Location;
    if (transfer->Status >= 200 && transfer->Status <= 299) Response.Write(transfer->Body.data(), int64_t(transfer->Body.size()));
    return transfer->Status;
}
