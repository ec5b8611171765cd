/*
 * Keeps one found flag and one tag per poll address. The flags are atomics read without a lock,
 * while the tags are guarded by tagsMutex_. ClearFound lowers every flag before it empties the
 * tags.
 */
#include "comm/scan_state.h"

namespace kvx {

void ScanState::ClearFound() {
    for (std::atomic<std::uint32_t>& flag : foundFlags_) {
        flag.store(0);
    }
    std::lock_guard lock(tagsMutex_);
    for (std::string& tag : foundTags_) {
        tag.clear();
    }
}

void ScanState::MarkFound(std::int32_t address, const std::string& tag) {
    // Out-of-range addresses are ignored, which keeps the array indexing below within its
    // kPollAddressCount entries.
    if (!IsPollAddress(address)) {
        return;
    }
    {
        std::lock_guard lock(tagsMutex_);
        foundTags_[static_cast<std::size_t>(address)] = tag;
    }
    foundFlags_[static_cast<std::size_t>(address)].store(1);
}

bool ScanState::IsFound(std::int32_t address) const {
    return IsPollAddress(address) && foundFlags_[static_cast<std::size_t>(address)].load() != 0;
}

std::string ScanState::TagAt(std::int32_t address) const {
    if (!IsPollAddress(address)) {
        return {};
    }
    std::lock_guard lock(tagsMutex_);
    return foundTags_[static_cast<std::size_t>(address)];
}

std::int32_t ScanState::CountFoundDevices() const {
    std::int32_t count = 0;
    // Counts without the lock, so a flag the scan thread sets meanwhile may or may not be counted.
    for (const std::atomic<std::uint32_t>& flag : foundFlags_) {
        if (flag.load() != 0) {
            ++count;
        }
    }
    return count;
}

}  // namespace kvx
