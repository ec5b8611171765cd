#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "sim/device_variables.h"
#include "sim/gateway_params.h"
#include "sim/instrument.h"

namespace kvx::sim {

// Identity of the gateway on the wire.
constexpr std::uint8_t kManufacturerId = 0xE6;
constexpr std::uint8_t kDeviceType = 0xA1;
// Expected ahead of a factory function (commands 131 and 192).
constexpr std::array<std::uint8_t, 4> kFactoryGuard = {0x5A, 0xA5, 0x3C, 0xC3};

// Chosen when a simulated gateway is created.
struct DeviceSetup {
    std::uint8_t pollAddress = 0;
    std::uint8_t hartRevision = 7;    // universal command revision: 5, 6 or 7
    std::uint8_t deviceRevision = 2;  // 1: commands 129..134; 2: 190..195 and 132
    std::uint32_t deviceId = 0;       // 24 bits; 0: the loop picks one unique on it
    bool writeProtect = false;
    bool deviceSpecificCommands = true;  // false: 64 to every device-specific command
    InstrumentSetup instrument;          // the Modbus slave behind it
};

// Everything the factory functions save and restore.
struct Configuration {
    std::array<std::uint8_t, 6> tag{};          // packed ASCII
    std::array<std::uint8_t, 12> descriptor{};  // packed ASCII
    std::array<std::uint8_t, 24> message{};     // packed ASCII
    std::array<std::uint8_t, 3> date{};         // day, month, year - 1900
    std::array<std::uint8_t, 32> longTag{};     // ISO Latin-1, zero-padded
    std::uint32_t finalAssembly = 0;            // 24 bits
    std::uint8_t alarmSelect = 0;               // 0 high, 1 low
    std::uint8_t transferFunction = 0;          // 0 linear, 1 square root
    float upperRange = 0;                       // in the PV's unit
    float lowerRange = 0;
    float damping = 0;                               // seconds
    std::array<std::uint8_t, 4> dynamicVariables{};  // device variable of PV, SV, TV, QV
    std::array<std::uint8_t, kDeviceVariableCount> units{};
    GatewaySettings settings;

    bool operator==(const Configuration&) const = default;
};

Configuration defaultConfiguration(std::uint8_t deviceRevision);

struct AnalogOutput {
    float fixedMa = 0;  // 0: the output follows the PV
    float zeroTrimMa = 0;
    float gainTrim = 1;
    std::array<float, 3> fineCalibrationMa{};  // corrections at 8, 12 and 16 mA
};

// The valve driven by the actuator commands; its position is device variable 1.
struct Actuator {
    static constexpr float kTravelPerSecond = 20;  // percent
    float position = 50;
    float target = 50;
    std::uint64_t lastMs = 0;
};

// The whole state of one simulated gateway; tests read and change it freely.
struct DeviceState {
    std::uint8_t pollAddress = 0;
    bool loopCurrentEnabled = true;  // false in multidrop: the output stays at 4 mA
    std::uint8_t hartRevision = 7;
    std::uint8_t deviceRevision = 2;
    std::uint32_t deviceId = 0;
    std::uint8_t softwareRevision = 3;
    std::uint8_t hardwareRevision = 2;
    std::uint8_t preambles = 5;  // sent ahead of each reply
    bool writeProtect = false;
    // false: answers 64 (not implemented) to every device-specific command, as
    // a HART device without the gateway's own command set would.
    bool deviceSpecificCommands = true;
    bool coldStart = true;
    bool configChanged = false;
    std::uint16_t configChangeCounter = 0;
    std::uint8_t burstModeControl = 0;

    Configuration config;
    Configuration factory;  // what "restore from the factory settings" loads

    std::array<float, kDeviceVariableCount> zeroOffset{};
    std::array<std::optional<float>, kDeviceVariableCount> fixedValue{};
    AnalogOutput analog;
    Actuator actuator;
    ModbusSide modbus;
};

DeviceState makeDeviceState(const DeviceSetup& setup);

// The five address bytes long frames must carry to reach the device.
std::array<std::uint8_t, 5> longAddressOf(const DeviceState& state);

}  // namespace kvx::sim
