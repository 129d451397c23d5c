#include "base/SysUtils.h"

#include <windows.h>

#include "base/Exception.h"

std::wstring UpperCaseAscii(std::wstring S)
{
    for (auto& c : S)
        if (c >= L'a' && c <= L'z') c = wchar_t(c - (L'a' - L'A'));
    return S;
}

std::wstring LowerCaseAscii(std::wstring S)
{
    for (auto& c : S)
        if (c >= L'A' && c <= L'Z') c = wchar_t(c + (L'a' - L'A'));
    return S;
}

bool SameTextAscii(const std::wstring& A, const std::wstring& B)
{
    // Folding never changes the length, so unequal sizes settle the answer without making the
    // copies.
    return A.size() == B.size() && UpperCaseAscii(A) == UpperCaseAscii(B);
}

std::wstring IntToStr(int64_t Value) { return std::to_wstring(Value); }

std::wstring GroupedInt(uint64_t Value)
{
    std::wstring digits = std::to_wstring(Value);
    for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, L' ');
    return digits;
}

int StrToInt(const std::wstring& S)
{
    auto fail = [&]() -> int { throw EConvertError(Format(L"'%s' is not a valid integer value", S.c_str())); };
    size_t i = 0;
    while (i < S.size() && S[i] == L' ') ++i;  // leading blanks are accepted, trailing ones are not
    bool neg = false;
    if (i < S.size() && (S[i] == L'-' || S[i] == L'+')) neg = S[i++] == L'-';
    int base = 10;
    // The prefix comes after the sign, so "-$10" gives -16; a plain "0" stays decimal.
    if (i < S.size() && S[i] == L'$') { base = 16; ++i; }
    else if (i + 1 < S.size() && S[i] == L'0' && (S[i + 1] == L'x' || S[i + 1] == L'X')) { base = 16; i += 2; }
    // Catches text with no digits: empty, blanks only, or a bare sign or prefix.
    if (i >= S.size()) return fail();
    int64_t v = 0;
    for (; i < S.size(); ++i) {
        wchar_t c = S[i];
        int d;
        if (c >= L'0' && c <= L'9') d = c - L'0';
        else if (base == 16 && c >= L'a' && c <= L'f') d = c - L'a' + 10;
        else if (base == 16 && c >= L'A' && c <= L'F') d = c - L'A' + 10;
        else return fail();
        v = v * base + d;
        // Checked after every digit, so v is at most 32 bits wide before the next multiplication
        // and the 64-bit value cannot overflow.
        if (v > 0xFFFFFFFFLL) return fail();
    }
    // Decimal must fit a signed int, with one more allowed below zero: "-2147483648" passes,
    // "2147483648" raises. Hex may fill all 32 bits, so "$FFFFFFFF" gives -1.
    if (base == 10 && v > (neg ? 2147483648LL : 2147483647LL)) return fail();
    return neg ? int(-v) : int(uint32_t(v));
}

namespace {
size_t LastDelimiter(const std::wstring& S) { return S.find_last_of(L"\\:"); }
}  // namespace

std::wstring ExtractFilePath(const std::wstring& FileName)
{
    size_t p = LastDelimiter(FileName);
    return p == std::wstring::npos ? std::wstring() : FileName.substr(0, p + 1);
}

std::wstring ExtractFileDir(const std::wstring& FileName)
{
    size_t i = LastDelimiter(FileName);
    if (i == std::wstring::npos) return {};
    // The i > 0 test guards the look at the character before and keeps a lone leading "\": "\a"
    // gives "\".
    if (FileName[i] == L'\\' && i > 0 && FileName[i - 1] != L'\\' && FileName[i - 1] != L':')
        return FileName.substr(0, i);
    return FileName.substr(0, i + 1);
}

std::wstring ExtractFileDrive(const std::wstring& FileName)
{
    if (FileName.size() >= 2 && FileName[1] == L':') return FileName.substr(0, 2);
    if (FileName.size() >= 2 && FileName[0] == L'\\' && FileName[1] == L'\\') {
        // \\server\share: up to the separator after the share name.
        size_t server = FileName.find(L'\\', 2);
        // No separator after the server, or an empty server name, means there is no share to
        // return.
        if (server == std::wstring::npos || server == 2) return {};
        size_t share = FileName.find(L'\\', server + 1);
        // With nothing after the share, share is npos and substr returns the whole text:
        // "\\srv\data" comes back unchanged.
        return FileName.substr(0, share);
    }
    return {};
}

std::wstring ExtractFileName(const std::wstring& FileName)
{
    size_t p = LastDelimiter(FileName);
    return p == std::wstring::npos ? FileName : FileName.substr(p + 1);
}

std::wstring ExtractFileExt(const std::wstring& FileName)
{
    size_t dot = FileName.find_last_of(L'.');
    size_t sep = LastDelimiter(FileName);
    // A dot before the last separator belongs to a folder: "C:\a.b\c" has no extension.
    if (dot == std::wstring::npos || (sep != std::wstring::npos && dot < sep)) return {};
    return FileName.substr(dot);
}
