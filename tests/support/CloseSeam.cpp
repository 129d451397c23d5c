/*
 * Puts a test's steps around CloseHandle by redirecting this executable's import entry to a static
 * function. Slot, Original and Active are shared file-level state: the constructor fills them
 * before it redirects the entry, the static function works from them, and the destructor puts the
 * entry back. A close goes straight to Original unless it is of a disk file whose name Picks, with
 * turns left and no step running.
 */
#include "tests/support/CloseSeam.h"

#include <cstring>
#include <stdexcept>

#include "fs/LinkCheck.h"

namespace {

using TCloseCall = BOOL(WINAPI*)(HANDLE);

TCloseSeam* Active = nullptr;
TCloseCall Original = nullptr;
TCloseCall* Slot = nullptr;

// The import table's entry for kernel32's CloseHandle in this executable,
// where every call of the program's own code to it is looked up.
TCloseCall* CloseHandleSlot()
{
    auto* Base = reinterpret_cast<uint8_t*>(GetModuleHandleW(nullptr));
    const auto* Dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(Base);
    const auto* Nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(Base + Dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& Dir = Nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* Import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(Base + Dir.VirtualAddress); Import->Name; ++Import) {
        if (_stricmp(reinterpret_cast<const char*>(Base + Import->Name), "kernel32.dll") != 0) continue;
        auto* Names = reinterpret_cast<IMAGE_THUNK_DATA*>(Base + Import->OriginalFirstThunk);
        auto* Calls = reinterpret_cast<IMAGE_THUNK_DATA*>(Base + Import->FirstThunk);
        for (; Names->u1.AddressOfData; ++Names, ++Calls) {
            // An import by ordinal has no name to compare, so it is passed over.
            if (IMAGE_SNAP_BY_ORDINAL(Names->u1.Ordinal)) continue;
            const auto* ByName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(Base + Names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(ByName->Name), "CloseHandle") == 0)
                return reinterpret_cast<TCloseCall*>(&Calls->u1.Function);
        }
    }
    return nullptr;
}

void Point(TCloseCall* At, TCloseCall To)
{
    DWORD Was = 0;
    // The page is made writable just for the one store, then gets back the protection it had.
    // VirtualProtect fails without a place for the old value, so Was serves again below.
    if (!VirtualProtect(At, sizeof(*At), PAGE_READWRITE, &Was)) throw std::runtime_error("import table not writable");
    *At = To;
    VirtualProtect(At, sizeof(*At), Was, &Was);
}

}  // namespace

TCloseSeam::TCloseSeam(std::function<bool(const std::wstring&)> Picks, TStep Before, TStep After, unsigned Times)
    : FPicks(std::move(Picks)), FBefore(std::move(Before)), FAfter(std::move(After)), FLeft(Times)
{
    // Tested before anything is changed, so a refused second seam leaves the first one's Slot and
    // Original as they were.
    if (Active) throw std::runtime_error("one close seam at a time");
    Slot = CloseHandleSlot();
    if (!Slot) throw std::runtime_error("no CloseHandle in the import table");
    Original = *Slot;
    Active = this;
    Point(Slot, &TCloseSeam::Close);
}

TCloseSeam::~TCloseSeam()
{
    Point(Slot, Original);
    Active = nullptr;
}

BOOL WINAPI TCloseSeam::Close(HANDLE Object)
{
    TCloseSeam* Seam = Active;
    if (!Seam || Seam->FbInStep || Seam->FLeft == 0 || GetFileType(Object) != FILE_TYPE_DISK) return Original(Object);
    std::wstring Name;
    if (!ObjectName(Object, Name) || !Seam->FPicks(Name)) return Original(Object);
    --Seam->FLeft;
    ++Seam->FFired;
    // Stays set through both steps and the real close, so that a close made by a step takes the
    // early return above instead of starting the steps again.
    Seam->FbInStep = true;
    // The close may come from a destructor: nothing may be thrown through it.
    auto Run = [&](const TStep& Step) {
        try {
            if (Step) Step(Name);
        } catch (const std::exception& E) {
            Seam->FFailure = E.what();
        } catch (...) {
            Seam->FFailure = "a step failed";
        }
    };
    Run(Seam->FBefore);
    const BOOL Closed = Original(Object);
    Run(Seam->FAfter);
    Seam->FbInStep = false;
    return Closed;
}

bool IsTemporaryName(const std::wstring& Name)
{
    const size_t Cut = Name.find_last_of(L"\\/");
    const std::wstring Last = Cut == std::wstring::npos ? Name : Name.substr(Cut + 1);
    // The prefix must stand at position 0 and the whole part be 9 to 11 characters long, so
    // 1070E08F12 goes on to the digit test.
    if (Last.rfind(L"1070E08F", 0) != 0 || Last.size() == 8 || Last.size() > 11) return false;
    for (size_t i = 8; i < Last.size(); ++i)
        if (Last[i] < L'0' || Last[i] > L'9') return false;
    return true;
}
