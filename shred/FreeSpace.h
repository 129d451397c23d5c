// TFreeSpaceWipe: overwrites the free space of the volume that holds a chosen
// folder, where the bytes of files deleted the ordinary way stay until
// something writes over them. It fills the volume with files of its own in a
// folder of its own inside the chosen one, then removes all of them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Classes.h"
#include "base/WinHandles.h"
#include "fs/FolderHandle.h"
#include "fs/LinkCheck.h"
#include "shred/FlushWorker.h"

enum class TWipeStage {
    Filling,    // large files in large writes
    LastSpace,  // the last space, in smaller writes down to a sector
    Records,    // small files, until no file record can be had
    Removing,   // everything made is removed
};

// Stage, the share of the current file (or stage) and the share of the whole
// free space written, 0 to 100.
using TWipeProgress = std::function<void(TWipeStage Stage, uint8_t FilePercent, uint8_t TotalPercent)>;
// Lets the owner's message queue run.
using TWipePump = std::function<void()>;

enum class TWipeEnd {
    Done,      // written until the volume refused more, and removed
    Aborted,   // AbortNow: the writes stopped there, and what was made removed
    Refused,   // nothing could be made (read-only, access denied): Error says why
    Unfilled,  // the writes stopped while the volume still offered space (a quota, a share)
};

// The folder a run made for itself, where nothing was before: its path and
// its identity, which its clean-up checks, at the run's end and at the next
// start after a run that died.
struct TWorkFolder {
    std::wstring Path;
    TFileIdentity Identity;
    // The identity as the record keeps it ("volume:index" in hex), and back.
    std::wstring IdentityText() const;
    static bool ParseIdentity(const std::wstring& Text, TFileIdentity& Identity);
};

// What a clean-up of a work folder did. It removes only what a run makes
// there (plain files of one name bearing the run's names, its record
// folders), through handles, never following a link.
struct [[nodiscard]] TCleanUp {
    bool bOwnGone = true;    // nothing the run made is left
    bool bNotOurs = false;   // the folder there is not the one the run made: nothing touched
    // What the run did not make, left where it is, and the folders with it.
    std::vector<std::wstring> Foreign;
};

struct [[nodiscard]] TWipeOutcome {
    TWipeEnd End = TWipeEnd::Done;
    uint64_t FreeBefore = 0;  // free to this user when the run began
    uint64_t Written = 0;     // bytes the fill files took
    uint64_t Records = 0;     // small files and folders made for the file records
    uint64_t FreeLeft = 0;    // what the volume still offered when the writes stopped
    DWORD Error = 0;          // the system's error when Refused
    bool bRemoved = true;     // nothing the run made is left
    std::wstring WorkFolder;  // the folder it made (empty when it made none)
    std::vector<std::wstring> Foreign;  // found in it, not made by it, and left
};

// The work folder is made and held, before anything is written in it.
using TWorkFolderMade = std::function<void(const TWorkFolder& Work)>;

class TFreeSpaceWipe : public TObject {
public:
    TFreeSpaceWipe();
    std::wstring ClassName() const override { return L"TFreeSpaceWipe"; }

    // The run's own folder inside Folder by its first name; a run makes
    // nothing outside it. When that name is taken, the run makes its folder
    // under another (NewWorkFolderOf says which, as things are now).
    static std::wstring WorkFolderOf(const std::wstring& Folder);
    static std::wstring NewWorkFolderOf(const std::wstring& Folder);
    // Removes what a run that never ended (a crash, a power cut) left in its
    // work folder, as the run's own clean-up does, once the folder there is
    // the one that run made (its identity). Not there at all: nothing to do.
    static TCleanUp RemoveLeftover(const TWorkFolder& Work);

    // The volume that holds Folder: its root as the system names it (a drive,
    // or the folder it is mounted on) and what this user may still write on
    // it; false when that cannot be known.
    static bool VolumeOf(const std::wstring& Folder, std::wstring& Root, uint64_t& Free);

    // Fills the free space of Folder's volume and removes the fill. Works only
    // in a folder it made anew; never opens an existing file.
    TWipeOutcome Run(const std::wstring& Folder);
    // The folder the last run made.
    const TWorkFolder& WorkFolder() const { return FWork; }
    // Honoured before the next write or file.
    void AbortNow(TObject* Sender);
    // The run so far: the bytes the fill files took, of what was free.
    uint64_t Written() const { return FOut.Written; }
    uint64_t FreeBefore() const { return FOut.FreeBefore; }

    const TWipeProgress& OnProgress() const { return FOnProgress; }
    void SetOnProgress(TWipeProgress Value) { FOnProgress = std::move(Value); }
    const TWipePump& OnPump() const { return FOnPump; }
    void SetOnPump(TWipePump Value) { FOnPump = std::move(Value); }
    void SetOnWorkFolderMade(TWorkFolderMade Value) { FOnWorkFolderMade = std::move(Value); }

    static constexpr const wchar_t* WorkFolderName = L"Zentrill free space (temporary)";
    // Aligned writes of this size while the volume takes them; halved down to
    // a sector for the last space. Larger writes filled a volume more slowly
    // (bench/freespace_bench.sh).
    static constexpr uint32_t WriteSize = 1u << 20;
    // Each fill file stops here: FAT32 takes no file of 4 GiB, and a fill in
    // several files is removed a file at a time.
    static constexpr uint64_t FileSize = 1ull << 30;
    // How deep the record phase nests its folders (see the .cpp).
    static constexpr unsigned RecordDepth = 16;

private:
    // FileDone: the file reached FileSize; Full: the volume refused at a sector.
    enum class TWriteEnd { FileDone, Full, Aborted };
    // Fills one new file in Work until it reaches FileSize or the volume
    // refuses; false when the file cannot be made.
    bool FillFile(unsigned Index, TWriteEnd& End, DWORD& Error);
    // Writes Len bytes of the pattern at the file's position; false when the
    // volume refuses (what it took is counted).
    bool WriteOnce(HANDLE File, uint32_t Len, uint64_t& InFile);
    void FillRecords(const TFolderHandle& Folder, unsigned Depth);
    bool RecordFile(const TFolderHandle& Folder, const std::wstring& Name);
    // Makes the work folder in Folder, under its first free name; false with Error when none can be made.
    bool MakeWorkFolder(const std::wstring& Folder, DWORD& Error);
    void Report(TWipeStage Stage, uint64_t InFile, uint64_t FileTarget);
    void Pump();

    TWipeOutcome FOut;
    bool FAbort = false;
    bool FbRecordsOver = false;
    uint32_t FSector = 512;
    uint32_t FRecordBytes = 0;
    uint64_t FStamp = 0;
    int FLastFile = -1, FLastTotal = -1;
    TWipeStage FLastStage = TWipeStage::Removing;
    // Bytes that no file system compresses and no drive deduplicates: random,
    // and each 4 KiB block stamped with its own number as it is written.
    std::vector<uint8_t> FPattern;
    TWipeProgress FOnProgress;
    TWipePump FOnPump;
    TWorkFolderMade FOnWorkFolderMade;
    TWorkFolder FWork;
    // The work folder, held from its making to its removal: everything is
    // made in it and removed from it through this handle.
    TFolderHandle FWorkHeld;
    // The fill files, open until the fill is over and they are flushed.
    std::vector<TKernelHandle> FFillFiles;
    // Flushes while the owner's window keeps answering: a GiB reaching the
    // disk takes seconds.
    TFlushWorker FFlushWorker;
};
