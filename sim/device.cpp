#include "sim/device.h"

#include "sim/command_table.h"
#include "sim/process_model.h"
#include "sim/response_codes.h"

namespace kvx::sim {

Device::Device(const DeviceSetup& setup) : state_(makeDeviceState(setup)) {}

bool Device::isAddressed(const MasterFrame& frame) const {
    if (!frame.isLong()) {
        // Short frames reach the device only with command 0, and only if the low six bits of the
        // first address byte equal the poll address; masking with 0x3F drops the top two bits.
        return frame.command() == 0 && (frame.address()[0] & 0x3F) == state_.pollAddress;
    }
    const auto own = longAddressOf(state_);
    // The first long-address byte is compared with its top two bits masked off, and the other four
    // bytes are compared whole.
    if ((frame.address()[0] & 0x3F) != own[0]) {
        return false;
    }
    for (std::size_t i = 1; i < own.size(); ++i) {
        if (frame.address()[i] != own[i]) {
            return false;
        }
    }
    return true;
}

std::uint8_t Device::execute(std::uint8_t command, const std::uint8_t* data, std::size_t size,
                             std::uint64_t nowMs, WireWriter& reply) {
    // Advancing the process first means that every check and handler below sees the state at
    // nowMs.
    advanceProcess(state_, nowMs);
    if (!state_.deviceSpecificCommands && isDeviceSpecific(command)) {
        return rc::kNotImplemented;
    }
    const CommandRow* row = findCommand(command, state_.deviceRevision);
    if (row == nullptr) {
        return rc::kNotImplemented;
    }
    // This size check comes before the write-protect check, so a short write request to a
    // protected device gets too few data bytes, not write protected.
    if (size < row->minRequest) {
        return rc::kTooFewDataBytes;
    }
    const bool guarded = row->access == Access::Write || row->access == Access::Control;
    if (guarded && state_.writeProtect) {
        return rc::kWriteProtected;
    }
    Exchange ex{state_, WireReader(data, size), reply, nowMs};
    const std::uint8_t code = row->handler(ex);
    if (code != rc::kSuccess) {
        // Clearing here keeps data that a handler wrote before it failed out of the reply, so a
        // non-zero code always goes out with no data.
        reply.clear();
        return code;
    }
    // Only Write rows mark the configuration changed and bump the counter; Control rows, which are
    // also blocked by write protection, do not.
    if (row->access == Access::Write) {
        state_.configChanged = true;
        ++state_.configChangeCounter;
    }
    return code;
}

Transmission Device::answer(const MasterFrame& frame, std::uint64_t nowMs) {
    const ReplyFaults faults = faults_.takeNext();
    WireWriter data;
    // A device that answers busy or with an error has not carried the command
    // out; a reply lost on the wire (silence, spoiled frames) has been.
    const std::uint8_t code = faults.responseCode ? *faults.responseCode
                                                  : execute(frame.command(), frame.data(),
                                                            frame.byteCount(), nowMs, data);
    // Status is read after the command has run, so it reflects the command's effect and the
    // cold-start flag still set; the flag is then cleared even when the reply is silenced, so a
    // lost first reply loses it.
    const std::uint8_t status = deviceStatus(state_, nowMs);
    state_.coldStart = false;
    if (faults.silent) {
        return {};
    }
    // Long requests get long replies: 0x86, or 0x81 under a burst fault. Short requests get 0x06
    // or 0x01.
    std::uint8_t delimiter = frame.isLong() ? kLongReply : kShortReply;
    if (faults.burstDelimiter) {
        delimiter = frame.isLong() ? kLongBurst : kShortBurst;
    }
    std::vector<std::uint8_t> reply =
        buildReplyFrame(delimiter, frame.address(), frame.addressSize(), frame.command(), code,
                        status, data.data(), data.size());
    // Noise, preambles, truncation and trailing bytes are added around the finished frame, and the
    // fault's delay rides along with it.
    return {spoilTransmission(faults, std::move(reply), state_.preambles), faults.delayMs};
}

}  // namespace kvx::sim
