/*
 * One thread accepts loopback connections and gives each to a worker of its own, which cuts the
 * byte stream into requests, records each one, asks the handler and sends the answer. The recorded
 * requests, the received bytes and the worker list are shared under FLock, and FArrived wakes a
 * test waiting for a count. Waits on a socket are cut into 50 ms selects followed by a look at
 * FbStopping, which lets Stop join the acceptor first and the workers after it. The handler runs
 * outside the lock, so several workers may be in it at once.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "tests/support/TestHttpServer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace {

// Changes only the bytes A to Z, so the locale has no say and non-ASCII bytes pass through.
std::string LowerAscii(std::string S)
{
    for (char& c : S)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return S;
}

std::string Trim(const std::string& S)
{
    size_t b = S.find_first_not_of(" \t");
    // Without this return a value of blanks alone would reach substr with npos as its start, which
    // throws.
    if (b == std::string::npos) return "";
    size_t e = S.find_last_not_of(" \t");
    return S.substr(b, e - b + 1);
}

// Waits for room in short slices, so that a client that stops reading without
// closing cannot hold the server's stop.
bool SendAll(SOCKET S, const std::string& Data, const std::atomic<bool>& bStopping)
{
    size_t sent = 0;
    while (sent < Data.size()) {
        fd_set writable;
        // select overwrites the set, so it is filled again on each turn.
        FD_ZERO(&writable);
        FD_SET(S, &writable);
        timeval slice{0, 50 * 1000};
        int ready = select(0, nullptr, &writable, nullptr, &slice);
        if (bStopping || ready < 0) return false;
        if (ready == 0) continue;
        // send may take fewer bytes than offered, so sent moves by what it reports. With at most
        // 64 KiB offered at a time, a 1 MiB body needs at least 16 turns.
        int n = send(S, Data.data() + sent, int(std::min<size_t>(Data.size() - sent, 64 * 1024)), 0);
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return true;
}

// Parses the head of one request; false when it is not HTTP.
bool ParseHead(const std::string& Head, TRecordedRequest& Request)
{
    size_t lineEnd = Head.find("\r\n");
    Request.RequestLine = Head.substr(0, lineEnd);
    size_t sp1 = Request.RequestLine.find(' ');
    size_t sp2 = Request.RequestLine.rfind(' ');
    // The target lies between the first and the last space: "GET /a b HTTP/1.1" gives "/a b". With
    // a single space both searches find the same place and the request is refused.
    if (sp1 == std::string::npos || sp2 == sp1) return false;
    Request.Method = Request.RequestLine.substr(0, sp1);
    Request.Target = Request.RequestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t pos = lineEnd == std::string::npos ? Head.size() : lineEnd + 2;
    while (pos < Head.size()) {
        size_t end = Head.find("\r\n", pos);
        // Serve cuts the head off before its blank line, so the last header has no CRLF. It ends
        // at the end of the text, and end + 2 then stops the loop.
        if (end == std::string::npos) end = Head.size();
        std::string line = Head.substr(pos, end - pos);
        size_t colon = line.find(':');
        if (colon != std::string::npos) Request.Headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
        pos = end + 2;
    }
    return true;
}

// Winsock counts its startups, so the separate static objects in the constructor and in UnusedPort
// each pair one startup with one cleanup.
struct TWinsock {
    TWinsock()
    {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
    }
    ~TWinsock() { WSACleanup(); }
};

}  // namespace

std::string TRecordedRequest::Header(const std::string& Name) const
{
    std::string key = LowerAscii(Name);
    for (const auto& [name, value] : Headers)
        if (LowerAscii(name) == key) return value;
    return "";
}

// Tells an absent header from one with an empty value; Header returns "" for both.
bool TRecordedRequest::HasHeader(const std::string& Name) const
{
    std::string key = LowerAscii(Name);
    for (const auto& h : Headers)
        if (LowerAscii(h.first) == key) return true;
    return false;
}

// The body stays empty, so Answer declares a Content-Length of 0 and the connection can carry the
// next request.
TTestResponse TTestResponse::Redirect(int Status, const std::string& Location)
{
    TTestResponse r;
    r.Status = Status;
    r.Reason = "Redirect";
    r.Headers.emplace_back("Location", Location);
    return r;
}

TTestHttpServer::TTestHttpServer(THandler Handler) : FHandler(std::move(Handler)), FListener(uintptr_t(INVALID_SOCKET))
{
    static TWinsock winsock;  // once per process, released at exit
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    int len = sizeof(addr);
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(s, 16) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        // A constructor that throws gets no destructor call, so the socket is closed here.
        closesocket(s);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    FListener = uintptr_t(s);
    FPort = ntohs(addr.sin_port);
    // Started last, because AcceptLoop reads FListener as soon as it runs.
    FAcceptor = std::thread([this] { AcceptLoop(); });
}

TTestHttpServer::~TTestHttpServer()
{
    Stop();
}

std::wstring TTestHttpServer::BaseUrl() const
{
    return L"http://127.0.0.1:" + std::to_wstring(FPort);
}

std::vector<TRecordedRequest> TTestHttpServer::Requests() const
{
    std::lock_guard<std::mutex> guard(FLock);
    return FRequests;
}

std::string TTestHttpServer::ReceivedBytes() const
{
    std::lock_guard<std::mutex> guard(FLock);
    return FReceived;
}

size_t TTestHttpServer::RequestCount() const
{
    std::lock_guard<std::mutex> guard(FLock);
    return FRequests.size();
}

// The count is checked under FLock before the first sleep and after each wake, so earlier requests
// count and a spurious wake does no harm. A request counts before its handler runs, so its answer
// may still be on the way when this returns true.
bool TTestHttpServer::WaitForRequests(size_t Count, unsigned TimeoutMs) const
{
    std::unique_lock<std::mutex> guard(FLock);
    return FArrived.wait_for(guard, std::chrono::milliseconds(TimeoutMs), [&] { return FRequests.size() >= Count; });
}

uint16_t TTestHttpServer::UnusedPort()
{
    static TWinsock winsock;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // The port stays 0 from the initialiser: bind picks a free one and getsockname reports it.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof(addr);
    bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    closesocket(s);
    return ntohs(addr.sin_port);
}

// The order matters. Once the acceptor is joined nobody adds to FWorkers, so the swap takes every
// worker, and the listener is closed only when no select uses it. The workers are joined without
// FLock, since they need it to record bytes and requests; holding it would deadlock. A running
// handler has to return before this does.
void TTestHttpServer::Stop()
{
    {
        std::lock_guard<std::mutex> guard(FLock);
        if (FbStopping) return;
        // Each worker sees the flag within one wait slice and closes its own socket.
        FbStopping = true;
    }
    if (FAcceptor.joinable()) FAcceptor.join();
    closesocket(SOCKET(FListener));
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> guard(FLock);
        workers.swap(FWorkers);
    }
    for (auto& w : workers) w.join();
}

void TTestHttpServer::AcceptLoop()
{
    for (;;) {
        // Short slices for the same reason as in Serve.
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(SOCKET(FListener), &readable);
        timeval slice{0, 50 * 1000};
        int ready = select(0, &readable, nullptr, nullptr, &slice);
        if (FbStopping || ready < 0) return;
        if (ready == 0) continue;
        SOCKET c = accept(SOCKET(FListener), nullptr, nullptr);
        if (c == INVALID_SOCKET) return;
        std::lock_guard<std::mutex> guard(FLock);
        // Stop may have set the flag since the look after select. No worker owns the new socket
        // yet, so it is closed here.
        if (FbStopping) {
            closesocket(c);
            return;
        }
        FWorkers.emplace_back([this, c] { Serve(uintptr_t(c)); });
    }
}

// Owns the connection and closes it on leaving the loop. Bytes read beyond one request stay in
// pending, so requests sent back to back are answered in order.
void TTestHttpServer::Serve(uintptr_t Connection)
{
    SOCKET s = SOCKET(Connection);
    std::string pending;
    char buf[4096];
    // Waits in short slices: under Wine a shutdown from another thread does not
    // wake a blocked recv, and a client may keep an idle connection open.
    auto receive = [&]() {
        for (;;) {
            if (FbStopping) return false;
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(s, &readable);
            timeval slice{0, 50 * 1000};
            int ready = select(0, &readable, nullptr, nullptr, &slice);
            if (ready < 0) return false;
            if (ready > 0) break;
        }
        int n = recv(s, buf, sizeof(buf), 0);
        if (n <= 0) return false;
        pending.append(buf, size_t(n));
        std::lock_guard<std::mutex> guard(FLock);
        FReceived.append(buf, size_t(n));
        return true;
    };
    for (bool open = true; open;) {
        size_t headEnd;
        // The whole of pending is searched after each read, so a blank line split between two
        // reads is still found.
        while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos)
            if (!receive()) {
                open = false;
                break;
            }
        if (!open) break;

        TRecordedRequest request;
        std::string head = pending.substr(0, headEnd);
        pending.erase(0, headEnd + 4);
        if (!ParseHead(head, request)) break;
        size_t bodyLength = 0;
        try {
            // stoul throws on text that is no number; the connection then ends with the request
            // neither recorded nor answered.
            if (request.HasHeader("Content-Length")) bodyLength = std::stoul(request.Header("Content-Length"));
        } catch (...) {
            break;
        }
        while (pending.size() < bodyLength)
            if (!receive()) {
                open = false;
                break;
            }
        if (!open) break;
        pending.erase(0, bodyLength);

        {
            // Recorded once the whole body is in and before the answer goes out, so a client that
            // has its answer finds its request counted.
            std::lock_guard<std::mutex> guard(FLock);
            FRequests.push_back(request);
        }
        FArrived.notify_all();

        TTestResponse response;
        try {
            if (FHandler) response = FHandler(request);
            else response.Body = "OK";
        } catch (...) {
            // An exception leaving the thread would end the whole process, so the client gets a
            // 500 instead.
            response = TTestResponse{};
            response.Status = 500;
            response.Reason = "Handler failed";
        }
        // Goes on reading only to notice the client closing or the server stopping; what arrives
        // is dropped from pending.
        if (response.bNeverAnswer) {
            while (receive()) pending.clear();
            break;
        }
        bool close = LowerAscii(request.Header("Connection")) == "close";
        if (!Answer(Connection, response, close) || close) break;
    }
    closesocket(s);
}

bool TTestHttpServer::Answer(uintptr_t Connection, const TTestResponse& Response, bool bClose)
{
    SOCKET s = SOCKET(Connection);
    // A slow body with none given is long enough that the client gives up first.
    const std::string body = Response.SlowBodyMs && Response.Body.empty() ? std::string(1 << 20, 'z') : Response.Body;
    std::string head = "HTTP/1.1 " + std::to_string(Response.Status) + " " + Response.Reason + "\r\n";
    for (size_t i = 0; i < Response.ExtraHeaderLines; ++i) head += "X-Filler-" + std::to_string(i) + ": filler\r\n";
    // A Content-Length among the handler's headers goes out as given, even if it differs from the
    // body, and no second one is added.
    bool bLength = false;
    for (const auto& [name, value] : Response.Headers) {
        head += name + ": " + value + "\r\n";
        bLength = bLength || LowerAscii(name) == "content-length";
    }
    if (!Response.bEndlessBody && !bLength) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    // With no length declared, only the close can mark the end of the body.
    if (bClose || (Response.bEndlessBody && !bLength)) head += "Connection: close\r\n";
    head += "\r\n";

    // One byte at a time, as long as the client stays and the server runs.
    auto trickle = [&](const std::string& Data, unsigned IntervalMs) {
        for (char c : Data) {
            if (FbStopping || !SendAll(s, std::string(1, c), FbStopping)) return false;
            for (unsigned waited = 0; waited < IntervalMs; waited += 50) {
                if (FbStopping) return false;
                Sleep(50);
            }
        }
        return true;
    };
    if (Response.SlowHeadMs) {
        if (!trickle(head, Response.SlowHeadMs)) return false;
    } else if (!SendAll(s, head, FbStopping)) {
        return false;
    }
    if (Response.bEndlessBody) {
        const std::string block(64 * 1024, 'z');
        while (!FbStopping && SendAll(s, block, FbStopping)) {}
        // False makes Serve close the socket, the only end this body has.
        return false;
    }
    if (Response.SlowBodyMs) return trickle(body, Response.SlowBodyMs);
    return SendAll(s, body, FbStopping);
}
