/*
 * Finds HART master requests in a byte stream and builds slave replies; both use an XOR checksum
 * over delimiter through last data byte. The parser counts preambles while hunting and accepts a
 * short or long request delimiter after at least two. It then stores address, command, byte count
 * and data, and the checksum byte completes the frame and records whether it matched. A gap longer
 * than kMaxGapMs inside a frame drops it.
 */
#include "sim/hart_frame.h"

namespace kvx::sim {

// XOR of no bytes is 0.
std::uint8_t checksumOf(const std::uint8_t* bytes, std::size_t count) {
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        sum ^= bytes[i];
    }
    return sum;
}

void MasterFrameParser::restart() {
    state_ = State::Hunting;
    preambles_ = 0;
    frame_.size = 0;
}

bool MasterFrameParser::feed(std::uint8_t byte, std::uint64_t nowMs) {
    // While hunting no frame is open, so a gap matters only mid-frame. After restart the late byte
    // is handled as hunting input.
    if (state_ != State::Hunting && nowMs - lastByteMs_ > kMaxGapMs) {
        restart();
    }
    lastByteMs_ = nowMs;

    switch (state_) {
        case State::Hunting:
            if (byte == kPreamble) {
                ++preambles_;
                return false;
            }
            // Any byte that is neither a preamble nor an accepted delimiter clears the preamble
            // count.
            if (preambles_ >= 2 && (byte == kShortRequest || byte == kLongRequest)) {
                frame_.size = 0;
                // The count is clamped so that a long run of preambles still fits the byte field.
                frame_.preambles = static_cast<std::uint8_t>(preambles_ > 255 ? 255 : preambles_);
                store(byte);
                state_ = State::Address;
                return false;
            }
            preambles_ = 0;
            return false;
        case State::Address:
            store(byte);
            // The address ends after the delimiter plus 1 or 5 address bytes.
            if (frame_.size == 1 + frame_.addressSize()) {
                state_ = State::Command;
            }
            return false;
        case State::Command:
            store(byte);
            state_ = State::Count;
            return false;
        case State::Count:
            store(byte);
            dataLeft_ = byte;
            // A byte count of 0 goes straight to the checksum.
            state_ = dataLeft_ > 0 ? State::Data : State::Checksum;
            return false;
        case State::Data:
            store(byte);
            if (--dataLeft_ == 0) {
                state_ = State::Checksum;
            }
            return false;
        case State::Checksum:
            store(byte);
            // A bad checksum still completes the frame; checksumOk tells the caller whether it
            // matched.
            frame_.checksumOk = checksumOf(frame_.bytes.data(), frame_.size - 1) == byte;
            state_ = State::Hunting;
            // The next request needs its own preambles.
            preambles_ = 0;
            return true;
    }
    return false;
}

std::vector<std::uint8_t> buildReplyFrame(std::uint8_t delimiter, const std::uint8_t* address,
                                          std::size_t addressSize, std::uint8_t command,
                                          std::uint8_t responseCode, std::uint8_t deviceStatus,
                                          const std::uint8_t* data, std::size_t dataSize) {
    // Capping the data at 253 keeps dataSize + 2 within the one-byte count.
    if (dataSize > 253) {
        dataSize = 253;  // the byte count must still cover the status bytes
    }
    std::vector<std::uint8_t> frame;
    frame.reserve(addressSize + dataSize + 6);
    frame.push_back(delimiter);
    frame.insert(frame.end(), address, address + addressSize);
    frame.push_back(command);
    frame.push_back(static_cast<std::uint8_t>(dataSize + 2));
    frame.push_back(responseCode);
    frame.push_back(deviceStatus);
    frame.insert(frame.end(), data, data + dataSize);
    // The checksum covers everything pushed so far, so it must be the last byte appended.
    frame.push_back(checksumOf(frame.data(), frame.size()));
    return frame;
}

}  // namespace kvx::sim
