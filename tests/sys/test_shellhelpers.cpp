// The shell helpers on real files, a real helper process started through the
// shell, the installed modal answerer and the skin resource of this executable.
#include <doctest/doctest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/Exception.h"
#include "base/Modal.h"
#include "base/SysUtils.h"
#include "sys/ShellHelpers.h"
#include "tests/support/TempDir.h"
#include "toolkit/Forms.h"

namespace {

// ExtractFilePath must leave the trailing backslash in place, because ProbeExe appends a bare file
// name to this result.
std::wstring ThisFolder()
{
    wchar_t path[MAX_PATH * 2];
    DWORD n = GetModuleFileNameW(nullptr, path, DWORD(std::size(path)));
    return ExtractFilePath(std::wstring(path, n));
}

// The probe has to sit beside the test executable; the tests copy it from here under other names
// and into other folders.
std::wstring ProbeExe() { return ThisFolder() + L"sys_probe.exe"; }

// Waits for the probe's answer; the shell gives no process handle to wait on.
std::wstring WaitForText(const std::wstring& Path)
{
    // Gives up after 600 rounds of 50 ms, about 30 seconds, and stops sooner once the file exists.
    for (int i = 0; i < 600 && !FileExists(Path); ++i) Sleep(50);
    // A text instead of a failure here: the caller's CHECK then prints it next to the folder it
    // expected.
    if (!FileExists(Path)) return L"(the probe never answered)";
    std::vector<uint8_t> bytes = ReadFileBytes(Path);
    // The file holds bare UTF-16 units without a terminator, so the length is half the byte count:
    // the 6 bytes of "C:\" give 3 characters.
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
}

// Windows refuses to delete an executable while it runs, so this retries for about 10 seconds (200
// times 50 ms) until the probe has exited. A file that is already gone counts as deleted.
bool DeleteWhenFree(const std::wstring& Path)
{
    for (int i = 0; i < 200; ++i) {
        if (DeleteFileW(Path.c_str()) || !FileExists(Path)) return true;
        Sleep(50);
    }
    return false;
}

// Starts the program directly, not through the shell, because here the exit code is the answer and
// that takes a process handle.
DWORD RunAndWait(const std::wstring& Exe, const std::wstring& Args)
{
    // The quotes keep a path with spaces together as the first argument; Args is appended as it
    // stands.
    std::wstring cmd = L"\"" + Exe + L"\" " + Args;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line, hence the modifiable cmd.data(). REQUIRE
    // leaves the test on failure, before the empty handles in pi are used.
    REQUIRE(CreateProcessW(Exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    WaitForSingleObject(pi.hProcess, 60000);
    // If the exit code can't be read, 99 stays and matches neither 0 nor 1, so the caller's check
    // fails.
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

}  // namespace

// For each version name the test writes a registry value, starts the probe copy and compares its
// exit code, so the answer comes from a fresh process and not from this one.
TEST_CASE("IsWinVistaOrLater: true from major version 6 on")
{
    // Wine reports the version an application's defaults name, read when the
    // process starts: so a copy of the probe under its own name is told each one.
    TempDir dir;
    // The process id keeps test runs going on at the same time from sharing one registry key.
    const std::wstring exeName = L"zt-winver-" + std::to_wstring(GetCurrentProcessId()) + L".exe";
    const std::wstring exe = dir / exeName;
    REQUIRE(CopyFileW(ProbeExe().c_str(), exe.c_str(), FALSE));
    const std::wstring appKey = L"Software\\Wine\\AppDefaults\\" + exeName;

    // Expected is the probe's exit code for the "version" argument: 1 from Vista on, 0 before it.
    struct Case {
        const wchar_t* Version;
        DWORD Expected;
    } cases[] = {{L"win2k", 0}, {L"winxp", 0}, {L"vista", 1}, {L"win7", 1}, {L"win10", 1}};
    for (const Case& c : cases) {
        CAPTURE(WideToUtf8(c.Version));
        // The registry wants the size in bytes with the terminator: "vista" is (5 + 1) * 2 = 12.
        REQUIRE(RegSetKeyValueW(HKEY_CURRENT_USER, appKey.c_str(), L"Version", REG_SZ, c.Version,
                                DWORD((wcslen(c.Version) + 1) * 2)) == ERROR_SUCCESS);
        CHECK(RunAndWait(exe, L"version") == c.Expected);
    }
    // The key lives in the user's registry, where TempDir does not reach, so it is removed by
    // hand.
    RegDeleteTreeW(HKEY_CURRENT_USER, appKey.c_str());
    // This process runs under the prefix's own setting, which is later than XP.
    CHECK(IsWinVistaOrLater());
}

TEST_CASE("ShellOpenFolderOf: the folder part, a drive's backslash kept")
{
    // The folder ends at the last backslash or colon. A colon is kept, and a backslash only
    // directly after a drive's colon: "D:\file.txt" gives "D:\", but "D:\dir\file.txt" gives
    // "D:\dir". Forward slashes do not count, so the web address is cut after "https:". With
    // neither character the folder is empty.
    struct Case {
        const wchar_t* Target;
        const wchar_t* Folder;
    } cases[] = {
        {L"D:\\dir\\file.txt", L"D:\\dir"},
        {L"D:\\file.txt", L"D:\\"},
        {L"D:\\dir\\sub\\", L"D:\\dir\\sub"},
        {L"D:file.txt", L"D:"},
        {L"\\\\server\\share\\f.txt", L"\\\\server\\share"},
        {L"https://zentrill.example/help", L"https:"},
        {L"file.txt", L""},
    };
    for (const Case& c : cases) {
        CAPTURE(WideToUtf8(c.Target));
        CHECK(ShellOpenFolderOf(c.Target) == c.Folder);
    }
}

// The probe copy writes its working directory to the file named in ZT_CWD_OUT, and the test reads
// it back. doctest runs the body anew for each subcase, so each one gets its own TempDir and
// answer file.
TEST_CASE("ShellOpenFile starts the target with its own folder as working directory")
{
    TempDir dir;
    const std::wstring out = dir / L"cwd.txt";
    // Must be set before the launch, since a process receives its environment when it starts.
    SetEnvironmentVariableW(L"ZT_CWD_OUT", out.c_str());

    SUBCASE("a file in a folder")
    {
        const std::wstring exe = dir / L"dir\\probe.exe";
        MakeDirs(dir / L"dir");
        REQUIRE(CopyFileW(ProbeExe().c_str(), exe.c_str(), FALSE));
        ShellOpenFile(exe);
        // Waiting for the answer comes first: it shows that the probe has run, and only then is
        // there a point in waiting for the executable to come free.
        CHECK(WaitForText(out) == dir / L"dir");
        CHECK(DeleteWhenFree(exe));
    }
    SUBCASE("a file at the root of a drive")
    {
        // This copy lies outside TempDir, so the test must delete it itself; the process id keeps
        // the name unique.
        const std::wstring exe = L"C:\\zt-probe-" + std::to_wstring(GetCurrentProcessId()) + L".exe";
        REQUIRE(CopyFileW(ProbeExe().c_str(), exe.c_str(), FALSE));
        ShellOpenFile(exe);
        // The backslash matters: "C:" alone would mean the current directory of that drive, not
        // its root.
        CHECK(WaitForText(out) == L"C:\\");
        CHECK(DeleteWhenFree(exe));
    }
    SUBCASE("a target that does not exist: nothing is reported, nothing is raised")
    {
        CHECK_NOTHROW(ShellOpenFile(dir / L"no such file.exe"));
        CHECK_NOTHROW(ShellOpenFile(L""));
    }
    // The variable belongs to the whole process; null removes it so that later child processes
    // don't inherit it.
    SetEnvironmentVariableW(L"ZT_CWD_OUT", nullptr);
}

TEST_CASE("ShowInfoMessage: one information box with OK, owned by the application and captioned with its title")
{
    std::vector<TModalRequest> seen;
    // The answerer stands in for the user: it keeps a copy of the request and presses OK, so the
    // test does not wait for a click. It refers to the local vector, so it must not stay installed
    // after this test.
    TModalAnswerer previous = SetModalAnswerer([&](TModalRequest& r) {
        seen.push_back(r);
        return IDOK;
    });
    ShowInfoMessage(L"Successfully shred all the files");
    // Put back before the checks, because a failing REQUIRE leaves the test at once.
    SetModalAnswerer(previous);

    // REQUIRE, not CHECK, since the lines below index seen[0].
    REQUIRE(seen.size() == 1);
    CHECK(seen[0].Kind == TModalKind::MessageBox);
    CHECK(seen[0].Text == L"Successfully shred all the files");
    CHECK(seen[0].Caption == Application->Title());
    CHECK(seen[0].Caption == L"test_sys");  // test_sys.exe: up to the first dot
    CHECK(seen[0].Style == (MB_OK | MB_ICONINFORMATION));
    CHECK(seen[0].Owner == Application->Handle());
    CHECK(IsWindow(seen[0].Owner));
}

TEST_CASE("FormatDateStamp: mm, dd and yy joined by the separator")
{
    // The year is reduced to its last two digits, so 2099 gives 99 and 2000 gives 00. The
    // separator may be longer than one character and goes in twice, unchanged.
    struct Case {
        WORD Year, Month, Day;
        const wchar_t* Separator;
        const wchar_t* Expected;
    } cases[] = {
        {2099, 12, 31, L"-", L"12-31-99"},
        {2000, 1, 1, L"/", L"01/01/00"},
        {2011, 3, 7, L"/", L"03/07/11"},
        {2011, 3, 7, L".", L"03.07.11"},
        {2011, 3, 7, L". ", L"03. 07. 11"},
        {1999, 10, 9, L"/", L"10/09/99"},
    };
    for (const Case& c : cases) {
        CAPTURE(WideToUtf8(c.Expected));
        SYSTEMTIME t{};
        t.wYear = c.Year;
        t.wMonth = c.Month;
        t.wDay = c.Day;
        CHECK(FormatDateStamp(t, c.Separator) == c.Expected);
    }
}

TEST_CASE("GetTodayStamp: today as mm/dd/yy with the user's separator, not the locale's short date")
{
    wchar_t sep[8] = L"";
    // The returned count includes the terminator, so more than 1 means the separator has at least
    // one character.
    REQUIRE(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDATE, sep, 8) > 1);
    SYSTEMTIME before, after;
    // Clock readings on both sides of the call: if the date changes during it, the stamp matches
    // one of the two.
    GetLocalTime(&before);
    std::wstring stamp = GetTodayStamp();
    GetLocalTime(&after);
    auto expect = [&](const SYSTEMTIME& t) {
        wchar_t buf[32];
        swprintf(buf, 32, L"%02u%ls%02u%ls%02u", t.wMonth, sep, t.wDay, sep, t.wYear % 100);
        return std::wstring(buf);
    };
    CAPTURE(WideToUtf8(stamp));
    CHECK((stamp == expect(before) || stamp == expect(after)));  // a midnight in between
}

TEST_CASE("GetFileSizeByName: the size, 0 for nothing there, -1 for a file it cannot open")
{
    TempDir dir;
    WriteFileBytes(dir / L"empty.bin", 0, 0);
    WriteFileBytes(dir / L"five.bin", 5, 'x');
    MakeDirs(dir / L"folder");

    SUBCASE("sizes and the zero cases")
    {
        // An empty file, a folder and a missing path all give 0, so a caller can't tell them apart
        // by the result.
        CHECK(GetFileSizeByName(dir / L"empty.bin") == 0);
        CHECK(GetFileSizeByName(dir / L"five.bin") == 5);
        CHECK(GetFileSizeByName(dir / L"folder") == 0);
        CHECK(GetFileSizeByName(dir / L"missing.bin") == 0);
        CHECK(GetFileSizeByName(dir / L"missing\\deeper.bin") == 0);
    }
    SUBCASE("over 4 GiB, exact")
    {
        const std::wstring big = dir / L"big.bin";
        // 4294967296 + 12345 = 4294979641. A size cut to its low 32 bits would come out as 12345
        // and fail the check.
        const int64_t size = (int64_t(1) << 32) + 12345;
        HANDLE h = CreateFileW(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        REQUIRE(h != INVALID_HANDLE_VALUE);
        LARGE_INTEGER at;
        at.QuadPart = size;
        // Sparse where the file system allows it: only the length matters here.
        DWORD ret;
        DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ret, nullptr);
        // SetEndOfFile cuts or extends at the current file pointer, so the pointer has to be moved
        // first.
        REQUIRE(SetFilePointerEx(h, at, nullptr, FILE_BEGIN));
        REQUIRE(SetEndOfFile(h));
        // The handle shares nothing, so the size can't be read through a second open until it is
        // closed.
        CloseHandle(h);
        CHECK(GetFileSizeByName(big) == size);
    }
    SUBCASE("held open by another handle")
    {
        // The second row works only if the size is read with write sharing allowed, the third only
        // if no write access is asked for. With share mode 0 every further open for reading fails,
        // hence -1.
        struct Holder {
            DWORD Access, Share;
            int64_t Expected;
        } holders[] = {
            {GENERIC_READ, 0, -1},                           // exclusively
            {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, 5},  // a writer that admits readers
            {GENERIC_READ, FILE_SHARE_READ, 5},              // admits readers, but no writers: still fine
        };
        for (const Holder& k : holders) {
            CAPTURE(k.Share);
            CAPTURE(k.Access);
            HANDLE h = CreateFileW((dir / L"five.bin").c_str(), k.Access, k.Share, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
            REQUIRE(h != INVALID_HANDLE_VALUE);
            CHECK(GetFileSizeByName(dir / L"five.bin") == k.Expected);
            CloseHandle(h);
        }
        // With the holders closed the size is back, so the -1 came from the sharing mode and not
        // from the file.
        CHECK(GetFileSizeByName(dir / L"five.bin") == 5);
    }
}

TEST_CASE("GetSkinResourceStream: a read-only stream over the compiled-in skin")
{
    std::unique_ptr<TStream> stream = GetSkinResourceStream();
    REQUIRE(stream);
    std::vector<uint8_t> bytes = stream->ReadRest();
    const char expected[] = "zentrill-test-skin\r\ncolour=#123456\r\n";
    CHECK(std::string(bytes.begin(), bytes.end()) == expected);
    // Size still reports the full length after everything has been read. strlen leaves out the
    // array's terminator, which is not part of the resource.
    CHECK(stream->Size() == int64_t(std::strlen(expected)));
    const char more = 'x';
    CHECK_THROWS(stream->Write(&more, 1));
    // A second stream is independent of the first.
    CHECK(GetSkinResourceStream()->ReadRest() == std::vector<uint8_t>(expected, expected + std::strlen(expected)));
}
