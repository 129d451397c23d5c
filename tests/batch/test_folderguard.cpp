// The folder guard without a window: roots by name, the folders it refuses,
// and what each removal does, on real folders and the real registry.
#include <doctest/doctest.h>

#include <windows.h>
#include <shlobj.h>

#include <string>

#include "base/SysUtils.h"
#include "base/Utf8.h"
#include "fs/FileSystem.h"
#include "batch/FolderGuard.h"
#include "tests/support/KnownFolderMoved.h"
#include "tests/support/LinuxSide.h"
#include "tests/support/TempDir.h"

namespace {

std::wstring ShellFolder(int Csidl)
{
    wchar_t Path[MAX_PATH];
    REQUIRE(SUCCEEDED(SHGetFolderPathW(nullptr, Csidl, nullptr, SHGFP_TYPE_CURRENT, Path)));
    return Path;
}

}  // namespace

TEST_CASE("IsRootByName: drive and share roots however written, and nothing below them")
{
    const wchar_t* Roots[] = {
        L"C:", L"c:\\", L"Z:\\", L"Z:/", L"Z:\\\\", L"C:\\windows\\..", L"C:\\.", L"\\\\?\\C:\\", L"//?/C:/",
        L"\\\\server\\share", L"\\\\server\\share\\", L"\\\\SERVER\\Share\\.", L"//server/share/sub/..",
        L"\\\\?\\UNC\\server\\share\\", L"\\\\server\\share\\a\\..\\",
    };
    for (const wchar_t* Path : Roots) {
        CAPTURE(WideToUtf8(Path));
        CHECK(IsRootByName(Path));
    }
    const wchar_t* NotRoots[] = {
        L"C:\\a", L"C:\\a\\", L"Z:\\tmp\\x\\..", L"\\\\server\\share\\a", L"\\\\?\\UNC\\server\\share\\a",
        L"\\\\?\\C:\\a", L"relative", L"C:x",
    };
    for (const wchar_t* Path : NotRoots) {
        CAPTURE(WideToUtf8(Path));
        CHECK_FALSE(IsRootByName(Path));
    }
}

TEST_CASE("Refuses: the system's folders, the program's own, the prefix, and every folder that holds one; an ordinary folder and a file are taken")
{
    const std::wstring Windows = ShellFolder(CSIDL_WINDOWS);
    const std::wstring Profile = ShellFolder(CSIDL_PROFILE);
    const TFolderGuard Guard;
    for (const std::wstring& Path : {Windows, Windows + L"\\..", ShellFolder(CSIDL_PROGRAM_FILES), Profile,
                                     ExtractFileDir(Profile), FixtureFolder("WINEPREFIX") + L"\\drive_c"}) {
        CAPTURE(WideToUtf8(Path));
        CHECK(Guard.Refuses(Path));
    }
    // The running program's own folder and those holding it; under Wine the
    // prefix, its drive folder and the folders holding them, as Z:\... spells
    // them (the host's home holds Wine's default prefix).
    wchar_t Own[MAX_PATH];
    REQUIRE(GetModuleFileNameW(nullptr, Own, MAX_PATH) > 0);
    const std::wstring Prefix = FixtureFolder("WINEPREFIX");
    const std::wstring OwnFolder = ExtractFileDir(Own);
    for (const std::wstring& Path : {OwnFolder, ExtractFileDir(OwnFolder), Prefix, ExtractFileDir(Prefix),
                                     Prefix + L"\\drive_c", Prefix + L"\\drive_c\\"}) {
        CAPTURE(WideToUtf8(Path));
        CHECK(Guard.Refuses(Path));
    }
    TempDir Dir;
    WriteFileBytes(Dir / L"f.txt", 10, 'a');
    MakeDirs(Prefix + L"\\zt-guard-beside");
    for (const std::wstring& Path : {Dir.Path(), Dir / L"f.txt", Profile + L"\\Temp", Windows + L"\\win.ini",
                                     Prefix + L"\\zt-guard-beside"}) {
        CAPTURE(WideToUtf8(Path));
        CHECK_FALSE(Guard.Refuses(Path));
    }
    RemoveTree(Prefix + L"\\zt-guard-beside");
}

