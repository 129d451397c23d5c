// The program's skin: one set of colours that every form and control takes
// while a skin is active. Not a general skinning engine.
//
// Skin format: UTF-8 (or with a byte-order mark) text, one "Key=#RRGGBB"
// per line; blank lines and lines starting with ";" are ignored, keys match
// without regard to ASCII case. Keys, and the system colours they stand for
// while the skin is active:
//
//   Face           form and control backgrounds (COLOR_BTNFACE, COLOR_3DFACE)
//   Text           text on the face: labels, buttons (COLOR_BTNTEXT)
//   Window         list and edit backgrounds (COLOR_WINDOW)
//   WindowText     text in lists and edits (COLOR_WINDOWTEXT)
//   Accent         selection and progress bars (COLOR_HIGHLIGHT)
//   AccentText     text on the accent (COLOR_HIGHLIGHTTEXT)
//   Light          the light side of bevels (COLOR_BTNHIGHLIGHT)
//   Shadow         the dark side of bevels (COLOR_BTNSHADOW)
//
// Every key is optional; a colour not given stays the system's. A line that
// is not of this form, or an unknown key, makes LoadFromStream raise
// Exception "Invalid skin line %d".
#pragma once

#include <map>
#include <optional>

#include "base/Classes.h"
#include "toolkit/Graphics.h"

class TStream;

class TSkinData : public TComponent {
public:
    explicit TSkinData(TComponent* AOwner);
    ~TSkinData() override;
    std::wstring ClassName() const override { return L"TSkinData"; }
    const TPropInfo* FindPropInfo(const std::wstring& Name) const override;

    // One skin is in use at a time: activating this one replaces any other.
    bool Active() const { return FbActive; }
    void SetActive(bool Value);
    // Replaces the colours with the stream's; the open windows take them at
    // once when the skin is active.
    void LoadFromStream(TStream& Stream);

    // The colour this skin gives a system colour index (COLOR_*), if any.
    std::optional<COLORREF> SystemColor(int Index) const;

    // The skin in use, or nullptr.
    static TSkinData* ActiveSkin();

private:
    void Apply();
    bool FbActive = false;
    std::map<int, COLORREF> FColors;
};
