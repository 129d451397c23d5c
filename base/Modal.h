// The one place every modal interaction passes through: message boxes, the
// open-file and save-file dialogs and the folder picker. An in-process test installs an
// answerer and plays the user; without one the real dialog runs.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

enum class TModalKind { MessageBox, OpenFile, BrowseFolder, SaveFile };

struct TModalRequest {
    TModalKind Kind = TModalKind::MessageBox;
    HWND Owner = nullptr;

    // Message box: the text, the caption and the MB_* style.
    std::wstring Text;
    std::wstring Caption;
    UINT Style = 0;
    // A second button beside OK, captioned ActionButton (a message box of
    // MB_OK only): pressing it runs OnAction while the box stays open. An
    // answerer plays the user by calling OnAction before it answers.
    std::wstring ActionButton;
    std::function<void()> OnAction;

    // Pickers: what the dialog is opened with (title or the text above the
    // folder tree, filter "Text|pattern|...", initial folder (the folder
    // picker's initial selection), the folder tree's root ("" = desktop),
    // OFN_*/BIF_* options) ...
    std::wstring Title;
    std::wstring Filter;
    std::wstring InitialDir;
    std::wstring Root;
    DWORD Options = 0;
    // The save picker: the name it proposes is Files' first, if any.
    // ... and what the user chose: the files, or the one folder.
    std::vector<std::wstring> Files;
};

// Returns what the real dialog would: IDOK/IDYES/IDNO... for a message box,
// nonzero for a confirmed picker (with Files filled in), 0 for a cancelled one.
using TModalAnswerer = std::function<int(TModalRequest& Request)>;

// Installs Answerer (an empty function restores the real dialogs) and
// returns the one it replaces.
TModalAnswerer SetModalAnswerer(TModalAnswerer Answerer);

// Runs Request: through the answerer when one is installed, else for real.
int RunModal(TModalRequest& Request);

// MessageBoxW through RunModal.
int ShowMessageBox(HWND Owner, const std::wstring& Text, const std::wstring& Caption, UINT Style);
