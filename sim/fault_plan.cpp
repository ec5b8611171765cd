/*
 * Holds, per fault kind, how many upcoming replies it applies to and with what amount. takeNext is
 * called once per reply: it uses up one reply of every pending fault and turns them into a
 * ReplyFaults. spoilTransmission then applies the framing faults to the built frame and adds
 * noise, preambles and trailing bytes.
 */
#include "sim/fault_plan.h"

#include <algorithm>

#include "sim/hart_frame.h"

namespace kvx::sim {

namespace {

std::size_t slot(Fault fault) {
    return static_cast<std::size_t>(fault);
}

// Default amount of each fault, in enumeration order.
constexpr std::array<std::uint32_t, kFaultKinds> kDefaultAmount = {0, 0, 3, 4, 2, 1000, 0, 0, 0};

// Line noise: never 0xFF, so it cannot pass for a preamble.
constexpr std::uint8_t kNoise[] = {0x3C, 0x00, 0x5A, 0x13, 0x7E, 0x42, 0x99, 0x01};

std::uint8_t noiseByte(std::size_t i) {
    // Cycles through the eight noise bytes, so index 8 gives the first byte again.
    return kNoise[i % sizeof kNoise];
}

}  // namespace

void FaultPlan::inject(Fault fault, std::uint32_t replies, std::uint32_t amount) {
    Entry& e = entries_[slot(fault)];
    e.replies = replies;
    // An amount of 0 takes the kind's default, so no fault can be given an amount of 0 this way;
    // Truncated with 0 cuts 3 bytes.
    e.amount = amount != 0 ? amount : kDefaultAmount[slot(fault)];
}

void FaultPlan::clear() {
    // Sets every count and amount back to zero, cancelling all pending faults.
    entries_ = {};
}

std::uint32_t FaultPlan::remaining(Fault fault) const {
    return entries_[slot(fault)].replies;
}

ReplyFaults FaultPlan::takeNext() {
    // Each call uses up one pending reply of its fault and returns the amount, or nothing once the
    // count is zero.
    auto take = [this](Fault fault) -> std::optional<std::uint32_t> {
        Entry& e = entries_[slot(fault)];
        if (e.replies == 0) {
            return std::nullopt;
        }
        --e.replies;
        return e.amount;
    };
    ReplyFaults f;
    // Every pending fault is used up on each reply, even one the reply cannot show, such as a bad
    // checksum on a silent reply.
    f.silent = take(Fault::Silence).has_value();
    f.badChecksum = take(Fault::BadChecksum).has_value();
    f.truncateBytes = take(Fault::Truncated).value_or(0);
    f.noiseBytes = take(Fault::NoiseBefore).value_or(0);
    f.trailingBytes = take(Fault::TrailingBytes).value_or(0);
    f.delayMs = take(Fault::LateReply).value_or(0);
    f.burstDelimiter = take(Fault::BurstDelimiter).has_value();
    if (take(Fault::Busy)) {
        f.responseCode = 32;
    }
    // Taken after Busy, so when both are pending the given code replaces 32.
    if (auto code = take(Fault::ResponseCode)) {
        f.responseCode = static_cast<std::uint8_t>(*code);
    }
    return f;
}

std::vector<std::uint8_t> spoilTransmission(const ReplyFaults& faults,
                                            std::vector<std::uint8_t> frame,
                                            std::uint8_t preambles) {
    // The checksum is flipped before truncation, so a truncation of 1 or more removes the flipped
    // byte again.
    if (faults.badChecksum && !frame.empty()) {
        frame.back() ^= 0xFF;
    }
    // Truncation is capped at the frame size: cutting 20 from a 10-byte frame leaves it empty, not
    // wrapped around.
    frame.resize(frame.size() - std::min<std::size_t>(faults.truncateBytes, frame.size()));

    std::vector<std::uint8_t> wire;
    for (std::size_t i = 0; i < faults.noiseBytes; ++i) {
        wire.push_back(noiseByte(i));
    }
    // Preambles follow any noise, so the noise sits ahead of the preambles that announce the
    // frame.
    wire.insert(wire.end(), preambles, kPreamble);
    wire.insert(wire.end(), frame.begin(), frame.end());
    for (std::size_t i = 0; i < faults.trailingBytes; ++i) {
        // Trailing bytes start at the fourth noise byte, so they differ from the leading noise.
        wire.push_back(noiseByte(i + 3));
    }
    return wire;
}

}  // namespace kvx::sim
