#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "comm/scan_state.h"
#include "engine/link_layer.h"

namespace kvx {

// A device a scan found on the loop.
struct LoopDevice {
    std::int32_t pollAddress = -1;
    std::string tag;  // empty when unreadable
    // Its unique address (manufacturer, device type, device identifier).
    std::array<std::uint8_t, 5> longAddress{};

    // "26 0B 01 02 03", as the basic settings page shows it.
    std::string LongAddressText() const;
    // The identifier within its type: the last three bytes, "01 02 03".
    std::string DeviceIdText() const;
};

// The devices found on the loop in this session, so that the technician
// switches between them without scanning again. A disconnect keeps them;
// each scan renews the addresses it covered. Those downloaded and read back
// whole in this session stay marked as commissioned, by their long address,
// whatever address or tag they answer with later. User-interface thread.
class LoopDevices {
  public:
    // After a scan of first..last (the scan thread ended, no other thread
    // using the engine): the devices it found there, with the long
    // addresses their identification left in the link's slots, replace
    // those listed in that range.
    void TakeScan(std::int32_t first, std::int32_t last, const ScanState& scan,
                  const LinkLayer& link);
    // A listed device now answers at another address or with another tag
    // (a download moved or renamed it); one not listed is added.
    void Update(const LoopDevice& device);
    void MarkCommissioned(const std::array<std::uint8_t, 5>& longAddress);
    bool IsCommissioned(const LoopDevice& device) const;
    // The warning for a tag another listed device (not the one at
    // `servedAddress`) answers with: two gateways sharing a tag cannot be
    // told apart in the plant. Empty when none does.
    std::string SharedTagWarning(std::string_view tag, std::int32_t servedAddress) const;

    // In address order.
    const std::vector<LoopDevice>& devices() const { return devices_; }
    // How many scans the list has taken: a view shows the list again after each.
    std::uint32_t scans() const { return scans_; }

  private:
    std::vector<LoopDevice> devices_;
    std::set<std::array<std::uint8_t, 5>> commissioned_;
    std::uint32_t scans_ = 0;
};

}  // namespace kvx
