// The main window: the list of files and folders to shred, the buttons that
// fill and run it, and the wiring of every other part of the program.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/ComCtrls.h"
#include "toolkit/Dialogs.h"
#include "toolkit/ExtCtrls.h"
#include "toolkit/Forms.h"
#include "toolkit/ImgList.h"
#include "toolkit/Skin.h"
#include "toolkit/StdCtrls.h"
#include "fs/FolderWalk.h"

class TFileProgress;
struct TJobCount;
class TFreeSpaceRun;
class TJobRecord;
class TFilesDestroy;
class TShredJob;
struct TLeftFile;
struct TLeftWording;
class TDropWatch;
class TRegSoftInfo;
class TRepaintPace;
class TUpdateRegInfo;

class TFrmFilesDsty : public TForm {
public:
    // Built from its stored description; the application's CreateForm then runs FormCreate.
    explicit TFrmFilesDsty(TComponent* AOwner);
    ~TFrmFilesDsty() override;
    std::wstring ClassName() const override { return L"TFrmFilesDsty"; }

    TNotifyEvent FindMethod(const std::wstring& Name) override;
    TCloseEvent FindCloseMethod(const std::wstring& Name) override;

    // Components of the description, in its order.
    TImage* imgIcon = nullptr;
    TButton* btnBeginDsty = nullptr;
    TButton* btnClear = nullptr;
    TButton* btnAddFolder = nullptr;
    TListView* lvFilesList = nullptr;
    TImageList* ilIcon = nullptr;
    TLabel* lblSoftDescrb = nullptr;
    TButton* btnExit = nullptr;
    TBevel* bvlSep = nullptr;
    TOpenDialog* FileImportDlg = nullptr;
    TButton* btnAddFiles = nullptr;
    TBevel* Bevel1 = nullptr;
    TLabel* labWebsite = nullptr;
    TLabel* LabWebName = nullptr;
    TTimer* tmr1 = nullptr;
    TTimer* tmrUpdateUserInfo = nullptr;
    // Once, after the window's first paint: the job's progress window made
    // ahead of the first Start (ProgressSink()->Prepare()).
    TTimer* FPrepareTimer = nullptr;
    // Added past the written window: the free-space run, between Start and Exit.
    TButton* btnFreeSpace = nullptr;

    // Handlers the description binds.
    void FormCreate(TObject* Sender);
    void btnAddFilesClick(TObject* Sender);
    void btnAddFolderClick(TObject* Sender);
    void btnClearClick(TObject* Sender);
    void btnBeginDstyClick(TObject* Sender);
    void btnExitClick(TObject* Sender);
    void btnFreeSpaceClick(TObject* Sender);
    void labWebsiteClick(TObject* Sender);
    void tmr1Timer(TObject* Sender);
    void tmrUpdateUserInfoTimer(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);

    // What tests and the end-to-end driver look at.
    TFileProgress* FileProgress() const { return FFileProgress.get(); }
    TFilesDestroy* Engine() const { return FilesDestroy.get(); }
    const std::wstring& ImportInitialDir() const { return FImportInitialDir; }
    bool JobRunning() const { return FbJobRunning; }
    TFreeSpaceRun* FreeSpaceRun() const { return FFreeSpaceRun.get(); }

    // Paths given to the program when it starts, or handed over by a later
    // start (sys/HandOver.h): listed as a drop lists them, once the message
    // loop runs; those that do not exist are named in one message. Handed
    // over, they also bring the window to the front.
    void ListGivenPaths(const std::vector<std::wstring>& Paths, bool bBringToFront);
    // A command line too long to be whole: listed is nothing, and the
    // message says why, once the message loop runs.
    void RefuseCommandLine();
    static constexpr const wchar_t* kMsgCommandLineTooLong =
        L"The command line is longer than Windows allows (32 767 characters), so it was not read: no path was listed.";

    // The command of the Add Folder button's menu that lists the Recycle Bin.
    static constexpr WORD kMenuRecycleBin = 0x5A01;
    // The Recycle Bin's row in the list: its caption.
    static constexpr const wchar_t* kRecycleBinCaption = L"Recycle Bin";
    // The button of the result message that saves a record of the job.
    static constexpr const wchar_t* kSaveRecordButton = L"Save Record...";

    // The class a later start finds the running window by.
    static constexpr const wchar_t* kWindowClass = L"TFrmFilesDsty";

