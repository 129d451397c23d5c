// The shredding engine: overwrites one file in passes with two fixed patterns,
// renames it to a meaningless name in its own folder and deletes it.
#pragma once

#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Classes.h"
#include "base/WinHandles.h"
#include "fs/FolderWalk.h"
#include "fs/LinkCheck.h"
#include "shred/FlushWorker.h"

// The per-file percentage, 0 to 100.
using TDestoryProgress = std::function<void(uint8_t Percent)>;
// Lets the owner's message queue run (the main window sets the application's
// paced pump).
using TPumpEvent = std::function<void()>;
// A program file cannot be opened because it runs: whoever owns the engine
// may end the program that runs that very file (File), shown to the user as
// FileAdd; true when it runs on and its file is to be left as it is.
using TReleaseRunning = std::function<bool(const TFileIdentity& File, const std::wstring& FileAdd)>;

// Where one DestroyFile left its file; whether it is gone or left is never
// to be dropped unread.
enum class [[nodiscard]] TShredEnd {
    Gone,        // the name no longer exists
    AtRestart,   // still there; the system was asked to delete it at the next restart
    Absent,      // nothing by that name (or a folder): nothing to do
    Aborted,     // AbortNow: left under its own name
    LeftLink,    // a link the system cannot remove as a link: left untouched, nothing written
    Unreachable, // the name exists but no path opens it
    NotRemoved,  // still there, and the restart request was refused too
    OtherNames,  // the file has other names (hard links), whose content it is too: left, nothing written
    Changed,     // someone else changed its size during the passes and again after: left under its own name
    // Renamed to RemovedAs and deleted, its name not looked up again: the
    // owner confirms it gone (SetConfirmsGoneLater, ConfirmDeleted).
    DeletedUnconfirmed,
};

struct TShredOutcome {
    TShredEnd End = TShredEnd::Absent;
    // Every byte the file had was overwritten by at least one whole pass (or
    // no pass was asked for); a link holds nothing of its own and counts as overwritten.
    bool bOverwritten = true;
    // A program runs the file, and the user chose to keep it running.
    bool bKeptRunning = false;
    // Its name led to another object than the one its folder's listing
    // showed (another file, a link put in its place since): left untouched.
    bool bNotAsListed = false;
    // Not overwritten: why the passes could not open it, as the system said
    // (ERROR_SUCCESS when they could, or nothing was asked).
    DWORD Error = ERROR_SUCCESS;
    // Deleted (or still there under its temporary name): the path it was
    // deleted under (its temporary name, spelt in its folder as FileAdd
    // spells it: the name it has now), that name, the folder held, and the
    // file's index (0 when no open ever showed it), which tells it from
    // another file given that name since.
    std::wstring RemovedAs;
    std::wstring RemovedName;
    std::shared_ptr<const TFolderHandle> Folder;
    uint64_t Index = 0;
    // When it was renamed, among the engine's renames (0: never): files in
    // flight are renamed in no set order, and a temporary name drawn twice
    // was free for the later one only once the earlier was gone.
    uint64_t RenameOrder = 0;
};

// A file handed to the engine by Begin: its outcome, the engine's until
// Ended says it is final.
struct TShredTicket {
    TShredOutcome Outcome;
    bool Ended() const { return FbEnded.load(std::memory_order_acquire); }
    // Set by whichever thread shredded it, once Outcome is written.
    void SetEnded() { FbEnded.store(true, std::memory_order_release); }

private:
    std::atomic<bool> FbEnded{false};
};

class TFilesDestroy : public TObject {
public:
    explicit TFilesDestroy(uint8_t ErasedTimes);
    // Files still in flight are seen through first.
    ~TFilesDestroy() override;
    TFilesDestroy(const TFilesDestroy&) = delete;
    TFilesDestroy& operator=(const TFilesDestroy&) = delete;
    std::wstring ClassName() const override { return L"TFilesDestroy"; }

