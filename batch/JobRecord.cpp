#include "batch/JobRecord.h"

#include <cstdio>
#include <iterator>

#include "base/SysUtils.h"
#include "base/Utf8.h"
#include "base/Version.h"
#include "fs/FileSystem.h"
#include "fs/LongPaths.h"
#include "shred/Obj_FileDsty.h"

namespace {

// Whether Path is Entry, or inside it when Entry is a folder.
bool Within(const std::wstring& Path, const std::wstring& Entry)
{
    if (Path.size() < Entry.size() || Path.compare(0, Entry.size(), Entry) != 0) return false;
    if (Path.size() == Entry.size()) return true;
    const wchar_t Next = Path[Entry.size()];
    const bool bEntryEnds = !Entry.empty() && (Entry.back() == L'\\' || Entry.back() == L'/');
    return bEntryEnds || Next == L'\\' || Next == L'/';
}

// "2027-01-02 22:55:01" of a time in UTC, given as local time with its offset.
std::wstring Stamp(const FILETIME& Utc)
{
    SYSTEMTIME U{}, L{};
    FileTimeToSystemTime(&Utc, &U);
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &U, &L)) L = U;
    FILETIME LocalFt{};
    SystemTimeToFileTime(&L, &LocalFt);
    const auto ticks = [](const FILETIME& F) { return int64_t(uint64_t(F.dwHighDateTime) << 32 | F.dwLowDateTime); };
    const int64_t OffsetMinutes = (ticks(LocalFt) - ticks(Utc)) / (10'000'000LL * 60);
    wchar_t Text[64];
    const int64_t A = OffsetMinutes < 0 ? -OffsetMinutes : OffsetMinutes;
    swprintf(Text, 64, L"%04u-%02u-%02u %02u:%02u:%02u (UTC%lc%02d:%02d)", L.wYear, L.wMonth, L.wDay, L.wHour, L.wMinute,
             L.wSecond, OffsetMinutes < 0 ? L'-' : L'+', int(A / 60), int(A % 60));
    return Text;
}

std::wstring Count(unsigned n, const wchar_t* One, const wchar_t* Many)
{
    return IntToStr(n) + L" " + (n == 1 ? One : Many);
}

}  // namespace

void TJobRecord::Begin(std::vector<TEntry> Entries, unsigned Passes)
{
    *this = TJobRecord{};
    GetSystemTimeAsFileTime(&FStarted);
    FEntries = std::move(Entries);
    FMetIn.assign(FEntries.size(), 0);
    FPasses = Passes;
}

size_t TJobRecord::EntryOf(const std::wstring& Path)
{
    auto in = [&](size_t e) {
        for (const std::wstring& P : FEntries[e].Paths)
            if (Within(Path, P)) return true;
        return false;
    };
    if (FLastEntry < FEntries.size() && in(FLastEntry)) return FLastEntry;
    for (size_t e = 0; e < FEntries.size(); ++e)
        if (in(e)) return FLastEntry = e;
    return FEntries.size();
}

void TJobRecord::FileMet(const std::wstring& Path)
{
    ++FFilesMet;
    if (const size_t e = EntryOf(Path); e < FMetIn.size()) ++FMetIn[e];
}

void TJobRecord::End(bool bStopped, const TJobTally& Tally, std::vector<TLeft> Left, std::vector<TNotReached> NotReached)
{
    GetSystemTimeAsFileTime(&FEnded);
    FbStopped = bStopped;
    FTally = Tally;
    FLeft = std::move(Left);
    FNotReached = std::move(NotReached);
    FbHave = true;
}

std::wstring TJobRecord::EntryOutcome(size_t Index) const
{
    const TEntry& Entry = FEntries[Index];
    auto inEntry = [&Entry](const std::wstring& Path) {
        for (const std::wstring& P : Entry.Paths)
            if (Within(Path, P)) return true;
        return false;
    };
    unsigned Files = 0, Folders = 0;
    const TLeft* Itself = nullptr;
    for (const TLeft& L : FLeft) {
        if (!inEntry(L.Path)) continue;
        ++(L.bFolder ? Folders : Files);
        if (Entry.Paths.size() == 1 && L.Path == Entry.Paths[0]) Itself = &L;
    }
    unsigned NotReached = 0;
    for (const TNotReached& N : FNotReached)
        if (inEntry(N.Path)) NotReached += N.Files;
    bool bFinished = true;
    for (const std::wstring& P : Entry.Paths) bFinished = bFinished && FFinished.count(P) > 0;
    if (Itself && Files + Folders == 1 && NotReached == 0) return L"left: " + Itself->Reason;
    std::wstring Left;
    if (Files > 0) Left = Count(Files, L"file left", L"files left");
    if (Folders > 0) Left += (Left.empty() ? L"" : L", ") + Count(Folders, L"folder left", L"folders left");
    if (!bFinished) {
        // What a Stop kept the job from is still there as it was; what the
        // job left of the entry before it is listed below.
        std::wstring Out = FbStopped ? L"not finished: the job was stopped" : L"not finished";
        if (Files + NotReached > 0) Out += L"; " + Count(Files + NotReached, L"file still there", L"files still there");
        if (Folders > 0) Out += L"; " + Count(Folders, L"folder left", L"folders left");
        return Out;
    }
    if (Entry.Paths.empty()) return L"nothing in it";
    if (Left.empty()) return L"shredded";
    // Some of its files gone, or none: every file met was left.
    return std::wstring(FMetIn[Index] > Files ? L"partly shredded: " : L"not shredded: ") + Left + L" (listed below)";
}

