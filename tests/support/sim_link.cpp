/*
 * Implements LinkIo on a virtual clock kept in microseconds. A write is recorded, advances the
 * clock by modem keying plus 1200-baud character time, and is then handed to the endpoint. The
 * loop's traffic hook adds device replies to the same frame list, so frames() interleaves both
 * sides.
 */
#include "tests/support/sim_link.h"

namespace kvx::test {

namespace {

constexpr std::uint64_t kKeyingUs = 2000;  // the modem switching to transmit
// One character: start bit, 8 data bits, parity and stop bit at 1200 baud.
constexpr std::uint64_t kCharacterUs = 11'000'000 / 1200;

}  // namespace

SimLink::SimLink(sim::Loop& loop, std::uint64_t startMs) : endpoint_(loop), nowUs_(startMs * 1000) {
    loop.setTrafficHook([this](const sim::FrameRecord& r) {
        if (r.device >= 0) {
            record({r.atMs, false, r.bytes});
        }
    });
}

// The hook lambda captures this, so it is cleared before the object goes away.
SimLink::~SimLink() {
    endpoint_.loop().setTrafficHook(nullptr);
}

std::size_t SimLink::write(const std::uint8_t* bytes, std::size_t count) {
    record({tickMs(), true, std::vector<std::uint8_t>(bytes, bytes + count)});
    // The write is recorded at its start time. Ten bytes then cost 2000 + 10 × 9166 = 93,660 µs,
    // and the endpoint gets the write stamped 93 ms later.
    nowUs_ += kKeyingUs + count * kCharacterUs;
    endpoint_.masterWrite(bytes, count, tickMs());
    return count;
}

std::size_t SimLink::readAvailable(std::uint8_t (&chunk)[kChunkSize]) {
    return endpoint_.readArrived(chunk, kChunkSize - 1, tickMs());
}

void SimLink::delayMs(std::uint32_t milliseconds) {
    nowUs_ += std::uint64_t{milliseconds} * 1000;
}

std::uint64_t SimLink::tickMs() {
    return nowUs_ / 1000;
}

void SimLink::reportError(const std::string& text) {
    errors_.push_back(text);
}

std::vector<WireFrame> SimLink::sentFrames() const {
    std::vector<WireFrame> sent;
    for (const WireFrame& f : frames_) {
        if (f.fromMaster) {
            sent.push_back(f);
        }
    }
    return sent;
}

void SimLink::clearRecords() {
    errors_.clear();
    frames_.clear();
}

void SimLink::record(WireFrame frame) {
    frames_.push_back(std::move(frame));
    if (hook_) {
        hook_(frames_.back());
    }
}

}  // namespace kvx::test
