#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace kvx::sim {

// Faults a simulated gateway can put into its next replies. `amount` tunes a
// fault; 0 takes the default given here.
enum class Fault : std::uint8_t {
    Silence,         // no reply at all
    BadChecksum,     // the checksum byte is wrong
    Truncated,       // the last `amount` bytes of the frame are not sent (3)
    NoiseBefore,     // `amount` noise bytes ahead of the preambles (4)
    TrailingBytes,   // `amount` extra bytes after the checksum (2)
    LateReply,       // the reply starts `amount` ms later than usual (1000)
    Busy,            // response code 32 and no data
    BurstDelimiter,  // delimiter 0x01/0x81 instead of 0x06/0x86
    ResponseCode,    // response code `amount` and no data
};

constexpr std::size_t kFaultKinds = 9;

// How the reply being built now is to be spoiled.
struct ReplyFaults {
    bool silent = false;
    std::optional<std::uint8_t> responseCode;
    bool burstDelimiter = false;
    bool badChecksum = false;
    std::uint32_t truncateBytes = 0;
    std::uint32_t noiseBytes = 0;
    std::uint32_t trailingBytes = 0;
    std::uint32_t delayMs = 0;
};

// Per device: which faults apply to how many of the next replies.
class FaultPlan {
  public:
    // Applies `fault` to each of the next `replies` replies; 0 replies cancels it.
    void inject(Fault fault, std::uint32_t replies = 1, std::uint32_t amount = 0);
    void clear();
    std::uint32_t remaining(Fault fault) const;

    // The faults of the reply being built now; uses up one reply of each.
    ReplyFaults takeNext();

  private:
    struct Entry {
        std::uint32_t replies = 0;
        std::uint32_t amount = 0;
    };
    std::array<Entry, kFaultKinds> entries_{};
};

// Puts the framing faults into a transmission: `frame` is delimiter through
// checksum, `preambles` go ahead of it.
std::vector<std::uint8_t> spoilTransmission(const ReplyFaults& faults,
                                            std::vector<std::uint8_t> frame,
                                            std::uint8_t preambles);

}  // namespace kvx::sim
