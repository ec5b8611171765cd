/*
 * Maps a received command number to the row that answers it, giving the handler, the access class
 * and the min column, looked up in a fixed table. Each row carries two numbers, because from
 * device revision 2 on the gateway's own commands 129 to 134 become 190 to 195 and actuator
 * control takes 132. A column holding -1 means the command does not exist for those revisions. The
 * table has static storage, so the pointers findCommand hands out stay valid for the whole run.
 */
#include "sim/command_table.h"

namespace kvx::sim {

namespace {

// clang-format off
constexpr CommandRow kCommands[] = {
    // rev 0/1 rev 2+ min  access           handler                  name
    {0,   0,   0,  Access::Read,    readIdentity,            "read unique identifier"},
    {1,   1,   0,  Access::Read,    readPrimaryVariable,     "read primary variable"},
    {2,   2,   0,  Access::Read,    readCurrentAndPercent,   "read loop current and percent of range"},
    {3,   3,   0,  Access::Read,    readDynamicVariables,    "read dynamic variables and loop current"},
    {6,   6,   1,  Access::Write,   writePollAddress,        "write polling address"},
    {7,   7,   0,  Access::Read,    readLoopConfiguration,   "read loop configuration"},
    {9,   9,   1,  Access::Read,    readDeviceVariables,     "read device variables with status"},
    {12,  12,  0,  Access::Read,    readMessage,             "read message"},
    {13,  13,  0,  Access::Read,    readTagDescriptorDate,   "read tag, descriptor, date"},
    {14,  14,  0,  Access::Read,    readSensorInformation,   "read primary variable transducer information"},
    {15,  15,  0,  Access::Read,    readOutputInformation,   "read device information"},
    {16,  16,  0,  Access::Read,    readFinalAssembly,       "read final assembly number"},
    {17,  17,  24, Access::Write,   writeMessage,            "write message"},
    {18,  18,  21, Access::Write,   writeTagDescriptorDate,  "write tag, descriptor, date"},
    {19,  19,  3,  Access::Write,   writeFinalAssembly,      "write final assembly number"},
    {20,  20,  0,  Access::Read,    readLongTag,             "read long tag"},
    {22,  22,  32, Access::Write,   writeLongTag,            "write long tag"},
    {34,  34,  4,  Access::Write,   writeDamping,            "write primary variable damping"},
    {35,  35,  9,  Access::Write,   writeRangeValues,        "write primary variable range values"},
    {40,  40,  4,  Access::Control, setFixedCurrent,         "enter/exit fixed current mode"},
    {42,  42,  0,  Access::Operate, resetDevice,             "perform device reset"},
    {43,  43,  0,  Access::Write,   setPrimaryZero,          "set primary variable zero"},
    {44,  44,  1,  Access::Write,   writePrimaryUnit,        "write primary variable units"},
    {45,  45,  4,  Access::Control, trimCurrentZero,         "trim loop current zero"},
    {46,  46,  4,  Access::Control, trimCurrentGain,         "trim loop current gain"},
    {47,  47,  1,  Access::Write,   writeTransferFunction,   "write primary variable transfer function"},
    {50,  50,  0,  Access::Read,    readVariableAssignments, "read dynamic variable assignments"},
    {51,  51,  1,  Access::Write,   writeVariableAssignments,"write dynamic variable assignments"},
    {53,  53,  2,  Access::Write,   writeVariableUnit,       "write device variable units"},
    {79,  79,  8,  Access::Control, writeDeviceVariable,     "write device variable"},
    {100, 100, 1,  Access::Write,   writeAlarmSelection,     "write primary variable alarm code"},
    {109, 109, 1,  Access::Write,   controlBurstMode,        "burst mode control"},
    {129, 190, 1,  Access::Read,    readParameters,          "read parameters by index"},
    {130, 191, 2,  Access::Write,   writeParameter,          "write parameter by index"},
    {131, 192, 5,  Access::Write,   runFactoryFunction,      "factory function"},
    {-1,  132, 1,  Access::Operate, controlActuator,         "actuator control"},
    {132, 193, 4,  Access::Operate, sendModbusTest,          "send Modbus test"},
    {133, 194, 1,  Access::Read,    readModbusTestResult,    "read Modbus test result"},
    {134, 195, 5,  Access::Control, calibrateCurrentFine,    "fine current calibration"},
};
// clang-format on

}  // namespace

const CommandRow* findCommand(std::uint8_t command, std::uint8_t deviceRevision) {
    // This is a linear scan in which the first row whose number for the revision matches wins;
    // within one column no two rows share a number.
    for (const CommandRow& row : kCommands) {
        // Example: command 132 gives actuator control at revision 2 and the Modbus test at
        // revision 1. Command 190 finds readParameters at revision 2 and no row at revision 1.
        const int number = deviceRevision >= 2 ? row.numberRevision2 : row.numberRevision1;
        // The -1 of an absent command can never equal a received byte, which is 0 to 255.
        if (number == command) {
            return &row;
        }
    }
    // This is nullptr for a number the revision does not answer.
    return nullptr;
}

}  // namespace kvx::sim
