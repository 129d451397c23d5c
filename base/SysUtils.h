// Small string and path helpers shared by every layer: ASCII-only case
// folding, number conversion and the folder/name/extension split of a path.
#pragma once

#include <cstdint>
#include <string>

// UTF-16 to UTF-8 and back, for tests and log lines: the unit below the
// exception type, offered with the other string helpers.
#include "base/Utf8.h"

// Only the ASCII letters change; every other character stays as it is.
std::wstring UpperCaseAscii(std::wstring S);
std::wstring LowerCaseAscii(std::wstring S);
bool SameTextAscii(const std::wstring& A, const std::wstring& B);

std::wstring IntToStr(int64_t Value);
// Decimal with its thousands apart, as people read a count: "3 234".
std::wstring GroupedInt(uint64_t Value);
// Signed decimal (optional sign, optional "$" hex); raises EConvertError
// "'%s' is not a valid integer value" otherwise.
int StrToInt(const std::wstring& S);

// Everything up to and including the last "\" or ":" (empty when neither occurs).
std::wstring ExtractFilePath(const std::wstring& FileName);
// The folder of a path: up to its last "\" or ":", without that "\" unless
// it follows a ":" or another "\" (D:\a\b.txt gives D:\a, D:\b.txt gives D:\,
// D: gives D:).
std::wstring ExtractFileDir(const std::wstring& FileName);
// The drive part: "D:" of D:\a, "\\server\share" of \\server\share\a; empty otherwise.
std::wstring ExtractFileDrive(const std::wstring& FileName);
// Everything after the last "\" or ":".
std::wstring ExtractFileName(const std::wstring& FileName);
// From the last "." that comes after the last "\" or ":", the dot included.
std::wstring ExtractFileExt(const std::wstring& FileName);
