#include "batch/LeftReasons.h"

#include "base/SysUtils.h"

namespace {

using TRow = TLeftReasonRow;

const std::vector<TLeftReasonRow> kRows = {
    {TLeftReason::Link, &TJobTally::Links, TRow::Files, L"link", L"link left untouched", L"link left untouched",
     L"links left untouched"},
    {TLeftReason::Unreachable, &TJobTally::Unreachable, TRow::Files, L"no path", L"name no path can reach",
     L"name no path can reach", L"names no path can reach"},
    {TLeftReason::NotOverwritten, &TJobTally::NotOverwritten, TRow::Files, L"no wipe", L"could not be overwritten",
     L"could not be overwritten", L"could not be overwritten"},
    {TLeftReason::NotRemoved, &TJobTally::NotRemoved, TRow::Files, L"stays", L"could not be removed",
     L"could not be removed", L"could not be removed"},
    // Never touched: the user chose to keep its program running.
    {TLeftReason::KeptRunning, &TJobTally::KeptRunning, TRow::Files, L"running", L"a program runs it and was left running",
     L"is in use by a program left running", L"are in use by programs left running"},
    {TLeftReason::OtherNames, &TJobTally::OtherNames, TRow::Files, L"names", L"has other names", L"has other names",
     L"have other names"},
    {TLeftReason::Changed, &TJobTally::Changed, TRow::Files, L"altered", L"changed while it was shredded",
     L"changed while it was shredded", L"changed while they were shredded"},
    {TLeftReason::ChangedSinceListed, &TJobTally::ChangedSinceListed, TRow::Files, L"moved",
     L"changed since it was listed", L"changed since it was listed", L"changed since they were listed"},
    {TLeftReason::EntryUnreachable, &TJobTally::EntriesUnreachable, TRow::Unseen, L"unread", L"could not be reached",
     L"could not be reached", L"could not be reached"},
    {TLeftReason::FolderUnlisted, &TJobTally::FoldersUnlisted, TRow::Unseen, L"unlisted", L"folder could not be listed",
     L"folder could not be listed", L"folders could not be listed", true},
    {TLeftReason::FolderHidesNames, &TJobTally::FoldersHidingNames, TRow::Unseen, L"hidden",
     L"folder holds links that lead nowhere or names its listing hides",
     L"folder holds links that lead nowhere or names its listing hides",
     L"folders hold links that lead nowhere or names their listings hide", true},
    {TLeftReason::UnreachableFolder, &TJobTally::FoldersUnreachable, TRow::Unseen, L"no path", L"folder no path can reach",
     L"folder no path can reach", L"folders no path can reach", true},
    {TLeftReason::EntryChanged, &TJobTally::EntriesChanged, TRow::Unseen, L"moved", L"changed since it was listed",
     L"changed since it was listed", L"changed since they were listed"},
    {TLeftReason::FolderGained, &TJobTally::FoldersGained, TRow::Unseen, L"added",
     L"folder holds entries added after the count, left as they are", L"folder holds entries added after the count",
     L"folders hold entries added after the count", true},
    {TLeftReason::FolderNotRemoved, &TJobTally::FoldersNotRemoved, TRow::Unseen, L"stays", L"folder could not be removed",
     L"folder could not be removed", L"folders could not be removed", true},
    // Named in the message alone: there is nothing to list again.
    {TLeftReason::EntryNotFound, &TJobTally::EntriesNotFound, TRow::Apart, nullptr, L"was not found",
     L"entry was not found", L"entries were not found"},
};

constexpr const wchar_t* kAtRestart = L"will be deleted at the next restart without being overwritten";

unsigned Sum(const TJobTally& Tally, TLeftReasonRow::TGroup Group)
{
    unsigned n = 0;
    for (const TLeftReasonRow& Row : kRows)
        if (Row.Group == Group) n += Tally.*Row.Counter;
    return n;
}

std::wstring Counted(unsigned n, const wchar_t* One, const wchar_t* Many)
{
    return IntToStr(n) + L" " + (n == 1 ? One : Many);
}

// Each counted reason of Group, joined with commas.
std::wstring Reasons(const TJobTally& Tally, TLeftReasonRow::TGroup Group)
{
    std::wstring Why;
    for (const TLeftReasonRow& Row : kRows) {
        const unsigned n = Tally.*Row.Counter;
        if (Row.Group != Group || n == 0) continue;
        Why += (Why.empty() ? L"" : L", ") + Counted(n, Row.One, Row.Many);
    }
    return Why;
}

// What the system said, in words a user knows, where it said something a
// user can act on; nothing otherwise (a number tells a user nothing).
std::wstring SystemSaid(DWORD Error)
{
    switch (Error) {
    case ERROR_SUCCESS: return L"";
    case ERROR_ACCESS_DENIED: return L"access denied";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return L"in use";
    case ERROR_WRITE_PROTECT: return L"write-protected";
    case ERROR_FILENAME_EXCED_RANGE: return L"path too long";
    case ERROR_INVALID_NAME: return L"invalid name";
    default: return L"";
    }
}

}  // namespace

const std::vector<TLeftReasonRow>& LeftReasonRows() { return kRows; }

const TLeftReasonRow& LeftReasonRow(TLeftReason Reason)
{
    for (const TLeftReasonRow& Row : kRows)
        if (Row.Reason == Reason) return Row;
    // Every reason has its row; a new one without is caught by the tests at once.
    return kRows.front();
}

void TJobTally::Count(TLeftReason Reason) { ++(this->*LeftReasonRow(Reason).Counter); }

unsigned TJobTally::Left() const { return Sum(*this, TLeftReasonRow::Files); }

unsigned TJobTally::LeftUnseen() const { return Sum(*this, TLeftReasonRow::Unseen); }

TLeftWording LeftWording(const TLeftFile& Left)
{
    const TLeftReasonRow& Row = LeftReasonRow(Left.Reason);
    TLeftWording Out{Row.Word ? Row.Word : L"", Row.Text};
    if (Left.bAtRestart) {
        if (Left.Reason == TLeftReason::NotOverwritten) Out = {L"restart", kAtRestart};
        else Out.Text += L"; it " + std::wstring(kAtRestart);
    }
    if (const std::wstring Said = SystemSaid(Left.Error); !Said.empty()) Out.Text += L" (" + Said + L")";
    return Out;
}

std::wstring LeftFilesSummary(const TJobTally& Tally)
{
    if (Tally.Left() == 0) return L"";
    return Counted(Tally.Left(), L"file was", L"files were") + L" not shredded: " + Reasons(Tally, TLeftReasonRow::Files) +
           L".";
}

std::wstring LeftUnseenSummary(const TJobTally& Tally)
{
    if (Tally.LeftUnseen() == 0) return L"";
    return Counted(Tally.LeftUnseen(), L"entry was left as it is", L"entries were left as they are") + L": " +
           Reasons(Tally, TLeftReasonRow::Unseen) + L".";
}
