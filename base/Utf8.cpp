/*
 * Converts in two calls each way: the first measures, the second fills a string of exactly that
 * size.
 */
#include "base/Utf8.h"

#include <windows.h>

std::string WideToUtf8(const std::wstring& S)
{
    // The API treats a zero length as an error, so empty text returns early.
    if (S.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, S.data(), int(S.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, S.data(), int(S.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring Utf8ToWide(const std::string& S)
{
    if (S.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, S.data(), int(S.size()), nullptr, 0);
    std::wstring out(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, S.data(), int(S.size()), out.data(), n);
    return out;
}
