/*
 * Swaps one entry of this executable's import table for a static function that runs a test's steps
 * around the real call. The base class finds and patches the entry, keeps the real address and
 * counts the calls; each derived seam supplies the replacement, which reaches its object through a
 * file-level pointer because the system's signature has no room for one. A call that Takes accepts
 * goes through Run and ends with Done; others are forwarded unchanged. The entry must be restored
 * before the pointer is cleared.
 */
#include "tests/support/CallSeam.h"

#include <cstring>
#include <stdexcept>

#include "fs/LinkCheck.h"

namespace {

// The import table's entry for Function of Dll in this executable, where
// every call of the program's own code to it is looked up.
void** ImportSlot(const char* Dll, const char* Function)
{
    auto* Base = reinterpret_cast<uint8_t*>(GetModuleHandleW(nullptr));
    const auto* Dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(Base);
    const auto* Nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(Base + Dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& Dir = Nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* Import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(Base + Dir.VirtualAddress); Import->Name; ++Import) {
        if (_stricmp(reinterpret_cast<const char*>(Base + Import->Name), Dll) != 0) continue;
        // Two parallel arrays: the first keeps the names, the second holds the addresses the
        // loader filled in. They advance together, so the position of a name is that of the entry
        // to patch.
        auto* Names = reinterpret_cast<IMAGE_THUNK_DATA*>(Base + Import->OriginalFirstThunk);
        auto* Calls = reinterpret_cast<IMAGE_THUNK_DATA*>(Base + Import->FirstThunk);
        for (; Names->u1.AddressOfData; ++Names, ++Calls) {
            if (IMAGE_SNAP_BY_ORDINAL(Names->u1.Ordinal)) continue;
            const auto* ByName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(Base + Names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(ByName->Name), Function) == 0)
                return reinterpret_cast<void**>(&Calls->u1.Function);
        }
    }
    return nullptr;
}

void Point(void** At, void* To)
{
    DWORD Was = 0;
    if (!VirtualProtect(At, sizeof(*At), PAGE_READWRITE, &Was)) throw std::runtime_error("import table not writable");
    *At = To;
    VirtualProtect(At, sizeof(*At), Was, &Was);
}

TCloseSeam* ActiveClose = nullptr;
TRenameSeam* ActiveRename = nullptr;

// The part of FILE_RENAME_INFORMATION a seam reads.
struct TRenameInfo {
    // Order and types must match the system's structure, since the caller's buffer is cast to this
    // type; FileName runs on past its one declared element.
    BOOLEAN ReplaceIfExists;
    HANDLE RootDirectory;
    ULONG FileNameLength;
    WCHAR FileName[1];
};

constexpr int kFileRenameInformation = 10;

}  // namespace

TCallSeam::TCallSeam(const char* Dll, const char* Function, void* Replacement, unsigned Times)
    : FSlot(ImportSlot(Dll, Function)), FOriginal(FSlot ? *FSlot : nullptr), FLeft(Times)
{
    // A throw here skips the destructor, so Restore never meets a null FSlot.
    if (!FSlot) throw std::runtime_error(std::string("no ") + Function + " in the import table");
    Point(FSlot, Replacement);
}

TCallSeam::~TCallSeam() { Restore(); }

void TCallSeam::Restore()
{
    // Reached twice, from the derived destructor and then the base one; the second time the entry
    // already matches and nothing is written.
    if (*FSlot != FOriginal) Point(FSlot, FOriginal);
}

bool TCallSeam::Takes(const TPick& Picks, const std::wstring& Name)
{
    // FbInStep is tested first, so a call made by a step neither reaches Picks nor uses up a turn.
    // With Times 1, the first match takes FLeft to 0 and FFired to 1, and later calls are
    // forwarded.
    if (FbInStep || FLeft == 0 || !Picks(Name)) return false;
    --FLeft;
    ++FFired;
    FbInStep = true;
    return true;
}

void TCallSeam::Run(const TStep& Step, const std::wstring& Name)
{
    try {
        if (Step) Step(Name);
    } catch (const std::exception& E) {
        FFailure = E.what();
    } catch (...) {
        FFailure = "a step failed";
    }
}

TCloseSeam::TCloseSeam(TPick Picks, TStep Before, TStep After, unsigned Times)
    : TCallSeam("kernel32.dll", "CloseHandle", reinterpret_cast<void*>(&TCloseSeam::Close), Times),
      FPicks(std::move(Picks)), FBefore(std::move(Before)), FAfter(std::move(After))
{
    if (ActiveClose) throw std::runtime_error("one close seam at a time");
    ActiveClose = this;
}

TCloseSeam::~TCloseSeam()
{
    // Close uses ActiveClose without a null test, so the entry must stop leading there before the
    // pointer is cleared.
    Restore();
    ActiveClose = nullptr;
}

BOOL WINAPI TCloseSeam::Close(HANDLE Object)
{
    TCloseSeam* Seam = ActiveClose;
    const auto Real = reinterpret_cast<BOOL(WINAPI*)(HANDLE)>(Seam->Original());
    std::wstring Name;
    if (GetFileType(Object) != FILE_TYPE_DISK || !ObjectName(Object, Name) || !Seam->Takes(Seam->FPicks, Name))
        return Real(Object);
    Seam->Run(Seam->FBefore, Name);
    const BOOL Closed = Real(Object);
    Seam->Run(Seam->FAfter, Name);
    Seam->Done();
    return Closed;
}

TRenameSeam::TRenameSeam(TPick Picks, TRenameStep Before, unsigned Times)
    : TCallSeam("ntdll.dll", "NtSetInformationFile", reinterpret_cast<void*>(&TRenameSeam::SetInformation), Times),
      FPicks(std::move(Picks)), FBefore(std::move(Before))
{
    if (ActiveRename) throw std::runtime_error("one rename seam at a time");
    ActiveRename = this;
}

TRenameSeam::~TRenameSeam()
{
    Restore();
    ActiveRename = nullptr;
}

LONG NTAPI TRenameSeam::SetInformation(HANDLE File, void* Status, void* Info, ULONG Length, int Class)
{
    TRenameSeam* Seam = ActiveRename;
    const auto Real = reinterpret_cast<LONG(NTAPI*)(HANDLE, void*, void*, ULONG, int)>(Seam->Original());
    if (Class != kFileRenameInformation) return Real(File, Status, Info, Length, Class);
    const auto* Rename = static_cast<const TRenameInfo*>(Info);
    // The length is in bytes and no terminator is relied on: 24 bytes give 12 characters.
    const std::wstring NewName(Rename->FileName, Rename->FileNameLength / sizeof(wchar_t));
    std::wstring Name;
    if (!ObjectName(File, Name) || !Seam->Takes(Seam->FPicks, NewName)) return Real(File, Status, Info, Length, Class);
    Seam->Run([&](const std::wstring&) { Seam->FBefore(Name, NewName); }, NewName);
    Seam->Done();
    return Real(File, Status, Info, Length, Class);
}

bool IsTemporaryName(const std::wstring& Name)
{
    const size_t Cut = Name.find_last_of(L"\\/");
    const std::wstring Last = Cut == std::wstring::npos ? Name : Name.substr(Cut + 1);
    // One to three digits must follow the eight-character prefix: 1070E08F7 passes, while the bare
    // prefix and the 12 characters of 1070E08F1234 do not.
    if (Last.rfind(L"1070E08F", 0) != 0 || Last.size() == 8 || Last.size() > 11) return false;
    for (size_t i = 8; i < Last.size(); ++i)
        if (Last[i] < L'0' || Last[i] > L'9') return false;
    return true;
}
