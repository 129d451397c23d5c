// A known folder of the user (Desktop, Documents...) pointed at a folder of
// the test's own, through the real registry, for the life of the object.
#pragma once

#include <doctest/doctest.h>

#include <windows.h>

#include <string>

// Points one of the user's known folders elsewhere for the life of the object.
class TKnownFolderMoved {
public:
    TKnownFolderMoved(const wchar_t* Value, const std::wstring& Folder) : FValue(Value)
    {
        REQUIRE(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &FKey, nullptr) ==
                ERROR_SUCCESS);
        DWORD size = sizeof(FOld);
        FbHadOld = RegQueryValueExW(FKey, Value, nullptr, &FOldType, reinterpret_cast<BYTE*>(FOld), &size) == ERROR_SUCCESS;
        FOldSize = size;
        RegSetValueExW(FKey, Value, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(Folder.c_str()),
                       DWORD((Folder.size() + 1) * sizeof(wchar_t)));
    }
    ~TKnownFolderMoved()
    {
        if (FbHadOld) RegSetValueExW(FKey, FValue, 0, FOldType, reinterpret_cast<const BYTE*>(FOld), FOldSize);
        else RegDeleteValueW(FKey, FValue);
        RegCloseKey(FKey);
    }
    TKnownFolderMoved(const TKnownFolderMoved&) = delete;
    TKnownFolderMoved& operator=(const TKnownFolderMoved&) = delete;

private:
    static constexpr const wchar_t* kKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    const wchar_t* FValue;
    HKEY FKey = nullptr;
    bool FbHadOld = false;
    DWORD FOldType = 0;
    DWORD FOldSize = 0;
    wchar_t FOld[MAX_PATH * 2] = {};
};
