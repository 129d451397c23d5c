/*
 * Starts and stops the helper process for tests, and reads and tidies the registry list of renames
 * that Windows carries out at the next start. TChild owns the process handle from a successful
 * constructor to its destructor, which ends a child still running. PendingRenames turns the
 * registry value into pairs of source and target; DeletionPending searches those pairs, and
 * TPendingCleanup writes back the ones outside its folder when it is destroyed.
 */
#include "tests/support/HelperProcess.h"

#include <stdexcept>

#include "base/SysUtils.h"
#include "tests/support/TempDir.h"

namespace {

const wchar_t* const SessionManager = L"System\\CurrentControlSet\\Control\\Session Manager";
const wchar_t* const PendingValue = L"PendingFileRenameOperations";

}  // namespace

std::wstring ShredHelperExe()
{
    wchar_t Own[MAX_PATH * 2];
    DWORD Len = GetModuleFileNameW(nullptr, Own, DWORD(std::size(Own)));
    // Every test executable sits below tests\ of the build, the helper in tests\shred\.
    const std::wstring Exe(Own, Len);
    const size_t Tests = Exe.rfind(L"\\tests\\");
    const std::wstring Relative = Tests == std::wstring::npos
                                      ? ExtractFilePath(Exe) + L"..\\shred\\zt_shred_helper.exe"
                                      : Exe.substr(0, Tests) + L"\\tests\\shred\\zt_shred_helper.exe";
    wchar_t Full[MAX_PATH * 2];
    DWORD FullLen = GetFullPathNameW(Relative.c_str(), DWORD(std::size(Full)), Full, nullptr);
    // A buffer too small makes the call return the size it needs, and a failure returns 0; both
    // fall back to the unresolved path.
    return FullLen && FullLen < std::size(Full) ? std::wstring(Full, FullLen) : Relative;
}

TChild::TChild(const std::wstring& Exe, const std::wstring& Args, bool bWaitReady)
{
    static unsigned Counter = 0;
    // Process id and counter keep the names apart between test programs running side by side and
    // between children of one program.
    const std::wstring EventName =
        L"zt-helper-ready-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++Counter);
    HANDLE Ready = bWaitReady ? CreateEventW(nullptr, TRUE, FALSE, EventName.c_str()) : nullptr;
    std::wstring Cmd = L"\"" + Exe + L"\" " + Args + (bWaitReady ? L" " + EventName : L"");
    STARTUPINFOW Si{};
    Si.cb = sizeof(Si);
    PROCESS_INFORMATION Pi{};
    if (!CreateProcessW(Exe.c_str(), Cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Si, &Pi)) {
        if (Ready) CloseHandle(Ready);
        throw std::runtime_error("cannot start the helper");
    }
    CloseHandle(Pi.hThread);
    FProcess = Pi.hProcess;
    if (!bWaitReady) return;
    // Waiting on the process as well ends the wait at once if the helper dies early, instead of
    // after the full 20 s.
    HANDLE Both[2] = {Ready, FProcess};
    const DWORD Got = WaitForMultipleObjects(2, Both, FALSE, 20000);
    CloseHandle(Ready);
    if (Got != WAIT_OBJECT_0) {
        // The destructor does not run after a throw from the constructor, so the child is ended
        // and its handle closed here.
        TerminateProcess(FProcess, 99);
        CloseHandle(FProcess);
        throw std::runtime_error("the helper did not get hold of its file");
    }
}

TChild::~TChild()
{
    if (Running()) {
        TerminateProcess(FProcess, 99);
        // TerminateProcess returns before the process is gone; the wait, at most 5 s, gives it
        // time to let go of its files.
        WaitForSingleObject(FProcess, 5000);
    }
    CloseHandle(FProcess);
}

bool TChild::Running() const { return WaitForSingleObject(FProcess, 0) == WAIT_TIMEOUT; }

std::optional<DWORD> TChild::ExitCode(DWORD Ms) const
{
    if (WaitForSingleObject(FProcess, Ms) != WAIT_OBJECT_0) return std::nullopt;
    DWORD Code = 0;
    GetExitCodeProcess(FProcess, &Code);
    return Code;
}

std::vector<std::pair<std::wstring, std::wstring>> PendingRenames()
{
    std::vector<std::pair<std::wstring, std::wstring>> Pairs;
    HKEY Key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, SessionManager, 0, KEY_READ, &Key) != ERROR_SUCCESS) return Pairs;
    DWORD Type = 0, Bytes = 0;
    std::vector<wchar_t> Buf;
    if (RegQueryValueExW(Key, PendingValue, nullptr, &Type, nullptr, &Bytes) == ERROR_SUCCESS && Type == REG_MULTI_SZ) {
        // Two zeroed characters beyond the data end the last string even if the stored value lacks
        // its NUL.
        Buf.resize(Bytes / sizeof(wchar_t) + 2, 0);
        RegQueryValueExW(Key, PendingValue, nullptr, &Type, reinterpret_cast<BYTE*>(Buf.data()), &Bytes);
    }
    RegCloseKey(Key);
    // Pairs, each string ended by a NUL; an empty target means "delete".
    size_t p = 0;
    const size_t End = Buf.empty() ? 0 : Bytes / sizeof(wchar_t);
    // An empty source ends the list, an empty target does not. For A, NUL, NUL, B, NUL, C, NUL,
    // NUL, p goes 0, 3, 7 and the pairs are (A, empty) and (B, C).
    while (p < End && Buf[p]) {
        std::wstring Src(&Buf[p]);
        p += Src.size() + 1;
        std::wstring Dst(p < End ? &Buf[p] : L"");
        p += Dst.size() + 1;
        Pairs.emplace_back(Src, Dst);
    }
    return Pairs;
}

bool DeletionPending(const std::wstring& Path)
{
    for (auto& [Src, Dst] : PendingRenames())
        if (Dst.empty() && SameTextAscii(Src, L"\\??\\" + Path)) return true;
    return false;
}

TPendingCleanup::TPendingCleanup(const TempDir& Dir) : TPendingCleanup(Dir.Path()) {}

// The closing backslash keeps a cleanup of C:\t from also taking entries of C:\t2.
TPendingCleanup::TPendingCleanup(const std::wstring& Folder) : FPrefix(L"\\??\\" + Folder + L"\\") {}

TPendingCleanup::~TPendingCleanup()
{
    auto Pairs = PendingRenames();
    std::wstring Multi;
    bool bChanged = false;
    for (auto& [Src, Dst] : Pairs) {
        if (LowerCaseAscii(Src).rfind(LowerCaseAscii(FPrefix), 0) == 0) {
            bChanged = true;
            continue;
        }
        Multi += Src + L'\0' + Dst + L'\0';
    }
    // With no entry of this folder in the list, the registry is not written at all.
    if (!bChanged) return;
    HKEY Key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, SessionManager, 0, KEY_SET_VALUE, &Key) != ERROR_SUCCESS) return;
    if (Multi.empty())
        RegDeleteValueW(Key, PendingValue);
    else {
        // Each string already has its NUL; this extra one ends the whole list, as REG_MULTI_SZ
        // requires.
        Multi += L'\0';
        RegSetValueExW(Key, PendingValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(Multi.data()),
                       DWORD(Multi.size() * sizeof(wchar_t)));
    }
    RegCloseKey(Key);
}