TEST_CASE("RemoveEmptyFolder says what it did: removed, not empty, busy, kept, and kept when not there")
{
    TempDir Dir;
    MakeDirs(Dir / L"empty");
    MakeDirs(Dir / L"trailing");
    WriteFileBytes(Dir / L"full\\f.txt", 10, 'a');
    MakeDirs(Dir / L"held");
    TFolderGuard Guard;
    CHECK(Guard.RemoveEmptyFolder(Dir / L"empty") == TFolderRemoval::Removed);
    CHECK_FALSE(DirectoryExists(Dir / L"empty"));
    CHECK(Guard.RemoveEmptyFolder(Dir / L"trailing\\\\") == TFolderRemoval::Removed);
    CHECK(Guard.RemoveEmptyFolder(Dir / L"full") == TFolderRemoval::NotEmpty);
    CHECK(FileExists(Dir / L"full\\f.txt"));
    CHECK(Guard.RemoveEmptyFolder(Dir / L"missing") == TFolderRemoval::Kept);
    {
        // An open listing keeps a folder under Wine, as the walk's own does.
        const TFolderListing Listing(Dir / L"held");
        const TFolderRemoval Held = Guard.RemoveEmptyFolder(Dir / L"held");
        CHECK((Held == TFolderRemoval::Busy || Held == TFolderRemoval::Removed));
        if (Held == TFolderRemoval::Removed) MESSAGE("an open listing did not keep its folder here");
    }
    // Asked again once the listing is closed, the folder goes: a busy answer is not kept.
    if (DirectoryExists(Dir / L"held")) CHECK(Guard.RemoveEmptyFolder(Dir / L"held") == TFolderRemoval::Removed);
    CHECK(Guard.RemoveEmptyFolder(L"Z:\\") == TFolderRemoval::Kept);
    CHECK(Guard.RemoveEmptyFolder(ShellFolder(CSIDL_WINDOWS)) == TFolderRemoval::Kept);
}

TEST_CASE("the user's known folders are kept however they are spelt, and a folder made anew is asked about again")
{
    for (const wchar_t* Value : {L"Desktop", L"Personal", L"My Pictures"}) {
        CAPTURE(WideToUtf8(Value));
        TempDir Dir;
        const std::wstring Known = Dir / L"Known";
        MakeDirs(Known);
        TKnownFolderMoved Moved(Value, Known);
        TFolderGuard Guard;
        CHECK_FALSE(Guard.MayRemove(Known));
        CHECK(Guard.RemoveEmptyFolder(Known) == TFolderRemoval::Kept);
        CHECK(Guard.RemoveEmptyFolder(Known + L"\\") == TFolderRemoval::Kept);
        CHECK(DirectoryExists(Known));
    }
    TempDir Dir;
    TFolderGuard Guard;
    // Not there when first asked: the answer is not kept, so the folder made
    // afterwards is removed once empty.
    CHECK(Guard.RemoveEmptyFolder(Dir / L"later") == TFolderRemoval::Kept);
    MakeDirs(Dir / L"later");
    CHECK(Guard.RemoveEmptyFolder(Dir / L"later") == TFolderRemoval::Removed);
}

TEST_CASE("RemoveEmptyTree: every empty folder under the folder, deepest first, the folder last; nothing that holds a file")
{
    TempDir Dir;
    MakeDirs(Dir / L"t\\a\\b\\c");
    MakeDirs(Dir / L"t\\d");
    WriteFileBytes(Dir / L"t\\kept\\f.txt", 10, 'a');
    TFolderGuard Guard;
    CHECK(Guard.RemoveEmptyTree(Dir / L"t") == TFolderRemoval::NotEmpty);
    CHECK(FolderNames(Dir / L"t") == std::vector<std::wstring>{L"kept"});
    CHECK(FileExists(Dir / L"t\\kept\\f.txt"));
    RemoveTree(Dir / L"t\\kept");
    CHECK(Guard.RemoveEmptyTree(Dir / L"t\\") == TFolderRemoval::Removed);
    CHECK_FALSE(DirectoryExists(Dir / L"t"));
}

namespace {

// Wine's name of a folder in the host's own spelling.
std::wstring UnixSpelling(const std::wstring& Path)
{
    std::wstring Out = L"\\\\?\\unix" + Utf8ToWide(UnixPathOf(Path));
    for (wchar_t& c : Out)
        if (c == L'/') c = L'\\';
    return Out;
}

std::wstring ShortSpelling(const std::wstring& Path)
{
    wchar_t Short[MAX_PATH];
    const DWORD n = GetShortPathNameW(Path.c_str(), Short, MAX_PATH);
    REQUIRE((n > 0 && n < MAX_PATH));
    return Short;
}

// Sets an environment variable of this process for the life of the object.
class TVariableSet {
public:
    TVariableSet(const wchar_t* Name, const std::wstring& Value) : FName(Name)
    {
        wchar_t Old[MAX_PATH * 4];
        const DWORD n = GetEnvironmentVariableW(Name, Old, DWORD(std::size(Old)));
        FbHad = n > 0 && n < std::size(Old);
        if (FbHad) FOld.assign(Old, n);
        REQUIRE(SetEnvironmentVariableW(Name, Value.c_str()));
    }
    ~TVariableSet() { SetEnvironmentVariableW(FName, FbHad ? FOld.c_str() : nullptr); }
    TVariableSet(const TVariableSet&) = delete;
    TVariableSet& operator=(const TVariableSet&) = delete;

private:
    const wchar_t* FName;
    bool FbHad = false;
    std::wstring FOld;
};

}  // namespace