    // The size text of a list entry: ceil(n / 1024) "K" below 1 MiB, else ceil(n / 1 MiB) "M".
    static std::wstring SizeText(int64_t n);
    // Why a file was left: the short word its row shows in the Size column,
    // and the words of the result message.
    static TLeftWording LeftReason(const TLeftFile& Left);
    // The question Start asks once the files are counted: what is about to
    // be destroyed, the first entries by name, and that it cannot be undone.
    static std::wstring StartQuestion(const TJobCount& Count, const std::vector<std::wstring>& Entries);

protected:
    void WndProc(TMessage& Message) override;

private:
    // Known: what the row's path was when a job listed it (a kept or left
    // row); otherwise it is read now, as the path enters the list.
    void AddFileItem(const std::wstring& path, const TListedIdentity* Known = nullptr);
    // One row of the list: its caption, its Path column (the bin's row: its
    // item count) and its Size column.
    void AddRow(const std::wstring& Caption, const std::wstring& Path, const std::wstring& Size);
    // Adds every path that may be shredded and names the refused ones in a
    // message; the list is painted once, with all of them. bGiven: the paths
    // come from outside (a drop, the command line, a hand-over), and those
    // that name nothing are named in a message too, not listed; a picker's
    // are what the system just showed.
    void AddEntries(TStrings* Paths, bool bGiven);
    void DropWatchFilesDropped(TObject* Sender, TStrings* FilesList);
    bool TakeHandOver(WPARAM WParam, LPARAM LParam);
    void AddGivenPaths();
    // A job or a free-space run is going on.
    bool JobGoesOn() const;
    void FileProgressProceedOneFile(const std::wstring& FileAdd, const TListedEntry& Listed);
    void FileProgressOneItemFinished(const std::wstring& ItemText);
    void FileProgressOneItemCutShort(const std::wstring& ItemText);
    bool FileProgressConfirmJob(const TJobCount& Count);
    void DisableButtons();
    void EnableButtons();
    void MoveImportInitialDir();
    // After a job: the list emptied, every file the job left listed again with
    // its reason, and the entries added while it ran kept after them.
    void ListWhatWasLeft();

    // What the job just over did, for a record the user may ask for.
    void EndJobRecord();
    // The result of the job just over, in the window's words.
    std::wstring ResultMessage() const;

    // The Recycle Bin as one row: listed, or its count and size read anew.
    void ListRecycleBin();
    TListItem* RecycleBinRow() const;
    static bool IsRecycleBinRow(TListItem* Item);
    void ShowAddFolderMenu();
    // The result message, with its button that saves a record of the job.
    void ShowJobResult();
    void SaveJobRecord();
    // Where the save picker opens: where the last record went, else the
    // user's Documents, else the profile; never a folder the job worked in.
    std::wstring RecordFolder() const;

    std::unique_ptr<TFileProgress> FFileProgress;
    // Owned by the form, which frees it with its other components.
    TSkinData* g_SkinData = nullptr;
    std::unique_ptr<TRegSoftInfo> RegSoftInfo;
    std::unique_ptr<TUpdateRegInfo> updateRegInfo;
    int FCount = 0;
    // Owned by the form, but freed by the destructor before the form's own
    // end (switched off first), as the runner and the engine are.
    TDropWatch* DropWatch = nullptr;
    std::unique_ptr<TFilesDestroy> FilesDestroy;
    // What a job does with each file and folder; made after the engine.
    std::unique_ptr<TShredJob> FShredJob;
    std::unique_ptr<TFreeSpaceRun> FFreeSpaceRun;
    std::wstring FImportInitialDir;
    // What the last job did, kept for a record the user may ask for.
    std::unique_ptr<TJobRecord> FJobRecord;
    // The folder the last record of this session went to.
    std::wstring FRecordFolder;

    // A job runs inside btnBeginDstyClick (a free-space run inside
    // btnFreeSpaceClick); a close asked for meanwhile stops it and is carried
    // out once it has unwound and its result has been answered.
    bool FbJobRunning = false;
    bool FbCloseAfterJob = false;
    // The entries of the job in hand, for its question.
    std::vector<std::wstring> FJobEntries;
    // The files a Stop caught in flight: each stays under its own name,
    // partly overwritten; known by what it is, and by the entry it came from.
    struct TStoppedInHand {
        std::wstring Path;
        int64_t Size = 0;
        TListedIdentity Id;
        std::wstring Owner;
        TListedIdentity OwnerId;
    };
    std::vector<TStoppedInHand> FStoppedInHand;
    // Entries added while the job ran: the last ones of the list. They were
    // never part of it and stay listed after it.
    int FAddedDuringJob = 0;
    // Rows a job left whose names are no path (true: a folder's): a Start
    // counts them again as they are and never resolves them as paths.
    std::map<std::wstring, bool> FNoPathRows;
    // What each row's path opened when it entered the list: a Start checks
    // every entry against it, so that a path leading elsewhere by now is
    // not followed.
    std::map<std::wstring, TListedIdentity> FRowIds;
    // Rows a Stop kept of a folder entry: that folder, as it stood in the
    // list, and what it was. A Start that takes all of its rows finishes it
    // as the stopped job would have: its emptied tree removed.
    struct TRowOwner {
        std::wstring Folder;
        TListedIdentity Expected;
    };
    std::map<std::wstring, TRowOwner> FRowOwners;
    // Rows of the job in hand that no path reaches, counted apart from the count.
    unsigned FNoPathInJob = 0;
    // Said when the count finds nothing to overwrite: no question then.
    std::wstring NothingToShredMessage(const TJobCount& Count) const;
    // Keeps the list's repaints to a rate the eye can follow while a job
    // takes its finished entries off it.
    std::unique_ptr<TRepaintPace> FListPace;
    // Given paths waiting for the message loop; hand-overs are taken only
    // once FormCreate has emptied the list.
    std::vector<std::wstring> FGivenPaths;
    bool FbBringToFront = false;
    bool FbGivenTooLong = false;
    bool FbTakesHandOvers = false;
};

extern TFrmFilesDsty* FrmFilesDsty;
