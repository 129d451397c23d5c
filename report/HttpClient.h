// The HTTP client the usage reporter sends through: a GET of a full URL over
// WinHTTP into an in-memory stream, following redirects, with the two request
// headers the reporter sets, one deadline for the whole request, a cap on the
// body kept, and an error for every failure. Also the one reading of a URL
// that the report code uses (WinHTTP's own).
#pragma once

#include <windows.h>
#include <winhttp.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

#include "base/Classes.h"
#include "base/Exception.h"
#include "base/Streams.h"
#include "base/WinHandles.h"

// A request that did not end in a 2xx answer. ResponseCode is the final HTTP
// status, or 0 when no answer came at all (resolution, connection, time-out).
// The message never holds the URL: report addresses carry an access value.
class EHttpError : public Exception {
public:
    EHttpError(std::wstring Message, int ResponseCode) : Exception(std::move(Message)), FResponseCode(ResponseCode) {}
    int ResponseCode() const noexcept { return FResponseCode; }

private:
    int FResponseCode;
};

// A URL as WinHTTP reads it (WinHttpCrackUrl). Requests are sent, origins
// compared and redirects resolved from this one reading, so that none of
// them can disagree with where WinHTTP really sends a request: in
// "http://a:1?@b:2/" the host is b, port 2, whatever a reader of its own
// would stop at.
struct THttpUrl {
    INTERNET_SCHEME Scheme = 0;
    std::wstring SchemeName;  // as written
    std::wstring HostName;
    INTERNET_PORT Port = 0;  // the scheme's default when none is written
    std::wstring UrlPath;    // may be empty
    std::wstring ExtraInfo;  // "?query#fragment", may be empty

    // False when WinHTTP cannot read URL (not http or https, malformed, relative).
    static bool Crack(const std::wstring& URL, THttpUrl& Parts);
    // "scheme://host", with ":port" only when it is not the scheme's default.
    std::wstring Origin() const;
    // Same scheme, host (ASCII letter case ignored) and port.
    bool SameOrigin(const THttpUrl& Other) const;
};

// Location of a redirect resolved against the URL that answered with it.
std::wstring ResolveRedirectLocation(const std::wstring& BaseURL, const std::wstring& Location);

// The headers a caller sets before a request; empty means "not sent".
class THttpRequestHeaders {
public:
    const std::wstring& ContentType() const { return FContentType; }
    void SetContentType(const std::wstring& Value) { FContentType = Value; }
    const std::wstring& Referer() const { return FReferer; }
    void SetReferer(const std::wstring& Value) { FReferer = Value; }

private:
    std::wstring FContentType;
    std::wstring FReferer;
};

// Owns one WinHTTP handle and closes it once.
class TWinHttpHandle {
public:
    TWinHttpHandle() = default;
    explicit TWinHttpHandle(HINTERNET Handle) : FHandle(Handle) {}
    ~TWinHttpHandle() { Reset(); }
    TWinHttpHandle(const TWinHttpHandle&) = delete;
    TWinHttpHandle& operator=(const TWinHttpHandle&) = delete;
    TWinHttpHandle(TWinHttpHandle&& Other) noexcept : FHandle(Other.FHandle) { Other.FHandle = nullptr; }
    TWinHttpHandle& operator=(TWinHttpHandle&& Other) noexcept;

    HINTERNET Get() const { return FHandle; }
    explicit operator bool() const { return FHandle != nullptr; }
    void Reset(HINTERNET Handle = nullptr);

private:
    HINTERNET FHandle = nullptr;
};

struct THttpTransfer;

// HTTP/1.1, no proxy. One session per client, opened on the first request and
// reused for every later one, so connections to the same server are kept.
//
// The network waits of a request run on a thread of their own while Get
// waits for them up to the deadline: WinHTTP under Wine cannot be cut short
// (closing a handle does not end a blocked receive, and every byte restarts
// the receive time-out), so a request past its deadline is left to end by
// itself, touching nothing but its own handles and buffer.
class THttpClient : public TObject {
public:
    THttpClient();
    std::wstring ClassName() const override { return L"THttpClient"; }

    bool HandleRedirects() const { return FbHandleRedirects; }
    void SetHandleRedirects(bool Value) { FbHandleRedirects = Value; }
    // Redirects followed in one Get before it gives up with an error.
    int RedirectMaximum() const { return FRedirectMaximum; }
    void SetRedirectMaximum(int Value) { FRedirectMaximum = Value; }

    // Milliseconds; they apply to requests made after they are set. The
    // connect, send and receive time-outs bound each wait; the deadline bounds
    // a whole Get, from its first connect to the last byte kept, redirects included.
    int ConnectTimeout() const { return FConnectTimeout; }
    void SetConnectTimeout(int Value) { FConnectTimeout = Value; }
    int SendTimeout() const { return FSendTimeout; }
    void SetSendTimeout(int Value) { FSendTimeout = Value; }
    int ReceiveTimeout() const { return FReceiveTimeout; }
    void SetReceiveTimeout(int Value) { FReceiveTimeout = Value; }
    int Deadline() const { return FDeadline; }
    void SetDeadline(int Value) { FDeadline = Value; }
    // Bytes of the final answer's body that Get keeps; the rest is never read.
    size_t MaxBodySize() const { return FMaxBodySize; }
    void SetMaxBodySize(size_t Value) { FMaxBodySize = Value; }

    THttpRequestHeaders& Request() { return FRequest; }
    // The status of the last answer received, 0 before any.
    int ResponseCode() const { return FResponseCode; }

    // GETs URL (http:// or https://) and appends the final answer's body, at
    // most MaxBodySize bytes of it, to Response. Raises EHttpError on any
    // transport failure, on too many redirects, past the deadline, after
    // Abort, and on a final status outside 200..299.
    void Get(const std::wstring& URL, TStream& Response);

    // From any thread: a Get under way gives up at once, and every later one
    // fails at once. For an owner that is going away.
    void Abort();

private:
    using TClock = std::chrono::steady_clock;

    // Sends one GET without following anything; returns the status and, for
    // a redirect, its Location. The body goes to Response only for a 2xx.
    int GetOnce(const THttpUrl& URL, TStream& Response, std::wstring& Location, bool bSendReferer,
                TClock::time_point Until);
    // Waits for Transfer until Until or Abort; false when it did not end in time.
    bool WaitFor(THttpTransfer& Transfer, TClock::time_point Until);
    HINTERNET Session();

    bool FbHandleRedirects = false;
    int FRedirectMaximum = 15;
    int FConnectTimeout = 5000;
    int FSendTimeout = 5000;
    int FReceiveTimeout = 5000;
    // A report to a working server takes well under a second; five seconds
    // leave room for a slow line, and the window does not wait on them anyway.
    int FDeadline = 5000;
    // The reporter never looks at the answer; a few KiB are more than any
    // thank-you page, and an endless body costs no memory.
    size_t FMaxBodySize = 4096;
    THttpRequestHeaders FRequest;
    int FResponseCode = 0;
    TWinHttpHandle FSession;
    std::atomic<bool> FbAborted{false};
    TKernelHandle FAbortEvent;
};
