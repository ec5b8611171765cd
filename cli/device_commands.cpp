// The commands on a gateway's parameters: the ports to find it on, the scan
// of a loop, read and get, set, and the process values once a second.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_output.h"
#include "cli/cli_world.h"
#include "cli/commands.h"
#include "cli/device_session.h"
#include "cli/exit_status.h"
#include "cli/key_arguments.h"
#include "cli/standard_streams.h"
#include "comm/port_list.h"
#include "comm/serial_port.h"
#include "model/enum_tables.h"
#include "model/param_keys.h"
#include "model/param_list.h"
#include "model/param_read_write.h"
#include "model/param_table.h"
#include "model/write_plan.h"

namespace kvx::cli {
namespace {

const ParamEntry* EntryOfRow(const std::vector<ParamEntry>& entries, std::size_t row) {
    for (const ParamEntry& entry : entries) {
        if (entry.row == row) {
            return &entry;
        }
    }
    return nullptr;
}

std::vector<ParamEntry> EntriesOfRows(CliWorld& world, const std::vector<std::size_t>& rows) {
    const std::vector<ParamEntry> entries =
        ListParameters(world.params().blocks, world.params().codec);
    std::vector<ParamEntry> chosen;
    for (const std::size_t row : rows) {
        if (const ParamEntry* entry = EntryOfRow(entries, row)) {
            chosen.push_back(*entry);
        }
    }
    return chosen;
}

// Only what the device sent: a row the read did not bring (refused, or
// never asked of a device that is no gateway) is left out.
std::vector<ParamEntry> ReadOnes(CliWorld& world, std::vector<ParamEntry> entries) {
    ParamContext& params = world.params();
    std::lock_guard lock(params.blockMutex);
    std::erase_if(entries, [&](const ParamEntry& entry) {
        return params.values[entry.row].lastReadTick == 0;
    });
    return entries;
}

// A list item's text names an entry of a list that other parameters shape
// (a unit list by its variable's class, the PV's unit by the mapping), and a
// key parameter shapes others: such a set reads everything first, as the
// window has before anything can be typed. Texts, numbers and dates need
// only the values their own command carries.
bool NeedsWholeRead(const Assignment& assignment) {
    const ParamBinding& binding = ParamTable[assignment.row];
    return binding.enumTable != kNoEnumTable || binding.keyParam;
}

// The device's values of everything the assignments' commands carry, each
// reply asked once (the identification's command 13 serves the tag, the
// descriptor and the date); false when one could not be read.
bool ReadPayloads(CliWorld& world, const std::vector<Assignment>& assignments) {
    std::vector<std::size_t> payload;
    for (const Assignment& assignment : assignments) {
        const std::vector<std::size_t> rows = PayloadRows(world.params(), assignment.row);
        payload.insert(payload.end(), rows.begin(), rows.end());
    }
    std::map<std::size_t, bool> readers;
    TakeRepliesInStore(world.params(), payload, readers);
    return std::all_of(payload.begin(), payload.end(), [&](std::size_t row) {
        return ReadThroughReader(world.params(), row, false, readers);
    });
}

}  // namespace

int Ports(const Options& options) {
    const std::vector<std::string> ports = EnumerateComPorts();
    if (options.json) {
        std::cout << '[';
        for (std::size_t i = 0; i < ports.size(); ++i) {
            std::cout << (i == 0 ? "" : ",") << JsonString(ports[i]);
        }
        std::cout << "]\n";
        return kDone;
    }
    for (const std::string& port : ports) {
        std::cout << port << '\n';
        // Said apart from the list, which scripts and the completion read
        // as names alone.
        if (const PortOpenResult permission = PortPermission(port); !permission.ok()) {
            std::cerr << permission.message << '\n';
        }
    }
    return kDone;
}

int Scan(const Options& options) {
    if (options.first > options.last) {
        std::cerr << "kvxctl scan: --first is above --last\n";
        return kUsage;
    }
    DeviceSession session(options);
    CliWorld& world = session.world;
    if (const int status = session.Open(options, Reach::Port); status != kDone) {
        return status;
    }
    std::vector<std::string> tags;
    const std::vector<std::int32_t> found = world.Scan(options.first, options.last, tags);
    if (options.json) {
        std::cout << '[';
    }
    for (std::size_t i = 0; i < found.size(); ++i) {
        const std::vector<ParamEntry> identity = world.Identity(found[i]);
        if (options.json) {
            std::cout << (i == 0 ? "\n  " : ",\n  ") << "{\"address\":" << found[i]
                      << ",\"tag\":" << JsonString(tags[i]);
            for (const ParamEntry& entry : identity) {
                std::cout << ',' << JsonString(entry.key) << ':' << JsonValue(entry);
            }
            std::cout << '}';
            continue;
        }
        std::cout << found[i] << '\t' << tags[i];
        for (const ParamEntry& entry : identity) {
            std::cout << '\t' << entry.key << '=' << entry.text;
        }
        std::cout << '\n';
    }
    if (options.json) {
        std::cout << (found.empty() ? "]\n" : "\n]\n");
    }
    return found.empty() ? kNoDevice : kDone;
}

// read: the initial read of one gateway, then every parameter.
int Read(const Options& options) {
    if (!options.arguments.empty()) {
        std::cerr << "kvxctl read: no arguments besides the options\n";
        return kUsage;
    }
    DeviceSession session(options);
    CliWorld& world = session.world;
    if (const int status = session.Open(options, Reach::Read); status != kDone) {
        return status;
    }
    const bool complete = world.BlocksComplete();
    // "-o -" gives standard output to the file's bytes alone.
    if (!IsStandardStream(options.output)) {
        PrintParameters(
            std::cout, ReadOnes(world, ListParameters(world.params().blocks, world.params().codec)),
            options.json);
    }
    if (!complete) {
        std::cerr << "kvxctl: the read did not bring every parameter"
                  << (options.output.empty() ? "" : "; no file saved") << '\n';
        return kIncomplete;
    }
    if (options.output.empty()) {
        return kDone;
    }
    const ConfigImage image = world.files().ImageOfBlocks();
    if (const std::string error = WriteOutputFile(options.output, image); !error.empty()) {
        std::cerr << "kvxctl read: " << options.output << " not written: " << error << '\n';
        return kIncomplete;
    }
    return kDone;
}

// get: the gateway identified, then only the commands that carry the named
// parameters and the units they are in, each once.
int Get(const Options& options) {
    if (options.arguments.empty()) {
        std::cerr << "kvxctl get: name the parameters, e.g. tag pv.upper\n";
        return kUsage;
    }
    const std::optional<std::vector<std::size_t>> rows = RowsOfKeys(options.arguments, "get");
    if (!rows) {
        return kUsage;
    }
    // A process value moves: monitor reads it with its time, get would print
    // nothing for it.
    for (const std::size_t row : *rows) {
        if (!ParamTable[row].storage.present()) {
            std::cerr << "kvxctl get: " << ParamKey(row)
                      << " is a process value, not a parameter: kvxctl monitor reads it\n";
            return kUsage;
        }
    }
    DeviceSession session(options);
    CliWorld& world = session.world;
    if (const int status = session.Open(options, Reach::Identified); status != kDone) {
        return status;
    }
    std::vector<std::size_t> needed = *rows;
    for (const std::size_t row : *rows) {
        if (const std::optional<std::size_t> unitRow = RowOfKey(UnitKeyOf(ParamKey(row)))) {
            needed.push_back(*unitRow);
        }
    }
    std::map<std::size_t, bool> readers;
    TakeRepliesInStore(world.params(), needed, readers);
    std::vector<std::size_t> read;
    for (const std::size_t row : needed) {
        if (ReadThroughReader(world.params(), row, false, readers)) {
            read.push_back(row);
        }
    }
    std::vector<std::size_t> shown;
    std::copy_if(rows->begin(), rows->end(), std::back_inserter(shown), [&](std::size_t row) {
        return std::find(read.begin(), read.end(), row) != read.end();
    });
    PrintParameters(std::cout, EntriesOfRows(world, shown), options.json);
    if (shown.size() != rows->size()) {
        std::cerr << "kvxctl get: not every parameter could be read\n";
        return kIncomplete;
    }
    return kDone;
}

int Set(const Options& options) {
    if (options.arguments.empty()) {
        std::cerr << "kvxctl set: give KEY=VALUE, e.g. tag=PT-102\n";
        return kUsage;
    }
    const std::optional<std::vector<Assignment>> assignments =
        ParseAssignments(options.arguments, "set");
    if (!assignments) {
        return kUsage;
    }
    DeviceSession session(options);
    CliWorld& world = session.world;
    const bool wholeRead = std::any_of(assignments->begin(), assignments->end(), NeedsWholeRead);
    if (const int status = session.Open(options, wholeRead ? Reach::Read : Reach::Identified);
        status != kDone) {
        return status;
    }
    if (!wholeRead && !ReadPayloads(world, *assignments)) {
        std::cerr << "kvxctl set: the device's values that travel with these could not be read; "
                     "nothing written\n";
        return kIncomplete;
    }
    // One plan: the values that share a command (the date's parts) travel
    // together, checked whole, and every one is read back.
    WritePlan plan(world.params());
    std::vector<std::size_t> rows;
    for (const Assignment& assignment : *assignments) {
        plan.Add(assignment.row, assignment.value);
        rows.push_back(assignment.row);
    }
    WritePlanOptions planOptions;
    planOptions.showOnControls = false;
    const WritePlanResult result = plan.Execute(planOptions);
    ReportUnconfirmed(result, options.quiet);
    if (!options.quiet) {
        std::cerr << "kvxctl set: " << WriteSummary(result, Language::English) << '\n';
    }
    if (options.json) {
        PrintWriteResultJson(std::cout, result);
    } else {
        PrintParameters(std::cout, EntriesOfRows(world, rows), false);
    }
    return result.AllConfirmed() ? kDone : kIncomplete;
}

int Monitor(const Options& options) {
    DeviceSession session(options);
    CliWorld& world = session.world;
    if (const int status = session.Open(options, Reach::Identified); status != kDone) {
        return status;
    }
    const std::vector<std::string> keys = {"pv.value", "sv.value",     "tv.value",
                                           "qv.value", "loop_current", "pv.percent"};
    const std::vector<std::size_t> rows = *RowsOfKeys(keys, "monitor");
    // CSV with a header, or one JSON object a line with the header's names.
    const std::vector<std::string> columns = {
        "time_ms", "pv", "sv", "tv", "qv", "loop_current_ma", "percent_of_range"};
    if (!options.json) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            std::cout << (i == 0 ? "" : ",") << columns[i];
        }
        std::cout << '\n';
    }
    const auto start = std::chrono::steady_clock::now();
    int silent = 0;
    for (std::int32_t line = 0; line < options.count && !world.params().stopRequested(); ++line) {
        if (line > 0) {
            std::this_thread::sleep_until(start + std::chrono::seconds(line));
        }
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        std::cout << (options.json ? "{\"time_ms\":" : "") << elapsed.count();
        bool anyRead = false;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const bool read = ReadParameter(world.params(), rows[i], false, true);
            anyRead = anyRead || read;
            std::cout << (options.json ? ",\"" + columns[i + 1] + "\":" : std::string(","));
            if (read) {
                std::lock_guard lock(world.params().blockMutex);
                const float value = world.params().values[rows[i]].current.asFloat();
                if (options.json) {
                    std::cout << JsonNumber(value);
                } else {
                    std::cout << value;
                }
            } else if (options.json) {
                std::cout << "null";
            }
        }
        std::cout << (options.json ? "}" : "") << std::endl;
        silent = anyRead ? 0 : silent + 1;
        // The device has gone: a line of nothing each second helps nobody.
        if (silent >= 3) {
            std::cerr << "kvxctl monitor: the device stopped answering\n";
            return kNoDevice;
        }
    }
    return kDone;
}

}  // namespace kvx::cli
