#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "engine/comm_status.h"

namespace kvx {

// The values of the address scan, shared by the scan thread (which fills
// them) and the user-interface thread (its dialogs and the connection). The
// application owns one. The found lists always have an entry for each of the
// sixteen poll addresses; an address outside 0..15 is never found and has no
// tag.
class ScanState {
  public:
    // First and last poll address of the running scan (equal for a connect).
    std::atomic<std::int32_t> scanStart{0};
    std::atomic<std::int32_t> scanEnd{0};
    // Set to stop the scan before its next address; cleared by the scan
    // thread when it obeys and by every new scan.
    std::atomic<std::uint32_t> scanStopRequested{0};
    // 0 while a scan thread runs, 1 once it has ended (and before the first).
    std::atomic<std::uint32_t> scanFinished{1};

    // Every address: not found, no tag.
    void ClearFound();
    // A device answered command 0 at the address in this scan; its tag
    // (empty when unreadable) is there before the address counts as found,
    // so a list that sees the device also sees its tag.
    void MarkFound(std::int32_t address, const std::string& tag);
    bool IsFound(std::int32_t address) const;
    // The tag of the device found at the address, empty if none.
    std::string TagAt(std::int32_t address) const;

    // The number of addresses at which a device was found.
    std::int32_t CountFoundDevices() const;

  private:
    std::array<std::atomic<std::uint32_t>, kPollAddressCount> foundFlags_{};
    // The tags are written by the scan thread while a dialog lists them.
    mutable std::mutex tagsMutex_;
    std::array<std::string, kPollAddressCount> foundTags_;
};

}  // namespace kvx
