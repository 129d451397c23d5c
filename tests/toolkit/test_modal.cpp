// The pickers: what they ask the one modal place, what they make of the
// answer, and the real dialogs played by a helper thread.
#include <doctest/doctest.h>

#include <atomic>
#include <thread>

#include "base/SysUtils.h"
#include "tests/support/TempDir.h"
#include "tests/toolkit/UiTest.h"
#include "toolkit/Dialogs.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shlobj.h>

TEST_CASE("the open-file dialog asks with its settings and takes the chosen files")
{
    InitApplication();
    TOpenDialog dlg(nullptr);
    dlg.SetTitle(L"Select files to shred");
    dlg.SetFilter(L"All Files(*.*)|*");
    dlg.SetInitialDir(L"D:");
    dlg.SetOptions({ofAllowMultiSelect, ofEnableSizing});

    TModalRequest seen;
    int answer = 1;
    TModalScope modal([&](TModalRequest& R) {
        seen = R;
        R.Files = {L"D:\\a\\one.txt", L"D:\\a\\two.txt"};
        return answer;
    });

    REQUIRE(dlg.Execute());
    CHECK(seen.Kind == TModalKind::OpenFile);
    CHECK(seen.Title == L"Select files to shred");
    CHECK(seen.Filter == L"All Files(*.*)|*");
    CHECK(seen.InitialDir == L"D:");
    CHECK(seen.Options == DWORD(OFN_ALLOWMULTISELECT | OFN_ENABLESIZING | OFN_EXPLORER));
    REQUIRE(dlg.Files()->Count() == 2);
    CHECK(dlg.Files()->Get(1) == L"D:\\a\\two.txt");
    CHECK(dlg.FileName() == L"D:\\a\\one.txt");

    answer = 0;
    CHECK_FALSE(dlg.Execute());
    CHECK(dlg.Files()->Count() == 0);
}

TEST_CASE("the folder picker asks with caption, root, start folder and flags")
{
    InitApplication();
    TModalRequest seen;
    int answer = 1;
    TModalScope modal([&](TModalRequest& R) {
        seen = R;
        R.Files = {L"D:\\chosen"};
        return answer;
    });
    std::wstring dir = L"D:\\a";
    REQUIRE(SelectDirectory(Application->Handle(), L"Select a Folder to shred", L"", dir, 0x241));
    CHECK(seen.Kind == TModalKind::BrowseFolder);
    CHECK(seen.Title == L"Select a Folder to shred");
    CHECK(seen.Root.empty());
    CHECK(seen.InitialDir == L"D:\\a");
    CHECK(seen.Options == 0x241u);
    CHECK(seen.Owner == Application->Handle());
    CHECK(dir == L"D:\\chosen");

    answer = 0;
    dir = L"D:\\kept";
    CHECK_FALSE(SelectDirectory(nullptr, L"x", L"", dir, 0x241));
    CHECK(dir == L"D:\\kept");
}

namespace {
// Plays the user from another thread: waits for a dialog of this process,
// lets Act do what a person would, and reports whether one came.
class TDialogPlayer {
public:
    explicit TDialogPlayer(std::function<void(HWND)> Act)
        : FThread([this, Act] {
              for (int i = 0; i < 500 && !FFound; ++i) {
                  EnumWindows(&TDialogPlayer::Enum, LPARAM(this));
                  if (FFound) Act(FFound);
                  else Sleep(20);
              }
          })
    {
    }
    ~TDialogPlayer() { FThread.join(); }
    bool Found() const { return FFound != nullptr; }

private:
    static BOOL CALLBACK Enum(HWND W, LPARAM P)
    {
        auto* self = reinterpret_cast<TDialogPlayer*>(P);
        wchar_t cls[64] = L"";
        GetClassNameW(W, cls, 64);
        DWORD pid = 0;
        GetWindowThreadProcessId(W, &pid);
        if (pid == GetCurrentProcessId() && std::wstring(cls) == L"#32770" && IsWindowVisible(W)) {
            self->FFound = W;
            return FALSE;
        }
        return TRUE;
    }
    std::atomic<HWND> FFound{nullptr};
    std::thread FThread;
};
}  // namespace

TEST_CASE("the real open-file dialog: a typed name comes back as the chosen file")
{
    InitApplication();
    TempDir dir;
    WriteFileBytes(dir / L"chosen.txt", 3, 'x');
    TOpenDialog dlg(nullptr);
    dlg.SetTitle(L"Select files to shred");
    dlg.SetFilter(L"All Files(*.*)|*");
    dlg.SetInitialDir(dir.Path());
    dlg.SetOptions({ofAllowMultiSelect, ofEnableSizing});
    std::wstring title;
    TDialogPlayer player([&](HWND D) {
        Sleep(200);
        wchar_t t[128] = L"";
        GetWindowTextW(D, t, 128);
        title = t;
        // The file name box is edt1 (0x480) or, in the explorer style, a combo box (cmb13, 0x47C).
        HWND edit = GetDlgItem(D, 0x480);
        if (!edit) edit = GetDlgItem(D, 0x47C);

        SendMessageW(edit, WM_SETTEXT, 0, LPARAM(L"chosen.txt"));
        PostMessageW(D, WM_COMMAND, IDOK, 0);
    });
    bool ok = dlg.Execute();
    CHECK(player.Found());
    CHECK(title == L"Select files to shred");
    REQUIRE(ok);
    REQUIRE(dlg.Files()->Count() == 1);
    CHECK(SameTextAscii(dlg.FileName(), dir / L"chosen.txt"));
}