    // False when the file stays for want of a deletion: handed to the system
    // for the next restart, or refused that too; True otherwise (gone, its
    // deletion left for the owner to confirm, left for a reason LastOutcome
    // names, never there or a folder, or the job aborted).
    // FileAdd is what is shown and counted; the file acted on is the entry
    // Listed, as its folder's listing showed it (that folder held): opened
    // from that folder's handle by its listed name, never found again by a
    // path. Without one, the path FileAdd is looked up once.
    [[nodiscard]] bool DestroyFile(const std::wstring& FileAdd);
    [[nodiscard]] bool DestroyFile(const std::wstring& FileAdd, const TListedEntry& Listed);
    // What the last DestroyFile did with its file.
    const TShredOutcome& LastOutcome() const { return FLastOutcome; }
    // A file handed over by Begin: final once it says it has ended, and once
    // FinishAll has returned.
    using TPending = std::shared_ptr<TShredTicket>;
    // Begins shredding a file as DestroyFile would. With more than one file
    // in flight (SetFilesInFlight), a small plain file is shredded on one of
    // the engine's threads meanwhile, its own steps in their order (each
    // pass, its flush, the rename, the deletion), and the call returns at
    // once (it waits, without pumping, only when every place is taken: the
    // caller waits for a place with WaitForPlace, where a Stop answered
    // comes before the next file). Any other file (a link, a large file, a
    // program file, whose shredding may ask the user) is shredded on the
    // calling thread, with its events, as DestroyFile does, while the files
    // in flight go on. The engine's threads raise no events: their files are
    // small. A file in flight is never begun again before it has ended.
    [[nodiscard]] TPending Begin(const std::wstring& FileAdd, const TListedEntry& Listed);
    [[nodiscard]] TPending Begin(const std::wstring& FileAdd);
    // Waits, pumping, until a place is free for the next file; an error from
    // the pump reaches the caller once it is.
    void WaitForPlace();
    // Waits, pumping, until every file begun has ended.
    void FinishAll();
    // Waits, pumping, until Ended says so: asked now and again as each file
    // in flight ends.
    void WaitUntil(const std::function<bool()>& Ended);
    // How many files may be in flight at once (1, the default: one file at a
    // time, every step on the calling thread); taken between files.
    void SetFilesInFlight(unsigned Value) { FFilesInFlight = Value > 0 ? Value : 1; }
    unsigned FilesInFlight() const { return FFilesInFlight; }
    // Bound to the batch runner's abort event; honoured before the next chunk
    // by every file in flight.
    void AbortNow(TObject* Sender);

    // With this set, a file renamed and deleted ends as DeletedUnconfirmed
    // instead of having its temporary name looked up at once: under Wine a
    // name that is not there costs a read of the whole folder, and the owner
    // confirms all of a folder's files from one listing instead.
    void SetConfirmsGoneLater(bool Value) { FbConfirmsGoneLater = Value; }
    // What became of a file that ended DeletedUnconfirmed, once its folder's
    // listing, read after the deletion, showed whether RemovedAs is still
    // there (bStillListed; or, with no listing, StillThere): Gone, or (still
    // there) handed to the system for the next restart as DestroyFile would
    // have, AtRestart, or left, NotRemoved.
    TShredEnd ConfirmDeleted(const TShredOutcome& Outcome, bool bStillListed) const;
    // Whether the temporary name of a file that ended DeletedUnconfirmed may
    // still be there, asked of the folder held by that name alone: found, or
    // not found in a folder no longer reached by the host name it was opened
    // by (under Wine the name is then looked for where the folder was, and
    // its absence tells nothing).
    [[nodiscard]] static bool StillThere(const TShredOutcome& Outcome);

    uint8_t ErasedTimes() const { return FErasedTimes; }
    void SetErasedTimes(uint8_t Value) { FErasedTimes = Value; }

