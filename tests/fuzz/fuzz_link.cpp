#include "tests/fuzz/fuzz_link.h"

#include <algorithm>

#include "tests/fuzz/fuzz_check.h"

namespace kvx::fuzz {
namespace {

constexpr std::uint8_t kLengthContinues = 0xFF;

}  // namespace

FuzzLink::FuzzLink(std::span<const std::uint8_t> input) : input_(input) {
    if (input_.empty()) {
        return;
    }
    planSize_ = std::min<std::size_t>(input_[0] & 0x0F, input_.size() - 1);
    std::copy_n(input_.begin() + 1, planSize_, plan_.begin());
    input_ = input_.subspan(1 + planSize_);
}

std::vector<std::uint8_t> FuzzLink::Script(std::span<const std::vector<std::uint8_t>> replies) {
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
    while (!input_.empty()) {
        const std::uint8_t part = input_[0];
        input_ = input_.subspan(1);
        length += part;
        if (part != kLengthContinues) {
            break;
        }
    }
    return std::min(length, input_.size());
}

std::size_t FuzzLink::write(const std::uint8_t* bytes, std::size_t count) {
    Require(bytes != nullptr && count > 0 && count <= 256,
            "a write is a frame of the transmit buffer");
    ++writes_;
    const std::size_t length = NextSegmentLength();
    line_.insert(line_.end(), input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(length));
    input_ = input_.subspan(length);
    return count;
}

std::size_t FuzzLink::readAvailable(std::uint8_t (&chunk)[kChunkSize]) {
    std::size_t allowed = kChunkSize - 1;
    if (silentReads_ > 0) {
        --silentReads_;
        allowed = 0;
    } else if (planSize_ > 0) {
        const std::uint8_t step = plan_[planStep_];
        planStep_ = (planStep_ + 1) % planSize_;
        if (step == kSilence) {
            silentReads_ = kSilentReads - 1;
            allowed = 0;
        } else {
            allowed = std::min<std::size_t>(step, allowed);
        }
    }
    const std::size_t count = std::min(allowed, line_.size());
    std::copy_n(line_.begin(), count, chunk);
    line_.erase(line_.begin(), line_.begin() + static_cast<std::ptrdiff_t>(count));
    return count;
}

void FuzzLink::reportError(const std::string& text) {
    Require(!text.empty(), "a reported error has a text for the log list");
    ++errors_;
}

}  // namespace kvx::fuzz
