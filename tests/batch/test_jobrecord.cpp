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
                  {L"Recycle Bin", {binC + L"$RA.txt", binC + L"$IA.txt", L"Y:\\$Recycle.Bin\\S-1-5-21-9\\$RB"}}},
                 3);
    for (int i = 0; i < 7; ++i) record.FileMet();
    for (const wchar_t* done : {L"C:\\a\\link.txt", L"C:\\dir", L"C:\\dir2", L"C:\\t\\"}) record.PathFinished(done);
    record.PathFinished(binC + L"$RA.txt");
    record.PathFinished(binC + L"$IA.txt");
    TJobTally tally;
    tally.Links = 1;
    tally.OtherNames = 2;
    tally.Changed = 1;
    tally.AtRestart = 1;
    record.End(true, tally,
               {{L"C:\\a\\link.txt", L"link left untouched"},
                {L"C:\\dir\\x.txt", L"has other names"},
                {L"C:\\dir\\y\\z.txt", L"has other names"},
                {L"C:\\dir20\\q.txt", L"changed while it was shredded"}});
    REQUIRE(record.Have());

    const std::vector<std::wstring> lines = Lines(record.Text(L"DESK", L"ann"));
    CHECK(Section(lines, L"Entries:") == std::vector<std::wstring>{
                                             L"  C:\\a\\link.txt: left: link left untouched",
                                             L"  C:\\dir: shredded; 2 files left (listed below)",
                                             L"  C:\\dir2: shredded",
                                             L"  C:\\t\\: shredded",
                                             L"  Recycle Bin: not finished: the job was stopped",
                                         });
    CHECK(Section(lines, L"Files left:") == std::vector<std::wstring>{
                                                L"  C:\\a\\link.txt: link left untouched",
                                                L"  C:\\dir\\x.txt: has other names",
                                                L"  C:\\dir\\y\\z.txt: has other names",
                                                L"  C:\\dir20\\q.txt: changed while it was shredded",
                                            });
    CHECK(Section(lines, L"Totals:") == std::vector<std::wstring>{
                                            L"  7 files met, 3 shredded, 4 left",
                                            L"  1 file to be deleted at the next restart",
                                            L"  The job was stopped before its end.",
                                        });
    CHECK(std::find(lines.begin(), lines.end(), L"Computer: DESK") != lines.end());
    CHECK(std::find(lines.begin(), lines.end(), L"User:     ann") != lines.end());
}

TEST_CASE("the record's file: UTF-8 with its mark, CRLF lines, replaced when it was there; nothing where the folder is missing")
{
    TempDir dir;
    TJobRecord record;
    record.Begin({{L"C:\\fotos\\été.jpg", {L"C:\\fotos\\été.jpg"}}}, 3);
    record.FileMet();
    record.PathFinished(L"C:\\fotos\\été.jpg");
    record.End(false, TJobTally{}, {});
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
