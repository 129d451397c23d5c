// The registry store on the real (Wine) registry, under a key made for each
// test and removed after it: storage formats, defaults, and the two errors.
#include <doctest/doctest.h>

#include <windows.h>

#include <climits>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include "base/Exception.h"
#include "base/SysUtils.h"
#include "sys/Obj_RegInfo.h"

namespace {

// A key of its own under HKCU\Software, gone with everything in it afterwards.
class TestKey {
public:
    // Only makes up the name; the key itself appears when a store or a raw write creates it. The
    // process id keeps test programs running side by side apart, and the counter does the same for
    // the objects within one, including the reruns doctest makes for each SUBCASE.
    TestKey()
    {
        static int counter = 0;
        FPath = L"Software\\ZentrillTest-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
    }
    // The result is ignored, because a test may never have created the key. Tests declare the
    // TestKey before the store, so the store is destroyed first.
    ~TestKey() { RegDeleteTreeW(HKEY_CURRENT_USER, FPath.c_str()); }
    TestKey(const TestKey&) = delete;
    TestKey& operator=(const TestKey&) = delete;

    const std::wstring& Path() const { return FPath; }
    // Opens the key and never creates it, so asking cannot make the answer true.
    bool Exists(const std::wstring& Sub = L"") const
    {
        HKEY k;
        std::wstring p = Sub.empty() ? FPath : FPath + L"\\" + Sub;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, p.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
        RegCloseKey(k);
        return true;
    }
    // Size is in bytes and Data goes in unchanged, which lets a test store strings that lack a NUL
    // or have one in the middle.
    void SetRaw(const std::wstring& Name, DWORD Type, const void* Data, DWORD Size) const
    {
        REQUIRE(RegSetKeyValueW(HKEY_CURRENT_USER, FPath.c_str(), Name.c_str(), Type, Data, Size) == ERROR_SUCCESS);
    }
    void SetSz(const std::wstring& Name, const std::wstring& Text, DWORD Type = REG_SZ) const
    {
        // Two bytes for each UTF-16 unit and the closing NUL counted in: "12345" is stored as 12
        // bytes.
        SetRaw(Name, Type, Text.c_str(), DWORD((Text.size() + 1) * 2));
    }
    void SetDword(const std::wstring& Name, DWORD V) const { SetRaw(Name, REG_DWORD, &V, 4); }

    struct Raw {
        bool Present = false;
        DWORD Type = 0;
        std::vector<BYTE> Data;
    };
    // Reads past the store, straight from the registry, so a mistake made alike in the store's
    // reading and writing would still show. The first call asks for the size and the second
    // fetches the bytes. RRF_NOEXPAND keeps a REG_EXPAND_SZ value as stored. A missing value comes
    // back with Present false.
    Raw Get(const std::wstring& Name) const
    {
        Raw r;
        DWORD size = 0;
        if (RegGetValueW(HKEY_CURRENT_USER, FPath.c_str(), Name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &r.Type, nullptr,
                         &size) != ERROR_SUCCESS)
            return r;
        r.Present = true;
        r.Data.resize(size);
        RegGetValueW(HKEY_CURRENT_USER, FPath.c_str(), Name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &r.Type,
                     r.Data.data(), &size);
        // The second call reports the bytes it really copied, which may be fewer than the first
        // one asked for.
        r.Data.resize(size);
        return r;
    }
    // Counts the values directly in the test's key, not those in keys below it.
    DWORD ValueCount() const
    {
        HKEY k;
        REQUIRE(RegOpenKeyExW(HKEY_CURRENT_USER, FPath.c_str(), 0, KEY_READ, &k) == ERROR_SUCCESS);
        DWORD n = 0;
        RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &n, nullptr, nullptr, nullptr,
                         nullptr);
        RegCloseKey(k);
        return n;
    }

private:
    std::wstring FPath;
};

// The bytes in memory order, as Get returns them: Dword(1) is 01 00 00 00.
std::vector<BYTE> Dword(DWORD V)
{
    std::vector<BYTE> b(4);
    std::memcpy(b.data(), &V, 4);
    return b;
}

// The closing NUL belongs to the stored data, so Sz(L"") is two zero bytes and not an empty
// vector.
std::vector<BYTE> Sz(const std::wstring& Text)
{
    std::vector<BYTE> b((Text.size() + 1) * 2);
    std::memcpy(b.data(), Text.c_str(), b.size());
    return b;
}

