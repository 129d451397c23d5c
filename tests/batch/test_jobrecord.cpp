// The record of a job from the outcomes the window hands it: which entry a
// file left belongs to, entries a Stop kept from their end, the totals, and
// the file it writes (UTF-8, every line ended, nothing on a failed write).
#include <doctest/doctest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/Utf8.h"
#include "batch/JobRecord.h"
#include "tests/support/TempDir.h"

namespace {

std::vector<std::wstring> Lines(const std::wstring& Text)
{
    std::vector<std::wstring> lines;
    size_t from = 0;
    for (size_t at; (at = Text.find(L"\r\n", from)) != std::wstring::npos; from = at + 2) lines.push_back(Text.substr(from, at - from));
    return lines;
}

// The lines under Heading, up to the next empty line.
std::vector<std::wstring> Section(const std::vector<std::wstring>& Lines, const std::wstring& Heading)
{
    auto at = std::find(Lines.begin(), Lines.end(), Heading);
    REQUIRE(at != Lines.end());
    auto end = std::find(at + 1, Lines.end(), L"");
    return std::vector<std::wstring>(at + 1, end);
}

}  // namespace

TEST_CASE("each entry's outcome: left itself, files left inside it (and not in a folder beside it of a longer name), unfinished after a Stop")
{
    TJobRecord record;
    const std::wstring binC = L"C:\\$Recycle.Bin\\S-1-5-21-9\\";
    record.Begin({{L"C:\\a\\link.txt", {L"C:\\a\\link.txt"}},
                  {L"C:\\dir", {L"C:\\dir"}},
                  {L"C:\\dir2", {L"C:\\dir2"}},
                  {L"C:\\t\\", {L"C:\\t\\"}},
                  {L"C:\\kept", {L"C:\\kept"}},
                  {L"Recycle Bin", {binC + L"$RA.txt", binC + L"$IA.txt", L"Y:\\$Recycle.Bin\\S-1-5-21-9\\$RB"}}},
                 3);
    for (const wchar_t* met : {L"C:\\a\\link.txt", L"C:\\dir\\w.txt", L"C:\\dir\\x.txt", L"C:\\dir\\y\\z.txt",
                               L"C:\\dir20\\q.txt", L"C:\\t\\u.txt", L"C:\\kept\\1.txt", L"C:\\kept\\2.txt"})
        record.FileMet(met);
    record.FileMet(binC + L"$RA.txt");
    record.FileMet(binC + L"$IA.txt");
    for (const wchar_t* done : {L"C:\\a\\link.txt", L"C:\\dir", L"C:\\dir2", L"C:\\t\\", L"C:\\kept"}) record.PathFinished(done);
    record.PathFinished(binC + L"$RA.txt");
    record.PathFinished(binC + L"$IA.txt");
    TJobTally tally;
    tally.Links = 1;
    tally.OtherNames = 2;
    tally.Changed = 1;
    tally.KeptRunning = 2;
    tally.AtRestart = 1;
    tally.Shredded = 4;
    record.End(true, tally,
               {{L"C:\\a\\link.txt", L"link left untouched"},
                {L"C:\\dir\\x.txt", L"has other names"},
                {L"C:\\dir\\y\\z.txt", L"has other names"},
                {L"C:\\dir\\locked", L"folder could not be listed", true},
                {L"C:\\dir20\\q.txt", L"changed while it was shredded"},
                {L"C:\\kept\\1.txt", L"a program runs it and was left running"},
                {L"C:\\kept\\2.txt", L"a program runs it and was left running"}},
               {{L"Y:\\$Recycle.Bin\\S-1-5-21-9\\$RB", 3}});
    REQUIRE(record.Have());

    const std::vector<std::wstring> lines = Lines(record.Text(L"DESK", L"ann"));
    CHECK(Section(lines, L"Entries:") == std::vector<std::wstring>{
                                             L"  C:\\a\\link.txt: left: link left untouched",
                                             L"  C:\\dir: partly shredded: 2 files left, 1 folder left (listed below)",
                                             L"  C:\\dir2: shredded",
                                             L"  C:\\t\\: shredded",
                                             L"  C:\\kept: not shredded: 2 files left (listed below)",
                                             L"  Recycle Bin: not finished: the job was stopped; 3 files still there",
                                         });
    CHECK(Section(lines, L"Files left:") == std::vector<std::wstring>{
                                                L"  C:\\a\\link.txt: link left untouched",
                                                L"  C:\\dir\\x.txt: has other names",
                                                L"  C:\\dir\\y\\z.txt: has other names",
                                                L"  C:\\dir\\locked: folder could not be listed",
                                                L"  C:\\dir20\\q.txt: changed while it was shredded",
                                                L"  C:\\kept\\1.txt: a program runs it and was left running",
                                                L"  C:\\kept\\2.txt: a program runs it and was left running",
                                            });
    CHECK(Section(lines, L"Totals:") == std::vector<std::wstring>{
                                            L"  10 files met, 4 shredded, 6 left",
                                            L"  3 files not reached, still there as they were",
                                            L"  1 file to be deleted at the next restart",
                                            L"  The job was stopped before its end.",
                                        });
    CHECK(std::find(lines.begin(), lines.end(), L"Computer: DESK") != lines.end());
    CHECK(std::find(lines.begin(), lines.end(), L"User:     ann") != lines.end());
}

