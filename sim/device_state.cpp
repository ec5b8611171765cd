/*
 * Builds the state of a new simulated gateway. defaultConfiguration fills tag, texts, ranges and
 * every gateway parameter, pulling each device variable's class, unit, register and limits from
 * its profile. makeDeviceState copies the setup fields, uses that configuration as both the live
 * and the factory copy, and places the instrument on the Modbus side. longAddressOf derives the
 * five long-frame address bytes from the fixed identity and the device id.
 */
#include "sim/device_state.h"

#include "sim/packed_ascii.h"

namespace kvx::sim {

namespace {

// Copies at most 32 bytes and stops at the first NUL; the bytes it does not write keep their prior
// value, zero for a fresh array, and text of 32 bytes or more gets no terminator.
void copyText(const char* text, std::array<std::uint8_t, 32>& out) {
    for (std::size_t i = 0; i < out.size() && text[i] != '\0'; ++i) {
        out[i] = static_cast<std::uint8_t>(text[i]);
    }
}

}  // namespace

Configuration defaultConfiguration(std::uint8_t deviceRevision) {
    Configuration c;
    packAscii("KVX2208", c.tag.data(), c.tag.size());
    packAscii("HART GATEWAY", c.descriptor.data(), c.descriptor.size());
    packAscii("KVX-2208 HART TO MODBUS GATEWAY", c.message.data(), c.message.size());
    c.date = {15, 6, 124};
    copyText("KVX-2208 simulated gateway", c.longTag);
    c.finalAssembly = 220801;
    c.upperRange = 100;
    c.lowerRange = 0;
    c.damping = 0.5f;
    c.dynamicVariables = {0, 1, 2, 3};

    GatewaySettings& s = c.settings;
    s.setRaw(param::kBaudRate, 3);
    s.setRaw(param::kParity, 0);
    s.setRaw(param::kStopBits, 1);
    s.setRaw(param::kOperatingMode, 0);
    s.setRaw(param::kPvSource, 0);
    s.setRaw(param::kFloatFormat, 0);
    s.setRaw(param::kPvRemoteOperation, 0);
    s.setRaw(param::kVariableFunction, 3);
    s.setRaw(param::kStatusFunction, 1);
    s.setRaw(param::kStatusBits, 0);
    s.setRaw(param::kCalibrationState, 0);
    s.setRaw(param::kPvRangeRegisterLower, 20);
    s.setRaw(param::kPvRangeRegisterUpper, 22);
    s.setRaw(param::kStatusRegister, 30);
    s.setRaw(param::kModbusAddress, 1);
    s.setRaw(param::kValidVariables, kDeviceVariableCount);
    // Actuator support is on only for device revision 2 and up, and controlActuator answers not
    // implemented while it is 0.
    s.setRaw(param::kActuatorSupport, deviceRevision >= 2 ? 1 : 0);
    // Each device variable gets its unit in the configuration and, in the parameters, its class,
    // default unit, register, limits, minimum span and a scaling of 1.
    for (int n = 0; n < kDeviceVariableCount; ++n) {
        const DeviceVariableProfile& p = deviceVariableProfile(n);
        c.units[n] = p.unit;
        s.setRaw(param::classOf(n), p.classCode);
        s.setRaw(param::defaultUnitOf(n), p.unit);
        s.setRaw(param::registerOf(n), p.registerAddress);
        s.setReal(param::upperLimitOf(n), p.upperLimit);
        s.setReal(param::lowerLimitOf(n), p.lowerLimit);
        s.setReal(param::minimumSpanOf(n), p.minimumSpan);
        s.setReal(param::scalingOf(n), 1.0f);
    }
    return c;
}

DeviceState makeDeviceState(const DeviceSetup& setup) {
    DeviceState state;
    state.pollAddress = setup.pollAddress;
    // Only poll address 0 drives the loop current; any other address is multidrop, where the
    // output stays at 4 mA.
    state.loopCurrentEnabled = setup.pollAddress == 0;
    state.hartRevision = setup.hartRevision;
    state.deviceRevision = setup.deviceRevision;
    constexpr std::uint32_t kStandaloneDeviceId = 0x2B0001;
    // Only the low 24 bits of a given id are kept, e.g. 0x12345678 becomes 0x345678; an id of 0
    // takes the fixed standalone id.
    state.deviceId = setup.deviceId != 0 ? setup.deviceId & 0xFFFFFF : kStandaloneDeviceId;
    state.writeProtect = setup.writeProtect;
    state.deviceSpecificCommands = setup.deviceSpecificCommands;
    state.config = defaultConfiguration(setup.deviceRevision);
    // Factory starts equal to the live configuration, so restoring factory settings before any
    // save gives back these defaults.
    state.factory = state.config;
    placeInstrument(state.modbus, setup.instrument);
    return state;
}

std::array<std::uint8_t, 5> longAddressOf(const DeviceState& state) {
    // The manufacturer byte keeps its low six bits (0xE6 & 0x3F = 0x26), then comes the device
    // type, then the id high byte first: 0x2B0001 gives 0x2B, 0x00, 0x01.
    return {static_cast<std::uint8_t>(kManufacturerId & 0x3F), kDeviceType,
            static_cast<std::uint8_t>(state.deviceId >> 16),
            static_cast<std::uint8_t>(state.deviceId >> 8),
            static_cast<std::uint8_t>(state.deviceId)};
}

}  // namespace kvx::sim
