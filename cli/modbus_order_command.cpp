// modbus order: the float byte order the gateway decodes a device variable
// with, judged from the variable's register pair read raw through the
// pass-through tests; with --apply, the gateway given another order through
// the write plan and the PV read again.
#include <cstdint>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_output.h"
#include "cli/cli_world.h"
#include "cli/commands.h"
#include "cli/device_session.h"
#include "cli/exit_status.h"
#include "cli/key_arguments.h"
#include "model/byte_order_finder.h"
#include "model/param_keys.h"
#include "model/param_read_write.h"
#include "model/register_explorer.h"
#include "model/write_plan.h"

namespace kvx::cli {
namespace {

// The "dv.function" code of holding registers (function 3), which the
// tests can read; 4, input registers, they cannot.
constexpr std::uint64_t kHoldingRegisterFunction = 3;

std::size_t Row(const std::string& key) {
    return RowOfKey(key).value_or(0);
}

std::uint64_t Held(CliWorld& world, std::size_t row) {
    std::lock_guard lock(world.params().blockMutex);
    return world.params().values[row].current.value;
}

// The rows the finder needs, each reply asked once; false when one could
// not be read.
bool ReadRows(CliWorld& world, const std::vector<std::size_t>& rows) {
    std::map<std::size_t, bool> readers;
    TakeRepliesInStore(world.params(), rows, readers);
    for (const std::size_t row : rows) {
        if (!ReadThroughReader(world.params(), row, false, readers)) {
            std::cerr << "kvxctl modbus order: " << ParamKey(row) << " could not be read\n";
            return false;
        }
    }
    return true;
}

// The pair at `address` read raw; nothing after the reason on standard error.
std::optional<PairReading> ReadPair(CliWorld& world, std::uint16_t address) {
    std::optional<PairReading> pair;
    std::string why;
    ExploreAddresses(world.params(), ModbusReadTable::HoldingRegisters, address, 2,
                     [&](const AddressReading& row) {
                         if (row.pair) {
                             pair = row.pair;
                         } else if (why.empty() && row.outcome != AddressOutcome::Read) {
                             why = AddressOutcomeText(row, Language::English);
                         }
                         return !pair.has_value();
                     });
    world.reporter().EndProgress();
    if (!pair) {
        std::cerr << "kvxctl modbus order: register " << address << " not read"
                  << (why.empty() ? "" : ": " + why) << '\n';
    }
    return pair;
}

void PrintReadings(const PairReading& pair, std::uint64_t configured) {
    for (std::uint32_t format = 0; format < kFloatOrderCount; ++format) {
        const FloatReading& reading = pair.floats[format];
        std::cout << (format == configured ? "* " : "  ")
                  << ByteOrderLabel(*reading.type, Language::English) << "  "
                  << FloatText(reading.value);
        if (!reading.canBeMeasurement()) {
            std::cout << "  (not a measurement: "
                      << FloatDoubtName(reading.doubt, Language::English) << ')';
        }
        std::cout << '\n';
    }
}

// The PV over HART, when the variable is the one mapped to PV.
void PrintPv(CliWorld& world, std::int32_t variable) {
    const std::size_t pvVariable = Row("pv.variable");
    if (!ReadParameter(world.params(), pvVariable, false, true) ||
        Held(world, pvVariable) != static_cast<std::uint64_t>(variable)) {
        std::cout << "dv" << variable << " is not PV: its value over HART is not read here\n";
        return;
    }
    const std::size_t pvValue = Row("pv.value");
    if (!ReadParameter(world.params(), pvValue, false, true)) {
        std::cout << "PV over HART: not read\n";
        return;
    }
    std::lock_guard lock(world.params().blockMutex);
    std::cout << "PV over HART: " << FloatText(world.params().values[pvValue].current.asFloat())
              << '\n';
}

// The float format --apply names, written through the write plan; false
// after the reason on standard error.
bool ApplyFormat(CliWorld& world, std::uint32_t format) {
    WritePlan plan(world.params());
    const auto types = ModbusDataTypes();
    plan.Add(Row("modbus.float_format"), types[kFirstFloatDataType + format].text);
    WritePlanOptions planOptions;
    planOptions.showOnControls = false;
    const WritePlanResult result = plan.Execute(planOptions);
    ReportUnconfirmed(result, true);
    std::cerr << "kvxctl modbus order: " << WriteSummary(result, Language::English) << '\n';
    return result.AllConfirmed();
}

}  // namespace

int ModbusOrder(const Options& options) {
    if (!options.deviceVariable) {
        std::cerr << "kvxctl modbus order: give --dv N, the device variable (0 to 5)\n";
        return kUsage;
    }
    std::optional<std::uint32_t> apply;
    if (!options.applyOrder.empty()) {
        apply = FloatFormatOfDigits(options.applyOrder);
        if (!apply) {
            std::cerr << "kvxctl modbus order: --apply takes 0123, 3210, 1032 or 2301\n";
            return kUsage;
        }
    }
    const std::int32_t variable = *options.deviceVariable;
    DeviceSession session(options);
    CliWorld& world = session.world;
    if (const int status = session.Open(options, Reach::Identified); status != kDone) {
        return status;
    }
    const std::size_t function = Row("dv.function");
    const std::size_t registerRow = Row("dv" + std::to_string(variable) + ".register");
    const std::size_t format = Row("modbus.float_format");
    if (!ReadRows(world, {function, registerRow, format})) {
        return kIncomplete;
    }
    if (Held(world, function) != kHoldingRegisterFunction) {
        std::cerr << "kvxctl modbus order: the device variables are read as input registers "
                     "(function 4), which the gateway's tests cannot read\n";
        return kIncomplete;
    }
    const auto address = static_cast<std::uint16_t>(Held(world, registerRow));
    const std::optional<PairReading> pair = ReadPair(world, address);
    if (!pair) {
        return kIncomplete;
    }
    std::cout << "dv" << variable << ", registers " << address << " and " << address + 1
              << " (* the gateway's float format):\n";
    PrintReadings(*pair, Held(world, format));
    const std::vector<std::uint32_t> plausible = PlausibleFloatFormats(*pair);
    const auto types = ModbusDataTypes();
    if (plausible.size() == 1) {
        std::cout << "only " << types[kFirstFloatDataType + plausible.front()].text
                  << " can be a measurement\n";
    }
    PrintPv(world, variable);
    if (!apply) {
        return kDone;
    }
    if (!ApplyFormat(world, *apply)) {
        return kIncomplete;
    }
    PrintPv(world, variable);
    return kDone;
}

}  // namespace kvx::cli
