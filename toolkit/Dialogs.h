// The open-file dialog and the shell's folder picker; both go through
// Modal.h, so tests can answer them.
#pragma once

#include <windows.h>

#include <memory>

#include "base/Classes.h"
#include "base/Strings.h"

enum TOpenOption {
    ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofShowHelp, ofNoValidate,
    ofAllowMultiSelect, ofExtensionDifferent, ofPathMustExist, ofFileMustExist, ofCreatePrompt,
    ofShareAware, ofNoReadOnlyReturn, ofNoTestFileCreate, ofNoNetworkButton, ofNoLongNames,
    ofOldStyleDialog, ofNoDereferenceLinks, ofEnableIncludeNotify, ofEnableSizing,
    ofDontAddToRecent, ofForceShowHidden
};
using TOpenOptions = TSet<TOpenOption>;

// The OFN_* flags Options stand for (the explorer style always included,
// unless ofOldStyleDialog).
DWORD OpenOptionsToFlags(TOpenOptions Options);

class TOpenDialog : public TComponent {
public:
    explicit TOpenDialog(TComponent* AOwner);
    std::wstring ClassName() const override { return L"TOpenDialog"; }
    const TPropInfo* FindPropInfo(const std::wstring& Name) const override;

    std::wstring Title() const { return FTitle; }
    void SetTitle(const std::wstring& Value) { FTitle = Value; }
    // "Text|pattern|Text|pattern...".
    std::wstring Filter() const { return FFilter; }
    void SetFilter(const std::wstring& Value) { FFilter = Value; }
    std::wstring InitialDir() const { return FInitialDir; }
    void SetInitialDir(const std::wstring& Value) { FInitialDir = Value; }
    TOpenOptions Options() const { return FOptions; }
    void SetOptions(TOpenOptions Value) { FOptions = Value; }
    // The first chosen file (and the initial name before Execute).
    std::wstring FileName() const { return FFileName; }
    void SetFileName(const std::wstring& Value) { FFileName = Value; }
    // Every chosen file, full paths, in the dialog's order.
    TStrings* Files() { return &FFiles; }

    // Runs the dialog owned by the active form (else the application);
    // false when the user cancels.
    bool Execute();

private:
    std::wstring FTitle;
    std::wstring FFilter;
    std::wstring FInitialDir;
    TOpenOptions FOptions{ofHideReadOnly, ofEnableSizing};
    std::wstring FFileName;
    TStringList FFiles;
};

// The shell's folder browser (SHBrowseForFolderW): Caption above the tree,
// Root the top of the tree ("" = the desktop), Directory selected at the
// start and, when the user confirms, the chosen folder. Flags are BIF_*.
// False when the user cancels (Directory unchanged).
bool SelectDirectory(HWND Owner, const std::wstring& Caption, const std::wstring& Root,
                     std::wstring& Directory, UINT Flags);