TEST_CASE("a Stop within a folder entry: that entry and those not begun are not finished, with the files still there; the file in hand is left, not shredded")
{
    TJobRecord record;
    record.Begin({{L"C:\\done", {L"C:\\done"}},
                  {L"C:\\big", {L"C:\\big"}},
                  {L"C:\\one.bin", {L"C:\\one.bin"}},
                  {L"C:\\later", {L"C:\\later"}}},
                 3);
    // The first entry in full, then two files of the second, the second of
    // them in hand at the Stop; the rest of it and the entries after it not reached.
    for (const wchar_t* met : {L"C:\\done\\a", L"C:\\big\\1", L"C:\\big\\2"}) record.FileMet(met);
    record.PathFinished(L"C:\\done");
    TJobTally tally;
    tally.Shredded = 2;
    tally.Stopped = 1;
    record.End(true, tally, {{L"C:\\big\\2", L"stopped in hand"}},
               {{L"C:\\big\\3", 1}, {L"C:\\big\\sub\\4", 1}, {L"C:\\one.bin", 1}, {L"C:\\later", 7}});
    const std::vector<std::wstring> lines = Lines(record.Text(L"c", L"u"));
    CHECK(Section(lines, L"Entries:") == std::vector<std::wstring>{
                                             L"  C:\\done: shredded",
                                             L"  C:\\big: not finished: the job was stopped; 3 files still there",
                                             L"  C:\\one.bin: not finished: the job was stopped; 1 file still there",
                                             L"  C:\\later: not finished: the job was stopped; 7 files still there",
                                         });
    CHECK(Section(lines, L"Files left:") == std::vector<std::wstring>{L"  C:\\big\\2: stopped in hand"});
    CHECK(Section(lines, L"Totals:") == std::vector<std::wstring>{
                                            L"  3 files met, 2 shredded, 1 left",
                                            L"  10 files not reached, still there as they were",
                                            L"  The job was stopped before its end.",
                                        });
}

TEST_CASE("a file entry a Stop left in hand is left with its reason; a file listed twice, gone the second time, is shredded once")
{
    TJobRecord record;
    record.Begin({{L"C:\\b.bin", {L"C:\\b.bin"}}, {L"C:\\b.bin", {L"C:\\b.bin"}}, {L"C:\\a.bin", {L"C:\\a.bin"}}}, 3);
    for (int i = 0; i < 2; ++i) {
        record.FileMet(L"C:\\b.bin");
        record.PathFinished(L"C:\\b.bin");
    }
    record.FileMet(L"C:\\a.bin");
    TJobTally tally;
    tally.Shredded = 1;
    tally.Absent = 1;
    tally.Stopped = 1;
    record.End(true, tally, {{L"C:\\a.bin", L"stopped in hand"}});
    const std::vector<std::wstring> lines = Lines(record.Text(L"c", L"u"));
    CHECK(Section(lines, L"Entries:") == std::vector<std::wstring>{L"  C:\\b.bin: shredded", L"  C:\\b.bin: shredded",
                                                                   L"  C:\\a.bin: left: stopped in hand"});
    CHECK(Section(lines, L"Totals:") == std::vector<std::wstring>{L"  3 files met, 1 shredded, 1 left, 1 already gone",
                                                                  L"  The job was stopped before its end."});
}

TEST_CASE("the record's file: UTF-8 with its mark, CRLF lines, replaced when it was there; nothing where the folder is missing")
{
    TempDir dir;
    TJobRecord record;
    record.Begin({{L"C:\\fotos\\été.jpg", {L"C:\\fotos\\été.jpg"}}}, 3);
    record.FileMet(L"C:\\fotos\\été.jpg");
    record.PathFinished(L"C:\\fotos\\été.jpg");
    TJobTally tally;
    tally.Shredded = 1;
    record.End(false, tally, {});
    const std::wstring path = dir / L"record ü.txt";
    WriteFileBytes(path, 100000, 'x');
    REQUIRE(record.SaveAs(path) == ERROR_SUCCESS);
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    const std::string expected = "\xEF\xBB\xBF" + WideToUtf8(record.Text(RecordComputerName(), RecordUserName()));
    CHECK(std::string(bytes.begin(), bytes.end()) == expected);
    const std::vector<std::wstring> lines = Lines(record.Text(L"c", L"u"));
    CHECK(Section(lines, L"Entries:") == std::vector<std::wstring>{L"  C:\\fotos\\été.jpg: shredded"});
    CHECK(std::find(lines.begin(), lines.end(), L"Files left: none") != lines.end());
    CHECK(Section(lines, L"Totals:") == std::vector<std::wstring>{L"  1 file met, 1 shredded, 0 left"});

    CHECK(record.SaveAs(dir / L"missing\\record.txt") == ERROR_PATH_NOT_FOUND);
    CHECK(FolderNames(dir.Path()) == std::vector<std::wstring>{L"record ü.txt"});
}
