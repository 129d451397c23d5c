// The HTTP client the usage reporter sends through: a GET of a full URL over
// WinHTTP into an in-memory stream, following redirects, with the two request
// headers the reporter sets, and an error for every failure.
#pragma once

#include <windows.h>
#include <winhttp.h>

#include <string>

#include "ui/toolkit/Classes.h"
#include "ui/toolkit/Exception.h"
#include "ui/toolkit/Streams.h"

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

// HTTP/1.1, no proxy. One session per client, opened on the first request and
// reused for every later one, so connections to the same server are kept.
class THttpClient : public TObject {
public:
    THttpClient() = default;
    std::wstring ClassName() const override { return L"THttpClient"; }

    bool HandleRedirects() const { return FbHandleRedirects; }
    void SetHandleRedirects(bool Value) { FbHandleRedirects = Value; }
    // Redirects followed in one Get before it gives up with an error.
    int RedirectMaximum() const { return FRedirectMaximum; }
    void SetRedirectMaximum(int Value) { FRedirectMaximum = Value; }

    // Milliseconds; they apply to requests made after they are set.
    int ConnectTimeout() const { return FConnectTimeout; }
    void SetConnectTimeout(int Value) { FConnectTimeout = Value; }
    int SendTimeout() const { return FSendTimeout; }
    void SetSendTimeout(int Value) { FSendTimeout = Value; }
    int ReceiveTimeout() const { return FReceiveTimeout; }
    void SetReceiveTimeout(int Value) { FReceiveTimeout = Value; }

    THttpRequestHeaders& Request() { return FRequest; }
    // The status of the last answer received, 0 before any.
    int ResponseCode() const { return FResponseCode; }

    // GETs URL (http:// or https://) and appends the final answer's body to
    // Response. Raises EHttpError on any transport failure, on too many
    // redirects and on a final status outside 200..299.
    void Get(const std::wstring& URL, TStream& Response);

private:
    // Sends one GET without following anything; returns the status and, for
    // a redirect, its Location. The body goes to Response only for a 2xx.
    int GetOnce(const std::wstring& URL, TStream& Response, std::wstring& Location, bool bSendReferer);
    HINTERNET Session();

    bool FbHandleRedirects = false;
    int FRedirectMaximum = 15;
    // Report requests run on the GUI thread: a dead server may cost seconds, never minutes.
    int FConnectTimeout = 5000;
    int FSendTimeout = 5000;
    int FReceiveTimeout = 5000;
    THttpRequestHeaders FRequest;
    int FResponseCode = 0;
    TWinHttpHandle FSession;
};

// Location of a redirect resolved against the URL that answered with it.
std::wstring ResolveRedirectLocation(const std::wstring& BaseURL, const std::wstring& Location);
