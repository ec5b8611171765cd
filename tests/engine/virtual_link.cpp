/*
 * Simulates the serial line for engine tests. Written frames are recorded and handed to the
 * responder, whose reply is queued byte by byte at arrival times. readAvailable hands over only
 * the bytes that have arrived by the current virtual time. line_ stays sorted by arrival time.
 */
#include "tests/engine/virtual_link.h"

#include <algorithm>

namespace kvx::test {

void VirtualLink::scheduleByteAt(std::uint64_t atUs, std::uint8_t byte) {
    // upper_bound places a byte after any bytes with the same time, so bytes scheduled for the
    // same moment keep their scheduling order.
    const auto later = std::upper_bound(
        line_.begin(), line_.end(), atUs,
        [](std::uint64_t time, const Arrival& arrival) { return time < arrival.atUs; });
    line_.insert(later, Arrival{atUs, byte});
    lastArrivalUs_ = std::max(lastArrivalUs_, atUs);
}

void VirtualLink::scheduleBytes(std::uint64_t startUs, std::span<const std::uint8_t> bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // i + 1 makes the first byte complete one character after startUs. At 11 bits and 1200
        // baud that is 11'000'000 / 1200 = 9166 µs with integer division.
        scheduleByteAt(startUs + CharacterUs(i + 1), bytes[i]);
    }
}

std::size_t VirtualLink::write(const std::uint8_t* bytes, std::size_t count) {
    std::vector<std::uint8_t> frame(bytes, bytes + count);
    sent_.push_back(SentFrame{frame, nowUs_});
    if (!responder_) {
        return count;
    }
    const std::vector<std::uint8_t> reply = responder_(frame);
    // The reply begins only after the whole request has been sent plus the turnaround. For a
    // 10-byte request that is 91666 µs + 20000 µs after now.
    scheduleBytes(nowUs_ + CharacterUs(count) + turnaroundUs_, reply);
    return count;
}

std::size_t VirtualLink::readAvailable(std::uint8_t (&chunk)[kChunkSize]) {
    readTimesUs_.push_back(nowUs_);
    std::size_t count = 0;
    // Only bytes due by nowUs_ are taken, and at most kChunkSize - 1 per call. Later or surplus
    // bytes wait for a later call, because reading never advances time.
    while (!line_.empty() && line_.front().atUs <= nowUs_ && count < kChunkSize - 1) {
        chunk[count++] = line_.front().byte;
        line_.pop_front();
    }
    return count;
}

void VirtualLink::clearRecords() {
    sent_.clear();
    errors_.clear();
    readTimesUs_.clear();
}

}  // namespace kvx::test
