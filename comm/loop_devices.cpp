/*
 * Keeps the list of devices found on the loop in poll-address order, together with a set of long
 * addresses marked as commissioned. TakeScan replaces the part of the list a scan covered with
 * what that scan found, while Update replaces the entries that match one device. SharedTagWarning
 * compares blank-trimmed tags against the list.
 */
#include "comm/loop_devices.h"

#include <algorithm>
#include <span>

#include "model/frame_text.h"

namespace kvx {
namespace {

// The identifier is the tail of the five-byte long address, so DeviceIdText takes its last three
// bytes.
constexpr std::size_t kDeviceIdBytes = 3;

// A tag as the device compares it: its field pads it with blanks.
std::string_view Trimmed(std::string_view tag) {
    const std::size_t first = tag.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    // "  PT-101  " gives "PT-101"; a tag of only blanks gives an empty view, which
    // SharedTagWarning treats as no tag.
    return tag.substr(first, tag.find_last_not_of(' ') - first + 1);
}

void SortByAddress(std::vector<LoopDevice>& devices) {
    std::sort(devices.begin(), devices.end(), [](const LoopDevice& a, const LoopDevice& b) {
        return a.pollAddress < b.pollAddress;
    });
}

}  // namespace

std::string LoopDevice::LongAddressText() const {
    return HexBytes(longAddress);
}

std::string LoopDevice::DeviceIdText() const {
    return HexBytes(std::span(longAddress).last(kDeviceIdBytes));
}

void LoopDevices::TakeScan(std::int32_t first, std::int32_t last, const ScanState& scan,
                           const LinkLayer& link) {
    ++scans_;
    // Every listed device in the range is removed first, so a device that no longer answers drops
    // out, and entries outside the range stay.
    std::erase_if(devices_, [first, last](const LoopDevice& device) {
        return device.pollAddress >= first && device.pollAddress <= last;
    });
    const std::int32_t from = std::max(first, 0);
    // The loop is clamped to valid poll addresses, so a range of -5..100 visits only 0 to
    // kPollAddressCount - 1; the removal above uses the range unclamped.
    const std::int32_t to = std::min(last, static_cast<std::int32_t>(kPollAddressCount) - 1);
    for (std::int32_t address = from; address <= to; ++address) {
        if (!scan.IsFound(address)) {
            continue;
        }
        LoopDevice device{address, scan.TagAt(address),
                          link.slot(static_cast<std::uint8_t>(address)).longAddress};
        // A device moved to another address since: the old line goes.
        std::erase_if(devices_, [&device](const LoopDevice& listed) {
            return listed.longAddress == device.longAddress;
        });
        devices_.push_back(std::move(device));
    }
    SortByAddress(devices_);
}

void LoopDevices::Update(const LoopDevice& device) {
    std::erase_if(devices_, [&device](const LoopDevice& listed) {
        // Matching on either key removes the device's old line and any other device listed at its
        // address, so afterwards no other entry shares its long address or its poll address.
        return listed.longAddress == device.longAddress || listed.pollAddress == device.pollAddress;
    });
    devices_.push_back(device);
    SortByAddress(devices_);
}

void LoopDevices::MarkCommissioned(const std::array<std::uint8_t, 5>& longAddress) {
    commissioned_.insert(longAddress);
}

bool LoopDevices::IsCommissioned(const LoopDevice& device) const {
    return commissioned_.contains(device.longAddress);
}

std::string LoopDevices::SharedTagWarning(std::string_view tag, std::int32_t servedAddress) const {
    const std::string_view wanted = Trimmed(tag);
    if (wanted.empty()) {
        return {};
    }
    for (const LoopDevice& device : devices_) {
        // The device at servedAddress is skipped so that a gateway never warns about its own tag.
        if (device.pollAddress != servedAddress && Trimmed(device.tag) == wanted) {
            return "回路上地址 " + std::to_string(device.pollAddress) + " 的设备已使用位号“" +
                   std::string(wanted) + "”：两台网关位号相同，现场将无法区分";
        }
    }
    return {};
}

}  // namespace kvx
