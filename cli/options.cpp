/*
 * Turns the command line into an Options value, driven by the single constant table kOptionSpecs.
 * Each spec names a long and an optional short form, what follows it, its help text, an apply
 * function that stores the value, and the commands it belongs to. ParseArguments walks the
 * arguments: plain words become the command and then its arguments, and each option is looked up
 * with FindOption, given its value and handed to apply. OptionsText and OptionsOf filter the same
 * table through IsFor, so an option added to the table is parsed and described together. Every
 * refusal is reported on standard error and by a false return.
 */
#include "cli/options.h"

#include <array>
#include <charconv>
#include <iostream>
#include <sstream>

#include "cli/exit_status.h"
#include "cli/suggestion.h"
#include "model/number_text.h"

namespace kvx::cli {
namespace {

// What an option takes after its name ("--port PATH" or "--port=PATH").
enum class Takes : std::uint8_t {
    // A plain flag: apply receives an empty value, and "--name=VALUE" is refused for it.
    Nothing,
    // The value comes after '=', or else from the next argument, which is taken whatever it looks
    // like.
    Value,
    // --set-address: a poll address when one follows, else nothing.
    OptionalAddress,
};

// Applies an option's value; false with the reason on standard error.
using Apply = bool (*)(Options& options, std::string_view value);

// One row of the option table; ParseArguments, OptionsText and OptionsOf all read these rows, and
// the table's order is the order help and descriptions list them in.
struct OptionSpec {
    std::string_view name;
    // Matched only as the two-character form "-x", or "-x=VALUE".
    char shortName;  // '\0' for none
    Takes takes;
    // Printed after the names in the help and in the "needs" message when a value is missing.
    std::string_view valueName;
    std::string_view help;
    // Called once per occurrence, with an empty value for Takes::Nothing and for OptionalAddress
    // when nothing suitable follows.
    Apply apply;
    // The commands it is for, separated by blanks; empty for every command.
    std::string_view commands = {};
};

// Shared by the options that take a poll address; target is written only when PollAddress accepts
// the text, so a refused value leaves the earlier setting in place.
bool Address(std::string_view option, std::string_view text, std::int32_t& target) {
    const std::optional<std::int32_t> parsed = PollAddress(text);
    if (!parsed) {
        std::cerr << "kvxctl: " << option << ": not a poll address 0 to 15: " << text << '\n';
        return false;
    }
    target = *parsed;
    return true;
}

// --addresses: "A-B" or "A", within the instrument's slave addresses.
bool SlaveAddresses(std::string_view text, Options& options) {
    // Without a dash, substr(0, npos) is the whole text and last repeats first: "7" gives 7 to 7,
    // "5-9" gives 5 to 9.
    const std::size_t dash = text.find('-');
    const std::optional<std::int64_t> first = StrictInteger(text.substr(0, dash), 1, 247);
    const std::optional<std::int64_t> last =
        dash == std::string_view::npos ? first : StrictInteger(text.substr(dash + 1), 1, 247);
    // StrictInteger holds each end to 1..247; a reversed range such as "9-5" is refused here as
    // well.
    if (!first || !last || *first > *last) {
        std::cerr << "kvxctl: --addresses: not a range of slave addresses within 1-247: " << text
                  << '\n';
        return false;
    }
    // Both ends are stored only after both parsed, so a refused --addresses keeps the previous
    // range.
    options.firstSlave = static_cast<std::uint32_t>(*first);
    options.lastSlave = static_cast<std::uint32_t>(*last);
    return true;
}

// clang-format off
constexpr std::array kOptionSpecs = {
    OptionSpec{"--port", 'p', Takes::Value, "PATH",
               "the serial port (or the environment's KVX_PORT)",
               [](Options& o, std::string_view v) { o.port = v; return true; }},
    OptionSpec{"--address", 'a', Takes::Value, "N",
               "the gateway's poll address (0); download takes several",
               [](Options& o, std::string_view v) {
                   // address keeps the last one given, while addresses collects every one in
                   // order: "-a 1 -a 2" leaves address 2 and addresses {1, 2}.
                   if (!Address("--address", v, o.address)) {
                       return false;
                   }
                   o.addresses.push_back(o.address);
                   return true;
               }},
    OptionSpec{"--demo", '\0', Takes::Nothing, "",
               "a simulated gateway in this process instead of a port",
               [](Options& o, std::string_view) { o.demo = true; return true; }},
    OptionSpec{"--json", 'j', Takes::Nothing, "",
               "data as JSON: stable keys, numbers as numbers",
               [](Options& o, std::string_view) { o.json = true; return true; }},
    OptionSpec{"--output", 'o', Takes::Value, "FILE",
               "read: save the configuration; report: the HTML file",
               [](Options& o, std::string_view v) { o.output = v; return true; },
               "read report"},
    OptionSpec{"--quiet", 'q', Takes::Nothing, "",
               "no progress and log lines on standard error",
               [](Options& o, std::string_view) { o.quiet = true; return true; }},
    OptionSpec{"--trace", '\0', Takes::Value, "FILE",
               "every frame on the line written to FILE as text",
               [](Options& o, std::string_view v) { o.trace = v; return true; }},
    OptionSpec{"--all", '\0', Takes::Nothing, "",
               "diff: every parameter, identity and poll address too",
               [](Options& o, std::string_view) { o.all = true; return true; },
               "diff"},
    OptionSpec{"--changed-only", '\0', Takes::Nothing, "",
               "download: write only what differs from the gateway",
               [](Options& o, std::string_view) { o.changedOnly = true; return true; },
               "download"},
    OptionSpec{"--verify", '\0', Takes::Nothing, "",
               "download: read everything again and name what differs",
               [](Options& o, std::string_view) { o.verify = true; return true; },
               "download"},
    OptionSpec{"--set-address", '\0', Takes::OptionalAddress, "[N]",
               "download: give the gateway the file's poll address, or N",
               [](Options& o, std::string_view v) {
                   // The value is empty when nothing that PollAddress accepts follows
                   // --set-address, or for "--set-address="; kAddressFromFile then stands for the
                   // file's own address.
                   if (v.empty()) {
                       o.setAddress = kAddressFromFile;
                       return true;
                   }
                   std::int32_t address = 0;
                   if (!Address("--set-address", v, address)) {
                       return false;
                   }
                   o.setAddress = address;
                   return true;
               },
               "download"},
    OptionSpec{"--set", '\0', Takes::Value, "KEY=VALUE",
               "download, diff: a value this gateway has instead of the file's",
               [](Options& o, std::string_view v) { o.assignments.emplace_back(v); return true; },
               "download diff"},
    OptionSpec{"--first", '\0', Takes::Value, "N",
               "scan: the first poll address asked (0)",
               [](Options& o, std::string_view v) { return Address("--first", v, o.first); },
               "scan"},
    OptionSpec{"--last", '\0', Takes::Value, "N",
               "scan: the last poll address asked (15)",
               [](Options& o, std::string_view v) { return Address("--last", v, o.last); },
               "scan"},
    OptionSpec{"--count", '\0', Takes::Value, "N",
               "monitor: lines, modbus read: addresses (10 each)",
               [](Options& o, std::string_view v) {
                   // The bounds are checked before the cast so that it fits std::int32_t;
                   // comparing with the cast refuses fractions, since 2.5 casts to 2.
                   const std::optional<double> count = StrictNumber(v);
                   if (!count || *count < 1 || *count > 1e6 ||
                       *count != static_cast<std::int32_t>(*count)) {
                       std::cerr << "kvxctl: --count: not a count of lines or addresses\n";
                       return false;
                   }
                   o.count = static_cast<std::int32_t>(*count);
                   return true;
               },
               "monitor modbus"},
    OptionSpec{"--coils", '\0', Takes::Nothing, "",
               "modbus read: coils (function 1), not registers",
               [](Options& o, std::string_view) { o.coils = true; return true; },
               "modbus"},
    OptionSpec{"--discrete", '\0', Takes::Nothing, "",
               "modbus read: discrete inputs (function 2)",
               [](Options& o, std::string_view) { o.discrete = true; return true; },
               "modbus"},
    OptionSpec{"--csv", '\0', Takes::Nothing, "",
               "modbus read: CSV, a header line then a line per address",
               [](Options& o, std::string_view) { o.csv = true; return true; },
               "modbus"},
    OptionSpec{"--dv", '\0', Takes::Value, "N",
               "modbus order: the device variable (0 to 5) whose registers are judged",
               [](Options& o, std::string_view v) {
                   // StrictInteger holds it to 0..5, the range the modbus order command's --dv
                   // takes.
                   const std::optional<std::int64_t> n = StrictInteger(v, 0, 5);
                   if (!n) {
                       std::cerr << "kvxctl: --dv: not a device variable 0 to 5: " << v << '\n';
                       return false;
                   }
                   o.deviceVariable = static_cast<std::int32_t>(*n);
                   return true;
               },
               "modbus"},
    OptionSpec{"--apply", '\0', Takes::Value, "ORDER",
               "modbus order: give the gateway this float byte order (0123, 3210, 1032 "
               "or 2301)",
               [](Options& o, std::string_view v) { o.applyOrder = v; return true; },
               "modbus"},
    OptionSpec{"--register", '\0', Takes::Value, "R",
               "modbus find: the holding register (0 to 65535) each try reads",
               [](Options& o, std::string_view v) {
                   // StrictInteger holds it to the 16-bit register range 0..65535.
                   const std::optional<std::int64_t> r = StrictInteger(v, 0, 65535);
                   if (!r) {
                       std::cerr << "kvxctl: --register: not a register 0 to 65535: " << v << '\n';
                       return false;
                   }
                   o.registerAddress = static_cast<std::int32_t>(*r);
                   return true;
               },
               "modbus"},
    OptionSpec{"--addresses", '\0', Takes::Value, "A-B",
               "modbus find: the slave addresses to try (1-247)",
               [](Options& o, std::string_view v) { return SlaveAddresses(v, o); },
               "modbus"},
    OptionSpec{"--serial", '\0', Takes::Value, "LIST",
               "modbus find: the baud rates to try (9600,19200 or all; the gateway's)",
               [](Options& o, std::string_view v) { o.bauds = v; return true; },
               "modbus"},
    OptionSpec{"--parity", '\0', Takes::Value, "LIST",
               "modbus find: the parities to try (none,odd,even or all; the gateway's)",
               [](Options& o, std::string_view v) { o.parities = v; return true; },
               "modbus"},
    OptionSpec{"--stop-bits", '\0', Takes::Value, "LIST",
               "modbus find: the stop bits to try (1,2 or all; the gateway's)",
               [](Options& o, std::string_view v) { o.stopBits = v; return true; },
               "modbus"},
    OptionSpec{"--keep", '\0', Takes::Nothing, "",
               "modbus find: the gateway keeps the settings found",
               [](Options& o, std::string_view) { o.keep = true; return true; },
               "modbus"},
    OptionSpec{"--exit", '\0', Takes::Nothing, "",
               "loop-test: return the loop current to normal",
               [](Options& o, std::string_view) { o.exitLoopTest = true; return true; },
               "loop-test"},
    OptionSpec{"--measured", '\0', Takes::Value, "MA",
               "trim: the reference meter's reading",
               [](Options& o, std::string_view v) {
                   // Assigned before the check, so a refused reading also clears any earlier
                   // --measured.
                   o.measured = StrictNumber(v);
                   if (!o.measured) {
                       std::cerr << "kvxctl: --measured: not a current in mA\n";
                       return false;
                   }
                   return true;
               },
               "trim"},
    OptionSpec{"--site", '\0', Takes::Value, "TEXT",
               "report: where the gateway is installed",
               [](Options& o, std::string_view v) { o.site = v; return true; },
               "report"},
    OptionSpec{"--customer", '\0', Takes::Value, "TEXT",
               "report: whom the gateway is commissioned for",
               [](Options& o, std::string_view v) { o.customer = v; return true; },
               "report"},
    OptionSpec{"--technician", '\0', Takes::Value, "NAME",
               "report: who commissioned it, on the signature line",
               [](Options& o, std::string_view v) { o.technician = v; return true; },
               "report"},
    OptionSpec{"--serial-number", '\0', Takes::Value, "TEXT",
               "report: the instrument's serial number",
               [](Options& o, std::string_view v) { o.instrumentSerial = v; return true; },
               "report"},
    OptionSpec{"--help", 'h', Takes::Nothing, "",
               "this text; after a command, that command's",
               [](Options& o, std::string_view) { o.help = true; return true; }},
    OptionSpec{"--version", '\0', Takes::Nothing, "",
               "kvxctl's version",
               [](Options& o, std::string_view) { o.version = true; return true; }},
};
// clang-format on

const OptionSpec* FindOption(std::string_view name) {
    // A linear search in table order, first match winning: a long name must match exactly, and a
    // short one only as "-x" against a spec whose shortName is set, so "-p" finds --port.
    for (const OptionSpec& option : kOptionSpecs) {
        const bool isShort = name.size() == 2 && name[0] == '-' && option.shortName != '\0' &&
                             name[1] == option.shortName;
        if (option.name == name || isShort) {
            return &option;
        }
    }
    return nullptr;
}

// Only long names are listed; these are the candidates DidYouMean picks a suggestion from.
std::vector<std::string_view> OptionNames() {
    std::vector<std::string_view> names;
    for (const OptionSpec& option : kOptionSpecs) {
        names.push_back(option.name);
    }
    return names;
}

// An empty command asks for every option, and an empty commands list marks an option for every
// command. Otherwise commands is split at blanks and compared word by word: for "download diff"
// and command "diff", "download" fails, the rest is "diff", and it matches. Whole words only, so
// "mod" never matches "modbus".
bool IsFor(const OptionSpec& option, std::string_view command) {
    if (command.empty() || option.commands.empty()) {
        return true;
    }
    std::string_view rest = option.commands;
    while (!rest.empty()) {
        const std::size_t blank = rest.find(' ');
        if (rest.substr(0, blank) == command) {
            return true;
        }
        // After the last word no blank is left, and emptying rest ends the loop.
        rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    }
    return false;
}

}  // namespace

// Builds the whole help section in a string stream: one line per option that IsFor passes, then
// the exit statuses wrapped to 79 characters.
std::string OptionsText(std::string_view command) {
    std::ostringstream text;
    text << "options (--name VALUE or --name=VALUE; -- ends them):\n";
    for (const OptionSpec& option : kOptionSpecs) {
        if (!IsFor(option, command)) {
            continue;
        }
        // The names column is either "-p, --port" or four blanks and the long name, so long names
        // line up whether or not a short form exists ("-p, " is four characters).
        std::string names = option.shortName != '\0' ? std::string("-") + option.shortName + ", " +
                                                           std::string(option.name)
                                                     : "    " + std::string(option.name);
        if (!option.valueName.empty()) {
            names += " " + std::string(option.valueName);
        }
        text << "  " << names;
        // Help text starts at column 24 of the names: "-p, --port PATH" is 15 characters and gets
        // 9 blanks; names of 24 characters or more get a single blank.
        text << std::string(names.size() < 24 ? 24 - names.size() : 1, ' ') << option.help << '\n';
    }
    // The statuses in lines of at most 79 characters.
    text << '\n';
    // Items follow "exit status:" with a blank between them. The 2 added to the length reserves
    // room for that blank and the comma, and an item that would pass 79 starts a new line without
    // a leading blank.
    std::string line = "exit status:";
    for (const ExitStatusMeaning& each : kExitStatusMeanings) {
        const std::string item = std::to_string(each.status) + " " + std::string(each.meaning);
        // The last entry is found by address, and it alone is left without a trailing comma.
        const bool last = &each == &kExitStatusMeanings[std::size(kExitStatusMeanings) - 1];
        if (line.size() + item.size() + 2 > 79) {
            text << line << '\n';
            line = item;
        } else {
            line += " " + item;
        }
        line += last ? "" : ",";
    }
    text << line << '\n';
    return text.str();
}

// The same filter as OptionsText; forEveryCommand is true exactly when the spec's commands list is
// empty.
std::vector<OptionDescription> OptionsOf(std::string_view command) {
    std::vector<OptionDescription> options;
    for (const OptionSpec& option : kOptionSpecs) {
        if (IsFor(option, command)) {
            options.push_back({option.name, option.shortName, option.valueName, option.help,
                               option.commands.empty()});
        }
    }
    return options;
}

// std::from_chars refuses empty text, a leading '+' or blank, and leaves "3x" with an end short of
// the text; "-1" parses but fails the range check, so only the digits of 0 to 15 pass.
std::optional<std::int32_t> PollAddress(std::string_view text) {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0 ||
        value > kLastPollAddress) {
        return std::nullopt;
    }
    return value;
}

