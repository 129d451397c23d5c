// Byte streams: over memory the stream owns, and read-only over a resource
// of the program's own module.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/Classes.h"

class TStream : public TObject {
public:
    // Reads up to Count bytes at the position and advances; returns the bytes read.
    virtual int64_t Read(void* Buffer, int64_t Count) = 0;
    virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
    virtual int64_t Size() const = 0;
    int64_t Position() const { return FPosition; }
    void SetPosition(int64_t Value) { FPosition = Value < 0 ? 0 : Value; }
    // Everything from the position to the end.
    std::vector<uint8_t> ReadRest();

protected:
    int64_t FPosition = 0;
};

// A stream over bytes it does not own (a resource, a caller's buffer).
class TCustomMemoryStream : public TStream {
public:
    TCustomMemoryStream(const void* Data, int64_t Size) : FData(static_cast<const uint8_t*>(Data)), FSize(Size) {}
    int64_t Read(void* Buffer, int64_t Count) override;
    // Read-only: writing raises.
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Size() const override { return FSize; }
    const void* Memory() const { return FData; }

protected:
    TCustomMemoryStream() = default;
    void SetPointer(const void* Data, int64_t Size) { FData = static_cast<const uint8_t*>(Data); FSize = Size; }

private:
    const uint8_t* FData = nullptr;
    int64_t FSize = 0;
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<uint8_t> Bytes) : FBytes(std::move(Bytes)) {}
    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Size() const override { return int64_t(FBytes.size()); }
    const std::vector<uint8_t>& Bytes() const { return FBytes; }

private:
    std::vector<uint8_t> FBytes;
};

// Raises EResNotFound ("Resource %s not found") when the module has no such resource.
class TResourceStream : public TCustomMemoryStream {
public:
    TResourceStream(HINSTANCE Instance, const std::wstring& ResName, const std::wstring& ResType);
};

// The module the program's resources live in (the executable).
HINSTANCE MainInstance();
