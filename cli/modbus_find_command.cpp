// modbus find: the slave address and line settings the instrument answers
// on, found by giving the gateway one candidate after another and asking it
// for a test read of a register after each; the gateway's own settings put
// back at the end unless --keep keeps those found.
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_output.h"
#include "cli/cli_world.h"
#include "cli/commands.h"
#include "cli/device_session.h"
#include "cli/exit_status.h"
#include "model/enum_tables.h"
#include "model/settings_finder.h"

namespace kvx::cli {
namespace {

// The list word that selects every code in an option's table.
constexpr std::string_view kAll = "all";

// The codes a comma-separated list names, each by `codeOf`; "all" names
// every code of `every`. Nothing for a list with a name that is none.
template <typename CodeOf>
std::optional<std::vector<std::uint32_t>> Codes(std::string_view list,
                                                const std::vector<std::uint32_t>& every,
                                                CodeOf codeOf) {
    // "all" is recognized only as the whole list. In a list such as "all,9600", each item goes
    // through codeOf instead.
    if (list == kAll) {
        return every;
    }
    std::vector<std::uint32_t> codes;
    // Items are split on commas, so "9600,19200" gives two codes. An empty list returns an empty
    // vector, not nothing.
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::optional<std::uint32_t> code = codeOf(list.substr(0, comma));
        if (!code) {
            return std::nullopt;
        }
        codes.push_back(*code);
        // After the last item, comma is npos and the list becomes empty, which ends the loop. A
        // trailing comma also empties it, so "9600," gives one code.
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return codes;
}

// Gives every code of the enum table, in the order its texts are listed, by mapping each text back
// through EnumFromText.
std::vector<std::uint32_t> EveryCode(std::int32_t table) {
    std::vector<std::uint32_t> codes;
    for (const std::string_view text : EnumTextList(table)) {
        codes.push_back(static_cast<std::uint32_t>(EnumFromText(text, table)));
    }
    return codes;
}

std::optional<std::uint32_t> CodeOfText(std::string_view text, std::int32_t table) {
    // A negative result from EnumFromText means the text is not in the table.
    const std::int32_t code = EnumFromText(text, table);
    return code < 0 ? std::nullopt : std::optional<std::uint32_t>(code);
}

// The request the options make; nothing after the reason on standard error.
std::optional<FinderRequest> RequestOf(const Options& options) {
    // --register is the only option the search cannot do without; the other fields are copied from
    // the options as they stand.
    if (!options.registerAddress) {
        std::cerr << "kvxctl modbus find: give --register R, the holding register (0 to 65535) "
                     "each try reads\n";
        return std::nullopt;
    }
    FinderRequest request;
    request.registerAddress = static_cast<std::uint16_t>(*options.registerAddress);
    request.firstAddress = options.firstSlave;
    request.lastAddress = options.lastSlave;
    // Each baud item must be a baud-rate text from the table. Parities go through ParityOfName,
    // and stop bits allow only "1" and "2".
    const auto bauds = Codes(options.bauds, EveryCode(ENUM_BAUDRATE),
                             [](std::string_view text) { return CodeOfText(text, ENUM_BAUDRATE); });
    if (!bauds) {
        std::cerr << "kvxctl modbus find: --serial takes baud rates, e.g. 9600,19200, or all\n";
        return std::nullopt;
    }
    const auto parities = Codes(options.parities, EveryCode(ENUM_PARITY), ParityOfName);
    if (!parities) {
        std::cerr << "kvxctl modbus find: --parity takes none, odd and even, e.g. even,none, "
                     "or all\n";
        return std::nullopt;
    }
    const auto stopBits = Codes(options.stopBits, EveryCode(ENUM_STOP_BITS),
                                [](std::string_view text) -> std::optional<std::uint32_t> {
                                    if (text == "1" || text == "2") {
                                        // Turns the digit character into its number, 1 or 2.
                                        return static_cast<std::uint32_t>(text[0] - '0');
                                    }
                                    return std::nullopt;
                                });
    if (!stopBits) {
        std::cerr << "kvxctl modbus find: --stop-bits takes 1 and 2, e.g. 1,2, or all\n";
        return std::nullopt;
    }
    request.bauds = *bauds;
    request.parities = *parities;
    request.stopBits = *stopBits;
    return request;
}

// Rounds up to whole seconds. Under 120 seconds it shows seconds, otherwise it rounds up to
// minutes. For example, 1500 ms gives "2 s", and 125000 ms is 125 s, so it gives "3 min".
std::string MinutesText(std::uint64_t ms) {
    const std::uint64_t seconds = (ms + 999) / 1000;
    if (seconds < 120) {
        return std::to_string(seconds) + " s";
    }
    return std::to_string((seconds + 59) / 60) + " min";
}

void ShowProgress(CliWorld& world, const FinderProgress& step) {
    // step.done counts finished tries, so the try under way is done + 1. With done 0 and total 48
    // the line reads "trying 1/48".
    std::string line = "trying " + std::to_string(step.done + 1) + "/" +
                       std::to_string(step.total) + ": " +
                       InstrumentLineText(step.trying, Language::English);
    // The time estimate is added only when the finder supplies one.
    if (step.msLeft) {
        line += " (about " + MinutesText(*step.msLeft) + " left)";
    }
    world.reporter().LogLine(line);
}

std::string LineJson(const InstrumentLine& line) {
    return "{\"address\":" + std::to_string(line.address) +
           ",\"baud\":" + EnumToText(line.baud, ENUM_BAUDRATE) +
           ",\"parity\":" + JsonString(ParityName(line.parity)) +
           ",\"stop_bits\":" + std::to_string(line.stopBits) + "}";
}

// What became of the original settings: "kept", "unchanged", "restored",
// or "not_restored".
std::string_view SettingsFate(bool kept, bool restoreNeeded, const WritePlanResult& restored) {
    // Checked in this order: keeping wins, then whether nothing was changed, then whether every
    // write of the restore was confirmed.
    if (kept) {
        return "kept";
    }
    if (!restoreNeeded) {
        return "unchanged";
    }
    return restored.AllConfirmed() ? "restored" : "not_restored";
}

void PrintJson(const FinderResult& result, std::string_view fate) {
    // The found line, answer, value and exception are null unless a line was found. value holds
    // the register's content after an Answered try, and exception holds the exception code after
    // an Exception try. Both are taken from result.value.
    const bool found = result.end == FinderEnd::Found;
    std::cout << "{\"end\":" << JsonString(FinderEndName(result.end))
              << ",\"register\":" << result.registerAddress
              << ",\"found\":" << (found ? LineJson(*result.found) : std::string("null"))
              << ",\"answer\":"
              << (found ? JsonString(TryOutcomeName(result.answer)) : std::string("null"))
              << ",\"value\":"
              << (found && result.answer == TryOutcome::Answered ? std::to_string(result.value)
                                                                 : std::string("null"))
              << ",\"exception\":"
              << (found && result.answer == TryOutcome::Exception ? std::to_string(result.value)
                                                                  : std::string("null"))
              << ",\"tries\":" << result.tries << ",\"candidates\":" << result.candidates
              << ",\"line_time_ms\":" << result.elapsedMs
              << ",\"original\":" << LineJson(result.original)
              << ",\"settings\":" << JsonString(fate) << "}" << std::endl;
}

// Found exits with kDone. An unread original or a gateway failure exits with kNoDevice. Not found,
// stopped, a failed write and any other end exit with kIncomplete.
int ExitStatusOf(const FinderResult& result) {
    switch (result.end) {
        case FinderEnd::Found:
            return kDone;
        case FinderEnd::NotRead:
        case FinderEnd::GatewayFailed:
            return kNoDevice;
        case FinderEnd::NotFound:
        case FinderEnd::Stopped:
        case FinderEnd::WriteFailed:
            break;
    }
    return kIncomplete;
}

}  // namespace

int ModbusFind(const Options& options) {
    // Options are checked before the session opens, so a bad list never reaches the port.
    const std::optional<FinderRequest> request = RequestOf(options);
    if (!request) {
        return kUsage;
    }
    DeviceSession session(options);
    CliWorld& world = session.world;
    if (const int status = session.Open(options, Reach::Identified); status != kDone) {
        return status;
    }
    const std::atomic<std::uint32_t> noStop{0};
    SettingsFinder finder(world.params(), noStop);
    // The gateway's current settings are read before any change. Without them nothing could be put
    // back, so the search does not start.
    if (!finder.ReadOriginal()) {
        FinderResult unread;
        unread.end = FinderEnd::NotRead;
        std::cerr << "kvxctl modbus find: " << FinderResultText(unread, Language::English) << '\n';
        return kNoDevice;
    }
    // Unless --quiet is given, the warning and the current settings are shown before the first
    // candidate is written.
    if (!options.quiet) {
        std::cerr << "kvxctl modbus find: the gateway's Modbus settings are rewritten while the "
                     "search runs; now "
                  << InstrumentLineText(finder.original(), Language::English) << '\n';
    }
    const FinderResult result =
        finder.Search(*request, [&](const FinderProgress& step) { ShowProgress(world, step); });
    world.reporter().EndProgress();
    // --keep applies only when a line was found. Otherwise the settings are restored if the finder
    // changed anything.
    const bool kept = options.keep && result.end == FinderEnd::Found;
    const bool restoreNeeded = !kept && finder.Changed();
    // Ctrl-C ended the search; the gateway's settings still go back (a
    // second Ctrl-C stops that too, and says so).
    world.stopFlag().store(0);
    // When no restore is needed, a default-constructed WritePlanResult stands in. SettingsFate
    // returns before looking at it in that case.
    const WritePlanResult restored = restoreNeeded ? finder.Restore() : WritePlanResult{};
    const std::string_view fate = SettingsFate(kept, restoreNeeded, restored);
    // In text mode, the line saying the settings are back is printed only after a restore in which
    // every write was confirmed. A partial restore is reported on standard error below, in both
    // modes.
    if (options.json) {
        PrintJson(result, fate);
    } else {
        std::cout << FinderResultText(result, Language::English) << '\n';
        if (kept) {
            std::cout << "the gateway keeps the settings found\n";
        } else if (restoreNeeded && restored.AllConfirmed()) {
            std::cout << "the gateway's settings are back as they were: "
                      << InstrumentLineText(result.original, Language::English) << '\n';
        }
    }
    // A restore that was not fully confirmed overrides the search's own result and exits with
    // kIncomplete, even when a line was found.
    if (restoreNeeded && !restored.AllConfirmed()) {
        ReportUnconfirmed(restored, true);
        std::cerr << "kvxctl modbus find: WARNING: the gateway's original Modbus settings could "
                     "not all be put back ("
                  << WriteSummary(restored, Language::English)
                  << "); it may poll its instrument with settings of the search. Its settings "
                     "were: "
                  << InstrumentLineText(result.original, Language::English)
                  << ". Check them with kvxctl get modbus.address modbus.baud modbus.parity "
                     "modbus.stop_bits\n";
        return kIncomplete;
    }
    return ExitStatusOf(result);
}

}  // namespace kvx::cli
