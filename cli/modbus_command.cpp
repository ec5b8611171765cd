// The instrument behind the gateway, read through the gateway's Modbus
// pass-through tests: a line per address with every reading of its value, or
// why it has none.
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "cli/cli_output.h"
#include "cli/cli_world.h"
#include "cli/commands.h"
#include "cli/device_session.h"
#include "cli/exit_status.h"
#include "model/explorer_csv.h"
#include "model/number_text.h"
#include "model/register_explorer.h"
#include "session/window_messages.h"

namespace kvx::cli {
namespace {

// Printed whenever the arguments are neither a known subcommand nor "read" with one start address
// in range.
constexpr std::string_view kUsageText =
    "kvxctl modbus: give read START (0 to 65535), e.g. kvxctl modbus read 20 --count 4, or\n"
    "order --dv N, or find --register R\n";

// Gives each outcome a fixed key for the JSON output. ResultFailed breaks out of the switch and
// gets its key after it, as does any value not listed, so every path returns a string.
std::string_view OutcomeKey(AddressOutcome outcome) {
    switch (outcome) {
        case AddressOutcome::Read:
            return "read";
        case AddressOutcome::IllegalAddress:
            return "illegal_address";
        case AddressOutcome::Timeout:
            return "timeout";
        case AddressOutcome::TestFailed:
            return "test_failed";
        case AddressOutcome::SendFailed:
            return "send_failed";
        case AddressOutcome::ResultFailed:
            break;
    }
    return "result_failed";
}

// Writes one register pair as a JSON object. It holds the pair's bytes, its 32-bit unsigned and
// signed readings, and one object per float interpretation.
std::string PairJson(const PairReading& pair) {
    std::string json = "{\"bytes\":[";
    for (std::size_t i = 0; i < pair.bytes.size(); ++i) {
        json += (i == 0 ? "" : ",") + std::to_string(pair.bytes[i]);
    }
    json += "],\"unsigned\":" + std::to_string(pair.unsigned32) +
            ",\"signed\":" + std::to_string(pair.signed32) + ",\"floats\":[";
    for (const FloatReading& f : pair.floats) {
        const std::string_view doubt = FloatDoubtName(f.doubt, Language::English);
        // Comparing the address with data() picks out the first float, which gets no leading
        // comma. An empty doubt name is written as null.
        json += std::string(&f == pair.floats.data() ? "" : ",") +
                "{\"type\":" + JsonString(f.type->text) +
                ",\"label\":" + JsonString(ByteOrderLabel(*f.type, Language::English)) +
                ",\"letters\":" + JsonString(ByteOrderLetters(*f.type)) +
                ",\"value\":" + JsonNumber(f.value) +
                ",\"measurement\":" + (f.canBeMeasurement() ? "true" : "false") +
                ",\"doubt\":" + (doubt.empty() ? std::string("null") : JsonString(doubt)) + "}";
    }
    return json + "]}";
}

// Writes one JSON object per line, and endl flushes it, so a reader sees each address as soon as
// it is printed.
void PrintJson(const AddressReading& row, ModbusReadTable table) {
    const bool read = row.outcome == AddressOutcome::Read;
    // test_status is null for a read and for the SendFailed and ResultFailed outcomes. The other
    // failures carry the gateway's test status number.
    std::cout << "{\"address\":" << row.address
              << ",\"outcome\":" << JsonString(OutcomeKey(row.outcome)) << ",\"text\":"
              << (read ? "null" : JsonString(AddressOutcomeText(row, Language::English)))
              << ",\"test_status\":"
              << (read || row.outcome == AddressOutcome::SendFailed ||
                          row.outcome == AddressOutcome::ResultFailed
                      ? std::string("null")
                      : std::to_string(row.testStatus));
    if (!read) {
        std::cout << "}" << std::endl;
        return;
    }
    // Coils and discrete inputs carry a single bit. Only holding registers have a word, and
    // possibly a pair.
    if (table != ModbusReadTable::HoldingRegisters) {
        std::cout << ",\"bit\":" << (row.bit ? 1 : 0) << "}" << std::endl;
        return;
    }
    std::cout << ",\"register\":" << row.word.unsigned16 << ",\"signed\":" << row.word.signed16
              << ",\"hex\":" << JsonString(RegisterHexText(row.word.unsigned16))
              << ",\"pair\":" << (row.pair ? PairJson(*row.pair) : std::string("null")) << "}"
              << std::endl;
}

// Plain-text form: the address, then the outcome text, the bit, or the register as hex, u16 and
// s16. For a register with a pair, the pair and its float readings follow on indented lines.
void PrintText(const AddressReading& row, ModbusReadTable table) {
    std::cout << row.address << "  ";
    if (row.outcome != AddressOutcome::Read) {
        std::cout << AddressOutcomeText(row, Language::English) << std::endl;
        return;
    }
    if (table != ModbusReadTable::HoldingRegisters) {
        std::cout << (row.bit ? 1 : 0) << std::endl;
        return;
    }
    std::cout << RegisterHexText(row.word.unsigned16) << "  u16 " << row.word.unsigned16 << "  s16 "
              << row.word.signed16 << '\n';
    if (row.pair) {
        std::cout << "    pair " << RegisterHexText(row.pair->words[0].unsigned16) << ' '
                  << RegisterHexText(row.pair->words[1].unsigned16) << "  u32 "
                  << row.pair->unsigned32 << "  s32 " << row.pair->signed32 << '\n';
        for (const FloatReading& f : row.pair->floats) {
            std::cout << "    " << ByteOrderLabel(*f.type, Language::English) << "  "
                      << FloatText(f.value);
            // Floats that cannot be a measurement are still printed, followed by the name of their
            // doubt.
            if (!f.canBeMeasurement()) {
                std::cout << "  (not a measurement: " << FloatDoubtName(f.doubt, Language::English)
                          << ')';
            }
            std::cout << '\n';
        }
    }
    // The lines above end in '\n' rather than endl, so this single flush pushes out the whole
    // address at once.
    std::cout << std::flush;
}

// --coils and --discrete together give nothing, which Modbus reports as a usage error. Neither
// option gives holding registers.
std::optional<ModbusReadTable> TableOf(const Options& options) {
    if (options.coils && options.discrete) {
        return std::nullopt;
    }
    return options.coils      ? ModbusReadTable::Coils
           : options.discrete ? ModbusReadTable::DiscreteInputs
                              : ModbusReadTable::HoldingRegisters;
}

// The subcommands that take options alone.
struct Subcommand {
    std::string_view name;
    int (*run)(const Options&);
};
// Matched against the first argument. Anything that matches neither entry falls through to "read".
constexpr Subcommand kSubcommands[] = {{"order", ModbusOrder}, {"find", ModbusFind}};

}  // namespace

int Modbus(const Options& options) {
    for (const Subcommand& subcommand : kSubcommands) {
        if (options.arguments.empty() || options.arguments[0] != subcommand.name) {
            continue;
        }
        // These subcommands take options only, so "order" followed by any further word is refused.
        if (options.arguments.size() != 1) {
            std::cerr << "kvxctl modbus " << subcommand.name
                      << ": no arguments besides the options\n";
            return kUsage;
        }
        return subcommand.run(options);
    }
    // Accepts exactly "read START", with StrictInteger limiting START to 0 through
    // kModbusAddressCount - 1. Anything else prints the usage text.
    const bool reading = options.arguments.size() == 2 && options.arguments[0] == "read";
    const std::optional<std::int64_t> start =
        reading ? StrictInteger(options.arguments[1], 0, kModbusAddressCount - 1) : std::nullopt;
    if (!start) {
        std::cerr << kUsageText;
        return kUsage;
    }
    const std::optional<ModbusReadTable> table = TableOf(options);
    if (!table) {
        std::cerr << "kvxctl modbus read: --coils or --discrete, not both\n";
        return kUsage;
    }
    // start + count must not exceed kModbusAddressCount, so the last address read is start + count
    // - 1. The message states this as the start and count - 1 more.
    if (*start + options.count > kModbusAddressCount) {
        std::cerr << "kvxctl modbus read: " << *start << " and " << options.count - 1
                  << " more run past the last address, 65535\n";
        return kUsage;
    }
    // The session opens only after every argument has been checked, so a usage error never opens
    // the port. Any status from Open other than kDone is returned as the exit status.
    DeviceSession session(options);
    CliWorld& world = session.world;
    if (const int status = session.Open(options, Reach::Identified); status != kDone) {
        return status;
    }
    // The CSV header is written only when --json is absent, because --json also takes precedence
    // over --csv in the callback below.
    if (options.csv && !options.json) {
        std::cout << ExplorerCsvHeader(*table, Language::English);
    }
    std::int32_t done = 0;
    bool everyValue = true;
    CommStatus lastStatus = STATUS_SUCCESS;
    // ExploreAddresses calls the lambda once for each address read. Returning true every time lets
    // it go on to the end of the range.
    const ExploreEnd end = ExploreAddresses(
        world.params(), *table, static_cast<std::uint16_t>(*start),
        static_cast<std::uint32_t>(options.count), [&](const AddressReading& row) {
            // Progress is ended before each row is printed and posted again after it, so the
            // printed rows and the progress reports are not interleaved.
            world.reporter().EndProgress();
            if (options.json) {
                PrintJson(row, *table);
            } else if (options.csv) {
                std::cout << ExplorerCsvLine(row, *table, Language::English) << std::flush;
            } else {
                PrintText(row, *table);
            }
            // everyValue turns false at the first address without a reading and stays false.
            // lastStatus keeps only the latest row's HART status.
            everyValue = everyValue && row.outcome == AddressOutcome::Read;
            lastStatus = row.hartStatus;
            // Reports the share of addresses done, by integer division: 3 done of 4 gives 75.
            world.reporter().PostWorkerEvent(++done * 100 / options.count, EV_PROGRESS);
            return true;
        });
    world.reporter().EndProgress();
    // A gateway failure counts as no device only when the last row's status is a communication
    // failure. Otherwise the exit status rests on everyValue alone.
    if (end == ExploreEnd::GatewayFailed && IsCommFailure(lastStatus)) {
        std::cerr << "kvxctl modbus read: the gateway stopped answering\n";
        return kNoDevice;
    }
    // Returns kDone only when every address was read. A single illegal address or timeout gives
    // kIncomplete.
    return everyValue ? kDone : kIncomplete;
}

}  // namespace kvx::cli
