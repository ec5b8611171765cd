// HART packed ASCII both ways. Packing writes exactly its output and keeps
// every character of the alphabet (0x20..0x5F, lower case as upper case) that
// fits; unpacking any bytes gives characters of the alphabet, writes nothing
// into a buffer too small, and whole groups pack back to the same bytes. The simulated
// gateway's codec, written apart, agrees.
//
// Input: mode, output size, payload. Even modes pack the payload as text,
// odd modes unpack it.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/field_codecs.h"
#include "sim/packed_ascii.h"
#include "tests/fuzz/fuzz_check.h"

namespace kvx::fuzz {
namespace {

constexpr std::size_t kHeaderSize = 2;
constexpr std::size_t kMaxPackedSize = 64;
constexpr std::uint8_t kGuard = 0xEE;
constexpr std::size_t kGuardBytes = 8;

bool InAlphabet(char c) {
    return c >= 0x20 && c <= 0x5F;
}

bool Packable(char c) {
    return InAlphabet(c) || (c >= 'a' && c <= 'z');
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// What unpacking a packed text gives back: the characters that fitted, in
// upper case, without trailing spaces (except the first character).
std::string Expected(std::string_view text, std::size_t packedSize) {
    std::string expected(UnpackedLength(packedSize), ' ');
    const std::size_t taken = std::min(text.size(), packedSize / 3 * 4);
    std::transform(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(taken),
                   expected.begin(), Upper);
    while (expected.size() > 1 && expected.back() == ' ') {
        expected.pop_back();
    }
    return expected;
}

std::string WithoutTrailingSpaces(std::string text) {
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

void CheckPack(std::string_view text, std::size_t packedSize) {
    std::vector<std::uint8_t> buffer(packedSize + kGuardBytes, kGuard);
    PackAscii(text, std::span(buffer).first(packedSize));
    Require(std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(packedSize), buffer.end(),
                        [](std::uint8_t b) { return b == kGuard; }),
            "packing writes nothing past its output");
    const auto packed = std::span<const std::uint8_t>(buffer).first(packedSize);
    if (!std::all_of(text.begin(), text.end(), Packable)) {
        return;
    }
    Require(UnpackAscii(packed) == Expected(text, packedSize),
            "unpacking a packed text gives the text back");
    if (packedSize % 3 == 0) {
        std::vector<std::uint8_t> other(packedSize, 0);
        sim::packAscii(text, other.data(), other.size());
        Require(std::equal(other.begin(), other.end(), packed.begin()),
                "the simulated gateway packs the same bytes");
    }
}

void CheckUnpack(std::span<const std::uint8_t> packed, std::size_t extra) {
    const std::size_t length = UnpackedLength(packed.size());

    // A buffer one character short: nothing is written.
    if (length > 0) {
        std::vector<char> small(length - 1 + kGuardBytes, static_cast<char>(kGuard));
        Require(UnpackAscii(packed, std::span(small).first(length - 1)) == 0,
                "unpacking refuses a buffer too small");
        Require(std::all_of(small.begin(), small.end(),
                            [](char c) { return c == static_cast<char>(kGuard); }),
                "a refused unpack writes nothing");
    }

    std::vector<char> output(length + extra + kGuardBytes, static_cast<char>(kGuard));
    const std::size_t written = UnpackAscii(packed, std::span(output).first(length + extra));
    Require(written == length, "unpacking writes four characters per started group");
    Require(std::all_of(output.begin() + static_cast<std::ptrdiff_t>(length), output.end(),
                        [](char c) { return c == static_cast<char>(kGuard); }),
            "unpacking writes nothing past its characters");
    const auto chars = std::span<const char>(output).first(length);
    const auto firstZero = std::find(chars.begin(), chars.end(), '\0');
    Require(std::all_of(chars.begin(), firstZero, InAlphabet) &&
                std::all_of(firstZero, chars.end(), [](char c) { return c == '\0'; }),
            "unpacked characters are of the alphabet, then zero bytes");

    const std::string text = UnpackAscii(packed);
    Require(text == std::string(chars.begin(), firstZero), "both unpack forms agree");
    Require(WithoutTrailingSpaces(text) ==
                WithoutTrailingSpaces(sim::unpackAscii(packed.data(), packed.size())),
            "the simulated gateway unpacks the same text");

    // Packing keeps whole groups only, so a partial group's characters do
    // not come back; every field on the wire is whole groups.
    if (packed.size() % 3 == 0) {
        std::vector<std::uint8_t> repacked(packed.size(), 0);
        PackAscii(text, repacked);
        Require(std::equal(repacked.begin(), repacked.end(), packed.begin()),
                "any packed bytes pack back from their text");
    }
}

void Run(std::span<const std::uint8_t> data) {
    if (data.size() < kHeaderSize) {
        return;
    }
    const std::uint8_t mode = data[0];
    const std::size_t size = data[1] % kMaxPackedSize;
    const std::span<const std::uint8_t> payload = data.subspan(kHeaderSize);
    if (mode % 2 == 0) {
        const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
        CheckPack(text, size);
        return;
    }
    CheckUnpack(payload.first(std::min(payload.size(), kMaxPackedSize * 4)), size);
}

}  // namespace
}  // namespace kvx::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kvx::fuzz::Run(std::span(data, size));
    return 0;
}
