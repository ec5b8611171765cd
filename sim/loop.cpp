/*
 * Simulates a shared serial loop: master bytes are fed through a frame parser, each complete and
 * readable frame is answered by a responder or by the addressed devices, and replies are queued on
 * a time-ordered wire of bytes with computed arrival times. A new master frame first removes
 * replies that have not started by then, and a frame heard while a reply is still arriving is
 * marked collided and not answered. The caller drives time, pulling arrived bytes with takeArrived
 * and learning when to call again from nextArrivalMs. Every master frame and every reply goes to
 * the traffic hook.
 */
#include "sim/loop.h"

#include <algorithm>

namespace kvx::sim {

namespace {

// One character: start bit, 8 data bits, parity and stop bit at 1200 baud.
constexpr std::uint64_t kCharacterBitsUs = 11'000'000;
// One character takes 11'000'000 / 1200 us, about 9166 us: byte i of a reply arrives at start + (i
// + 1) * 11'000'000 / 1200, e.g. 9166 us for the first and 18333 us for the second.
constexpr std::uint64_t kBaud = 1200;
// More than any sane conversation leaves in flight; beyond it replies are dropped.
constexpr std::size_t kMaxBytesInFlight = 65536;

// Several devices answering at once: the wire carries a mix of both signals.
void collide(std::vector<std::uint8_t>& into, const std::vector<std::uint8_t>& other) {
    // Overlapping bytes are ANDed (0xF0 with 0x3C gives 0x30); where one reply is longer, its tail
    // is kept as it is.
    const std::size_t common = std::min(into.size(), other.size());
    for (std::size_t i = 0; i < common; ++i) {
        into[i] &= other[i];
    }
    if (other.size() > into.size()) {
        into.insert(into.end(), other.begin() + static_cast<std::ptrdiff_t>(common), other.end());
    }
}

}  // namespace

Device* Loop::addDevice(DeviceSetup setup) {
    constexpr std::uint8_t kHighestPollAddress = 63;  // what a short frame can carry
    if (devices_.size() >= kMaxDevices || setup.pollAddress > kHighestPollAddress ||
        deviceAt(setup.pollAddress) != nullptr) {
        return nullptr;
    }
    // An identifier of 0 asks for the first free one counting up from kFirstDeviceId; with at most
    // 16 devices this takes at most 16 steps.
    if (setup.deviceId == 0) {
        setup.deviceId = kFirstDeviceId;
        while (hasDeviceId(setup.deviceId)) {
            ++setup.deviceId;
        }
    } else if (hasDeviceId(setup.deviceId)) {
        return nullptr;
    }
    devices_.push_back(std::make_unique<Device>(setup));
    return devices_.back().get();
}

bool Loop::hasDeviceId(std::uint32_t deviceId) const {
    for (const auto& d : devices_) {
        // Only the low 24 bits of the identifier asked about take part in the comparison.
        if (d->state().deviceId == (deviceId & 0xFFFFFF)) {
            return true;
        }
    }
    return false;
}

Device* Loop::deviceAt(std::uint8_t pollAddress) {
    for (auto& d : devices_) {
        if (d->state().pollAddress == pollAddress) {
            return d.get();
        }
    }
    return nullptr;
}

void Loop::hearMaster(const std::uint8_t* bytes, std::size_t count, std::uint64_t nowMs) {
    for (std::size_t i = 0; i < count; ++i) {
        // The parser keeps its state between calls, so a frame may arrive split over several calls
        // or several frames in one.
        if (parser_.feed(bytes[i], nowMs)) {
            answer(parser_.frame(), nowMs);
        }
    }
}

void Loop::answer(const MasterFrame& frame, std::uint64_t nowMs) {
    // Pending replies are dropped before the collision check, so a reply this frame cancels does
    // not count as a slave still talking.
    dropRepliesNotStartedBy(nowMs);
    // The recorded bytes rebuild the preambles the parser counted, followed by the frame itself.
    FrameRecord heard{nowMs, -1, frame.checksumOk, slaveTalkingAt(nowMs),
                      std::vector<std::uint8_t>(frame.preambles, kPreamble)};
    heard.bytes.insert(heard.bytes.end(), frame.bytes.begin(), frame.bytes.begin() + frame.size);
    record(heard);
    if (!frame.checksumOk || heard.collided) {
        return;  // a slave does not answer a frame it could not read
    }
    std::uint32_t delayMs = 0;
    std::optional<FrameRecord> reply =
        responder_ ? respond(frame, delayMs) : devicesReply(frame, nowMs, delayMs);
    if (!reply) {
        return;
    }
    // A reply starts at the turnaround plus any extra delay after the frame, in us, but never
    // before a reply still on the wire has finished. Example: frame at 1000 ms, turnaround 20 ms,
    // no delay and a free wire start it at 1'020'000 us.
    const std::uint64_t earliestUs = (nowMs + turnaroundMs_ + delayMs) * 1000;
    const std::uint64_t startUs = std::max(earliestUs, wireFreeUs_);
    reply->atMs = startUs / 1000;
    record(*reply);
    transmit(reply->bytes, startUs);
}

std::optional<FrameRecord> Loop::respond(const MasterFrame& frame, std::uint32_t& delayMs) {
    Transmission t = responder_(frame);
    if (t.bytes.empty()) {
        return std::nullopt;
    }
    delayMs = t.delayMs;
    // Responder replies are recorded as device 0.
    return FrameRecord{0, 0, true, false, std::move(t.bytes)};
}

// The addressed devices' replies; several at once collide on the wire.
std::optional<FrameRecord> Loop::devicesReply(const MasterFrame& frame, std::uint64_t nowMs,
                                              std::uint32_t& delayMs) {
    std::optional<FrameRecord> reply;
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        if (!devices_[i]->isAddressed(frame)) {
            continue;
        }
        Transmission t = devices_[i]->answer(frame, nowMs);
        if (t.bytes.empty()) {
            continue;
        }
        // Later replies are mixed into the first one; the record keeps the first replier's index
        // and delay.
        if (reply) {
            collide(reply->bytes, t.bytes);
            continue;
        }
        reply = FrameRecord{0, static_cast<int>(i), true, false, std::move(t.bytes)};
        delayMs = t.delayMs;
    }
    return reply;
}