TEST_CASE("the real folder picker starts at the given folder and returns it on OK")
{
    InitApplication();
    // Not under %TEMP%: Wine's folder tree does not open hidden folders
    // (AppData), so it could not show a selection there.
    std::wstring base = L"C:\\zt-toolkit-" + std::to_wstring(GetCurrentProcessId());
    MakeDirs(base + L"\\start");
    const std::wstring wanted = base + L"\\start";
    std::wstring chosen = wanted;
    std::wstring selected;
    bool bSelectedAtStart = false;
    TDialogPlayer player([&](HWND D) {
        // OK once the tree shows the folder. Wine's browser now and then
        // rebuilds its tree back to its root just after it opened, dropping
        // the first selection (seen in about one run of four, with a folder
        // made just before); asked again a second later, it keeps it.
        HWND tree = FindWindowExW(D, nullptr, WC_TREEVIEWW, nullptr);
        for (int i = 0; i < 100 && tree; ++i) {
            if (i == 20) SendMessageW(D, BFFM_SETSELECTIONW, TRUE, LPARAM(wanted.c_str()));
            Sleep(50);
            wchar_t text[MAX_PATH] = L"";
            TVITEMW item{};
            item.mask = TVIF_TEXT;
            item.hItem = TreeView_GetSelection(tree);
            item.pszText = text;
            item.cchTextMax = MAX_PATH;
            if (item.hItem && TreeView_GetItem(tree, &item) && std::wstring(text) == L"start") {
                selected = text;
                bSelectedAtStart = i < 20;
                break;
            }
        }
        PostMessageW(D, WM_COMMAND, IDOK, 0);
    });
    bool ok = SelectDirectory(Application->Handle(), L"Select a Folder to shred", L"", chosen, 0x241);
    RemoveTree(base);
    CHECK(player.Found());
    CHECK(selected == L"start");
    if (!bSelectedAtStart) MESSAGE("the folder browser dropped its first selection; it was asked again");
    REQUIRE(ok);
    CAPTURE(WideToUtf8(chosen));
    CHECK(SameTextAscii(chosen, wanted));
}

TEST_CASE("the real message box with an action button: its caption whole, the action run with the box still open, OK ends it")
{
    InitApplication();
    std::atomic<int> actions{0};
    std::wstring caption;
    int textWidth = 0, buttonWidth = 0;
    bool bOpenAfterAction = false, bOkAfterAction = false;
    TDialogPlayer player([&](HWND D) {
        Sleep(200);
        HWND button = GetDlgItem(D, IDHELP);
        wchar_t text[64] = L"";
        GetWindowTextW(button, text, 64);
        caption = text;
        RECT r{};
        GetWindowRect(button, &r);
        buttonWidth = r.right - r.left;
        HDC dc = GetDC(button);
        HGDIOBJ old = SelectObject(dc, HGDIOBJ(SendMessageW(button, WM_GETFONT, 0, 0)));
        SIZE size{};
        GetTextExtentPoint32W(dc, text, int(wcslen(text)), &size);
        SelectObject(dc, old);
        ReleaseDC(button, dc);
        textWidth = size.cx;
        SendMessageW(button, BM_CLICK, 0, 0);
        // Twice: the box stays, and its button works again.
        SendMessageW(button, BM_CLICK, 0, 0);
        bOpenAfterAction = IsWindowVisible(D) != FALSE;
        bOkAfterAction = GetDlgItem(D, IDOK) != nullptr;
        PostMessageW(D, WM_COMMAND, IDOK, 0);
    });
    TModalRequest box;
    box.Owner = Application->Handle();
    box.Text = L"Successfully shred all the files";
    box.Caption = L"Zentrill";
    box.Style = MB_OK | MB_ICONINFORMATION;
    box.ActionButton = L"Save Record...";
    box.OnAction = [&] { ++actions; };
    const int answer = RunModal(box);
    CHECK(player.Found());
    CHECK(answer == IDOK);
    CHECK(caption == L"Save Record...");
    CHECK(buttonWidth > textWidth);
    CHECK(actions == 2);
    CHECK(bOpenAfterAction);
    CHECK(bOkAfterAction);
}

TEST_CASE("the real save picker: open in the folder given, the proposed name alone in its box; typed over, it comes back whole")
{
    InitApplication();
    TempDir dir;
    std::wstring opened, proposed;
    TDialogPlayer player([&](HWND D) {
        Sleep(200);
        HWND edit = GetDlgItem(D, 0x480);
        if (!edit) edit = GetDlgItem(D, 0x47C);
        wchar_t text[MAX_PATH * 2] = L"";
        SendMessageW(D, CDM_GETFOLDERPATH, WPARAM(std::size(text)), LPARAM(text));
        opened = text;
        GetWindowTextW(edit, text, int(std::size(text)));
        proposed = text;
        SendMessageW(edit, WM_SETTEXT, 0, LPARAM((dir / L"record é.txt").c_str()));
        PostMessageW(D, WM_COMMAND, IDOK, 0);
    });
    TModalRequest picker;
    picker.Kind = TModalKind::SaveFile;
    picker.Owner = Application->Handle();
    picker.Title = L"Save a record of this job";
    picker.Filter = L"Text files (*.txt)|*.txt";
    picker.InitialDir = dir.Path();
    picker.Files = {L"Zentrill record.txt"};
    picker.Options = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
    const int answer = RunModal(picker);
    CHECK(player.Found());
    REQUIRE(answer == 1);
    REQUIRE(picker.Files.size() == 1);
    CHECK(SameTextAscii(picker.Files[0], dir / L"record é.txt"));
    if (!opened.empty() && opened.back() == L'\\') opened.pop_back();
    CHECK(SameTextAscii(opened, dir.Path()));
    CHECK(proposed == L"Zentrill record.txt");
    // Chosen, not written: the picker makes no file.
    CHECK(FolderNames(dir.Path()).empty());
}
