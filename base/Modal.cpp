/*
 * Sends each modal request either to an installed answerer or to the matching system dialog.
 * RunModal makes that choice, and RunRealModal then picks the dialog by Kind. Both pickers read
 * their settings from the request and write the chosen paths back into its Files, so the caller's
 * request object carries the answer while the return value only tells whether there is one.
 */
#include "base/Modal.h"

#include <commdlg.h>
#include <shlobj.h>

#include <utility>

namespace {
TModalAnswerer& CurrentAnswerer()
{
    // Never destroyed: a dialog may still be asked for while statics go.
    static auto* answerer = new TModalAnswerer;
    return *answerer;
}

int RunOpenFile(TModalRequest& Request)
{
    // "Text|pattern|..." becomes the NUL-separated pairs the dialog wants.
    std::wstring filter = Request.Filter;
    for (auto& c : filter)
        if (c == L'|') c = L'\0';
    // The list must end with an empty string: "Text|*.txt" becomes Text, NUL, *.txt, NUL, NUL.
    filter.append(2, L'\0');

    // Room for a multiple selection of many long names.
    std::wstring buffer(size_t(0x10000), L'\0');
    // The dialog starts with this name in its edit field. Replacing as many characters as are
    // inserted keeps the buffer's length unchanged.
    if (!Request.Files.empty()) buffer.replace(0, Request.Files.front().size(), Request.Files.front());

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = Request.Owner;
    ofn.lpstrFilter = Request.Filter.empty() ? nullptr : filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buffer.data();
    // One less than the buffer holds, so the last character stays NUL and the scans below come to
    // an end.
    ofn.nMaxFile = DWORD(buffer.size() - 1);
    ofn.lpstrInitialDir = Request.InitialDir.empty() ? nullptr : Request.InitialDir.c_str();
    ofn.lpstrTitle = Request.Title.empty() ? nullptr : Request.Title.c_str();
    ofn.Flags = Request.Options;
    // Cleared only after the initial name was taken from it, so that a cancelled dialog leaves no
    // files behind.
    Request.Files.clear();
    if (!GetOpenFileNameW(&ofn)) return 0;

    // One name, or the folder followed by the names in it (explorer style).
    const wchar_t* p = buffer.c_str();
    std::wstring first = p;
    p += first.size() + 1;
    // A single choice is one full path followed by a second NUL, even when several are allowed.
    // With "C:\dir", "a.txt" and "b.txt" in the buffer, p now stands on "a.txt" and the loop below
    // yields C:\dir\a.txt and C:\dir\b.txt.
    if (!(ofn.Flags & OFN_ALLOWMULTISELECT) || *p == L'\0') {
        Request.Files.push_back(first);
        return 1;
    }
    std::wstring folder = first;
    // The root of a drive, such as C:\, already ends in a backslash.
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    while (*p) {
        std::wstring name = p;
        Request.Files.push_back(folder + name);
        p += name.size() + 1;
    }
    return 1;
}

int CALLBACK BrowseCallback(HWND Window, UINT Msg, LPARAM, LPARAM Data)
{
    if (Msg == BFFM_INITIALIZED) {
        const auto* initial = reinterpret_cast<const std::wstring*>(Data);
        // TRUE tells the dialog that the last argument is a path string, not an item identifier
        // list.
        if (initial && !initial->empty()) SendMessageW(Window, BFFM_SETSELECTIONW, TRUE, LPARAM(initial->c_str()));
    }
    return 0;
}

int RunBrowseFolder(TModalRequest& Request)
{
    PIDLIST_ABSOLUTE root = nullptr;
    // A root that cannot be parsed is treated like an empty one: the tree starts at the desktop.
    if (!Request.Root.empty() && FAILED(SHParseDisplayName(Request.Root.c_str(), nullptr, &root, 0, nullptr)))
        root = nullptr;
    wchar_t display[MAX_PATH] = L"";
    BROWSEINFOW bi{};
    bi.hwndOwner = Request.Owner;
    bi.pidlRoot = root;
    bi.pszDisplayName = display;
    bi.lpszTitle = Request.Title.c_str();
    bi.ulFlags = Request.Options;
    bi.lpfn = &BrowseCallback;
    // The callback gets the address of the string itself, which stays valid because the call
    // returns only after the dialog has closed.
    bi.lParam = LPARAM(&Request.InitialDir);
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&bi);
    int result = 0;
    if (chosen) {
        // Long paths need more than MAX_PATH; the Ex form takes a size.
        std::wstring path(size_t(32768), L'\0');
        // A chosen item without a file system path fails here and counts as cancelled.
        if (SHGetPathFromIDListEx(chosen, path.data(), DWORD(path.size()), GPFIDL_DEFAULT)) {
            path.resize(wcslen(path.c_str()));
            Request.Files.assign(1, path);
            result = 1;
        }
        CoTaskMemFree(chosen);
    }
    if (root) CoTaskMemFree(root);
    return result;
}

int RunRealModal(TModalRequest& Request)
{
    switch (Request.Kind) {
    case TModalKind::MessageBox:
        return MessageBoxW(Request.Owner, Request.Text.c_str(), Request.Caption.c_str(), Request.Style);
    case TModalKind::OpenFile:
        return RunOpenFile(Request);
    case TModalKind::BrowseFolder:
        return RunBrowseFolder(Request);
    }
    return 0;
}
}  // namespace

TModalAnswerer SetModalAnswerer(TModalAnswerer Answerer) { return std::exchange(CurrentAnswerer(), std::move(Answerer)); }

int RunModal(TModalRequest& Request)
{
    // A copy: an answerer may replace itself while it answers.
    if (TModalAnswerer answerer = CurrentAnswerer()) return answerer(Request);
    return RunRealModal(Request);
}

int ShowMessageBox(HWND Owner, const std::wstring& Text, const std::wstring& Caption, UINT Style)
{
    TModalRequest r;
    r.Kind = TModalKind::MessageBox;
    r.Owner = Owner;
    r.Text = Text;
    r.Caption = Caption;
    r.Style = Style;
    return RunModal(r);
}
