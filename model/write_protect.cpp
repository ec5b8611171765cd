/*
 * Reads the connected device's last-read write-protect code from the HART block under the block
 * mutex.
 */
#include "model/write_protect.h"

#include <mutex>

namespace kvx {
namespace {

constexpr std::uint64_t kWriteProtected = 1;

}  // namespace

bool DeviceWriteProtected(ParamContext& context) {
    // Without a poll address (negative), nothing reads as protected.
    if (context.shared.currentPollAddress() < 0) {
        return false;
    }
    std::lock_guard lock(context.blockMutex);
    return context.blocks.hart.readUnsigned(hart_offset::kWriteProtect, 1) == kWriteProtected;
}

}  // namespace kvx
