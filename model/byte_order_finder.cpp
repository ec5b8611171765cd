#include "model/byte_order_finder.h"

#include <string>

namespace kvx {

std::optional<std::uint32_t> FloatFormatOfDigits(std::string_view digits) {
    std::string wanted;
    for (const char c : digits) {
        if (c != ' ') {
            wanted += c;
        }
    }
    const auto types = ModbusDataTypes();
    for (std::uint32_t format = 0; format < kFloatOrderCount; ++format) {
        std::string own;
        for (const std::uint8_t byte : ByteOrderOf(types[kFirstFloatDataType + format])) {
            own += static_cast<char>('0' + byte);
        }
        if (own == wanted) {
            return format;
        }
    }
    return std::nullopt;
}

std::vector<std::uint32_t> PlausibleFloatFormats(const PairReading& pair) {
    std::vector<std::uint32_t> formats;
    for (std::uint32_t format = 0; format < kFloatOrderCount; ++format) {
        if (pair.floats[format].canBeMeasurement()) {
            formats.push_back(format);
        }
    }
    return formats;
}

}  // namespace kvx