    const TDestoryProgress& OnDestoryProgress() const { return FOnDestoryProgress; }
    void SetOnDestoryProgress(TDestoryProgress Value) { FOnDestoryProgress = std::move(Value); }
    // Raised every PumpEvery chunks, once after writing over what someone
    // else added during the last pass, and while waiting for files in flight
    // as each ends (and every pump interval): a pump that paces itself;
    // with none set the engine does not pump.
    const TPumpEvent& OnPump() const { return FOnPump; }
    void SetOnPump(TPumpEvent Value) { FOnPump = std::move(Value); }
    // Raised when a program file cannot be opened because it runs; with none
    // set, no program is ever ended.
    const TReleaseRunning& OnReleaseRunning() const { return FOnReleaseRunning; }
    void SetOnReleaseRunning(TReleaseRunning Value) { FOnReleaseRunning = std::move(Value); }

    static constexpr uint32_t ChunkSize = 8091;
    static constexpr uint32_t BufferSize = 8092;
    static constexpr int64_t PumpEvery = 10;
    // Files smaller than this have their own bytes written over in place with
    // pass 1's pattern, and flushed, before pass 1 grows them.
    static constexpr int64_t InPlaceBelow = 4096;

private:
    // Done: the pass covered every byte the file had. Failed: no handle
    // (locked, access denied) or an error from a handler. Short: a write
    // failed before the old end. Link: the name led elsewhere; nothing
    // written. OtherNames: the file has gained another name; nothing written.
    // Changed: the last pass found the file's size changed by someone else,
    // wrote over it again and found it changed once more.
    enum class TPassEnd { Done, Aborted, Failed, Short, Link, OtherNames, Changed };

    // What an object opened through the file's name turned out to be.
    enum class TObjectIs {
        TheFile,     // the object the first check found, with no other name
        Elsewhere,   // a link, or another object than the first check found
        OtherNames,  // that object, but it has more than one name
        Nameless,    // the system names no object there (a path past the host's limit): nothing can tell
    };

    // One DestroyFile's file: the entry acted on, how it is shown, and what
    // the checks found out about it on the way.
    struct TFileAtHand {
        TFileAtHand(const TListedEntry& Listed, const std::wstring& Shown, TShredOutcome& Outcome)
            : Entry(Listed), FileAdd(Shown), Out(Outcome)
        {
        }
        const TListedEntry& Entry;
        const std::wstring& FileAdd;
        TShredOutcome& Out;
        // Once the first check found the object to be the named entry
        // itself: its index and the name the system keeps for it.
        uint64_t Index = 0;
        std::wstring ObjectName;
        bool bIdentified = false;
        // Why the last pass could not open the file.
        DWORD OpenError = ERROR_SUCCESS;
        // Whether the last handle OpenForPass gave may rename and delete.
        bool bPassesMayDelete = false;
        // Shredded on one of the engine's threads: no event is raised for it.
        bool bAside = false;
    };

    // The work of DestroyFile on the entry File names.
    bool Destroy(TFileAtHand& File);
    // Held: the handle the passes write through, opened by OpenForPass and
    // found to be the file itself; none, and the pass opens and checks one,
    // which it leaves there for the passes after it.
    TPassEnd OverwritePass(TFileAtHand& Shredded, unsigned Pass, unsigned Times, TKernelHandle& Held);
    // After the last pass, which covered the first Covered bytes: the part
    // someone else added (or all of it, after a cut) is written over again.
    TPassEnd Settle(const TFileAtHand& Shredded, HANDLE File, int64_t Covered, const std::vector<uint8_t>& Run);
    // The file opened to be written, shared for reading and writing only;
    // with the right to rename and delete it too where that is granted (then
    // bPassesMayDelete), so that the same handle takes it away.
    static TKernelHandle OpenForPass(TFileAtHand& File, DWORD& Error);
    // Removes the entry, a link, as a link when the system sees the link
    // itself, and leaves it otherwise.
    TShredEnd RemoveLink(TFileAtHand& File, bool bFolder);
    // Renames and deletes the object the checks found, and checks that its
    // name is gone. bLink: that object is a link the system opens as itself.
    // Written: the handle the passes wrote through, when it may rename and
    // delete; taken while the name still leads to it, closed otherwise.
    TShredEnd RemoveFile(TFileAtHand& File, bool bLink = false, TKernelHandle Written = {});
    // A file still there after its deletion, under the path Target: handed
    // to the system for the next restart only while that path leads to the
    // very file, whose index is Index, so that no request names another
    // file or nothing at all; left otherwise.
    static TShredEnd LeftAfterDeletion(const std::wstring& Target, uint64_t Index);