bool ParseArguments(std::span<const std::string> args, Options& options) {
    // Set by "--"; from then on every argument is a word, even one starting with '-'.
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // "-" is an argument, not an option; after "--" nothing is an option.
        if (optionsEnded || arg == "-" || !arg.starts_with('-')) {
            // The first word is the command and later ones are its arguments, so options may come
            // before or after the command.
            if (options.command.empty()) {
                options.command = arg;
            } else {
                options.arguments.emplace_back(arg);
            }
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // --name=VALUE, and -n=VALUE for a short name.
        const bool shortWithValue = arg.size() > 2 && arg[1] != '-' && arg[2] == '=';
        const std::size_t equals = arg.starts_with("--") ? arg.find('=')
                                   : shortWithValue      ? 2
                                                         : std::string_view::npos;
        // With npos, substr keeps the whole argument as the name.
        const std::string_view name = arg.substr(0, equals);
        const OptionSpec* option = FindOption(name);
        if (option == nullptr) {
            std::cerr << "kvxctl: unknown option " << name << DidYouMean(name, OptionNames())
                      << '\n';
            return false;
        }
        std::string_view value;
        if (equals != std::string_view::npos) {
            // A flag given with '=' is refused even when the value after '=' is empty.
            if (option->takes == Takes::Nothing) {
                std::cerr << "kvxctl: " << option->name << " takes no value\n";
                return false;
            }
            value = arg.substr(equals + 1);
        } else if (option->takes == Takes::Value) {
            // A value option as the last argument has nothing to take.
            if (i + 1 >= args.size()) {
                std::cerr << "kvxctl: " << option->name << " needs " << option->valueName << '\n';
                return false;
            }
            // The next argument becomes the value whatever it is, so "--port -q" sets port to
            // "-q".
            value = args[++i];
        } else if (option->takes == Takes::OptionalAddress && i + 1 < args.size() &&
                   PollAddress(args[i + 1])) {
            // The next argument is taken only when it parses as a poll address 0 to 15:
            // "--set-address 3" takes "3", while in "--set-address download" the word stays the
            // command.
            value = args[++i];
        }
        // Apply runs with whatever value was found, empty when none was taken; the first refusal
        // ends parsing with options only partly filled.
        if (!option->apply(options, value)) {
            return false;
        }
    }
    // True also when no command was given; the caller deals with an empty command.
    return true;
}

}  // namespace kvx::cli
