// A drop handle as the shell builds it for the simple file-drop protocol, for
// tests that post a real WM_DROPFILES to a window.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

// Wide names, double-NUL terminated, in movable memory; the receiver releases
// it with DragFinish. Null when the memory cannot be had.
inline HGLOBAL MakeDrop(const std::vector<std::wstring>& Names)
{
    size_t chars = 1;
    for (const auto& n : Names) chars += n.size() + 1;
    HGLOBAL drop = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    if (!drop) return nullptr;
    auto* header = static_cast<DROPFILES*>(GlobalLock(drop));
    header->pFiles = sizeof(DROPFILES);
    header->pt = POINT{12, 34};
    header->fNC = FALSE;
    header->fWide = TRUE;
    auto* text = reinterpret_cast<wchar_t*>(reinterpret_cast<BYTE*>(header) + sizeof(DROPFILES));
    for (const auto& n : Names) {
        n.copy(text, n.size());
        text += n.size() + 1;
    }
    GlobalUnlock(drop);
    return drop;
}
