/*
 * Lets a test under Wine change files from the Linux side, by handing small shell scripts with
 * paths in their Linux spelling to /bin/sh. Nothing reports when such a script ends or whether it
 * worked, so the code that starts one then polls through Wine's view of the files until the
 * expected result shows, and throws when it does not. The read counter talks to its script through
 * marker files in a control folder: the script's "ready", then this side's "stop", then the
 * script's "count".
 */
#include "tests/support/LinuxSide.h"

#include <windows.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "base/Utf8.h"

// Works on the text alone, without asking Wine: the drive's two characters go and the separators
// turn, so Z:\tmp\a gives /tmp/a. A bare "Z:" is too short and throws.
std::string UnixPathOfWine(const std::wstring& Path)
{
    if (Path.size() < 3 || (Path[0] != L'Z' && Path[0] != L'z') || Path[1] != L':')
        throw std::runtime_error("not a path on Z:");
    std::string Out = WideToUtf8(Path.substr(2));
    for (char& c : Out)
        if (c == '\\') c = '/';
    return Out;
}

std::string UnixPathOf(const std::wstring& Path)
{
    using TGetUnixName = char*(CDECL*)(const wchar_t*);
    // Looked up at run time because only Wine's kernel32 exports this function; on real Windows
    // the lookup gives null and the next line throws.
    const auto Get = reinterpret_cast<TGetUnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!Get) throw std::runtime_error("not under Wine: no Linux path");
    char* Name = Get(Path.c_str());
    if (!Name) throw std::runtime_error("Wine names no Linux path for it");
    std::string Out = Name;
    // Wine allocates the name on the process heap and leaves it to the caller to free, which has
    // to wait until Out holds its copy.
    HeapFree(GetProcessHeap(), 0, Name);
    return Out;
}