// Returns the message so that it can be compared as text. Only the registry exception is caught;
// another kind escapes and fails the test, and a read that raises nothing gives a text that
// matches no expected message.
template <class F>
std::wstring ErrorOf(F&& Read)
{
    try {
        Read();
    } catch (const ERegistryException& e) {
        return e.Message();
    }
    return L"(no error)";
}

}  // namespace

TEST_CASE("constructing the store creates its key, parents included, and puts no value in it")
{
    TestKey key;
    SUBCASE("a nested path")
    {
        // Neither the test's key nor SOFTWARE below it exists yet, so one construction has to make
        // three levels.
        TRegSoftInfo reg(HKEY_CURRENT_USER, key.Path() + L"\\SOFTWARE\\Zentrill");
        CHECK(key.Exists(L"SOFTWARE\\Zentrill"));
        CHECK(key.ValueCount() == 0);
        CHECK(reg.ReadRegStringValue(L"RunSoftDate", L"") == L"");
    }
    SUBCASE("one leading backslash is dropped")
    {
        TRegSoftInfo reg(HKEY_CURRENT_USER, L"\\" + key.Path());
        CHECK(key.Exists());
        reg.WriteRegIntegerValue(L"n", 5);
        // Read through the path without the backslash, so the check passes only if both spellings
        // name the same key.
        CHECK(key.Get(L"n").Data == Dword(5));
    }
    SUBCASE("an empty path opens the root itself")
    {
        // This store is here only to create the key that the next lines open as a root.
        TRegSoftInfo make(HKEY_CURRENT_USER, key.Path());
        HKEY root;
        REQUIRE(RegOpenKeyExW(HKEY_CURRENT_USER, key.Path().c_str(), 0, KEY_ALL_ACCESS, &root) == ERROR_SUCCESS);
        for (const wchar_t* path : {L"", L"\\"}) {
            TRegSoftInfo reg(root, path);
            // Each pass writes its own path as the text, first "" and then "\", so the second
            // cannot pass on what the first one left behind.
            reg.WriteRegStringValue(L"here", path);
            CHECK(key.Get(L"here").Data == Sz(path));
        }
        // Closed after the loop, since the stores made in it work on this handle.
        RegCloseKey(root);
    }
}

TEST_CASE("values are stored in the registry's own formats")
{
    TestKey key;
    TRegSoftInfo reg(HKEY_CURRENT_USER, key.Path());
    // Each row writes through the store and names the type and exact bytes expected in the
    // registry. Negative integers are expected in two's complement, so -1 is 0xFFFFFFFF.
    struct Case {
        const wchar_t* What;
        std::function<void()> Write;
        const wchar_t* Name;
        DWORD Type;
        std::vector<BYTE> Data;
    } cases[] = {
        {L"true", [&] { reg.WriteRegBoolValue(L"b1", true); }, L"b1", REG_DWORD, Dword(1)},
        {L"false", [&] { reg.WriteRegBoolValue(L"b0", false); }, L"b0", REG_DWORD, Dword(0)},
        {L"-1", [&] { reg.WriteRegIntegerValue(L"i", -1); }, L"i", REG_DWORD, Dword(0xFFFFFFFFu)},
        {L"INT_MIN", [&] { reg.WriteRegIntegerValue(L"imin", INT_MIN); }, L"imin", REG_DWORD, Dword(0x80000000u)},
        {L"text", [&] { reg.WriteRegStringValue(L"s", L"03/07/11"); }, L"s", REG_SZ, Sz(L"03/07/11")},
        {L"empty text", [&] { reg.WriteRegStringValue(L"e", L""); }, L"e", REG_SZ, Sz(L"")},
        {L"non-ASCII text", [&] { reg.WriteRegStringValue(L"u", L"\u4E2D\u00E9"); }, L"u", REG_SZ,
         Sz(L"\u4E2D\u00E9")},
    };
    for (const Case& c : cases) {
        CAPTURE(WideToUtf8(c.What));
        c.Write();
        TestKey::Raw raw = key.Get(c.Name);
        REQUIRE(raw.Present);
        CHECK(raw.Type == c.Type);
        CHECK(raw.Data == c.Data);
    }
    // And they read back as written.
    CHECK(reg.ReadRegBoolValue(L"b1", false) == true);
    // The defaults passed in this group all differ from the stored values, so a read that fell
    // back to its default would fail.
    CHECK(reg.ReadRegBoolValue(L"b0", true) == false);
    CHECK(reg.ReadRegIntegerValue(L"i", 0) == -1);
    CHECK(reg.ReadRegIntegerValue(L"imin", 0) == INT_MIN);
    CHECK(reg.ReadRegStringValue(L"s", L"x") == L"03/07/11");
    CHECK(reg.ReadRegStringValue(L"e", L"x") == L"");
    CHECK(reg.ReadRegStringValue(L"u", L"x") == L"\u4E2D\u00E9");

    SUBCASE("a write replaces a value of another type")
    {
        key.SetSz(L"v", L"a string");
        reg.WriteRegBoolValue(L"v", true);
        CHECK(key.Get(L"v").Type == REG_DWORD);
        CHECK(key.Get(L"v").Data == Dword(1));
        reg.WriteRegStringValue(L"v", L"back");
        CHECK(key.Get(L"v").Type == REG_SZ);
    }
}

