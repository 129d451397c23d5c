#include "sys/RunningProgram.h"

#include <windows.h>

#include <iterator>

#include "base/WinHandles.h"

namespace {

// PSAPI is loaded on first use and kept for the life of the process.
class TPsapi {
public:
    using TEnumProcesses = BOOL(WINAPI*)(DWORD*, DWORD, DWORD*);
    using TGetModuleFileNameExW = DWORD(WINAPI*)(HANDLE, HMODULE, LPWSTR, DWORD);

    TPsapi() : FModule(L"psapi.dll")
    {
        if (!FModule) return;
        EnumProcesses = reinterpret_cast<TEnumProcesses>(
            reinterpret_cast<void*>(GetProcAddress(FModule.Get(), "EnumProcesses")));
        GetModuleFileNameExW = reinterpret_cast<TGetModuleFileNameExW>(
            reinterpret_cast<void*>(GetProcAddress(FModule.Get(), "GetModuleFileNameExW")));
    }

    bool Usable() const { return EnumProcesses && GetModuleFileNameExW; }

    TEnumProcesses EnumProcesses = nullptr;
    TGetModuleFileNameExW GetModuleFileNameExW = nullptr;

private:
    TModule FModule;
};

const TPsapi& Psapi()
{
    static const TPsapi Instance;
    return Instance;
}

}  // namespace

// Every access right to a process, as the mask read before Vista widened it
// (PROCESS_ALL_ACCESS there is 0x1FFFFF, refused on older systems); this one is
// taken by every version and covers what follows: reading the module's name,
// ending the process and waiting for it.
constexpr DWORD ProcessAllAccessClassic = 0x1F0FFF;

TRelease ReleaseRunningExe(const TFileIdentity& Chosen, const std::wstring& FileAdd, const TAskEndProgram& Ask)
{
    const TPsapi& P = Psapi();
    if (!P.Usable()) return TRelease::NoneRunning;
    DWORD Ids[512];
    DWORD Bytes = 0;
    if (!P.EnumProcesses(Ids, sizeof(Ids), &Bytes)) return TRelease::NoneRunning;
    const DWORD Self = GetCurrentProcessId();
    for (DWORD n = 0; n < Bytes / sizeof(DWORD); ++n) {
        // Ending ourselves would take the whole job down in the middle of a file.
        if (Ids[n] == Self) continue;
        TKernelHandle Process(OpenProcess(ProcessAllAccessClassic, FALSE, Ids[n]));
        if (!Process) continue;
        wchar_t Image[1024];
        const DWORD Len = P.GetModuleFileNameExW(Process.Get(), nullptr, Image, DWORD(std::size(Image)));
        TFileIdentity Running;
        if (Len == 0 || !GetFileIdentity(std::wstring(Image, Len), Running) || !(Running == Chosen)) continue;
        // Another program's work may be lost: never ended unasked.
        if (!Ask || !Ask(FileAdd)) return TRelease::Kept;
        // Ended, and given a moment to go, so that its hold on the file is gone
        // by the time the next pass opens it.
        if (TerminateProcess(Process.Get(), ERROR_PROCESS_ABORTED)) WaitForSingleObject(Process.Get(), 2000);
        return TRelease::Ended;
    }
    return TRelease::NoneRunning;
}
