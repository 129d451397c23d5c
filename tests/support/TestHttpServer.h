// A small HTTP/1.1 server on 127.0.0.1 for tests: it listens on a port the
// system picks, records every request (request line and headers) and every
// byte received, and answers each request with what the test's handler
// returns, politely or in one of the hostile ways a client must survive.
// Connections may be kept alive.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using THttpHeaderList = std::vector<std::pair<std::string, std::string>>;

struct TRecordedRequest {
    std::string RequestLine;  // "GET /path?query HTTP/1.1", as received
    std::string Method;
    std::string Target;  // path and query, as received
    THttpHeaderList Headers;  // in the order received
    // The first header of that name (ASCII letter case ignored); "" when absent.
    std::string Header(const std::string& Name) const;
    bool HasHeader(const std::string& Name) const;
};

struct TTestResponse {
    int Status = 200;
    std::string Reason = "OK";
    THttpHeaderList Headers;
    std::string Body;
    // Reads the request and never answers it, until the client gives up.
    bool bNeverAnswer = false;

    // Hostile answers; each goes on until the client gives up or the server stops.
    // The head (status line and headers) goes out one byte every so many ms.
    unsigned SlowHeadMs = 0;
    // The head at once, then the body one byte every so many ms.
    unsigned SlowBodyMs = 0;
    // After the head, body bytes without end. The head declares no length
    // (the body runs to the close) unless Headers give a Content-Length.
    bool bEndlessBody = false;
    // That many filler header lines before the real ones.
    size_t ExtraHeaderLines = 0;

    static TTestResponse Redirect(int Status, const std::string& Location);
};

class TTestHttpServer {
public:
    // Runs on the server's threads; it must not touch the test's state unguarded.
    using THandler = std::function<TTestResponse(const TRecordedRequest&)>;

    // Without a handler every request gets 200 with the body "OK".
    explicit TTestHttpServer(THandler Handler = {});
    ~TTestHttpServer();
    TTestHttpServer(const TTestHttpServer&) = delete;
    TTestHttpServer& operator=(const TTestHttpServer&) = delete;

    uint16_t Port() const { return FPort; }
    // "http://127.0.0.1:<port>", no trailing slash.
    std::wstring BaseUrl() const;

    std::vector<TRecordedRequest> Requests() const;
    size_t RequestCount() const;
    // Everything that arrived on every connection, HTTP or not (a TLS hello too).
    std::string ReceivedBytes() const;
    // True once at least Count requests have arrived; false after TimeoutMs without.
    bool WaitForRequests(size_t Count, unsigned TimeoutMs) const;

    // A 127.0.0.1 port that nothing listened on a moment ago (bound, then released).
    static uint16_t UnusedPort();

private:
    void AcceptLoop();
    void Serve(uintptr_t Connection);
    // Sends one answer as Response asks; false when the connection is done for.
    bool Answer(uintptr_t Connection, const TTestResponse& Response, bool bClose);
    void Stop();

    THandler FHandler;
    uintptr_t FListener;
    uint16_t FPort = 0;
    std::atomic<bool> FbStopping{false};
    mutable std::mutex FLock;
    mutable std::condition_variable FArrived;
    std::vector<TRecordedRequest> FRequests;
    std::string FReceived;
    std::vector<std::thread> FWorkers;
    std::thread FAcceptor;
};