TEST_CASE("Refuses every spelling that opens a root or a system folder, by what it opens: literal, device, host and short forms")
{
    const std::wstring Windows = ShellFolder(CSIDL_WINDOWS);
    const std::wstring ProgramFiles = ShellFolder(CSIDL_PROGRAM_FILES);
    const std::wstring DriveC = FixtureFolder("WINEPREFIX") + L"\\drive_c";
    const TFolderGuard Guard;
    const std::wstring Refused[] = {
        // The whole Linux file system under its host names.
        L"\\\\?\\unix\\", L"\\\\?\\unix", L"\\\\?\\unix\\.", L"\\\\?\\unix\\tmp\\..", L"\\\\?\\UNIX\\tmp\\..\\",
        L"//?/unix/",
        // Through the object manager's names of the drives.
        L"\\\\?\\GLOBALROOT\\??\\Z:\\", L"\\\\?\\GLOBALROOT\\??\\C:\\", L"\\\\?\\GLOBALROOT\\??\\C:\\windows",
        L"\\??\\C:\\windows", L"\\\\.\\C:\\windows", L"\\\\?\\c:\\windows\\system32\\..",
        // A share root in the literal form, with dots.
        L"\\\\?\\UNC\\server\\share\\.", L"\\\\?\\UNC\\server\\share\\a\\..", L"\\\\.\\UNC\\server\\share\\",
        // The system's folders and the drive C: is, in the host's spelling and as 8.3 names.
        UnixSpelling(DriveC + L"\\windows"), UnixSpelling(DriveC), UnixSpelling(DriveC) + L"\\",
        ShortSpelling(ProgramFiles), ShortSpelling(Windows), ShortSpelling(ProgramFiles) + L"\\",
    };
    for (const std::wstring& Path : Refused) {
        CAPTURE(WideToUtf8(Path));
        CHECK(Guard.Refuses(Path));
    }
    // What lies below them, in the same spellings, is taken.
    TempDir Dir;
    MakeDirs(Dir / L"sub");
    WriteFileBytes(Dir / L"f.txt", 10, 'a');
    for (const std::wstring& Path : {UnixSpelling(Dir.Path()), UnixSpelling(Dir / L"sub") + L"\\",
                                     UnixSpelling(Dir / L"sub\\..\\f.txt"), L"\\\\?\\GLOBALROOT\\??\\" + Dir.Path(),
                                     ShortSpelling(ProgramFiles) + L"\\..\\windows\\win.ini", std::wstring(L"\\\\?\\unix\\etc")}) {
        CAPTURE(WideToUtf8(Path));
        CHECK_FALSE(Guard.Refuses(Path));
    }
}

TEST_CASE("under Wine the host's home is refused when Desktop or Documents lead there, and only then")
{
    TempDir Dir;
    const std::wstring Home = Dir / L"home";
    const std::wstring Other = Dir / L"other";
    MakeDirs(Home + L"\\inside");
    MakeDirs(Other);
    const TVariableSet Variable(L"WINEHOMEDIR", L"\\??\\" + Home);
    for (const wchar_t* Value : {L"Desktop", L"Personal"}) {
        CAPTURE(WideToUtf8(Value));
        TKnownFolderMoved Moved(Value, Home);
        const TFolderGuard Guard;
        CHECK(Guard.Refuses(Home));
        CHECK(Guard.Refuses(UnixSpelling(Home)));
        CHECK(Guard.Refuses(Dir.Path()));  // it holds the home
        CHECK_FALSE(Guard.Refuses(Home + L"\\inside"));
        CHECK_FALSE(Guard.Refuses(Other));
    }
    {
        // Both led elsewhere: the home is a folder like any other.
        TKnownFolderMoved Desktop(L"Desktop", Other);
        TKnownFolderMoved Documents(L"Personal", Other);
        const TFolderGuard Guard;
        CHECK_FALSE(Guard.Refuses(Home));
        CHECK_FALSE(Guard.Refuses(Dir.Path()));
    }
    // Back where they were (and the shell's record of them read anew, which
    // a copy of this prefix would otherwise keep pointing here).
    const TFolderGuard Guard;
    CHECK_FALSE(Guard.Refuses(Home));
    CHECK_FALSE(Guard.Refuses(Other));
}