std::wstring TJobRecord::Text(const std::wstring& Computer, const std::wstring& User) const
{
    std::wstring T;
    auto line = [&T](const std::wstring& S) { T += S + L"\r\n"; };
    line(L"Zentrill " ZT_VERSION_WTEXT L": a record of a shredding job");
    line(L"");
    line(L"Started:  " + Stamp(FStarted));
    line(L"Ended:    " + Stamp(FEnded));
    line(L"Computer: " + Computer);
    line(L"User:     " + User);
    line(L"Program:  Zentrill " ZT_VERSION_WTEXT);
    line(L"");
    line(L"Method:");
    line(L"  A file smaller than " + IntToStr(TFilesDestroy::InPlaceBelow) +
         L" bytes first has its own bytes overwritten with 00, at their exact size, and flushed to the disk.");
    for (unsigned p = 1; p <= FPasses; ++p) {
        line(L"  Pass " + IntToStr(p) + L": " + (p % 2 == 1 ? L"bytes 00" : L"bytes 01 00 repeated") + L", in chunks of " +
             IntToStr(TFilesDestroy::ChunkSize) + L" bytes over the whole file and past its end; flushed to the disk.");
    }
    line(L"  Then renamed in its own folder to 1070E08F followed by a number from 0 to 999, and deleted "
         L"(or handed to the system for deletion at the next restart).");
    line(L"  Links are never followed: a link is removed as a link or left. A file with other names is left whole.");
    line(L"");
    line(L"Entries:");
    for (size_t e = 0; e < FEntries.size(); ++e) line(L"  " + FEntries[e].Shown + L": " + EntryOutcome(e));
    line(L"");
    if (FLeft.empty()) {
        line(L"Files left: none");
    } else {
        line(L"Files left:");
        for (const TLeft& L : FLeft) line(L"  " + L.Path + L": " + L.Reason);
    }
    line(L"");
    line(L"Totals:");
    // Shredded is what is overwritten and gone (or goes at the restart): the
    // file a Stop left in hand is left, under its own name.
    line(L"  " + Count(FFilesMet, L"file met", L"files met") + L", " + Count(FTally.Shredded, L"shredded", L"shredded") +
         L", " + Count(FTally.Left() + FTally.Stopped, L"left", L"left") +
         (FTally.Absent > 0 ? L", " + Count(FTally.Absent, L"already gone", L"already gone") : L""));
    unsigned NotReached = 0;
    for (const TNotReached& N : FNotReached) NotReached += N.Files;
    if (NotReached > 0) line(L"  " + Count(NotReached, L"file", L"files") + L" not reached, still there as they were");
    if (FTally.AtRestart > 0) line(L"  " + Count(FTally.AtRestart, L"file", L"files") + L" to be deleted at the next restart");
    if (FTally.LeftUnseen() > 0)
        line(L"  " + Count(FTally.LeftUnseen(), L"entry or folder", L"entries or folders") + L" left unread");
    if (FbStopped) line(L"  The job was stopped before its end.");
    return T;
}

DWORD TJobRecord::SaveAs(const std::wstring& Path) const
{
    const std::string Bytes = "\xEF\xBB\xBF" + WideToUtf8(Text(RecordComputerName(), RecordUserName()));
    TKernelHandle H = OpenPath(Path, GENERIC_WRITE, 0, FILE_ATTRIBUTE_NORMAL, CREATE_ALWAYS);
    if (!H) return GetLastError();
    DWORD Written = 0;
    if (!WriteFile(H.Get(), Bytes.data(), DWORD(Bytes.size()), &Written, nullptr)) return GetLastError();
    if (Written != Bytes.size()) return ERROR_WRITE_FAULT;
    if (!FlushFileBuffers(H.Get())) return GetLastError();
    return ERROR_SUCCESS;
}

std::wstring TJobRecord::SuggestedName() const
{
    SYSTEMTIME U{}, L{};
    FileTimeToSystemTime(&FStarted, &U);
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &U, &L)) L = U;
    wchar_t Text[64];
    swprintf(Text, 64, L"Zentrill record %04u-%02u-%02u %02u%02u.txt", L.wYear, L.wMonth, L.wDay, L.wHour, L.wMinute);
    return Text;
}

bool TJobRecord::WorkedIn(const std::wstring& Folder) const
{
    const std::wstring Wanted = LowerCaseAscii(WithoutTrailingSeparator(Folder));
    for (const TEntry& Entry : FEntries)
        for (const std::wstring& Given : Entry.Paths) {
            const std::wstring Path = LowerCaseAscii(WithoutTrailingSeparator(Given));
            if (!Path.empty() && (Within(Wanted, Path) || Wanted == ExtractFileDir(Path))) return true;
        }
    return false;
}

std::wstring RecordComputerName()
{
    wchar_t Name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD n = DWORD(std::size(Name));
    return GetComputerNameW(Name, &n) ? std::wstring(Name, n) : L"(unknown)";
}

std::wstring RecordUserName()
{
    wchar_t Name[257];
    DWORD n = DWORD(std::size(Name));
    return GetUserNameW(Name, &n) && n > 0 ? std::wstring(Name) : L"(unknown)";
}

