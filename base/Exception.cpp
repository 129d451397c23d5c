/*
 * Holds each message as wide text with a UTF-8 copy, formats messages into a growing buffer, and
 * passes exceptions caught in callbacks to the one installed handler.
 */
#include "base/Exception.h"

#include <windows.h>

#include <cstdarg>
#include <cwchar>
#include <utility>
#include <vector>

#include "base/Utf8.h"

// FWhat is converted from FMessage, not from the moved-out parameter, so FMessage must stay
// declared first.
Exception::Exception(std::wstring Message) : FMessage(std::move(Message)), FWhat(WideToUtf8(FMessage)) {}

std::wstring Format(const wchar_t* Fmt, ...)
{
    std::vector<wchar_t> buf(256);
    for (;;) {
        va_list args;
        va_start(args, Fmt);
        int n = _vsnwprintf(buf.data(), buf.size(), Fmt, args);
        va_end(args);
        // A negative result means the text was cut off. Exactly 256 characters in 256 places leave
        // no room for the terminator, so that case also retries, with 512. Each try needs a fresh
        // va_start.
        if (n >= 0 && size_t(n) < buf.size()) return std::wstring(buf.data(), size_t(n));
        buf.resize(buf.size() * 2);
    }
}

namespace {
// Constant-initialised: a handler installed by another unit's static object
// is never overwritten by this unit's initialisation.
TExceptionHandler gExceptionHandler = nullptr;
}  // namespace

TExceptionHandler SetExceptionHandler(TExceptionHandler Handler) { return std::exchange(gExceptionHandler, Handler); }

void HandleCallbackException(TObject* Sender, std::exception_ptr E)
{
    if (gExceptionHandler) gExceptionHandler(Sender, E);
}
