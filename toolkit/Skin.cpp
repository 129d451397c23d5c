#include "toolkit/Skin.h"

#include "base/Exception.h"
#include "base/Streams.h"
#include "base/Strings.h"
#include "base/SysUtils.h"
#include "toolkit/Forms.h"

namespace {
// Known to stored descriptions by its class name.
[[maybe_unused]] const bool kClassesRegistered = RegisterComponentClasses<TSkinData>();

TSkinData* gActiveSkin = nullptr;

bool ActiveSkinColor(int Index, COLORREF& Color)
{
    auto c = gActiveSkin ? gActiveSkin->SystemColor(Index) : std::nullopt;
    if (c) Color = *c;
    return c.has_value();
}

// Every colour drawn asks the skin in use, and none is asked when none is.
void SetActiveSkin(TSkinData* Skin)
{
    gActiveSkin = Skin;
    SetSystemColorLookup(Skin ? &ActiveSkinColor : nullptr);
}

struct TSkinKey {
    const wchar_t* Name;
    int Colors[2];  // the system colours the key stands for (-1: none)
};

// "Text" also gives the window text unless "WindowText" says otherwise:
// keys are applied in this order, later ones winning.
const TSkinKey kKeys[] = {
    {L"Face", {COLOR_BTNFACE, COLOR_3DFACE}},
    {L"Text", {COLOR_BTNTEXT, COLOR_WINDOWTEXT}},
    {L"Window", {COLOR_WINDOW, -1}},
    {L"WindowText", {COLOR_WINDOWTEXT, -1}},
    {L"Accent", {COLOR_HIGHLIGHT, -1}},
    {L"AccentText", {COLOR_HIGHLIGHTTEXT, -1}},
    {L"Light", {COLOR_BTNHIGHLIGHT, -1}},
    {L"Shadow", {COLOR_BTNSHADOW, -1}},
};

bool ParseColor(const std::wstring& S, COLORREF& Color)
{
    if (S.size() != 7 || S[0] != L'#') return false;
    unsigned v = 0;
    for (size_t i = 1; i < 7; ++i) {
        wchar_t c = S[i];
        unsigned d;
        if (c >= L'0' && c <= L'9') d = unsigned(c - L'0');
        else if (c >= L'a' && c <= L'f') d = unsigned(c - L'a' + 10);
        else if (c >= L'A' && c <= L'F') d = unsigned(c - L'A' + 10);
        else return false;
        v = v * 16 + d;
    }
    Color = RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    return true;
}
}  // namespace

TSkinData::TSkinData(TComponent* AOwner) : TComponent(AOwner) {}

TSkinData::~TSkinData()
{
    if (gActiveSkin == this) {
        SetActiveSkin(nullptr);
        Apply();
    }
}

const TPropInfo* TSkinData::FindPropInfo(const std::wstring& Name) const
{
    static const TPropInfo props[] = {
        IntProp(L"Active", &TSkinData::Active, &TSkinData::SetActive),
    };
    if (auto* p = LookupProp(props, Name)) return p;
    return TComponent::FindPropInfo(Name);
}

TSkinData* TSkinData::ActiveSkin() { return gActiveSkin; }

void TSkinData::SetActive(bool Value)
{
    if (Value == FbActive) return;
    if (Value && gActiveSkin && gActiveSkin != this) gActiveSkin->FbActive = false;
    FbActive = Value;
    if (Value)
        SetActiveSkin(this);
    else if (gActiveSkin == this)
        SetActiveSkin(nullptr);
    Apply();
}

void TSkinData::LoadFromStream(TStream& Stream)
{
    std::vector<uint8_t> bytes = Stream.ReadRest();
    std::vector<std::wstring> lines = SplitLines(DecodeText(bytes.data(), bytes.size(), CP_UTF8));
    std::map<std::wstring, COLORREF> given;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::wstring line = lines[i];
        while (!line.empty() && (line.back() == L' ' || line.back() == L'\t')) line.pop_back();
        while (!line.empty() && (line.front() == L' ' || line.front() == L'\t' || line.front() == 0xFEFF)) line.erase(0, 1);
        if (line.empty() || line[0] == L';') continue;
        size_t eq = line.find(L'=');
        COLORREF color = 0;
        bool known = false;
        if (eq != std::wstring::npos && ParseColor(line.substr(eq + 1), color)) {
            std::wstring key = line.substr(0, eq);
            for (const auto& k : kKeys)
                if (SameTextAscii(key, k.Name)) {
                    given[k.Name] = color;
                    known = true;
                }
        }
        if (!known) throw Exception(Format(L"Invalid skin line %d", int(i + 1)));
    }
    FColors.clear();
    for (const auto& k : kKeys) {
        auto it = given.find(k.Name);
        if (it == given.end()) continue;
        for (int index : k.Colors)
            if (index >= 0) FColors[index] = it->second;
    }
    if (FbActive) Apply();
}

std::optional<COLORREF> TSkinData::SystemColor(int Index) const
{
    auto it = FColors.find(Index);
    if (it == FColors.end()) return std::nullopt;
    return it->second;
}

void TSkinData::Apply()
{
    // Every open window takes the colours now, not at its next repaint.
    for (int i = 0; i < Application->FormCount(); ++i) {
        TForm* form = Application->Forms(i);
        if (!form->HandleAllocated()) continue;
        form->BroadcastSkinChanged();
        RedrawWindow(form->ExistingHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    }
}
