/*
 * Routes one command number to the right path and turns the exchange into a status. Command 254
 * goes out to any valid poll address without identification, and command 0 runs identification.
 * Any other command needs an identified slot. On a block-family device, numbers
 * CMD_READ_BLOCK_B..CMD_WRITE_BLOCK_VAR go to the identification's block operations. Otherwise the
 * dictionary's definition is sent, and the reply is parsed only once its echo items match the
 * request. ExecuteOnCurrentDevice wraps this with the host's command, error and device-status
 * bookkeeping.
 */
#include "engine/hart_engine.h"

namespace kvx {
namespace {

constexpr std::int32_t kIdentify = 0;
constexpr std::int32_t kVendorCommand = 254;
constexpr std::int32_t kWritePollAddress = 6;
constexpr std::size_t kReplyDataIndex = 10;
// Used when "D_HART_REV" cannot be read; because it is below 6, command 6 then takes the
// revision-5 variant.
constexpr std::uint8_t kAssumedHartRevision = 5;

// Commands 1 and 2 leave their values readable with a warning code too.
bool ParsesDespiteCode(std::int32_t number, CommStatus status) {
    // Only statuses ordered below STATUS_REQUEST_NOT_BUILT qualify, so a request that could not be
    // built is never parsed.
    return (number == 1 || number == 2) && status < STATUS_REQUEST_NOT_BUILT;
}

}  // namespace

std::uint8_t HartEngine::HartRevision() const {
    std::array<std::uint8_t, kVarValueCapacity> value{};
    return store_.GetVar("D_HART_REV", value) ? value[0] : kAssumedHartRevision;
}

CommStatus HartEngine::ExecuteVendorCommand(std::int32_t pollAddress) {
    const HartCommandDef* definition = dictionary_.FindBuiltin(kVendorCommand);
    if (definition == nullptr) {
        return STATUS_NO_DEFINITION;
    }
    // No identification needed, but the address must name a slot.
    if (!IsPollAddress(pollAddress)) {
        return STATUS_NOT_IDENTIFIED;
    }
    const CommStatus status =
        dictionary_.SendDefinition(static_cast<std::uint8_t>(pollAddress), *definition);
    if (status == STATUS_SUCCESS) {
        // No echo check on this path, and the parse result is not looked at.
        dictionary_.ParseResponse(*definition, kReplyDataIndex);
    }
    return status;
}

CommStatus HartEngine::ExecuteBlockOperation(std::uint8_t pollAddress, std::int32_t number) {
    switch (number) {
        case CMD_READ_BLOCK_B:
            return identification_.ReadBlockB(pollAddress);
        case CMD_READ_BLOCK_A:
            return identification_.ReadBlockA(pollAddress);
        // Reached only with CMD_WRITE_BLOCK_VAR, given the range ExecuteCommand checks first.
        default:
            return identification_.WriteLastBlockVar(pollAddress);
    }
}

CommStatus HartEngine::ExecuteCommand(std::int32_t pollAddress, std::int32_t number,
                                      std::string_view name) {
    // Runs before every branch, so the vendor command and identification also find the engine
    // initialised.
    EnsureInitialised();
    if (number == kVendorCommand) {
        return ExecuteVendorCommand(pollAddress);
    }
    if (number == kIdentify) {
        return identification_.Identify(pollAddress);
    }
    if (!IsPollAddress(pollAddress)) {
        return STATUS_NOT_IDENTIFIED;
    }
    const auto address = static_cast<std::uint8_t>(pollAddress);
    if (!link_.slot(address).IsIdentified()) {
        return STATUS_NOT_IDENTIFIED;
    }
    if (store_.IsBlockFamily(address)) {
        // Set for block-family devices even when the command then takes the generic dictionary
        // path.
        store_.setCurrentDeviceAddress(address);
        if (number >= CMD_READ_BLOCK_B && number <= CMD_WRITE_BLOCK_VAR) {
            return ExecuteBlockOperation(address, number);
        }
    }
    const HartCommandDef* definition = dictionary_.FindDefinition(number, name);
    if (definition == nullptr) {
        return STATUS_NO_DEFINITION;
    }
    if (number == kWritePollAddress && HartRevision() < 6) {
        definition = &dictionary_.variant(RevisionVariant::PollAddressRev5);
    }
    const CommStatus status = dictionary_.SendDefinition(address, *definition);
    // The delay follows every send, whether it succeeded or not.
    io_.delayMs(DeviceIdentification::kPostCommandDelayMs);
    if (status == STATUS_SUCCESS || ParsesDespiteCode(number, status)) {
        if (!dictionary_.ReplyEchoesRequest(*definition, kReplyDataIndex)) {
            // A reply whose echo items differ belongs to another request; the link's status after
            // rejection is returned instead of the exchange's.
            link_.RejectReplyAsForeign();
            return link_.commStatus();
        }
        dictionary_.ParseResponse(*definition, kReplyDataIndex);
    }
    return status;
}

CommStatus HartEngine::ExecuteOnCurrentDevice(std::int32_t number, std::string_view name) {
    host_.countCommand();
    const CommStatus status = ExecuteCommand(host_.currentPollAddress(), number, name);
    // Failures only raise the error count, while any other status records the device status of
    // that answer.
    if (IsCommFailure(status)) {
        host_.countError();
    } else {
        host_.noteDeviceStatus(link_.deviceStatus());
    }
    host_.announceStatistics();
    return status;
}

}  // namespace kvx
