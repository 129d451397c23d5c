// TFreeSpaceRun: the main window's free-space run as the user meets it: the
// folder picker, the question naming the drive and its free space, the run in
// a progress window with Stop, and the result message; and, at start, the
// removal of the folder a run that never ended (a crash) left behind.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "base/Language.h"
#include "shred/FreeSpace.h"

class TFrmProgress;
class TRegSoftInfo;

class TFreeSpaceRun {
public:
    // Store keeps the work folder of a run while it runs; may be null.
    TFreeSpaceRun(TLanguage Lang, TRegSoftInfo* Store);
    ~TFreeSpaceRun();
    TFreeSpaceRun(const TFreeSpaceRun&) = delete;
    TFreeSpaceRun& operator=(const TFreeSpaceRun&) = delete;

    // Asks for the folder and once more before anything is written (No the
    // default), runs, and tells the result. Returns when all is over. The
    // picker opens on the folder of the last run, or with nothing selected:
    // a drive chosen for the user would be the system's.
    void Execute();
    // The folder the last run of this session was given ("" before one).
    const std::wstring& LastFolder() const { return FLastFolder; }
    bool Running() const { return FbRunning; }
    // The Stop question, as the run's Stop asks it; true when the run stops.
    bool AskStop();
    // Removes the work folder a run recorded and never cleared (it died).
    void RemoveLeftover();

    // The clock the time left is taken from, in milliseconds (GetTickCount64
    // unless set).
    void SetClock(std::function<uint64_t()> Value) { FClock = std::move(Value); }
    // The numbers beside the bar: written of the free space, and the time
    // left once it can be told.
    static std::wstring NumbersText(uint64_t Written, uint64_t Free, int64_t SecondsLeft);

    // What tests look at. The progress window exists only while a run runs.
    TFrmProgress* ProgressWindow() const { return FWindow.get(); }
    TFreeSpaceWipe& Wipe() { return FWipe; }

    // The registry values that hold a running run's work folder: its path,
    // and its identity, without which nothing in it is removed at the next start.
    static constexpr const wchar_t* LeftoverValue = L"FreeSpaceFolder";
    static constexpr const wchar_t* LeftoverIdentityValue = L"FreeSpaceFolderIdentity";
    static constexpr const wchar_t* PickerText = L"Select a drive or a folder whose free space to overwrite";

    // The question before a run and the result messages.
    static std::wstring Question(const std::wstring& Drive, uint64_t Free, const std::wstring& WorkFolder);
    static std::wstring ResultMessage(const TWipeOutcome& Out, const std::wstring& Drive,
                                      const std::wstring& WorkFolder);
    // What the next start says of a dead run's folder, when it says anything.
    static std::wstring LeftoverMessage(const TCleanUp& CleanUp, const std::wstring& WorkFolder);

private:
    void Record(const TWorkFolder& Work);
    void ForgetRecord();
    void Progress(TWipeStage Stage, uint8_t FilePercent, uint8_t TotalPercent);

    TRegSoftInfo* FStore;
    TLanguage FLang;
    std::unique_ptr<TFrmProgress> FWindow;
    TFreeSpaceWipe FWipe;
    bool FbRunning = false;
    TWipeStage FStage = TWipeStage::Removing;
    std::function<uint64_t()> FClock;
    uint64_t FStartTick = 0;
    uint64_t FLastNumbers = 0;
    std::wstring FLastFolder;
};

// A byte count for people: "512 bytes", "1.5 KiB", "51.4 MiB", "3.2 GiB".
std::wstring BytesInWords(uint64_t Bytes);
