#include "base/Modal.h"

#include <commdlg.h>
#include <shlobj.h>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {
TModalAnswerer& CurrentAnswerer()
{
    // Never destroyed: a dialog may still be asked for while statics go.
    static auto* answerer = new TModalAnswerer;
    return *answerer;
}

// The file pickers' one set-up: Request's filter, first name, folder, title
// and options, into the buffers both pickers read and write.
struct TFilePicker {
    std::wstring Filter;
    std::wstring Buffer;
    OPENFILENAMEW Ofn{};

    // bFolderInName: the folder is given as the proposed name's own. Windows
    // from 7 on opens a picker given the initial folder the program's first
    // picker was given in the folder its pickers used last instead, which
    // may be anywhere; a folder in the name comes before either, there and
    // under Wine.
    TFilePicker(TModalRequest& Request, size_t BufferChars, bool bFolderInName = false)
        : Filter(Request.Filter), Buffer(BufferChars, L'\0')
    {
        // "Text|pattern|..." becomes the NUL-separated pairs the dialog wants.
        for (auto& c : Filter)
            if (c == L'|') c = L'\0';
        Filter.append(2, L'\0');
        std::wstring name = Request.Files.empty() ? std::wstring() : Request.Files.front();
        // Wine reads a folder in the name only within MAX_PATH.
        const bool bJoined = bFolderInName && !Request.InitialDir.empty() && !name.empty() &&
                             name.find_first_of(L"\\/:") == std::wstring::npos &&
                             Request.InitialDir.size() + 1 + name.size() < MAX_PATH;
        if (bJoined) name = Request.InitialDir + (Request.InitialDir.back() == L'\\' ? L"" : L"\\") + name;
        Buffer.replace(0, name.size(), name);
        Ofn.lStructSize = sizeof(Ofn);
        Ofn.hwndOwner = Request.Owner;
        Ofn.lpstrFilter = Request.Filter.empty() ? nullptr : Filter.c_str();
        Ofn.nFilterIndex = 1;
        Ofn.lpstrFile = Buffer.data();
        Ofn.nMaxFile = DWORD(Buffer.size() - 1);
        Ofn.lpstrInitialDir = bJoined || Request.InitialDir.empty() ? nullptr : Request.InitialDir.c_str();
        Ofn.lpstrTitle = Request.Title.empty() ? nullptr : Request.Title.c_str();
        Ofn.Flags = Request.Options;
        Request.Files.clear();
    }
    TFilePicker(const TFilePicker&) = delete;
    TFilePicker& operator=(const TFilePicker&) = delete;
};

