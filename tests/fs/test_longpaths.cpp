// The literal long form every file-system call of the program uses.
#include <doctest/doctest.h>

#include "base/SysUtils.h"
#include "fs/LongPaths.h"

TEST_CASE("LiteralPath: drive and network paths in their literal form, names kept exactly as they are")
{
    struct TCase {
        const wchar_t* Path;
        const wchar_t* Literal;
    };
    // Slashes become backslashes, and "." and ".." are worked out in the text: in
    // "D:\a\.\b\..\c\\d" the dot drops out, ".." takes "b" away and the doubled separator
    // collapses, which leaves "D:\a\c\d". A ".." never climbs above the drive or the share.
    // Relative paths, and "C:x.txt", which depends on the drive's current folder, come back
    // unchanged.
    const TCase Cases[] = {
        {L"C:\\a\\dot.", L"\\\\?\\C:\\a\\dot."},
        {L"C:\\a\\space ", L"\\\\?\\C:\\a\\space "},
        {L"C:\\a\\con", L"\\\\?\\C:\\a\\con"},
        {L"z:\\", L"\\\\?\\z:\\"},
        {L"D:\\Data\\", L"\\\\?\\D:\\Data\\"},
        {L"D:/Data/x.txt", L"\\\\?\\D:\\Data\\x.txt"},
        {L"D:\\a\\.\\b\\..\\c\\\\d", L"\\\\?\\D:\\a\\c\\d"},
        {L"D:\\..\\..\\x", L"\\\\?\\D:\\x"},
        {L"\\\\server\\share\\a\\b.txt", L"\\\\?\\UNC\\server\\share\\a\\b.txt"},
        {L"\\\\server\\share\\..\\..\\x", L"\\\\?\\UNC\\server\\share\\x"},
        {L"\\\\?\\C:\\already\\dot.", L"\\\\?\\C:\\already\\dot."},
        {L"\\\\.\\pipe\\x", L"\\\\.\\pipe\\x"},
        {L"//./pipe/x", L"\\\\.\\pipe\\x"},
        {L"//?/C:/a/dot.", L"\\\\?\\C:\\a\\dot."},
        {L"relative\\x.txt", L"relative\\x.txt"},
        {L"C:x.txt", L"C:x.txt"},
    };
    for (const TCase& C : Cases) {
        CAPTURE(WideToUtf8(C.Path));
        CHECK(WideToUtf8(LiteralPath(C.Path)) == WideToUtf8(C.Literal));
    }
}

TEST_CASE("WithoutTrailingSeparator: every trailing separator goes, a root's own one stays")
{
    struct TCase {
        const wchar_t* Path;
        const wchar_t* Without;
    };
    // "D:\\" loses only the extra separator, because "D:" alone would mean the drive's current
    // folder. A share, unlike a drive, does not keep its last one.
    const TCase Cases[] = {
        {L"D:\\Data\\", L"D:\\Data"},
        {L"D:\\Data\\\\", L"D:\\Data"},
        {L"D:\\Data/", L"D:\\Data"},
        {L"D:\\Data", L"D:\\Data"},
        {L"D:\\", L"D:\\"},
        {L"D:\\\\", L"D:\\"},
        {L"\\\\?\\D:\\", L"\\\\?\\D:\\"},
        {L"\\\\server\\share\\", L"\\\\server\\share"},
        {L"\\", L"\\"},
    };
    for (const TCase& C : Cases) {
        CAPTURE(WideToUtf8(C.Path));
        CHECK(WideToUtf8(WithoutTrailingSeparator(C.Path)) == WideToUtf8(C.Without));
    }
}

TEST_CASE("IsOneName: a listed name that is one component of its folder, and nothing that reads as a path")
{
    // Odd but single components: "..." and "..a" are ordinary names, not steps to the parent.
    for (const wchar_t* Name : {L"plain.txt", L"dot.", L"space ", L"...", L"..a", L"con", L"star*.txt", L"中文名.txt"}) {
        CAPTURE(WideToUtf8(Name));
        CHECK(IsOneName(Name));
    }
    // Refused are the empty name, the two dot entries, and names with a separator or a colon,
    // which could lead out of the folder or name a stream or a drive.
    for (const wchar_t* Name : {L"", L".", L"..", L"..\\out", L"a/b", L"col:on", L"\\", L"C:"}) {
        CAPTURE(WideToUtf8(Name));
        CHECK_FALSE(IsOneName(Name));
    }
}
