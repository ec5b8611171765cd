#pragma once

#include <cstdint>

#include "sim/byte_order.h"
#include "sim/device_state.h"

namespace kvx::sim {

// One request being answered.
struct Exchange {
    DeviceState& state;
    WireReader request;
    WireWriter& reply;
    std::uint64_t nowMs;

    // Replies with the first `count` request bytes, as writes do.
    void echo(std::size_t count) { reply.bytes(request.data(), count); }
};

// Returns the response code; the reply data are kept only with code 0.
using CommandHandler = std::uint8_t (*)(Exchange&);

enum class Access : std::uint8_t {
    Read,     // no side effect
    Write,    // refused under write protect; counts as a configuration change
    Control,  // refused under write protect; not counted as a configuration change
    Operate,  // acts on the process or the Modbus side, never write protected
};

struct CommandRow {
    int numberRevision1;  // command number for device revisions 0 and 1, -1 when absent
    int numberRevision2;  // from device revision 2 on
    std::uint8_t minRequest;
    Access access;
    CommandHandler handler;
    const char* name;
};

// The range HART leaves to each device type's own commands.
constexpr bool isDeviceSpecific(std::uint8_t command) {
    return command >= 128 && command <= 253;
}

// The row answering `command` on a gateway of that device revision, or nullptr.
const CommandRow* findCommand(std::uint8_t command, std::uint8_t deviceRevision);

// Universal and common-practice commands (universal_commands.cpp).
std::uint8_t readIdentity(Exchange& ex);
std::uint8_t readPrimaryVariable(Exchange& ex);
std::uint8_t readCurrentAndPercent(Exchange& ex);
std::uint8_t readDynamicVariables(Exchange& ex);
std::uint8_t writePollAddress(Exchange& ex);
std::uint8_t readLoopConfiguration(Exchange& ex);
std::uint8_t readDeviceVariables(Exchange& ex);
std::uint8_t readMessage(Exchange& ex);
std::uint8_t readTagDescriptorDate(Exchange& ex);
std::uint8_t readSensorInformation(Exchange& ex);
std::uint8_t readOutputInformation(Exchange& ex);
std::uint8_t readFinalAssembly(Exchange& ex);
std::uint8_t writeMessage(Exchange& ex);
std::uint8_t writeTagDescriptorDate(Exchange& ex);
std::uint8_t writeFinalAssembly(Exchange& ex);
std::uint8_t readLongTag(Exchange& ex);
std::uint8_t writeLongTag(Exchange& ex);
std::uint8_t writeDamping(Exchange& ex);
std::uint8_t writeRangeValues(Exchange& ex);
std::uint8_t setFixedCurrent(Exchange& ex);
std::uint8_t resetDevice(Exchange& ex);
std::uint8_t setPrimaryZero(Exchange& ex);
std::uint8_t writePrimaryUnit(Exchange& ex);
std::uint8_t trimCurrentZero(Exchange& ex);
std::uint8_t trimCurrentGain(Exchange& ex);
std::uint8_t writeTransferFunction(Exchange& ex);
std::uint8_t readVariableAssignments(Exchange& ex);
std::uint8_t writeVariableAssignments(Exchange& ex);
std::uint8_t writeVariableUnit(Exchange& ex);
std::uint8_t writeDeviceVariable(Exchange& ex);
std::uint8_t writeAlarmSelection(Exchange& ex);
std::uint8_t controlBurstMode(Exchange& ex);

// The gateway's own commands (gateway_commands.cpp).
std::uint8_t readParameters(Exchange& ex);
std::uint8_t writeParameter(Exchange& ex);
std::uint8_t runFactoryFunction(Exchange& ex);
std::uint8_t calibrateCurrentFine(Exchange& ex);
std::uint8_t controlActuator(Exchange& ex);

// Modbus pass-through tests (modbus_test.cpp).
std::uint8_t sendModbusTest(Exchange& ex);
std::uint8_t readModbusTestResult(Exchange& ex);

}  // namespace kvx::sim