int RunOpenFile(TModalRequest& Request)
{
    // Room for a multiple selection of many long names.
    TFilePicker picker(Request, size_t(0x10000));
    OPENFILENAMEW& ofn = picker.Ofn;
    if (!GetOpenFileNameW(&ofn)) return 0;

    // One name, or the folder followed by the names in it (explorer style).
    const wchar_t* p = picker.Buffer.c_str();
    std::wstring first = p;
    p += first.size() + 1;
    if (!(ofn.Flags & OFN_ALLOWMULTISELECT) || *p == L'\0') {
        Request.Files.push_back(first);
        return 1;
    }
    std::wstring folder = first;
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

int RunSaveFile(TModalRequest& Request)
{
    TFilePicker picker(Request, size_t(0x8000), true);
    OPENFILENAMEW& ofn = picker.Ofn;
    if (!GetSaveFileNameW(&ofn)) return 0;
    Request.Files.push_back(picker.Buffer.c_str());
    return 1;
}

// A message box with an action button: the box's Help button, renamed and
// taken over before the box shows, so that pressing it runs the action and
// leaves the box open (the system's own handling would look for help).
struct TActionBox {
    TModalRequest* Request = nullptr;
    HHOOK Hook = nullptr;
    WNDPROC Previous = nullptr;
    bool bFitted = false;
};
TActionBox* g_ActionBox = nullptr;

// The box sized its buttons for "OK" and "Help": the action button is made
// wide enough for its caption, and the two buttons centred again (the box
// widened when they would not fit).
void FitActionButton(HWND Box, HWND Button)
{
    HWND ok = GetDlgItem(Box, IDOK);
    if (!ok) return;
    RECT okRect{}, actionRect{}, client{};
    GetWindowRect(ok, &okRect);
    GetWindowRect(Button, &actionRect);
    MapWindowPoints(nullptr, Box, reinterpret_cast<POINT*>(&okRect), 2);
    MapWindowPoints(nullptr, Box, reinterpret_cast<POINT*>(&actionRect), 2);
    GetClientRect(Box, &client);

    wchar_t caption[128] = L"";
    const int length = GetWindowTextW(Button, caption, int(std::size(caption)));
    HDC dc = GetDC(Button);
    if (!dc) return;
    HGDIOBJ old = SelectObject(dc, HGDIOBJ(SendMessageW(Button, WM_GETFONT, 0, 0)));
    SIZE text{};
    GetTextExtentPoint32W(dc, caption, length, &text);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(Button, dc);

    const int width = std::max<int>(actionRect.right - actionRect.left, text.cx + 2 * metrics.tmAveCharWidth + 8);
    const int okWidth = okRect.right - okRect.left;
    const int gap = std::max<int>(actionRect.left - okRect.right, 6);
    const int total = okWidth + gap + width;
    const int margin = 2 * int(metrics.tmAveCharWidth) + 4;
    if (total + 2 * margin > client.right) {
        RECT outer{};
        GetWindowRect(Box, &outer);
        const int more = total + 2 * margin - client.right;
        SetWindowPos(Box, nullptr, outer.left - more / 2, outer.top, outer.right - outer.left + more,
                     outer.bottom - outer.top, SWP_NOZORDER | SWP_NOACTIVATE);
        GetClientRect(Box, &client);
    }
    const int left = (client.right - total) / 2;
    const int height = okRect.bottom - okRect.top;
    SetWindowPos(ok, nullptr, left, okRect.top, okWidth, height, SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(Button, nullptr, left + okWidth + gap, okRect.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK ActionBoxProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    TActionBox* box = g_ActionBox;
    if (box && Msg == WM_COMMAND && LOWORD(WParam) == IDHELP) {
        if (box->Request->OnAction) box->Request->OnAction();
        return 0;
    }
    // F1 asks for help there is none of.
    if (Msg == WM_HELP) return TRUE;
    const LRESULT result = CallWindowProcW(box ? box->Previous : DefWindowProcW, Window, Msg, WParam, LParam);
    // Under Wine the buttons have their places only once the box is about to show.
    if (box && Msg == WM_SHOWWINDOW && WParam && !box->bFitted) {
        box->bFitted = true;
        if (HWND button = GetDlgItem(Window, IDHELP)) FitActionButton(Window, button);
    }
    return result;
}

LRESULT CALLBACK ActionBoxHook(int Code, WPARAM WParam, LPARAM LParam)
{
    TActionBox* box = g_ActionBox;
    if (box && Code == HCBT_ACTIVATE && !box->Previous) {
        HWND window = HWND(WParam);
        if (HWND button = GetDlgItem(window, IDHELP)) {
            SetWindowTextW(button, box->Request->ActionButton.c_str());
            box->Previous = WNDPROC(SetWindowLongPtrW(window, GWLP_WNDPROC, LONG_PTR(&ActionBoxProc)));
        }
    }
    return CallNextHookEx(box ? box->Hook : nullptr, Code, WParam, LParam);
}

int RunActionBox(TModalRequest& Request)
{
    // One at a time: a box the action opens is a plain one.
    TActionBox box;
    box.Request = &Request;
    TActionBox* outer = std::exchange(g_ActionBox, &box);
    box.Hook = SetWindowsHookExW(WH_CBT, &ActionBoxHook, nullptr, GetCurrentThreadId());
    const int result = MessageBoxW(Request.Owner, Request.Text.c_str(), Request.Caption.c_str(), Request.Style | MB_HELP);
    if (box.Hook) UnhookWindowsHookEx(box.Hook);
    g_ActionBox = outer;
    return result;
}

int RunRealModal(TModalRequest& Request)
{
    switch (Request.Kind) {
    case TModalKind::MessageBox:
        if (!Request.ActionButton.empty()) return RunActionBox(Request);
        return MessageBoxW(Request.Owner, Request.Text.c_str(), Request.Caption.c_str(), Request.Style);
    case TModalKind::OpenFile:
        return RunOpenFile(Request);
    case TModalKind::BrowseFolder:
        return RunBrowseFolder(Request);
    case TModalKind::SaveFile:
        return RunSaveFile(Request);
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