void Loop::transmit(const std::vector<std::uint8_t>& bytes, std::uint64_t startUs) {
    // A reply that would take the wire past kMaxBytesInFlight is dropped whole.
    if (wire_.size() + bytes.size() > kMaxBytesInFlight) {
        return;
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        wire_.push_back({startUs, startUs + (i + 1) * kCharacterBitsUs / kBaud, bytes[i]});
    }
    // startUs never precedes wireFreeUs_, so appending keeps wire_ in time order.
    wireFreeUs_ = wire_.back().atUs;
}

void Loop::dropRepliesNotStartedBy(std::uint64_t nowMs) {
    // All bytes of a reply share its startUs and replies are appended in order, so this removes
    // only whole replies not yet begun; one already under way stays entire.
    while (!wire_.empty() && wire_.back().startUs > nowMs * 1000) {
        wire_.pop_back();
    }
    wireFreeUs_ = wire_.empty() ? 0 : wire_.back().atUs;
}

// The bytes on the wire are in time order: a transmission still going ends
// after now.
bool Loop::slaveTalkingAt(std::uint64_t nowMs) const {
    return !wire_.empty() && wire_.back().atUs > nowMs * 1000;
}

std::size_t Loop::takeArrived(std::uint8_t* out, std::size_t capacity, std::uint64_t nowMs) {
    std::size_t count = 0;
    // Bytes still in flight stay queued for a later call.
    while (count < capacity && !wire_.empty() && wire_.front().atUs <= nowMs * 1000) {
        out[count++] = wire_.front().byte;
        wire_.pop_front();
    }
    return count;
}

std::optional<std::uint64_t> Loop::nextArrivalMs() const {
    if (wire_.empty()) {
        return std::nullopt;
    }
    // Rounded up to a whole millisecond, so a takeArrived call at that time finds the byte:
    // 1'009'166 us gives 1010 ms.
    return (wire_.front().atUs + 999) / 1000;
}

void Loop::record(const FrameRecord& record) const {
    if (hook_) {
        hook_(record);
    }
}

}  // namespace kvx::sim
