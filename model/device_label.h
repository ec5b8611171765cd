#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kvx {

// How a question names the device it is about to change: "地址 3，位号 PT-102"
// (without a tag: "地址 3").
std::string DeviceLabel(std::int32_t pollAddress, std::string_view tag);

}  // namespace kvx
