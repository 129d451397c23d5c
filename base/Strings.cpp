/*
 * Builds the list operations on a few virtual primitives such as Count, Get and Insert, so a
 * descendant only supplies the storage; TStringList keeps it in a vector and checks each index it
 * is given. Loading runs from raw bytes through DecodeText, which picks the encoding, to
 * SplitLines, whose result replaces the old lines.
 */
#include "base/Strings.h"

#include "base/Exception.h"
#include "base/Streams.h"

int TStrings::Add(const std::wstring& S)
{
    // Taken before the insert, while Count is still the index the new line will get.
    int i = Count();
    Insert(i, S);
    return i;
}

void TStrings::AddStrings(const TStrings& Other)
{
    for (int i = 0; i < Other.Count(); ++i) Add(Other.Get(i));
}

void TStrings::Assign(const TStrings& Other)
{
    // Clearing first would empty the source too if a list were assigned to itself.
    if (&Other == this) return;
    Clear();
    AddStrings(Other);
}

int TStrings::IndexOf(const std::wstring& S) const
{
    for (int i = 0; i < Count(); ++i)
        if (Get(i) == S) return i;
    return -1;
}

std::wstring TStrings::Text() const
{
    std::wstring out;
    for (int i = 0; i < Count(); ++i) {
        out += Get(i);
        // The last line gets its break as well, so a trailing empty line survives SetText: "a" and
        // "" give "a\r\n\r\n", which splits back into two lines.
        out += L"\r\n";
    }
    return out;
}

void TStrings::SetText(const std::wstring& S)
{
    Clear();
    for (auto& line : SplitLines(S)) Add(line);
}

void TStrings::LoadFromStream(TStream& Stream, UINT CodePage)
{
    std::vector<uint8_t> bytes = Stream.ReadRest();
    // Decoding finishes before SetText clears the list, so an exception while reading or decoding
    // leaves the old lines in place.
    SetText(DecodeText(bytes.data(), bytes.size(), CodePage));
}

std::wstring TStringList::Get(int Index) const
{
    CheckIndex(Index);
    return FList[size_t(Index)];
}

void TStringList::Put(int Index, const std::wstring& S)
{
    CheckIndex(Index);
    FList[size_t(Index)] = S;
}

void TStringList::Insert(int Index, const std::wstring& S)
{
    // Index may equal Count here, which appends: with three lines, 0 to 3 are valid.
    CheckIndex(Index, true);
    FList.insert(FList.begin() + Index, S);
}

void TStringList::Delete(int Index)
{
    CheckIndex(Index);
    FList.erase(FList.begin() + Index);
}

void TStringList::CheckIndex(int Index, bool AllowEnd) const
{
    if (Index < 0 || Index > Count() || (Index == Count() && !AllowEnd))
        throw EListError(Format(L"List index out of bounds (%d)", Index));
}

std::wstring DecodeText(const uint8_t* Bytes, size_t Count, UINT CodePage)
{
    // The first call measures, the second fills. The length is passed explicitly, so no terminator
    // is needed or counted; zero returns early because the API rejects it.
    auto multi = [](UINT cp, const uint8_t* p, size_t n) {
        std::wstring out;
        if (n == 0) return out;
        int len = MultiByteToWideChar(cp, 0, reinterpret_cast<const char*>(p), int(n), nullptr, 0);
        out.resize(size_t(len));
        MultiByteToWideChar(cp, 0, reinterpret_cast<const char*>(p), int(n), out.data(), len);
        return out;
    };
    if (Count >= 2 && Bytes[0] == 0xFF && Bytes[1] == 0xFE) {
        // The division drops an odd last byte: FF FE 41 00 42 gives "A".
        std::wstring out((Count - 2) / 2, L'\0');
        for (size_t i = 0; i < out.size(); ++i) out[i] = wchar_t(Bytes[2 + 2 * i] | (Bytes[3 + 2 * i] << 8));
        return out;
    }
    if (Count >= 2 && Bytes[0] == 0xFE && Bytes[1] == 0xFF) {
        std::wstring out((Count - 2) / 2, L'\0');
        for (size_t i = 0; i < out.size(); ++i) out[i] = wchar_t((Bytes[2 + 2 * i] << 8) | Bytes[3 + 2 * i]);
        return out;
    }
    if (Count >= 3 && Bytes[0] == 0xEF && Bytes[1] == 0xBB && Bytes[2] == 0xBF) return multi(CP_UTF8, Bytes + 3, Count - 3);
    return multi(CodePage, Bytes, Count);
}

std::vector<std::wstring> SplitLines(const std::wstring& Text)
{
    std::vector<std::wstring> lines;
    size_t start = 0, i = 0;
    while (i < Text.size()) {
        wchar_t c = Text[i];
        if (c == L'\r' || c == L'\n') {
            lines.push_back(Text.substr(start, i - start));
            // CR LF counts as one break, so "a\r\n\r\nb" gives "a", "" and "b".
            i += (c == L'\r' && i + 1 < Text.size() && Text[i + 1] == L'\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    // Keeps a last line that has no break; after a final break start equals the size and nothing
    // is added.
    if (start < Text.size()) lines.push_back(Text.substr(start));
    return lines;
}
