#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/command_dictionary.h"
#include "engine/hart_engine.h"

namespace kvx {

// The gateway's own command set, defined at run time for its device revision:
// generic parameter-by-index commands, group reads, factory functions, fine
// current calibration, device variables, actuator control and the Modbus
// pass-through tests.

// A device-specific command's number for device revisions 0 and 1, and from
// revision 2 on; kNotDefined where a revision lacks the command.
struct CommandNumbers {
    static constexpr std::int32_t kNotDefined = -1;

    std::int32_t revision01;
    std::int32_t revision2;

    constexpr std::int32_t For(std::uint8_t deviceRevision) const {
        return deviceRevision >= 2 ? revision2 : revision01;
    }
};

inline constexpr CommandNumbers kReadParamCommand{129, 190};
inline constexpr CommandNumbers kWriteParamCommand{130, 191};
inline constexpr CommandNumbers kFactoryFunctionCommand{131, 192};
inline constexpr CommandNumbers kModbusTestCommand{132, 193};
inline constexpr CommandNumbers kModbusResultCommand{133, 194};
inline constexpr CommandNumbers kFineCalibrationCommand{134, 195};
inline constexpr CommandNumbers kActuatorCommand{CommandNumbers::kNotDefined, 132};
// Standard commands with the gateway's item layouts; the same in every revision.
inline constexpr CommandNumbers kReadDeviceVariablesCommand{9, 9};
inline constexpr CommandNumbers kSetPvZeroCommand{43, 43};
inline constexpr CommandNumbers kWriteVariableUnitCommand{53, 53};
inline constexpr CommandNumbers kWriteDeviceVariableCommand{79, 79};

// The four bytes the gateway expects ahead of a factory function.
inline constexpr std::uint8_t D_GUARD1 = 0x5A;
inline constexpr std::uint8_t D_GUARD2 = 0xA5;
inline constexpr std::uint8_t D_GUARD3 = 0x3C;
inline constexpr std::uint8_t D_GUARD4 = 0xC3;

// One variable the command set uses, with the value it starts with (least
// significant byte first; floats start at 0).
struct DeviceVariableDef {
    std::string name;
    std::int32_t type = 0;
    std::int32_t length = 0;
    std::uint32_t initial = 0;
};

// One command of the set with its number for the revision it was built for.
struct DeviceCommandDef {
    std::int32_t number = 0;
    std::string name;  // empty for the commands executed by number
    std::vector<HartItem> request;
    std::vector<HartItem> response;
};

// The variables and the commands, in definition order, for a device revision.
std::vector<DeviceVariableDef> DeviceVariableSet(std::uint8_t deviceRevision);
std::vector<DeviceCommandDef> DeviceCommandSet(std::uint8_t deviceRevision);

// Defines the variables (stored as valid values) and then the commands with
// the numbers of that device revision. False when a definition was refused;
// the definitions before it stay.
bool DefineDeviceCommands(HartEngine& engine, std::uint8_t deviceRevision);

}  // namespace kvx
