#include "fs/LongPaths.h"

#include <vector>

namespace {

bool StartsWith(const std::wstring& S, const wchar_t* Prefix) { return S.rfind(Prefix, 0) == 0; }

}  // namespace

std::wstring LiteralPath(const std::wstring& Path)
{
    if (StartsWith(Path, L"\\\\?\\") || StartsWith(Path, L"\\\\.\\")) return Path;
    std::wstring P = Path;
    for (wchar_t& c : P)
        if (c == L'/') c = L'\\';
    // //?/ and //./ are those prefixes too, not a server named "?" or ".".
    if (StartsWith(P, L"\\\\?\\") || StartsWith(P, L"\\\\.\\")) return P;
    const bool bUnc = P.size() > 2 && P[0] == L'\\' && P[1] == L'\\';
    const bool bDrive = P.size() >= 3 && P[1] == L':' && P[2] == L'\\' &&
                        ((P[0] >= L'A' && P[0] <= L'Z') || (P[0] >= L'a' && P[0] <= L'z'));
    if (!bUnc && !bDrive) return Path;

    std::vector<std::wstring> Parts;
    const size_t Fixed = bUnc ? 2 : 0;  // server and share stay, whatever ".." says
    for (size_t Start = bUnc ? 2 : 3; Start <= P.size();) {
        size_t End = P.find(L'\\', Start);
        if (End == std::wstring::npos) End = P.size();
        std::wstring Part = P.substr(Start, End - Start);
        if (Part == L"..") {
            if (Parts.size() > Fixed) Parts.pop_back();
        } else if (!Part.empty() && Part != L".") {
            Parts.push_back(Part);
        }
        Start = End + 1;
    }
    std::wstring Out = bUnc ? std::wstring(L"\\\\?\\UNC") : L"\\\\?\\" + P.substr(0, 2);
    for (const std::wstring& Part : Parts) Out += L"\\" + Part;
    if (!bUnc && Parts.empty()) Out += L"\\";
    else if (P.back() == L'\\' && !Parts.empty()) Out += L"\\";
    return Out;
}

bool IsOneName(const std::wstring& Name)
{
    return !Name.empty() && Name != L"." && Name != L".." && Name.find_first_of(L"\\/:") == std::wstring::npos;
}

std::wstring WithoutTrailingSeparator(std::wstring Path)
{
    // Every one, doubled or "/" (which the literal form turns into "\"): with
    // one left, the system would still look through a link. D:\, \\?\D:\ and
    // "\" keep the root's.
    auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    while (Path.size() > 2 && separator(Path.back()) && Path[Path.size() - 2] != L':') Path.pop_back();
    return Path;
}
