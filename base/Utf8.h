// UTF-16 to UTF-8 and back: the lowest unit, so that the exception type can
// keep a narrow copy of its message without the string helpers above it.
#pragma once

#include <string>

std::string WideToUtf8(const std::wstring& S);
std::wstring Utf8ToWide(const std::string& S);
