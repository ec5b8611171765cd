// modbus order: the float byte order the gateway decodes a device variable
// with. Read with function 3, its register pair is read raw through the
// pass-through tests and shown in the four orders; read with function 4,
// which the tests cannot read, the gateway tries each order itself with the
// loop current held. With --apply, the gateway is given an order through the
// write plan and the variable read again.
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_output.h"
#include "cli/cli_world.h"
#include "cli/commands.h"
#include "cli/device_session.h"
#include "cli/exit_status.h"
#include "model/byte_order_finder.h"

namespace kvx::cli {
namespace {

const ModbusDataType& FloatType(std::uint32_t format) {
    return ModbusDataTypes()[kFirstFloatDataType + format];
}

std::string Doubt(FloatDoubt doubt) {
    if (doubt == FloatDoubt::None) {
        return {};
    }
    return std::string("  (not a measurement: ") +
           std::string(FloatDoubtName(doubt, Language::English)) + ')';
}

void PrintReadings(const PairReading& pair, std::uint32_t configured) {
    for (std::uint32_t format = 0; format < kFloatOrderCount; ++format) {
        const FloatReading& reading = pair.floats[format];
        std::cout << (format == configured ? "* " : "  ")
                  << ByteOrderLabel(*reading.type, Language::English) << "  "
                  << FloatText(reading.value) << Doubt(reading.doubt) << '\n';
    }
}

void PrintTrial(const FormatTrial& trial, std::uint32_t configured) {
    for (std::uint32_t format = 0; format < kFloatOrderCount; ++format) {
        const FormatTry& attempt = trial.tries[format];
        if (!attempt.tried) {
            continue;
        }
        std::cout << (format == configured ? "* " : "  ")
                  << ByteOrderLabel(FloatType(format), Language::English) << "  ";
        if (!attempt.write.AllConfirmed()) {
            std::cout << "not written: " << WriteSummary(attempt.write, Language::English) << '\n';
        } else if (!attempt.value.read()) {
            std::cout << "not read: " << ExchangeText(attempt.value.exchange, Language::English)
                      << '\n';
        } else {
            std::cout << FloatText(attempt.value.value)
                      << (attempt.value.good() ? "" : "  (status bad)") << Doubt(attempt.doubt)
                      << '\n';
        }
    }
}

// The one format that can be a measurement, named.
void NameTheOrder(const std::vector<std::uint32_t>& plausible) {
    if (plausible.size() == 1) {
        std::cout << "only " << FloatType(plausible.front()).text << " can be a measurement\n";
    }
}

// False when the gateway did not say.
bool PrintVariable(ParamContext& params, std::int32_t variable) {
    const VariableValue value = ReadVariableOverHart(params, variable);
    std::cout << "dv" << variable << " over HART: ";
    if (!value.read()) {
        std::cout << "not read: " << ExchangeText(value.exchange, Language::English) << '\n';
        return false;
    }
    std::cout << FloatText(value.value) << (value.good() ? "" : "  (status bad)") << '\n';
    return true;
}

// The pair read raw and shown; false after the reason on standard error.
bool ShowPair(CliWorld& world, const VariableSource& source) {
    const PairOutcome read = ReadRegisterPair(world.params(), source.address);
    world.reporter().EndProgress();
    if (!read.pair) {
        const std::string_view why = AddressOutcomeText(read.failure, Language::English);
        std::cerr << "kvxctl modbus order: register " << source.address << " not read"
                  << (why.empty() ? "" : ": ") << why << '\n';
        return false;
    }
    std::cout << "dv" << source.variable << ", holding registers " << source.address << " and "
              << source.address + 1 << " (* the gateway's float format):\n";
    PrintReadings(*read.pair, source.format);
    NameTheOrder(PlausibleFloatFormats(*read.pair));
    return true;
}

// The gateway's own trial of the four formats; false when it ended early or
// left the gateway other than it found it.
bool ShowTrial(CliWorld& world, const VariableSource& source) {
    std::cerr << "kvxctl modbus order: dv" << source.variable
              << " is read as input registers (function 4), which the gateway's tests cannot "
                 "read: the gateway tries each float format itself, the loop current held at "
                 "its present value meanwhile; put the loop in manual first\n";
    const FormatTrial trial = TryFloatFormats(
        world.params(), source, [](std::uint32_t, const FormatTry&) { return !Interrupted(); });
    if (trial.end != TrialEnd::CurrentNotRead) {
        std::cerr << "kvxctl modbus order: the loop current was held at "
                  << FloatText(trial.heldCurrent) << " mA\n";
    }
    std::cout << "dv" << source.variable << ", input registers " << source.address << " and "
              << source.address + 1 << ", decoded by the gateway (* its float format):\n";
    PrintTrial(trial, source.format);
    std::vector<std::uint32_t> plausible;
    // A format whose reading is missing may be the one: no order is named.
    bool everyFormatRead = true;
    for (std::uint32_t format = 0; format < kFloatOrderCount; ++format) {
        const FormatTry& attempt = trial.tries[format];
        everyFormatRead = everyFormatRead && attempt.value.read();
        if (attempt.canBeMeasurement()) {
            plausible.push_back(format);
        }
    }
    if (trial.end != TrialEnd::Completed) {
        std::cerr << "kvxctl modbus order: " << TrialEndText(trial.end, Language::English) << '\n';
    } else if (!everyFormatRead) {
        std::cerr << "kvxctl modbus order: dv" << source.variable
                  << " was not read in every format: no order can be named\n";
    } else {
        NameTheOrder(plausible);
    }
    if (!trial.formatRestored) {
        std::cerr << "kvxctl modbus order: the original float format "
                  << FloatType(source.format).text
                  << " was not confirmed back: " << WriteSummary(trial.restore, Language::English)
                  << '\n';
    }
    if (!trial.currentReleased) {
        std::cerr << "kvxctl modbus order: the loop current may still be fixed; run kvxctl "
                     "loop-test --exit\n";
    }
    return trial.end == TrialEnd::Completed && everyFormatRead && trial.formatRestored &&
           trial.currentReleased;
}

// The float format --apply names, written through the write plan; false
// after the reason on standard error.
bool ApplyFormat(CliWorld& world, std::uint32_t format) {
    const WritePlanResult result = WriteFloatFormat(world.params(), format, false);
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
    const std::optional<VariableSource> source = ReadVariableSource(world.params(), variable);
    if (!source) {
        std::cerr << "kvxctl modbus order: the gateway's settings of dv" << variable
                  << " could not be read\n";
        return kIncomplete;
    }
    const bool shown =
        source->readableByTests() ? ShowPair(world, *source) : ShowTrial(world, *source);
    if (!shown) {
        return kIncomplete;
    }
    const bool read = PrintVariable(world.params(), variable);
    if (!apply) {
        return read ? kDone : kIncomplete;
    }
    if (!ApplyFormat(world, *apply)) {
        return kIncomplete;
    }
    return PrintVariable(world.params(), variable) && read ? kDone : kIncomplete;
}

}  // namespace kvx::cli