TEST_CASE("reading what another program stored")
{
    TestKey key;
    TRegSoftInfo reg(HKEY_CURRENT_USER, key.Path());

    SUBCASE("any non-zero DWORD is true")
    {
        key.SetDword(L"zero", 0);
        key.SetDword(L"seven", 7);
        // Only the top bit is set, so as a signed number this is negative; a test for "greater
        // than zero" would wrongly call it false.
        key.SetDword(L"high", 0x80000000u);
        CHECK(reg.ReadRegBoolValue(L"zero", true) == false);
        CHECK(reg.ReadRegBoolValue(L"seven", false) == true);
        CHECK(reg.ReadRegBoolValue(L"high", false) == true);
        CHECK(reg.ReadRegIntegerValue(L"high", 0) == INT_MIN);
    }
    SUBCASE("strings: empty, cut at the first NUL, unexpanded, without a final NUL")
    {
        // The value is there, though it holds nothing, so the read has to give the empty string
        // and not the default.
        key.SetRaw(L"zero bytes", REG_SZ, nullptr, 0);
        const wchar_t embedded[] = L"ab\0cd";
        // sizeof counts the inner and the closing NUL too: six units, 12 bytes, of which the read
        // keeps "ab".
        key.SetRaw(L"embedded", REG_SZ, embedded, sizeof(embedded));
        key.SetSz(L"expand", L"%SystemRoot%\\x", REG_EXPAND_SZ);
        // Six bytes are the three letters alone, so the reader has to find the end from the size.
        key.SetRaw(L"no nul", REG_SZ, L"abc", 6);
        CHECK(reg.ReadRegStringValue(L"zero bytes", L"default") == L"");
        CHECK(reg.ReadRegStringValue(L"embedded", L"") == L"ab");
        CHECK(reg.ReadRegStringValue(L"expand", L"") == L"%SystemRoot%\\x");
        CHECK(reg.ReadRegStringValue(L"no nul", L"") == L"abc");
    }
    SUBCASE("a value of zero bytes of any type reads as the empty string")
    {
        // Each turn overwrites the same value with another type. With data in them, binary and
        // multi-string values raise an error when read as a string; with zero bytes the type no
        // longer matters.
        for (DWORD type : {DWORD(REG_DWORD), DWORD(REG_BINARY), DWORD(REG_MULTI_SZ), DWORD(REG_NONE)}) {
            CAPTURE(type);
            key.SetRaw(L"empty", type, nullptr, 0);
            CHECK(reg.ReadRegStringValue(L"empty", L"default") == L"");
        }
    }
    SUBCASE("a missing value gives the default, whatever the kind")
    {
        // Asked with both defaults, so an answer fixed at true or false would fail one of the two.
        CHECK(reg.ReadRegBoolValue(L"missing", true) == true);
        CHECK(reg.ReadRegBoolValue(L"missing", false) == false);
        CHECK(reg.ReadRegIntegerValue(L"missing", 42) == 42);
        CHECK(reg.ReadRegStringValue(L"missing", L"dflt") == L"dflt");
    }
}

