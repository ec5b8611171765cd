// The commands on parameters and saved files: the parameters kvxctl knows, a
// file shown, a file against a second file or the gateway, and the
// commissioning report.
#include <cstdint>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/cli_output.h"
#include "cli/cli_world.h"
#include "cli/commands.h"
#include "cli/device_session.h"
#include "cli/exit_status.h"
#include "cli/key_arguments.h"
#include "cli/standard_streams.h"
#include "comm/local_time.h"
#include "model/commissioning_report.h"
#include "model/param_compare.h"
#include "model/param_list.h"
#include "model/tool_identity.h"

namespace kvx::cli {
namespace {

// A parameter's range in words: "0..255", "up to 8 bytes", "12 items".
std::string RangeText(const ParamInfo& info) {
    // A number's range wins over length and items, and it needs both bounds: min 0 and max 255
    // give "0..255", a lone bound gives nothing from here.
    if (info.min && info.max) {
        return std::to_string(*info.min) + ".." + std::to_string(*info.max);
    }
    // With upperCase the limit counts characters, otherwise bytes: a maxLength of 8 without it
    // reads "up to 8 bytes".
    if (info.maxLength > 0) {
        return "up to " + std::to_string(info.maxLength) +
               (info.upperCase ? " characters, upper case" : " bytes");
    }
    if (!info.items.empty()) {
        return std::to_string(info.items.size()) + " items";
    }
    // No bound, length or list: the range column stays empty in the tab-separated table.
    return {};
}

// One JSON object with no newline, for Params to place in its array; the optional fields appear
// under the same tests RangeText uses, so the table and the JSON never disagree on which limits
// exist.
void PrintInfoJson(const ParamInfo& info) {
    // The group is streamed bare, not through JsonString, so it stays a JSON number.
    std::cout << "{\"key\":" << JsonString(info.key) << ",\"label\":" << JsonString(info.label)
              << ",\"group\":" << info.group << ",\"type\":" << JsonString(info.type)
              << ",\"unit\":" << JsonString(info.unit);
    if (info.min && info.max) {
        std::cout << ",\"min\":" << *info.min << ",\"max\":" << *info.max;
    }
    if (info.maxLength > 0) {
        std::cout << ",\"max_length\":" << info.maxLength
                  << ",\"upper_case\":" << (info.upperCase ? "true" : "false");
    }
    if (!info.items.empty()) {
        std::cout << ",\"items\":[";
        for (std::size_t i = 0; i < info.items.size(); ++i) {
            std::cout << (i == 0 ? "" : ",") << JsonString(info.items[i]);
        }
        std::cout << ']';
    }
    // Writable always closes the object, whatever optional fields came before.
    std::cout << ",\"writable\":" << (info.writable ? "true" : "false") << '}';
}

// The configuration of a file, with the values one gateway has of its own
// in place of the file's, or nothing after the reason on standard error.
std::optional<std::vector<ParamEntry>> FileEntries(
    CliWorld& world, const std::string& path, const std::vector<Assignment>& assignments = {}) {
    // Both the file and any --set values land in the world's one set of blocks, so a later call
    // overwrites them; the caller keeps the result because ListParameters hands back its own
    // vector.
    if (!world.ReadConfigFile(path) ||
        !StoreAssignments(assignments, world.params().blocks, world.params().codec, "diff")) {
        return std::nullopt;
    }
    return ListParameters(world.params().blocks, world.params().codec);
}

// One side of a comparison: "NAME":value,"NAME_unit":…,"NAME_code":…, each
// null when the side lacks the parameter (no code for a value of no list).
void PrintJsonSide(std::string_view name, const std::optional<ParamEntry>& entry) {
    // Starts with a comma, so it must follow a field already written; a name of "left" gives
    // "left", "left_unit" and "left_code".
    const std::string key(name);
    std::cout << ",\"" << key << "\":" << (entry ? JsonValue(*entry) : "null") << ",\"" << key
              << "_unit\":" << (entry ? JsonString(entry->unit) : "null") << ",\"" << key
              << "_code\":"
              << (entry && entry->code ? std::to_string(*entry->code) : std::string("null"));
}

// Either a JSON array of objects or tab-separated rows: key, label, left text, right text.
void PrintComparisons(const std::vector<ParamComparison>& comparisons, CompareScope scope,
                      bool json) {
    if (json) {
        std::cout << '[';
    }
    bool first = true;
    for (const ParamComparison& comparison : comparisons) {
        // Out-of-scope comparisons are always dropped, and equal ones too unless the scope is
        // Everything, which is how --all shows matching parameters as well.
        if (!InScope(comparison, scope) ||
            (scope != CompareScope::Everything && !comparison.differs)) {
            continue;
        }
        if (json) {
            std::cout << (first ? "\n  " : ",\n  ") << "{\"key\":" << JsonString(comparison.key)
                      << ",\"label\":" << JsonString(comparison.label)
                      << ",\"group\":" << comparison.group;
            PrintJsonSide("left", comparison.leftEntry);
            PrintJsonSide("right", comparison.rightEntry);
            std::cout << ",\"differs\":" << (comparison.differs ? "true" : "false")
                      << ",\"writable\":" << (comparison.writable ? "true" : "false") << '}';
        } else {
            // Differing rows start with "≠ ", others with two spaces, so the keys line up.
            std::cout << (comparison.differs ? "≠ " : "  ") << comparison.key << '\t'
                      << comparison.label << '\t' << comparison.left << '\t' << comparison.right
                      << '\n';
        }
        // Cleared only after a row is printed, since skipped rows leave through continue before
        // this; the separator and the closing bracket depend on it.
        first = false;
    }
    if (json) {
        // With nothing printed the output is "[]" on one line.
        std::cout << (first ? "]\n" : "\n]\n");
    }
}

}  // namespace

// Lists every parameter kvxctl knows from its own table; no port or file is touched.
int Params(const Options& options) {
    const std::vector<ParamInfo> infos = DescribeParameters();
    if (!options.json) {
        for (const ParamInfo& info : infos) {
            std::cout << info.key << '\t' << info.label << '\t' << info.type << '\t' << info.unit
                      << '\t' << RangeText(info) << '\t'
                      << (info.writable ? "writable" : "read-only") << '\n';
        }
        return kDone;
    }
    std::cout << '[';
    for (std::size_t i = 0; i < infos.size(); ++i) {
        std::cout << (i == 0 ? "\n  " : ",\n  ");
        PrintInfoJson(infos[i]);
    }
    // With no parameters at all this still yields a valid, empty array.
    std::cout << "\n]\n";
    return kDone;
}

int Show(const Options& options) {
    if (options.arguments.size() != 1) {
        std::cerr << "kvxctl show: one configuration file, please\n";
        return kUsage;
    }
    // A world of its own without a session: no port is opened and Ctrl-C is not tied to it.
    CliWorld world(options.quiet);
    if (!world.ReadConfigFile(options.arguments.front())) {
        return kIncomplete;
    }
    PrintParameters(std::cout, ListParameters(world.params().blocks, world.params().codec),
                    options.json);
    return kDone;
}

// diff A [B]: a file against a second file, or against the gateway as read.
int Diff(const Options& options) {
    if (options.arguments.empty() || options.arguments.size() > 2) {
        std::cerr << "kvxctl diff: one file (against the gateway) or two files, please\n";
        return kUsage;
    }
    // The --set values change only the first file, the one on the left, never the second file or
    // the gateway.
    const std::optional<std::vector<Assignment>> assignments =
        ParseAssignments(options.assignments, "diff --set");
    if (!assignments) {
        return kUsage;
    }
    DeviceSession session(options);
    CliWorld& world = session.world;
    // The left side is listed before the right is read, since reading the second file replaces the
    // world's blocks.
    const std::optional<std::vector<ParamEntry>> left =
        FileEntries(world, options.arguments.front(), *assignments);
    if (!left) {
        return kIncomplete;
    }
    std::optional<std::vector<ParamEntry>> right;
    if (options.arguments.size() == 2) {
        right = FileEntries(world, options.arguments.back());
        if (!right) {
            return kIncomplete;
        }
    } else {
        // Against the gateway a whole read is needed; a partial one would show unread parameters
        // as differences.
        if (const int status = session.Open(options, Reach::Read); status != kDone) {
            return status;
        }
        if (!world.BlocksComplete()) {
            std::cerr << "kvxctl diff: the read did not bring every parameter\n";
            return kIncomplete;
        }
        right = ListParameters(world.params().blocks, world.params().codec);
    }
    const std::vector<ParamComparison> comparisons = CompareParameters(*left, *right);
    // Without --all only the configuration is compared.
    const CompareScope scope = options.all ? CompareScope::Everything : CompareScope::Configuration;
    PrintComparisons(comparisons, scope, options.json);
    const std::size_t differences = CountDifferences(comparisons, scope);
    if (!options.quiet) {
        std::cerr << "kvxctl diff: " << differences << " parameter(s) differ\n";
    }
    // Any difference gives kIncomplete, so a script can test whether the two sides match by the
    // exit status alone.
    return differences == 0 ? kDone : kIncomplete;
}

// report [FILE]: the commissioning report of a file, or of the gateway after
// a complete read, as HTML.
int Report(const Options& options) {
    if (options.arguments.size() > 1) {
        std::cerr << "kvxctl report: at most one configuration file, please\n";
        return kUsage;
    }
    DeviceSession session(options);
    CliWorld& world = session.world;
    ReportSource source;
    source.toolName = kToolName;
    source.toolVersion = kToolVersion;
    source.createdAt = LocalDateTime();
    // Site, customer, technician and instrument serial come from the options as given, empty when
    // not set.
    source.parties = {options.site, options.customer, options.technician, options.instrumentSerial};
    // From the gateway the report also carries the port, poll address, process readings and
    // connection record; from a file only its name and entries.
    if (options.arguments.empty()) {
        if (const int status = session.Open(options, Reach::Read); status != kDone) {
            return status;
        }
        if (!world.BlocksComplete()) {
            std::cerr << "kvxctl report: the read did not bring every parameter\n";
            return kIncomplete;
        }
        source.port = session.portName();
        source.pollAddress = options.address;
        source.entries = ListParameters(world.params().blocks, world.params().codec);
        // Read only after the whole read was found complete.
        source.readings = ReadProcessReadings(world.params());
        AddConnectionRecord(source, world.params().record);
    } else {
        const std::optional<std::vector<ParamEntry>> entries =
            FileEntries(world, options.arguments.front());
        if (!entries) {
            return kIncomplete;
        }
        source.fileName = options.arguments.front();
        source.entries = *entries;
    }
    const std::string html = CommissioningReportHtml(source);
    // Without -o the HTML goes to standard output and nothing is written to disk.
    if (options.output.empty()) {
        std::cout << html;
        return kDone;
    }
    // The string's bytes are viewed as a byte span for the same writer the read command uses,
    // without a copy.
    const std::string error = WriteOutputFile(
        options.output, std::span(reinterpret_cast<const std::uint8_t*>(html.data()), html.size()));
    if (!error.empty()) {
        std::cerr << "kvxctl report: " << options.output << " not written: " << error << '\n';
        return kIncomplete;
    }
    return kDone;
}

}  // namespace kvx::cli
