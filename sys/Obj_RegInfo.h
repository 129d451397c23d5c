// The program's persistent settings: typed values in one registry key that
// is opened (or created) once and kept for the life of the store.
#pragma once

#include <windows.h>

#include <string>
#include <variant>

#include "base/Classes.h"

class TRegSoftInfo : public TObject {
public:
    // Opens KeyPath under HKEY_ROOT, creating it when missing. A key that
    // cannot be opened leaves the store empty-handed: reads give their
    // defaults, writes do nothing, DeleteValue gives false.
    TRegSoftInfo(HKEY HKEY_ROOT, const std::wstring& KeyPath);
    ~TRegSoftInfo() override;
    TRegSoftInfo(const TRegSoftInfo&) = delete;
    TRegSoftInfo& operator=(const TRegSoftInfo&) = delete;

    std::wstring ClassName() const override { return L"TRegSoftInfo"; }

    // The readers return Default when the value is missing; a value of the
    // wrong type raises ERegistryException.
    bool ReadRegBoolValue(const std::wstring& sValueName, bool Default);
    int ReadRegIntegerValue(const std::wstring& sValueName, int Default);
    std::wstring ReadRegStringValue(const std::wstring& sValueName, const std::wstring& Default);

    // Writes never report failure.
    void WriteRegBoolValue(const std::wstring& sValueName, bool Value);
    void WriteRegIntegerValue(const std::wstring& sValueName, int Value);
    void WriteRegStringValue(const std::wstring& sValueName, const std::wstring& Value);

    bool DeleteValue(const std::wstring& sValueName);

private:
    using TRegValue = std::variant<bool, int, std::wstring>;
    // The kinds are the indexes of TRegValue.
    enum : int { rkBool = 0, rkInteger = 1, rkString = 2 };

    // The one open key; closed without a flush.
    class TRegKey {
    public:
        TRegKey() = default;
        ~TRegKey() { Close(); }
        TRegKey(const TRegKey&) = delete;
        TRegKey& operator=(const TRegKey&) = delete;
        HKEY Get() const { return FKey; }
        HKEY* Receive() { Close(); return &FKey; }
        void Close();

    private:
        HKEY FKey = nullptr;
    };

    TRegValue ReadRegValue(const std::wstring& sValueName, const TRegValue& Default, int Kind);
    void WriteRegValue(const std::wstring& sValueName, const TRegValue& Value, int Kind);
    int ReadInteger(const std::wstring& sValueName);
    std::wstring ReadString(const std::wstring& sValueName);

    HKEY FRootKey = nullptr;
    TRegKey FReg;
};
