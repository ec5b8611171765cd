/*
 * Tracks whether the connected device is a gateway and words the notice shown when it is not. The
 * unknown-commands flag and the identity block are read and written under the context's
 * blockMutex, so any thread may call in.
 */
#include "model/device_kind.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <mutex>

namespace kvx {
namespace {

std::string HexCode(std::uint64_t code) {
    std::array<char, 24> text{};
    // Pads to at least two uppercase hex digits: 0x3E, while 0x1234 keeps all four.
    std::snprintf(text.data(), text.size(), "0x%02llX", static_cast<unsigned long long>(code));
    return text.data();
}

}  // namespace

void NoteGatewayCommandsUnknown(ParamContext& context, bool unknown) {
    std::lock_guard lock(context.blockMutex);
    context.gatewayCommandsUnknown = unknown;
}

bool DeviceIsGateway(ParamContext& context) {
    if (context.shared.currentPollAddress() < 0) {
        return true;
    }
    std::lock_guard lock(context.blockMutex);
    return !context.gatewayCommandsUnknown;
}

std::string NotGatewayText(ParamContext& context) {
    std::uint64_t manufacturer = 0;
    std::uint64_t deviceType = 0;
    {
        std::lock_guard lock(context.blockMutex);
        manufacturer = context.blocks.hart.readUnsigned(hart_offset::kManufacturer, 2);
        deviceType = context.blocks.hart.readUnsigned(hart_offset::kDeviceType, 2);
    }
    return "该设备不是KVX-2208网关（制造商 " + HexCode(manufacturer) + "，设备类型 " +
           HexCode(deviceType) + "）：只显示通用参数";
}

}  // namespace kvx
