/*
 * Keeps three lists for the commissioning report under one mutex: procedure steps, downloaded
 * files and value changes, each stamped by the clock set on the record. It also turns a file's
 * bytes into the CRC-32 text that names the file. Writers build each entry and take its time
 * before locking, so the clock callback runs outside the lock. Readers get copies of whole lists.
 * RecordChange folds repeated writes of one row into a single entry.
 */
#include "model/connection_record.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace kvx {
namespace {

constexpr std::uint32_t kCrc32Polynomial = 0xEDB88320u;  // IEEE 802.3, bits reversed

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
    // Reflected CRC-32: start with all ones, shift each byte in low bit first, XOR the polynomial
    // whenever a 1 bit drops out, and invert at the end.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ ((crc & 1u) != 0 ? kCrc32Polynomial : 0u);
        }
    }
    return ~crc;
}

}  // namespace

std::string FileChecksum(std::span<const std::uint8_t> bytes) {
    // The 24 characters hold the 7 of the prefix, 8 hex digits and the terminator. %08X keeps
    // leading zeros, so 0x1A2B prints as "CRC-32 00001A2B".
    std::array<char, 24> text{};
    std::snprintf(text.data(), text.size(), "CRC-32 %08X", static_cast<unsigned>(Crc32(bytes)));
    return text.data();
}

void ConnectionRecord::RecordStep(std::string procedure, std::string point, std::string readings,
                                  std::string outcome) {
    ProcedureStep step{Now(), std::move(procedure), std::move(point), std::move(readings),
                       std::move(outcome)};
    std::lock_guard lock(mutex_);
    steps_.push_back(std::move(step));
}

void ConnectionRecord::RecordDownload(std::string name, std::string checksum, std::string outcome) {
    DownloadedFile file{Now(), std::move(name), std::move(checksum), std::move(outcome)};
    std::lock_guard lock(mutex_);
    downloads_.push_back(std::move(file));
}

void ConnectionRecord::RecordChange(std::size_t row, std::string_view label, std::string before,
                                    std::string after) {
    // The time is taken before locking so the clock callback never runs while other threads wait
    // on mutex_.
    std::string time = Now();
    std::lock_guard lock(mutex_);
    const auto earlier =
        std::find_if(changes_.begin(), changes_.end(),
                     [row](const ValueChange& change) { return change.row == row; });
    // On the first confirmed write of a row, an entry is kept only if the value changed. Writing
    // the value the row already held leaves no entry.
    if (earlier == changes_.end()) {
        if (before != after) {
            changes_.push_back(
                {std::move(time), row, std::string(label), std::move(before), std::move(after)});
        }
        return;
    }
    // The value is written back to what it held first, e.g. 250 to 300 kPa and then 300 back to
    // 250. The row is unchanged for this connection, so its entry is removed.
    if (earlier->before == after) {
        changes_.erase(earlier);
        return;
    }
    // Otherwise the first before and the first label stay, and only the time and after follow the
    // latest write.
    earlier->time = std::move(time);
    earlier->after = std::move(after);
}

std::vector<ProcedureStep> ConnectionRecord::steps() const {
    std::lock_guard lock(mutex_);
    return steps_;
}

std::vector<DownloadedFile> ConnectionRecord::downloads() const {
    std::lock_guard lock(mutex_);
    return downloads_;
}

std::vector<ValueChange> ConnectionRecord::changes() const {
    std::lock_guard lock(mutex_);
    return changes_;
}

void ConnectionRecord::Clear() {
    std::lock_guard lock(mutex_);
    steps_.clear();
    downloads_.clear();
    changes_.clear();
}

}  // namespace kvx