    // What Object, opened by the entry's name, is. The first look at a file
    // checks that it is the listed entry itself and records what tells it
    // apart; every later look compares that, which a name put in its place
    // (a link, a hard link to another file) cannot match.
    static TObjectIs Examine(TFileAtHand& File, HANDLE Object);
    // Whether Object is the object the first look recorded.
    static bool IsRecordedObject(const TFileAtHand& File, HANDLE Object, const TObjectLook& Look);
    // Cuts a file larger than a stretch to no bytes, a stretch at a time from
    // its end, pumping in between; a smaller one is left to the deletion.
    void CutInStretches(const TFileAtHand& Shredded, HANDLE File);
    // Forces what was written to File (Written bytes from its start) to the
    // disk, pumping meanwhile when that is much; an error from the pump
    // reaches the caller once the flush is over. Aside, at once.
    void Flush(const TFileAtHand& Shredded, HANDLE File, int64_t Written);
    // The owner's events, for a file shredded on the calling thread only.
    void Pump(const TFileAtHand& Shredded) const;
    void Progress(const TFileAtHand& Shredded, uint8_t Percent) const;

    // Whether Begin hands Listed to one of the engine's threads (when no
    // file in flight is that one).
    bool GoesAside(const TListedEntry& Listed) const;
    // Whether a thread is there for a file in flight; FLock held.
    bool WorkerReady();
    // Waits until no more than Most files are in flight; pumping meanwhile
    // when bPump (an error from the pump reaches the caller once the wait is
    // over).
    void WaitInFlight(size_t Most, bool bPump);
    // The entry a path chosen by the user names, looked up once: false, and
    // Out says why, when there is none to act on.
    static bool ListedByPath(const std::wstring& FileAdd, TListedEntry& Own, TShredOutcome& Out);
    static DWORD WINAPI WorkerMain(void* Self);
    void Work();

    TShredOutcome FLastOutcome;

    std::atomic<bool> FAbort{false};
    std::atomic<uint64_t> FRenames{0};
    bool FbConfirmsGoneLater = false;
    uint8_t FErasedTimes;
    std::array<uint8_t, BufferSize> Fbuffer_0;
    std::array<uint8_t, BufferSize> Fbuffer_1;
    TDestoryProgress FOnDestoryProgress;
    TPumpEvent FOnPump;
    TReleaseRunning FOnReleaseRunning;
    TFlushWorker FFlushWorker;
    // The 8091-byte chunk of each pattern laid end to end, long enough for the
    // chunks between two event points plus a held-back tail at any phase, so
    // that such a stretch goes to the file in one call.
    std::vector<uint8_t> FRun_0;
    std::vector<uint8_t> FRun_1;

    // The files in flight: those waiting for a thread and those the threads
    // have in hand, all guarded by FLock.
    struct TFlight {
        std::wstring FileAdd;
        TListedEntry Entry;
        TPending Out;
        uint64_t Id = 0;
    };
    // What tells the files in flight apart: never two at once on one file (a
    // file listed twice, or by two paths).
    struct TFlightKey {
        uint64_t Id = 0;
        uint64_t Index = 0;
        std::wstring Name;
    };
    std::vector<TFlightKey> FKeys;
    uint64_t FLastId = 0;
    // Whether a file in flight may be the one Listed or FileAdd names.
    bool InFlight(const TListedEntry& Listed, const std::wstring& Name) const;
    unsigned FFilesInFlight = 1;
    SRWLOCK FLock = SRWLOCK_INIT;
    CONDITION_VARIABLE FWork = CONDITION_VARIABLE_INIT;
    CONDITION_VARIABLE FEnded = CONDITION_VARIABLE_INIT;
    std::deque<TFlight> FWaiting;
    size_t FInHand = 0;
    bool FbQuit = false;
    std::vector<HANDLE> FWorkers;
};