namespace {

// Starts a Linux program through /bin/sh; Wine does not wait for it nor tell its exit code.
void StartOnLinuxSide(const std::wstring& Script)
{
    // The whole script becomes one double-quoted argument of -c, so scripts put single quotes
    // round their paths. CreateProcessW may write into the command line, hence a modifiable string
    // and data().
    std::wstring Command = L"/bin/sh -c \"" + Script + L"\"";
    STARTUPINFOW Startup{};
    Startup.cb = sizeof(Startup);
    PROCESS_INFORMATION Process{};
    if (!CreateProcessW(L"Z:\\bin\\sh", Command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup,
                        &Process))
        throw std::runtime_error("cannot start /bin/sh");
    // A Linux program gets no Windows process: Wine hands back no process
    // handle and, for the thread, whatever its own code left there (measured:
    // the number of a folder the engine held, which a close here took from
    // it). Nothing is closed.
}

bool WaitForFile(const std::wstring& Path)
{
    for (int i = 0; i < 1000; ++i) {
        if (GetFileAttributesW(Path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
        Sleep(10);
    }
    return false;
}

}  // namespace

TFolderReadCount::TFolderReadCount(const std::wstring& Folder)
{
    const char* Script = std::getenv("ZT_COUNT_READS");
    if (!Script) throw std::runtime_error("ZT_COUNT_READS names no script");
    wchar_t Temp[MAX_PATH];
    GetTempPathW(MAX_PATH, Temp);
    FControl = std::wstring(Temp) + L"zt-reads-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(GetTickCount());
    if (!CreateDirectoryW(FControl.c_str(), nullptr)) throw std::runtime_error("cannot make the control folder");
    // With exec the shell turns into python3 instead of staying as its parent. The script's own
    // path is passed on as the variable gives it, so it must already be a Linux path; the two
    // folders are mapped here.
    StartOnLinuxSide(L"exec python3 '" + Utf8ToWide(Script) + L"' '" + Utf8ToWide(UnixPathOf(Folder)) + L"' '" +
                     Utf8ToWide(UnixPathOf(FControl)) + L"'");
    // Waiting here keeps the order: the test's own reads begin only after the script has announced
    // itself.
    if (!WaitForFile(FControl + L"\\ready")) throw std::runtime_error("the folder watch did not start");
}

TFolderReadCount::~TFolderReadCount()
{
    // The script has to be stopped while the control folder still exists, as that is where it
    // finds "stop". Stop can throw, and an exception leaving a destructor would end the process,
    // so it is dropped here.
    if (!FbStopped) {
        try {
            Stop();
        } catch (...) {
        }
    }
    // RemoveDirectoryW takes only an empty folder, so the marker files go first.
    for (const wchar_t* Name : {L"ready", L"stop", L"count"}) DeleteFileW((FControl + L"\\" + Name).c_str());
    RemoveDirectoryW(FControl.c_str());
}

unsigned TFolderReadCount::Stop()
{
    // Set before anything can fail, so that after a Stop that threw the destructor does not try
    // again and wait another 10 s. A second call by the test throws, since CREATE_NEW refuses the
    // "stop" that is already there.
    FbStopped = true;
    HANDLE Stop = CreateFileW((FControl + L"\\stop").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (Stop == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot stop the folder watch");
    CloseHandle(Stop);
    const std::wstring Count = FControl + L"\\count";
    if (!WaitForFile(Count)) throw std::runtime_error("the folder watch gave no count");
    HANDLE File = CreateFileW(Count.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    char Text[32] = {};
    DWORD Got = 0;
    // At most 31 of the 32 zeroed bytes are filled, so the text stays terminated for strtoul.
    if (File == INVALID_HANDLE_VALUE || !ReadFile(File, Text, sizeof(Text) - 1, &Got, nullptr)) {
        if (File != INVALID_HANDLE_VALUE) CloseHandle(File);
        throw std::runtime_error("cannot read the folder watch's count");
    }
    CloseHandle(File);
    return unsigned(std::strtoul(Text, nullptr, 10));
}

namespace {

// Waits until Wine sees a link at Folder and the folder it replaced at
// Folder + ".away"; throws Failure after 10 s.
void WaitForLinkInPlace(const std::wstring& Folder, const char* Failure)
{
    for (int i = 0; i < 1000; ++i) {
        const DWORD Attr = GetFileAttributesW(Folder.c_str());
        const DWORD Away = GetFileAttributesW((Folder + L".away").c_str());
        // Before the script runs, Folder exists but is no link; between its two steps Folder is
        // missing. Only a link at Folder together with the folder at ".away" shows that both steps
        // are done.
        if (Attr != INVALID_FILE_ATTRIBUTES && (Attr & FILE_ATTRIBUTE_REPARSE_POINT) && Away != INVALID_FILE_ATTRIBUTES)
            return;
        Sleep(10);
    }
    throw std::runtime_error(Failure);
}

}  // namespace

// The && matters: were the first mv to fail, a second one would find Folder still there and move
// the link into it. Both paths are mapped by their text, so they must lie on Z:.
void SwapForLinkOnLinuxSide(const std::wstring& Folder, const std::wstring& Link)
{
    // The test waits for what the Linux side did.
    const std::wstring Script = L"mv '" + Utf8ToWide(UnixPathOfWine(Folder)) + L"' '" +
                                Utf8ToWide(UnixPathOfWine(Folder)) + L".away' && mv '" +
                                Utf8ToWide(UnixPathOfWine(Link)) + L"' '" + Utf8ToWide(UnixPathOfWine(Folder)) + L"'";
    StartOnLinuxSide(Script);
    WaitForLinkInPlace(Folder, "the swap on the Linux side did not happen");
}

void ReplaceByLinkOnLinuxSide(const std::wstring& Folder, const std::wstring& Target)
{
    // Unlike the swap, this asks Wine for the paths, so other drives work too. Folder's Linux name
    // is taken once, before the script moves the folder away.
    const std::wstring Unix = Utf8ToWide(UnixPathOf(Folder));
    StartOnLinuxSide(L"mv '" + Unix + L"' '" + Unix + L".away' && ln -s '" + Utf8ToWide(UnixPathOf(Target)) + L"' '" +
                     Unix + L"'");
    WaitForLinkInPlace(Folder, "the link on the Linux side did not come");
}

void MoveOnLinuxSide(const std::wstring& From, const std::wstring& To)
{
    StartOnLinuxSide(L"mv '" + Utf8ToWide(UnixPathOf(From)) + L"' '" + Utf8ToWide(UnixPathOf(To)) + L"'");
    for (int i = 0; i < 1000; ++i) {
        // Both halves are needed: an mv between file systems copies first and deletes From last,
        // so To alone could show up before the move is over.
        if (GetFileAttributesW(From.c_str()) == INVALID_FILE_ATTRIBUTES &&
            GetFileAttributesW(To.c_str()) != INVALID_FILE_ATTRIBUTES)
            return;
        Sleep(10);
    }
    throw std::runtime_error("the move on the Linux side did not happen");
}

void LinkOnLinuxSide(const std::wstring& Link, const std::wstring& Target)
{
    // ln takes the target first and the link second, the reverse of this function's parameters.
    StartOnLinuxSide(L"ln -s '" + Utf8ToWide(UnixPathOf(Target)) + L"' '" + Utf8ToWide(UnixPathOf(Link)) + L"'");
    for (int i = 0; i < 1000; ++i) {
        // Wine shows a link to a folder as a link, and one to a file as that file.
        if (GetFileAttributesW(Link.c_str()) != INVALID_FILE_ATTRIBUTES) return;
        Sleep(10);
    }
    throw std::runtime_error("the link on the Linux side did not appear");
}

void RunOnLinuxSide(const std::wstring& Script, const std::function<bool()>& Done)
{
    StartOnLinuxSide(Script);
    // 5000 rounds of 2 ms make the 10 s, plus whatever time Done itself takes. An exception from
    // Done goes straight to the caller.
    for (int i = 0; i < 5000; ++i) {
        if (Done()) return;
        Sleep(2);
    }
    throw std::runtime_error("what the Linux side was to do did not happen");
}

// The overload decides the quoting: a literal goes in untouched, a std::wstring is mapped and
// quoted as a path. The spaces keep neighbours apart, so "mv" followed by two paths needs none of
// its own.
TLinuxScript& TLinuxScript::operator<<(const wchar_t* Words)
{
    Text.append(L" ").append(Words).append(L" ");
    return *this;
}

TLinuxScript& TLinuxScript::operator<<(const std::wstring& Path)
{
    Text.append(L" '").append(Utf8ToWide(UnixPathOf(Path))).append(L"' ");
    return *this;
}
