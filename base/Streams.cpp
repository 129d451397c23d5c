/*
 * Reads and writes bytes in memory at a position that each call advances. A read stops at the end
 * and returns the count it got, which ReadRest uses to trim its result. Only TMemoryStream grows;
 * TCustomMemoryStream refuses every write.
 */
#include "base/Streams.h"

#include <algorithm>
#include <cstring>

#include "base/Exception.h"

std::vector<uint8_t> TStream::ReadRest()
{
    std::vector<uint8_t> out(size_t(std::max<int64_t>(0, Size() - Position())));
    if (!out.empty()) out.resize(size_t(Read(out.data(), int64_t(out.size()))));
    return out;
}

int64_t TCustomMemoryStream::Read(void* Buffer, int64_t Count)
{
    // With 10 bytes, position 8 and Count 5 this gives 2; a negative Count or a position past the
    // end gives 0.
    int64_t n = std::clamp<int64_t>(FSize - FPosition, 0, std::max<int64_t>(Count, 0));
    if (n > 0) std::memcpy(Buffer, FData + FPosition, size_t(n));
    FPosition += n;
    return n;
}

int64_t TCustomMemoryStream::Write(const void*, int64_t)
{
    throw Exception(L"Stream write error");
}

int64_t TMemoryStream::Read(void* Buffer, int64_t Count)
{
    int64_t n = std::clamp<int64_t>(Size() - FPosition, 0, std::max<int64_t>(Count, 0));
    if (n > 0) std::memcpy(Buffer, FBytes.data() + FPosition, size_t(n));
    FPosition += n;
    return n;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count)
{
    if (Count <= 0) return 0;
    // Grows only by what sticks out: writing 5 bytes at position 8 of 10 makes 13, and the last 2
    // old bytes are overwritten.
    if (FPosition + Count > Size()) FBytes.resize(size_t(FPosition + Count));
    std::memcpy(FBytes.data() + FPosition, Buffer, size_t(Count));
    FPosition += Count;
    return Count;
}

TResourceStream::TResourceStream(HINSTANCE Instance, const std::wstring& ResName, const std::wstring& ResType)
{
    HRSRC res = FindResourceW(Instance, ResName.c_str(), ResType.c_str());
    HGLOBAL data = res ? LoadResource(Instance, res) : nullptr;
    const void* p = data ? LockResource(data) : nullptr;
    // A failure in any of the steps above leaves p null, so one check covers them all.
    if (!p) throw EResNotFound(Format(L"Resource %s not found", ResName.c_str()));
    SetPointer(p, SizeofResource(Instance, res));
}

HINSTANCE MainInstance() { return GetModuleHandleW(nullptr); }
