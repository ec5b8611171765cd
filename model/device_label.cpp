/*
 * Builds "地址 N" and adds the tag with its trailing spaces cut; a blank tag adds nothing.
 */
#include "model/device_label.h"

namespace kvx {

std::string DeviceLabel(std::int32_t pollAddress, std::string_view tag) {
    std::string label = "地址 " + std::to_string(pollAddress);
    const std::size_t end = tag.find_last_not_of(' ');
    if (end != std::string_view::npos) {
        label += "，位号 ";
        label += tag.substr(0, end + 1);
    }
    return label;
}

}  // namespace kvx
