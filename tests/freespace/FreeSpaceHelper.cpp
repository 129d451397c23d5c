// The free-space run as the on-disk test and the benchmark drive it from the
// Linux side, on a loop image they made. Refuses any volume larger than the
// bound it is given, so that a wrong path can never fill this machine's disk.
//   fill FOLDER MAX_TOTAL [STOP_AT]   a run; with STOP_AT, stopped as a confirmed
//                                     Stop would once that share is written
//   crash FOLDER MAX_TOTAL AT         a run that dies at that share, as in a power cut
//   leftover WORK IDENTITY            what the program does at start with the
//                                     folder a crash left (as fill and crash
//                                     print it: work=, identity=)
// Prints the outcome as key=value lines; exit 0 when the run ended as asked.
#include <windows.h>

#include <cstdio>
#include <string>

#include "shred/FreeSpace.h"
#include "tests/support/BoundedVolume.h"
#include "base/SysUtils.h"
#include "base/Utf8.h"

namespace {

const char* EndName(TWipeEnd End)
{
    switch (End) {
    case TWipeEnd::Done: return "done";
    case TWipeEnd::Aborted: return "aborted";
    case TWipeEnd::Refused: return "refused";
    case TWipeEnd::Unfilled: return "unfilled";
    }
    return "?";
}

int Fill(const std::wstring& Folder, int StopAt, int CrashAt)
{
    TFreeSpaceWipe Wipe;
    // What the program records, for the next start.
    Wipe.SetOnWorkFolderMade([](const TWorkFolder& Work) {
        std::printf("work=%s\nidentity=%s\n", WideToUtf8(Work.Path).c_str(), WideToUtf8(Work.IdentityText()).c_str());
        std::fflush(stdout);
    });
    Wipe.SetOnProgress([&](TWipeStage, uint8_t, uint8_t Total) {
        if (CrashAt >= 0 && Total >= CrashAt) {
            std::printf("crashed_at=%u\n", Total);
            std::fflush(stdout);
            // No unwinding, no clean-up: what a power cut leaves.
            TerminateProcess(GetCurrentProcess(), 9);
        }
        if (StopAt >= 0 && Total >= StopAt) Wipe.AbortNow(nullptr);
    });
    const TWipeOutcome Out = Wipe.Run(Folder);
    for (const std::wstring& Left : Out.Foreign) std::printf("left=%s\n", WideToUtf8(Left).c_str());
    std::printf("end=%s\nfree_before=%llu\nwritten=%llu\nrecords=%llu\nfree_left=%llu\nerror=%lu\nremoved=%d\n",
                EndName(Out.End), (unsigned long long)Out.FreeBefore, (unsigned long long)Out.Written,
                (unsigned long long)Out.Records, (unsigned long long)Out.FreeLeft, Out.Error, Out.bRemoved ? 1 : 0);
    const TWipeEnd Expected = StopAt >= 0 ? TWipeEnd::Aborted : TWipeEnd::Done;
    return Out.End == Expected && Out.bRemoved ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    const std::wstring Mode = argc > 1 ? argv[1] : L"";
    if (Mode == L"leftover" && argc == 4) {
        TWorkFolder Work{argv[2], {}};
        if (!TWorkFolder::ParseIdentity(argv[3], Work.Identity)) return 64;
        const TCleanUp Done = TFreeSpaceWipe::RemoveLeftover(Work);
        std::printf("own_gone=%d\nnot_ours=%d\nforeign=%u\n", Done.bOwnGone ? 1 : 0, Done.bNotOurs ? 1 : 0,
                    unsigned(Done.Foreign.size()));
        for (const std::wstring& Left : Done.Foreign) std::printf("left=%s\n", WideToUtf8(Left).c_str());
        return Done.bOwnGone && !Done.bNotOurs ? 0 : 1;
    }
    if ((Mode == L"fill" && (argc == 4 || argc == 5)) || (Mode == L"crash" && argc == 5)) {
        const std::wstring Folder = argv[2];
        if (!VolumeWithin(Folder, _wcstoui64(argv[3], nullptr, 10))) return 3;
        const int At = argc == 5 ? _wtoi(argv[4]) : -1;
        return Mode == L"fill" ? Fill(Folder, At, -1) : Fill(Folder, -1, At);
    }
    std::fprintf(stderr, "usage: fill FOLDER MAX_TOTAL [STOP_AT] | crash FOLDER MAX_TOTAL AT | leftover WORK_FOLDER IDENTITY\n");
    return 64;
}
