// Times one way of overwriting a file in three passes, inside the process so
// that Wine's start-up is not counted. Driven by shred_bench.py.
//   engine   PATH  TFilesDestroy::DestroyFile as the program runs it (the paced pump)
//   baseline PATH  the same bytes per pass in 1 MiB writes, a flush per pass
//   literal  PATH  one 8091-byte write per chunk, pumping every 10, a flush per pass
//   small    DIR   the engine on every file in DIR; prints the count too
//   pump     COUNT the application's message pump COUNT times on an empty queue
// Prints the seconds taken.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/SysUtils.h"
#include "bench/BenchClock.h"
#include "shred/Obj_FileDsty.h"
#include "toolkit/Forms.h"

namespace {

constexpr int64_t Chunk = TFilesDestroy::ChunkSize;
constexpr unsigned Passes = 3;

// The pass's pattern laid out so that a write starting at any file offset X
// can take its bytes from Pattern[X mod 8091].
std::vector<uint8_t> PatternRun(unsigned Pass, size_t Length)
{
    std::vector<uint8_t> Run(Length + Chunk);
    for (size_t i = 0; i < Run.size(); ++i) Run[i] = (Pass % 2 == 0 && (i % Chunk) % 2 == 0) ? 1 : 0;
    return Run;
}

bool WriteAll(HANDLE File, const uint8_t* Data, DWORD Len)
{
    while (Len) {
        DWORD Done = 0;
        if (!WriteFile(File, Data, Len, &Done, nullptr) || Done == 0) return false;
        Data += Done;
        Len -= Done;
    }
    return true;
}

// Runs Body(File, N, Pass) for each pass with the file opened as the engine
// opens it, then flushes, closes, renames and deletes as the engine does.
template <class F>
bool Passwise(const std::wstring& Path, F Body)
{
    for (unsigned Pass = 1; Pass <= Passes; ++Pass) {
        HANDLE File = CreateFileW(Path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (File == INVALID_HANDLE_VALUE) return false;
        LARGE_INTEGER Size{};
        GetFileSizeEx(File, &Size);
        const bool Ok = Body(File, Size.QuadPart / Chunk + 1, Pass);
        FlushFileBuffers(File);
        CloseHandle(File);
        if (!Ok) return false;
    }
    const std::wstring NewName = ExtractFilePath(Path) + L"1070E08F1";
    const std::wstring& Target = MoveFileW(Path.c_str(), NewName.c_str()) ? NewName : Path;
    return DeleteFileW(Target.c_str()) != 0;
}

bool Baseline(const std::wstring& Path)
{
    constexpr size_t Block = 1 << 20;
    const std::vector<uint8_t> Runs[2] = {PatternRun(2, Block), PatternRun(1, Block)};
    return Passwise(Path, [&](HANDLE File, int64_t N, unsigned Pass) {
        const std::vector<uint8_t>& Run = Runs[Pass % 2];
        const int64_t Total = N * Chunk;
        for (int64_t Off = 0; Off < Total;) {
            const DWORD Len = DWORD(std::min<int64_t>(Block, Total - Off));
            if (!WriteAll(File, Run.data() + Off % Chunk, Len)) return false;
            Off += Len;
        }
        return true;
    });
}

bool Literal(const std::wstring& Path)
{
    const std::vector<uint8_t> Runs[2] = {PatternRun(2, 0), PatternRun(1, 0)};
    volatile unsigned Sink = 0;
    return Passwise(Path, [&](HANDLE File, int64_t N, unsigned Pass) {
        int64_t K = N * Passes / 100;
        if (K <= 0) K = 1;
        for (int64_t i = 1; i <= N; ++i) {
            if (i % K == 0) Sink = Sink + unsigned(((Pass - 1) * N + i) * 100 / (N * Passes));
            if (i % 10 == 0) Application->ProcessMessages();
            DWORD Done = 0;
            WriteFile(File, Runs[Pass % 2].data(), DWORD(Chunk), &Done, nullptr);
        }
        return true;
    });
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    if (argc != 3) {
        std::fprintf(stderr, "usage: engine|baseline|literal PATH | small DIR | pump COUNT\n");
        return 64;
    }
    const std::wstring Mode = argv[1], Path = argv[2];
    TFilesDestroy Engine(Passes);
    // As the main window wires it.
    Engine.SetOnPump([] { Application->ProcessMessagesPaced(); });
    bool Ok = true;
    size_t Files = 0;
    std::vector<std::wstring> Names;
    if (Mode == L"small") {
        WIN32_FIND_DATAW Fd;
        HANDLE Find = FindFirstFileW((Path + L"\\*").c_str(), &Fd);
        if (Find != INVALID_HANDLE_VALUE) {
            do {
                if (!(Fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) Names.push_back(Path + L"\\" + Fd.cFileName);
            } while (FindNextFileW(Find, &Fd));
            FindClose(Find);
        }
    }
    const double Start = Now();
    if (Mode == L"engine")
        Ok = Engine.DestroyFile(Path);
    else if (Mode == L"baseline")
        Ok = Baseline(Path);
    else if (Mode == L"literal")
        Ok = Literal(Path);
    else if (Mode == L"pump") {
        for (int i = _wtoi(Path.c_str()); i > 0; --i) Application->ProcessMessages();
    } else if (Mode == L"small") {
        for (const std::wstring& Name : Names) Ok = Engine.DestroyFile(Name) && Ok;
        Files = Names.size();
    } else {
        std::fprintf(stderr, "unknown mode\n");
        return 64;
    }
    const double Seconds = Now() - Start;
    std::printf("%.6f", Seconds);
    if (Mode == L"small") std::printf(" %zu", Files);
    std::printf("\n");
    return Ok ? 0 : 1;
}
