// String lists loaded from bytes: byte-order marks, ANSI code pages, line ends.
#include <doctest/doctest.h>

#include "base/Streams.h"
#include "base/Strings.h"

namespace {
std::vector<std::wstring> Load(std::vector<uint8_t> bytes, UINT cp = CP_ACP)
{
    TMemoryStream stream(std::move(bytes));
    TStringList list;
    list.Add(L"left over from before");
    list.LoadFromStream(stream, cp);
    std::vector<std::wstring> out;
    for (int i = 0; i < list.Count(); ++i) out.push_back(list[i]);
    return out;
}
}  // namespace

TEST_CASE("a byte-order mark picks the encoding and is skipped")
{
    using V = std::vector<std::wstring>;
    // UTF-16 LE "A\r\nB"
    CHECK(Load({0xFF, 0xFE, 'A', 0, '\r', 0, '\n', 0, 'B', 0}) == V{L"A", L"B"});
    // UTF-16 BE "\u4E2D " (a blank at the end is kept)
    CHECK(Load({0xFE, 0xFF, 0x4E, 0x2D, 0, ' '}) == V{L"\u4E2D "});
    // UTF-8 "\u00E9x"
    CHECK(Load({0xEF, 0xBB, 0xBF, 0xC3, 0xA9, 'x'}) == V{L"\u00E9x"});
}

TEST_CASE("bytes without a mark are read in the given ANSI code page")
{
    using V = std::vector<std::wstring>;
    CHECK(Load({0xD6, 0xD0, 0xCE, 0xC4}, 936) == V{L"\u4E2D\u6587"});
    CHECK(Load({0xE9}, 1252) == V{L"\u00E9"});
}

TEST_CASE("lines split at CR LF, lone CR and lone LF, never trimmed")
{
    using V = std::vector<std::wstring>;
    CHECK(Load({' ', 'a', '\r', '\n', 'b', ' ', '\r', 'c', '\n', '\n', 'd'}) == V{L" a", L"b ", L"c", L"", L"d"});
    CHECK(Load({'x', '\r', '\n'}) == V{L"x"});
    CHECK(Load({}).empty());
}
