// Ordered string lists, and the decoding of text bytes into lines that
// loading a list from a stream uses.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/Classes.h"

class TStream;

class TStrings : public TPersistent {
public:
    std::wstring ClassName() const override { return L"TStrings"; }

    virtual int Count() const = 0;
    virtual std::wstring Get(int Index) const = 0;
    virtual void Put(int Index, const std::wstring& S) = 0;
    virtual void Insert(int Index, const std::wstring& S) = 0;
    virtual void Delete(int Index) = 0;
    virtual void Clear() = 0;

    std::wstring operator[](int Index) const { return Get(Index); }
    int Add(const std::wstring& S);
    void AddStrings(const TStrings& Other);
    void Assign(const TStrings& Other);
    // Exact comparison; -1 when absent.
    int IndexOf(const std::wstring& S) const;

    // Every line followed by CR LF.
    std::wstring Text() const;
    // Replaces the lines with S cut at CR LF, lone CR and lone LF.
    void SetText(const std::wstring& S);

    // Replaces the lines with the stream's text from its position on: a
    // UTF-16 LE, UTF-16 BE or UTF-8 byte-order mark decides the encoding (and
    // is skipped); without one the bytes are in CodePage (the ANSI code page).
    void LoadFromStream(TStream& Stream, UINT CodePage = CP_ACP);
};

class TStringList : public TStrings {
public:
    std::wstring ClassName() const override { return L"TStringList"; }
    int Count() const override { return int(FList.size()); }
    std::wstring Get(int Index) const override;
    void Put(int Index, const std::wstring& S) override;
    void Insert(int Index, const std::wstring& S) override;
    void Delete(int Index) override;
    void Clear() override { FList.clear(); }

private:
    void CheckIndex(int Index, bool AllowEnd = false) const;
    std::vector<std::wstring> FList;
};

// Bytes to text by the byte-order-mark rule of LoadFromStream.
std::wstring DecodeText(const uint8_t* Bytes, size_t Count, UINT CodePage = CP_ACP);
// Text to lines at CR LF, lone CR and lone LF; a final line break adds no empty line.
std::vector<std::wstring> SplitLines(const std::wstring& Text);
