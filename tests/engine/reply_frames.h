#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace kvx::test {

inline constexpr std::uint8_t kLongReply = 0x86;
inline constexpr std::uint8_t kShortReply = 0x06;
inline constexpr std::uint8_t kLongBurst = 0x81;
inline constexpr std::uint8_t kShortBurst = 0x01;

// A slave frame on the wire: preambles, delimiter, address, command, byte
// count, the body (status bytes and data) and the checksum over delimiter to
// body. The byte count is the body's length unless given.
struct FrameSpec {
    std::uint8_t delimiter = kLongReply;
    std::vector<std::uint8_t> address;
    std::uint8_t command = 0;
    std::vector<std::uint8_t> body;
    std::optional<std::uint8_t> byteCount;
    std::size_t preambles = 5;
};

std::vector<std::uint8_t> BuildFrame(const FrameSpec& layout);

std::vector<std::uint8_t> LongReply(const std::array<std::uint8_t, 5>& address,
                                    std::uint8_t command, std::uint8_t code,
                                    std::uint8_t deviceStatus, std::span<const std::uint8_t> data);
std::vector<std::uint8_t> ShortReply(std::uint8_t pollAddress, std::uint8_t command,
                                     std::uint8_t code, std::uint8_t deviceStatus,
                                     std::span<const std::uint8_t> data);

// Identity data of command 0 for universal revisions 5 (12 bytes), 6 (17)
// and 7 (22).
struct Identity {
    std::uint8_t revision = 7;
    std::uint8_t manufacturer = 0xE6;
    std::uint16_t deviceType = 0xE6A1;  // the low byte only below revision 7
    std::uint8_t deviceRevision = 2;
    std::uint8_t softwareRevision = 3;
    std::uint8_t hardwareByte = 0x8C;
    std::array<std::uint8_t, 3> deviceId = {0x01, 0x02, 0x03};
};

std::vector<std::uint8_t> IdentityData(const Identity& identity);

// The long address a master uses after identifying the identity.
std::array<std::uint8_t, 5> LongAddressOf(const Identity& identity);

// A HART slave for the tests: answers command 0 in a short frame at its poll
// address and long frames to its long address from per-command handlers.
// Silent for anything else.
class TestDevice {
  public:
    struct Answer {
        std::uint8_t code = 0;
        std::uint8_t deviceStatus = 0;
        std::vector<std::uint8_t> data;
    };
    using Handler = std::function<std::optional<Answer>(std::span<const std::uint8_t> request)>;

    std::uint8_t pollAddress = 0;
    Identity identity;
    std::uint8_t identityCode = 0;
    bool burst = false;
    std::map<std::uint8_t, Handler> handlers;
    // Long frames received, as (command, request data).
    std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>> requests;

    // Answers with fixed data and code 0.
    void answer(std::uint8_t command, std::vector<std::uint8_t> data, std::uint8_t code = 0);
    // Answers by echoing the request.
    void echo(std::uint8_t command);

    std::vector<std::uint8_t> operator()(std::span<const std::uint8_t> frame);
};

}  // namespace kvx::test
