// The command line's paths: split as Windows splits a command line, made
// absolute without the path layer's rewriting, and told missing only when
// nothing by that name exists.
#include <doctest/doctest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "base/Utf8.h"
#include "sys/CommandLine.h"
#include "tests/support/TempDir.h"

TEST_CASE("CommandLineArguments: quotes, spaces, backslashes before quotes and non-ASCII, as Windows splits them")
{
    struct {
        const wchar_t* Line;
        std::vector<std::wstring> Want;
    } cases[] = {
        {L"zentrill.exe", {}},
        {L"\"C:\\Program Files\\Zentrill\\zentrill.exe\" \"D:\\a b\\c.txt\"", {L"D:\\a b\\c.txt"}},
        {L"zentrill.exe a.txt   \"b c\"  d", {L"a.txt", L"b c", L"d"}},
        // A backslash before the closing quote stays a backslash only when doubled.
        {L"zentrill.exe \"D:\\folder\\\\\" x", {L"D:\\folder\\", L"x"}},
        {L"zentrill.exe \"say \\\"hi\\\"\"", {L"say \"hi\""}},
        {L"zentrill.exe \"\" next", {L"", L"next"}},
        {L"zentrill.exe D:\\Ünïcødé\\文件.txt", {L"D:\\Ünïcødé\\文件.txt"}},
        // A backslash before the quote that ends the argument stays: the path as typed.
        {L"zentrill.exe \"C:\\\" \"Z:\\x\\missing.txt\"", {L"C:\\", L"Z:\\x\\missing.txt"}},
        {L"zentrill.exe \"D:\\dir\\\"", {L"D:\\dir\\"}},
        {L"zentrill.exe \"D:\\dir\\\"\tnext", {L"D:\\dir\\", L"next"}},
        {L"zentrill.exe \"D:\\a b\\\\\\\" c", {L"D:\\a b\\\\", L"c"}},
        // Inside an argument it is still Windows' escaped quote.
        {L"zentrill.exe \"a\\\"b\"", {L"a\"b"}},
    };
    for (const auto& c : cases) {
        CAPTURE(WideToUtf8(c.Line));
        CHECK(CommandLineArguments(c.Line) == c.Want);
    }
}

TEST_CASE("GivenPathsOf: a command line as long as Wine cuts a longer one to is not read at all; one shorter is")
{
    // Paths of 10 characters and a space each, up to the length asked for.
    auto lineOf = [](size_t Length) {
        std::wstring line = L"z.exe";
        while (line.size() + 11 <= Length) line += L" D:\\a\\b.txt";
        line.append(Length - line.size(), L' ');
        REQUIRE(line.size() == Length);
        return line;
    };
    const TGivenPaths read = GivenPathsOf(lineOf(kLongestCommandLine - 1).c_str(), L"D:\\work");
    CHECK_FALSE(read.bTooLong);
    CHECK(read.Paths.size() == (kLongestCommandLine - 1 - 5) / 11);
    CHECK(read.Paths.back() == L"D:\\a\\b.txt");
    for (const size_t length : {kLongestCommandLine, kLongestCommandLine + 1, size_t(80000)}) {
        CAPTURE(length);
        const TGivenPaths cut = GivenPathsOf(lineOf(length).c_str(), L"D:\\work");
        CHECK(cut.bTooLong);
        CHECK(cut.Paths.empty());
    }
}

TEST_CASE("AbsolutePathOf: relative against the current folder, . and .. resolved, every other name as typed")
{
    struct {
        const wchar_t* Argument;
        const wchar_t* Current;
        const wchar_t* Want;
    } cases[] = {
        {L"a.txt", L"D:\\work", L"D:\\work\\a.txt"},
        {L"sub\\..\\b.txt", L"D:\\work", L"D:\\work\\b.txt"},
        {L".\\c", L"D:\\work\\", L"D:\\work\\c"},
        {L"..\\..\\..\\up", L"D:\\work", L"D:\\up"},
        // The path layer would make these "a" and "b", other files.
        {L"a.", L"D:\\work", L"D:\\work\\a."},
        {L"b ", L"D:\\work", L"D:\\work\\b "},
        {L"D:\\x\\.\\y\\..\\z", L"C:\\elsewhere", L"D:\\x\\z"},
        {L"D:/x/y", L"C:\\elsewhere", L"D:\\x\\y"},
        {L"D:\\", L"C:\\elsewhere", L"D:\\"},
        {L"\\\\server\\share\\f.txt", L"C:\\elsewhere", L"\\\\server\\share\\f.txt"},
        {L"\\\\server\\share\\..\\..\\f", L"C:\\elsewhere", L"\\\\server\\share\\f"},
        {L"rel", L"\\\\server\\share\\dir", L"\\\\server\\share\\dir\\rel"},
        {L"\\rooted\\r.txt", L"D:\\work\\deep", L"D:\\rooted\\r.txt"},
        {L"\\rooted", L"\\\\server\\share\\dir", L"\\\\server\\share\\rooted"},
        {L"\\\\?\\D:\\literal.", L"C:\\elsewhere", L"\\\\?\\D:\\literal."},
        // Nothing, not the current folder.
        {L"", L"D:\\work", L""},
    };
    for (const auto& c : cases) {
        CAPTURE(WideToUtf8(c.Argument));
        CAPTURE(WideToUtf8(c.Current));
        CHECK(WideToUtf8(AbsolutePathOf(c.Argument, c.Current)) == WideToUtf8(c.Want));
    }
}

TEST_CASE("PathNamesNothing: a file, a folder (with its separator) and a name ending in a dot are there; a missing name is missing")
{
    TempDir dir;
    WriteFileBytes(dir / L"here.txt", 10, 0x41);
    MakeDirs(dir / L"folder");
    // Written through the literal form, which keeps the dot.
    WriteFileBytes(L"\\\\?\\" + (dir / L"dotted."), 3, 0x42);
    CHECK_FALSE(PathNamesNothing(dir / L"here.txt"));
    CHECK_FALSE(PathNamesNothing(dir / L"folder"));
    CHECK_FALSE(PathNamesNothing(dir / L"folder\\"));
    CHECK_FALSE(PathNamesNothing(dir / L"dotted."));
    // The path layer's "dotted" exists nowhere: the literal name was asked for.
    CHECK(PathNamesNothing(dir / L"dotted"));
    CHECK(PathNamesNothing(dir / L"nothere.txt"));
    CHECK(PathNamesNothing(dir / L"no\\such\\folder"));
    CHECK(PathNamesNothing(L""));
}

TEST_CASE("PathNamesNothing: a relative path, a character no Windows name holds, and a share or drive the system cannot find name nothing")
{
    TempDir dir;
    WriteFileBytes(dir / L"a.txt", 10, 0x41);
    MakeDirs(dir / L"locked");
    const std::wstring named[] = {
        L"a.txt", L"sub\\a.txt", L"C:a.txt", L"\\a.txt",
        dir / L"*.txt", dir / L"a?txt", dir / L"<a>.txt", dir / L"a|b", dir / L"\"a.txt\"",
        L"\\\\zt-no-such-server\\share\\x.txt", L"Q:\\x.txt",
    };
    for (const std::wstring& path : named) {
        CAPTURE(WideToUtf8(path));
        CHECK(PathNamesNothing(path));
    }
    // The literal form's own question mark is no part of a name.
    CHECK_FALSE(PathNamesNothing(L"\\\\?\\" + (dir / L"a.txt")));
}
