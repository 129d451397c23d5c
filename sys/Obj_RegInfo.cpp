/*
 * Reads and writes typed settings as values of one registry key, which the constructor opens and
 * the key holder closes. The typed methods pass a kind along with a variant to ReadRegValue and
 * WriteRegValue, then take the matching alternative back out, so kind and alternative must agree.
 * Bools and ints share REG_DWORD, and strings are written as REG_SZ. When the key did not open,
 * the handle stays null and the registry is not touched.
 */
#include "sys/Obj_RegInfo.h"

#include <vector>

#include "base/Exception.h"

void TRegSoftInfo::TRegKey::Close()
{
    if (FKey) {
        RegCloseKey(FKey);
        // Cleared so that a second Close, from Receive or the destructor, does not close the same
        // handle twice.
        FKey = nullptr;
    }
}

TRegSoftInfo::TRegSoftInfo(HKEY HKEY_ROOT, const std::wstring& KeyPath) : FRootKey(HKEY_ROOT)
{
    std::wstring path = KeyPath;
    // Key names are relative to the root: \Software\X becomes Software\X. Just one leading
    // backslash goes.
    if (!path.empty() && path[0] == L'\\') path.erase(0, 1);

    HKEY key = nullptr;
    LONG rc = path.empty()
        ? RegOpenKeyExW(FRootKey, L"", 0, KEY_ALL_ACCESS, &key)
        : RegCreateKeyExW(FRootKey, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    // A key we cannot open is not an error here: the store then just has nothing to give.
    if (rc == ERROR_SUCCESS) *FReg.Receive() = key;
}

TRegSoftInfo::~TRegSoftInfo() = default;

bool TRegSoftInfo::ReadRegBoolValue(const std::wstring& sValueName, bool Default)
{
    return std::get<bool>(ReadRegValue(sValueName, Default, rkBool));
}

int TRegSoftInfo::ReadRegIntegerValue(const std::wstring& sValueName, int Default)
{
    return std::get<int>(ReadRegValue(sValueName, Default, rkInteger));
}

std::wstring TRegSoftInfo::ReadRegStringValue(const std::wstring& sValueName, const std::wstring& Default)
{
    return std::get<std::wstring>(ReadRegValue(sValueName, Default, rkString));
}

void TRegSoftInfo::WriteRegBoolValue(const std::wstring& sValueName, bool Value)
{
    WriteRegValue(sValueName, Value, rkBool);
}

void TRegSoftInfo::WriteRegIntegerValue(const std::wstring& sValueName, int Value)
{
    WriteRegValue(sValueName, Value, rkInteger);
}

void TRegSoftInfo::WriteRegStringValue(const std::wstring& sValueName, const std::wstring& Value)
{
    WriteRegValue(sValueName, Value, rkString);
}

bool TRegSoftInfo::DeleteValue(const std::wstring& sValueName)
{
    return FReg.Get() && RegDeleteValueW(FReg.Get(), sValueName.c_str()) == ERROR_SUCCESS;
}

TRegSoftInfo::TRegValue TRegSoftInfo::ReadRegValue(const std::wstring& sValueName, const TRegValue& Default,
                                                   int Kind)
{
    DWORD type = 0, size = 0;
    // Asks for the size alone, to see whether the value is there. Its type is left to ReadInteger
    // and ReadString, which throw on a mismatch.
    if (!FReg.Get() ||
        RegQueryValueExW(FReg.Get(), sValueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return Default;

    switch (Kind) {
    // The comparison makes this a bool, the alternative ReadRegBoolValue takes out; a stored 2
    // reads as true.
    case rkBool: return ReadInteger(sValueName) != 0;
    case rkInteger: return ReadInteger(sValueName);
    default: return ReadString(sValueName);
    }
}

int TRegSoftInfo::ReadInteger(const std::wstring& sValueName)
{
    // Zeroed so that a REG_DWORD stored shorter than 4 bytes reads as its
    // bytes padded with zeros rather than as whatever the stack held.
    DWORD data = 0, type = 0, size = sizeof(data);
    // A value longer than 4 bytes already fails here with ERROR_MORE_DATA: the text "12" takes 6
    // bytes and throws as failed data, not as a wrong type.
    if (RegQueryValueExW(FReg.Get(), sValueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) !=
        ERROR_SUCCESS)
        throw ERegistryException(Format(L"Failed to get data for '%s'", sValueName.c_str()));
    if (type != REG_DWORD) throw ERegistryException(Format(L"Invalid data type for '%s'", sValueName.c_str()));
    return int(data);
}

std::wstring TRegSoftInfo::ReadString(const std::wstring& sValueName)
{
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(FReg.Get(), sValueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        throw ERegistryException(Format(L"Failed to get data for '%s'", sValueName.c_str()));
    // Zero-length data returns before the type check, so it reads as empty text whatever its type.
    if (size == 0) return {};

    // One spare unit beyond the data, so text stored without its NUL still ends.
    std::vector<wchar_t> text(size / 2 + 2, L'\0');
    DWORD got = size;
    // The call is told of size bytes, not of the spare room, so a value that grew since the first
    // query throws instead of coming back cut.
    if (RegQueryValueExW(FReg.Get(), sValueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text.data()),
                         &got) != ERROR_SUCCESS)
        throw ERegistryException(Format(L"Failed to get data for '%s'", sValueName.c_str()));
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        throw ERegistryException(Format(L"Invalid data type for '%s'", sValueName.c_str()));

    // Bytes to UTF-16 units: "AB" with its NUL is 6 bytes, so 3 units, and the scan stops at 2.
    size_t units = got / 2;
    size_t len = 0;
    while (len < units && text[len] != L'\0') ++len;
    return std::wstring(text.data(), len);
}

void TRegSoftInfo::WriteRegValue(const std::wstring& sValueName, const TRegValue& Value, int Kind)
{
    if (!FReg.Get()) return;
    // Failures are dropped on purpose: a setting that cannot be stored is not worth troubling the user with.
    if (Kind == rkString) {
        const std::wstring& text = std::get<std::wstring>(Value);
        RegSetValueExW(FReg.Get(), sValueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       DWORD((text.size() + 1) * sizeof(wchar_t)));
        return;
    }
    // A negative int keeps its bits: -1 is stored as 0xFFFFFFFF and ReadInteger casts it back to
    // -1.
    DWORD data = Kind == rkBool ? (std::get<bool>(Value) ? 1u : 0u) : DWORD(std::get<int>(Value));
    RegSetValueExW(FReg.Get(), sValueName.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data));
}
