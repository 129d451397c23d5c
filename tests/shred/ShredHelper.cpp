// A second process for the engine's tests, and the one-file shredder that the
// disk test drives from the Linux side.
//   hold PATH EVENT     opens PATH without sharing, sets EVENT, waits to be ended
//   holdshared PATH EVENT  the same, sharing everything (reading, writing, deleting)
//   self EVENT          the same with its own executable
//   selfshred           holds its own executable and shreds it: must survive that
//   shred PATH [TIMES]  shreds PATH (3 passes by default); exit 0 for True, 1 for False
//   growshred PATH ADD  the same with 3 passes, and at the first report of the
//                       last pass adds the bytes of the file ADD to PATH's end
//                       through a handle of its own, flushed, as a log's writer
#include <windows.h>

#include <cstdio>
#include <string>

#include "shred/Obj_FileDsty.h"

namespace {

std::wstring OwnPath()
{
    wchar_t Path[MAX_PATH * 2];
    DWORD Len = GetModuleFileNameW(nullptr, Path, DWORD(std::size(Path)));
    return std::wstring(Path, Len);
}

HANDLE OpenUnshared(const std::wstring& Path)
{
    return CreateFileW(Path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

// Share: -1 for none at all, otherwise the sharing the file is held with.
// Flags: FILE_FLAG_BACKUP_SEMANTICS to hold a folder.
int HoldAndWait(const std::wstring& Path, const std::wstring& EventName, DWORD Share = DWORD(-1), DWORD Flags = 0)
{
    HANDLE File = Share != DWORD(-1) ? CreateFileW(Path.c_str(), GENERIC_READ, Share, nullptr, OPEN_EXISTING, Flags, nullptr)
                                     : OpenUnshared(Path);
    if (File == INVALID_HANDLE_VALUE) return 2;
    HANDLE Ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, EventName.c_str());
    if (!Ready) return 3;
    SetEvent(Ready);
    CloseHandle(Ready);
    // Ended by the engine or by the test; never outlives a forgotten test by much.
    Sleep(60000);
    CloseHandle(File);
    return 0;
}

// Adds the bytes of the file Add to the end of Path and flushes them to the disk.
bool AddToEnd(const std::wstring& Path, const std::wstring& Add)
{
    HANDLE From = CreateFileW(Add.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (From == INVALID_HANDLE_VALUE) return false;
    std::string Bytes(GetFileSize(From, nullptr), '\0');
    DWORD Got = 0;
    const bool bRead = ReadFile(From, Bytes.data(), DWORD(Bytes.size()), &Got, nullptr) && Got == Bytes.size();
    CloseHandle(From);
    HANDLE To = CreateFileW(Path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
    if (!bRead || To == INVALID_HANDLE_VALUE) return false;
    DWORD Written = 0;
    const bool bDone = WriteFile(To, Bytes.data(), DWORD(Bytes.size()), &Written, nullptr) && Written == Bytes.size() &&
                       FlushFileBuffers(To);
    CloseHandle(To);
    return bDone;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    const std::wstring Mode = argc > 1 ? argv[1] : L"";
    if (Mode == L"hold" && argc == 4) return HoldAndWait(argv[2], argv[3]);
    if (Mode == L"holdshared" && argc == 4)
        return HoldAndWait(argv[2], argv[3], FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    // Renamed and deleted by others, never written.
    // A folder held without sharing its deletion: it cannot be removed meanwhile.
    if (Mode == L"holddir" && argc == 4)
        return HoldAndWait(argv[2], argv[3], FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_FLAG_BACKUP_SEMANTICS);
    if (Mode == L"holdnowrite" && argc == 4) return HoldAndWait(argv[2], argv[3], FILE_SHARE_READ | FILE_SHARE_DELETE);
    if (Mode == L"self" && argc == 3) return HoldAndWait(OwnPath(), argv[2]);
    if (Mode == L"selfshred") {
        HANDLE File = OpenUnshared(OwnPath());
        if (File == INVALID_HANDLE_VALUE) return 2;
        TFilesDestroy Engine(1);
        const bool Result = Engine.DestroyFile(OwnPath());
        CloseHandle(File);
        return Result ? 10 : 11;
    }
    if (Mode == L"shred" && (argc == 3 || argc == 4)) {
        TFilesDestroy Engine(uint8_t(argc == 4 ? _wtoi(argv[3]) : 3));
        const bool Result = Engine.DestroyFile(argv[2]);
        std::printf("%s\n", Result ? "True" : "False");
        return Result ? 0 : 1;
    }
    if (Mode == L"growshred" && argc == 4) {
        TFilesDestroy Engine(3);
        const std::wstring Path = argv[2], Add = argv[3];
        bool bAdded = false, bTried = false;
        // Pass 2 reports at most 66 %: the first report of 67 % or more is in pass 3.
        Engine.SetOnDestoryProgress([&](uint8_t Percent) {
            if (Percent < 67 || bTried) return;
            bTried = true;
            bAdded = AddToEnd(Path, Add);
        });
        const bool Result = Engine.DestroyFile(Path);
        std::printf("%s%s\n", Result ? "True" : "False", bAdded ? "" : " (nothing was added)");
        return Result && bAdded ? 0 : 1;
    }
    std::fprintf(stderr, "usage: hold PATH EVENT | holdshared PATH EVENT | self EVENT | selfshred | shred PATH [TIMES]"
                         " | growshred PATH ADD\n");
    return 64;
}
