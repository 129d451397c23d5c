// Byte streams: over memory the stream owns, read-only over bytes it does
// not own, and over a resource of the program's own module.
#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "base/Exception.h"
#include "base/Streams.h"

namespace {
std::string Text(const std::vector<uint8_t>& Bytes) { return std::string(Bytes.begin(), Bytes.end()); }
}  // namespace

TEST_CASE("a memory stream reads up to its end, writes over and past it, and keeps its position in range")
{
    TMemoryStream stream(std::vector<uint8_t>{'a', 'b', 'c', 'd'});
    char buf[8] = {};
    CHECK(stream.Read(buf, 3) == 3);
    CHECK(std::string(buf, 3) == "abc");
    CHECK(stream.Position() == 3);
    // Past the end it reads what there is, then nothing.
    CHECK(stream.Read(buf, 8) == 1);
    CHECK(stream.Read(buf, 8) == 0);
    CHECK(stream.Read(buf, -1) == 0);
    CHECK(stream.Position() == 4);

    stream.SetPosition(2);
    CHECK(stream.Write("XYZ", 3) == 3);
    CHECK(Text(stream.Bytes()) == "abXYZ");
    CHECK(stream.Write("", 0) == 0);
    // Written past its end, the gap is zeros.
    stream.SetPosition(7);
    stream.Write("!", 1);
    CHECK(stream.Bytes() == std::vector<uint8_t>{'a', 'b', 'X', 'Y', 'Z', 0, 0, '!'});

    stream.SetPosition(-5);
    CHECK(stream.Position() == 0);
    stream.SetPosition(5);
    CHECK(stream.ReadRest() == std::vector<uint8_t>{0, 0, '!'});
    CHECK(stream.ReadRest().empty());
    stream.SetPosition(100);
    CHECK(stream.ReadRest().empty());
}

TEST_CASE("a stream over bytes it does not own reads them and refuses to write")
{
    const char bytes[] = {'1', '2', '3'};
    TCustomMemoryStream stream(bytes, 3);
    CHECK(stream.Size() == 3);
    CHECK(stream.Memory() == bytes);
    stream.SetPosition(1);
    CHECK(stream.ReadRest() == std::vector<uint8_t>{'2', '3'});
    CHECK_THROWS_WITH_AS(stream.Write("x", 1), "Stream write error", Exception);
    CHECK(bytes[0] == '1');
}

TEST_CASE("a resource stream reads a resource of the module by name and type, and names one that is missing")
{
    TResourceStream stream(MainInstance(), L"TESTBYTES", L"ZTBYTES");
    CHECK(Text(stream.ReadRest()) == "Zentrill");
    CHECK_THROWS_WITH_AS(TResourceStream(MainInstance(), L"NOSUCHBYTES", L"ZTBYTES"), "Resource NOSUCHBYTES not found",
                         EResNotFound);
    // The name is there, but not of that type.
    CHECK_THROWS_AS(TResourceStream(MainInstance(), L"TESTBYTES", L"#10"), EResNotFound);
}
