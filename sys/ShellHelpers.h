// Small services of the system around the program: the version test, the
// date stamp, file sizes, shell open, the user's known folders and the skin
// stream.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <cstdint>
#include <memory>
#include <string>

#include "base/Streams.h"

// True from Vista (6.0) on.
bool IsWinVistaOrLater();

// Opens a file or web address through the shell with the target's folder part
// as working directory. Reports nothing, whatever happens.
void ShellOpenFile(const std::wstring& Target);
// The working directory ShellOpenFile passes: everything before the last "\"
// or ":", keeping the "\" right after a drive colon (D:\a.txt gives D:\).
std::wstring ShellOpenFolderOf(const std::wstring& Target);

// Today as mm/dd/yy with the user's date separator in place of "/".
std::wstring GetTodayStamp();
// Date as mm/dd/yy with Separator in place of "/".
std::wstring FormatDateStamp(const SYSTEMTIME& Date, const std::wstring& Separator);

// Where one of the user's known folders (FOLDERID_Documents, ...) is now, as
// the shell says; "" when it has none.
std::wstring KnownFolderPath(REFKNOWNFOLDERID Id);

// The file's size in bytes; 0 when no such file exists (folders do not
// count), -1 when it exists but cannot be opened.
int64_t GetFileSizeByName(const std::wstring& FileName);

// A new read-only stream over the compiled-in skin ("MainSkinFile" of type
// "SkinFile"); raises EResNotFound when the program has none.
std::unique_ptr<TStream> GetSkinResourceStream();
