// Times the free-space run against a plain loop on the same volume, inside
// the process so that Wine's start-up is not counted. Driven by
// freespace_bench.sh on a loop image it made; both refuse a volume larger
// than MAX_TOTAL.
//   wipe  FOLDER MAX_TOTAL         TFreeSpaceWipe::Run as the program runs it
//   plain FOLDER MAX_TOTAL BYTES   BYTES of random bytes in 1 MiB writes to one
//                                  new file, a flush, the file deleted
// Prints seconds= and bytes=.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "shred/FreeSpace.h"
#include "tests/support/BoundedVolume.h"

namespace {

int Plain(const std::wstring& Folder, uint64_t Bytes)
{
    const std::wstring Path = Folder + L"\\plain-baseline.bin";
    std::vector<uint8_t> Block(1 << 20);
    // Bytes of the run's kind, which no layer below can shrink.
    uint32_t x = 2463534242u;
    for (uint8_t& b : Block) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = uint8_t(x);
    }
    const double Start = Now();
    HANDLE File = CreateFileW(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (File == INVALID_HANDLE_VALUE) return 2;
    uint64_t Done = 0;
    while (Done < Bytes) {
        DWORD Written = 0;
        const DWORD Len = DWORD(std::min<uint64_t>(Block.size(), Bytes - Done));
        if (!WriteFile(File, Block.data(), Len, &Written, nullptr) || Written == 0) break;
        Done += Written;
    }
    FlushFileBuffers(File);
    CloseHandle(File);
    DeleteFileW(Path.c_str());
    std::printf("seconds=%.3f\nbytes=%llu\n", Now() - Start, (unsigned long long)Done);
    return 0;
}

int Wipe(const std::wstring& Folder)
{
    TFreeSpaceWipe Wipe;
    const double Start = Now();
    const TWipeOutcome Out = Wipe.Run(Folder);
    std::printf("seconds=%.3f\nbytes=%llu\nrecords=%llu\nend=%d\n", Now() - Start, (unsigned long long)Out.Written,
                (unsigned long long)Out.Records, int(Out.End));
    return Out.End == TWipeEnd::Done && Out.bRemoved ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::wstring Mode = argc > 1 ? argv[1] : L"";
    if (argc < 4 || (Mode != L"wipe" && Mode != L"plain") || (Mode == L"plain" && argc != 5)) {
        std::fprintf(stderr, "usage: wipe FOLDER MAX_TOTAL | plain FOLDER MAX_TOTAL BYTES\n");
        return 64;
    }
    if (!VolumeWithin(argv[2], _wcstoui64(argv[3], nullptr, 10))) return 3;
    return Mode == L"wipe" ? Wipe(argv[2]) : Plain(argv[2], _wcstoui64(argv[4], nullptr, 10));
}
