/*
 * Plays the device side of the link from a fuzz input. Restart splits off a read plan of up to
 * fifteen steps, each write moves the next length-prefixed segment of the input onto the line, and
 * each read hands over as many line bytes as the current plan step allows. The line is a deque
 * kept across restarts, and time moves only through delayMs.
 */
#include "tests/fuzz/fuzz_link.h"

#include <algorithm>

#include "tests/fuzz/fuzz_check.h"

namespace kvx::fuzz {
namespace {

// A length byte of this value adds 255 and goes on to the next byte: a segment of 300 bytes is
// written as 255, 45.
constexpr std::uint8_t kLengthContinues = 0xFF;

}  // namespace

FuzzLink::FuzzLink(std::span<const std::uint8_t> input) {
    Restart(input);
}

void FuzzLink::Restart(std::span<const std::uint8_t> input) {
    run_ = Run{};
    run_.input = input;
    line_.clear();
    if (run_.input.empty()) {
        return;
    }
    // The plan cannot take more bytes than follow the size byte: a first byte 0x13 with two bytes
    // after it gives a plan of two steps, not three.
    run_.planSize = std::min<std::size_t>(run_.input[0] & 0x0F, run_.input.size() - 1);
    std::copy_n(run_.input.begin() + 1, run_.planSize, run_.plan.begin());
    run_.input = run_.input.subspan(1 + run_.planSize);
}

std::vector<std::uint8_t> FuzzLink::Script(std::span<const std::vector<std::uint8_t>> replies) {
    // A reply of exactly 255 bytes becomes 255, 0, because a lone 255 would carry on into the next
    // byte.
    std::vector<std::uint8_t> script = {0};  // no plan
    for (const std::vector<std::uint8_t>& reply : replies) {
        std::size_t length = reply.size();
        while (length >= kLengthContinues) {
            script.push_back(kLengthContinues);
            length -= kLengthContinues;
        }
        script.push_back(static_cast<std::uint8_t>(length));
        script.insert(script.end(), reply.begin(), reply.end());
    }
    return script;
}

std::size_t FuzzLink::NextSegmentLength() {
    std::size_t length = 0;
    while (!run_.input.empty()) {
        const std::uint8_t part = run_.input[0];
        run_.input = run_.input.subspan(1);
        length += part;
        if (part != kLengthContinues) {
            break;
        }
    }
    // A length that runs past the input is cut to what is left, which shortens the last segment.
    return std::min(length, run_.input.size());
}

std::size_t FuzzLink::write(const std::uint8_t* bytes, std::size_t count) {
    Require(bytes != nullptr && count > 0 && count <= 256,
            "a write is a frame of the transmit buffer");
    ++run_.writes;
    const std::size_t length = NextSegmentLength();
    line_.insert(line_.end(), run_.input.begin(),
                 run_.input.begin() + static_cast<std::ptrdiff_t>(length));
    run_.input = run_.input.subspan(length);
    return count;
}

std::size_t FuzzLink::readAvailable(std::uint8_t (&chunk)[kChunkSize]) {
    std::size_t allowed = kChunkSize - 1;
    if (run_.silentReads > 0) {
        --run_.silentReads;
        allowed = 0;
    } else if (run_.planSize > 0) {
        const std::uint8_t step = run_.plan[run_.planStep];
        // Plan steps repeat: after the last step the first comes again.
        run_.planStep = (run_.planStep + 1) % run_.planSize;
        if (step == kSilence) {
            // Minus one because this read is already one of the silent ones.
            run_.silentReads = kSilentReads - 1;
            allowed = 0;
        } else {
            allowed = std::min<std::size_t>(step, allowed);
        }
    }
    // Bytes beyond the allowance stay on the line for the next read.
    const std::size_t count = std::min(allowed, line_.size());
    std::copy_n(line_.begin(), count, chunk);
    line_.erase(line_.begin(), line_.begin() + static_cast<std::ptrdiff_t>(count));
    return count;
}

void FuzzLink::reportError(const std::string& text) {
    Require(!text.empty(), "a reported error has a text for the log list");
    ++run_.errors;
}

}  // namespace kvx::fuzz