TEST_CASE("a value of the wrong type raises the registry error with its name")
{
    TestKey key;
    TRegSoftInfo reg(HKEY_CURRENT_USER, key.Path());
    // Two errors are told apart. An integer or Boolean read of data that does not fit into four
    // bytes fails to get the data; data that fits but has the wrong type is an invalid data type,
    // as is any non-string type read as a string here.
    key.SetDword(L"RunSoftDate", 20110307);
    key.SetSz(L"five", L"12345");  // 12 bytes with the NUL: more than the 4-byte buffer
    key.SetSz(L"two", L"12");       // 6 bytes: just over the buffer
    key.SetSz(L"one", L"1");        // 4 bytes with the NUL: fits, but is no DWORD
    // As a DWORD these bytes would be a valid 1, so only the type can make the read fail.
    const BYTE four[4] = {1, 0, 0, 0};
    key.SetRaw(L"binary", REG_BINARY, four, 4);
    // Ten bytes take in the literal's own NUL, which serves as the second NUL that closes the
    // list.
    key.SetRaw(L"multi", REG_MULTI_SZ, L"a\0b\0", 10);

    struct Case {
        const wchar_t* What;
        std::function<void()> Read;
        std::wstring Message;
    } cases[] = {
        {L"DWORD as string", [&] { reg.ReadRegStringValue(L"RunSoftDate", L""); },
         L"Invalid data type for 'RunSoftDate'"},
        {L"5-char string as integer", [&] { reg.ReadRegIntegerValue(L"five", 0); }, L"Failed to get data for 'five'"},
        {L"5-char string as Boolean", [&] { reg.ReadRegBoolValue(L"five", false); }, L"Failed to get data for 'five'"},
        {L"2-char string as integer", [&] { reg.ReadRegIntegerValue(L"two", 0); }, L"Failed to get data for 'two'"},
        {L"1-char string as integer", [&] { reg.ReadRegIntegerValue(L"one", 0); }, L"Invalid data type for 'one'"},
        {L"binary as integer", [&] { reg.ReadRegIntegerValue(L"binary", 0); }, L"Invalid data type for 'binary'"},
        {L"binary as string", [&] { reg.ReadRegStringValue(L"binary", L""); }, L"Invalid data type for 'binary'"},
        {L"multi-string as string", [&] { reg.ReadRegStringValue(L"multi", L""); }, L"Invalid data type for 'multi'"},
    };
    for (const Case& c : cases) {
        CAPTURE(WideToUtf8(c.What));
        CHECK(ErrorOf(c.Read) == c.Message);
    }
}

TEST_CASE("DeleteValue removes a value and says whether it did")
{
    TestKey key;
    TRegSoftInfo reg(HKEY_CURRENT_USER, key.Path());
    reg.WriteRegStringValue(L"RunSoftDate", L"01/01/00");
    CHECK(reg.DeleteValue(L"RunSoftDate"));
    CHECK_FALSE(key.Get(L"RunSoftDate").Present);
    // The value is already gone, so a repeated delete reports false, just as for a name that never
    // existed.
    CHECK_FALSE(reg.DeleteValue(L"RunSoftDate"));
    CHECK_FALSE(reg.DeleteValue(L"never there"));
}

TEST_CASE("a key that cannot be opened leaves reads at their defaults and writes without effect")
{
    TestKey key;
    // A volatile key cannot hold a lasting child: creating the store's key beneath it fails.
    HKEY vol;
    REQUIRE(RegCreateKeyExW(HKEY_CURRENT_USER, (key.Path() + L"\\volatile").c_str(), 0, nullptr,
                            REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &vol, nullptr) == ERROR_SUCCESS);
    // Closing the handle does not remove the key; a volatile key stays until it is deleted or its
    // hive is unloaded.
    RegCloseKey(vol);
    const std::wstring unavailable = key.Path() + L"\\volatile\\store";

    struct Case {
        const wchar_t* What;
        HKEY Root;
        std::wstring Path;
    } cases[] = {
        {L"creation refused", HKEY_CURRENT_USER, unavailable},
        {L"no such root", reinterpret_cast<HKEY>(uintptr_t(0x7654321)), L"Software\\ZentrillTest-never"},
    };
    for (const Case& c : cases) {
        CAPTURE(WideToUtf8(c.What));
        // Constructing the store must not throw either: an exception here would end the test case
        // as failed.
        TRegSoftInfo reg(c.Root, c.Path);
        CHECK_NOTHROW(reg.WriteRegStringValue(L"RunSoftDate", L"x"));
        CHECK_NOTHROW(reg.WriteRegBoolValue(L"b", true));
        CHECK_NOTHROW(reg.WriteRegIntegerValue(L"i", 3));
        // The reads use the names just written with other defaults, so getting the defaults back
        // shows that nothing was stored.
        CHECK(reg.ReadRegStringValue(L"RunSoftDate", L"dflt") == L"dflt");
        CHECK(reg.ReadRegIntegerValue(L"i", 9) == 9);
        CHECK(reg.ReadRegBoolValue(L"b", false) == false);
        CHECK_FALSE(reg.DeleteValue(L"RunSoftDate"));
    }
    // The failed store left no key behind, and its writes did not land in the test's key instead.
    CHECK_FALSE(key.Exists(L"volatile\\store"));
    CHECK(key.ValueCount() == 0);
}
