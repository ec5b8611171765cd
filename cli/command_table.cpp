// kvxctl's commands, one row each: the name, the usage line, the help and the
// handler, for the dispatch and the help alike.
#include "cli/command_table.h"

#include <iostream>
#include <ostream>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/suggestion.h"
#include "model/tool_identity.h"

namespace kvx::cli {
namespace {

// A command: its name, its usage line, its help (the first line of which the
// list of commands shows) and its handler.
struct Command {
    // Matched exactly against the command word; FindCommand returns the first row that equals it,
    // so two rows with one name would leave the later one unreachable.
    std::string_view name;
    // The usage after "kvxctl ", e.g. "scan [--first N] [--last N]"; the completion script also
    // takes its first word that is not an option or an option's value to decide what the command's
    // arguments complete to.
    std::string_view synopsis;
    // Lines joined by '\n': the list of commands shows only what comes before the first newline,
    // adding " ..." when more follows, while the command's own help prints it whole.
    std::string_view text;
    // A plain function pointer, so a handler in the table may be a lambda only if it captures
    // nothing; its return value is the exit status RunCommand passes on.
    int (*run)(const Options&);
};

// Declared ahead because the table names Help as the handler of "help", while Help itself searches
// the table through FindCommand and PrintUsage.
int Help(const Options& options);

// clang-format off
constexpr Command kCommands[] = {
    {"ports", "ports", "the serial ports, as the window lists them", Ports},
    {"params", "params",
     "every parameter: key, label, type, unit, range (list items with --json),\n"
     "whether writable",
     Params},
    {"show", "show FILE.qcf", "a saved configuration file, every parameter decoded", Show},
    {"scan", "scan [--first N] [--last N]",
     "identify the devices on the loop (addresses 0 to 15)", Scan},
    {"read", "read [-o FILE.qcf]",
     "read every parameter of one gateway; -o saves the 512-byte file as the\n"
     "window's save does",
     Read},
    {"get", "get KEY...",
     "identify one gateway and read only the named parameters (and the units\n"
     "they are in); exit status 1 when one could not be read",
     Get},
    {"set", "set KEY=VALUE...",
     "write parameters as the window's pages do (values as typed there, list\n"
     "items by their text), then print what the device holds. Only what the\n"
     "written commands carry is read first (everything when a list item is\n"
     "set, as the lists depend on other parameters); --json: the\n"
     "write's result, {end, commands_sent, parameters: [{key, label, verdict,\n"
     "wanted, held, reason, response_code}]}, verdict confirmed, differs,\n"
     "unverified, refused, not_answered, invalid or not_sent",
     Set},
    {"download",
     "download FILE.qcf [--address N]... [--set KEY=VALUE]... [--set-address [N]] "
     "[--changed-only] [--verify]",
     "the batch download of a saved file into one gateway, or into each\n"
     "--address given, each command once and every value read back; a gateway\n"
     "keeps its poll address unless --set-address gives it the file's (or N),\n"
     "never one that another device answers at; --changed-only reads the\n"
     "gateway first and writes only what differs; --verify reads it all again\n"
     "and names every parameter that differs; --set KEY=VALUE gives the\n"
     "gateway a value of its own (a tag, a date) instead of the file's;\n"
     "--json: one line per gateway, set's result with its \"address\"",
     Download},
    {"diff", "diff FILE.qcf [FILE2.qcf] [--all] [--set KEY=VALUE]...",
     "a file against the gateway as read, or against a second file: the\n"
     "configured parameters that differ, exit status 0 exactly when none does;\n"
     "identity, read-only values and the poll address, which differ between\n"
     "any two gateways, count only with --all, which also lists equal ones;\n"
     "--set KEY=VALUE: the first file as download --set gave it to a gateway.\n"
     "--json: [{key, label, group, left, right, left_unit, right_unit,\n"
     "left_code, right_code, differs, writable}], values as numbers where\n"
     "they are numbers, null for a side that lacks the parameter",
     Diff},
    {"report",
     "report [FILE.qcf] [-o REPORT.html] [--site TEXT] [--customer TEXT] [--technician NAME] "
     "[--serial-number TEXT]",
     "the commissioning report of the gateway (after a complete read) or of a\n"
     "file, as HTML, the window's content: site, customer and instrument\n"
     "serial, identity, the PV, loop current and percent of range at report\n"
     "time, every parameter with units, note and signature lines with the\n"
     "technician's name (the window also writes it as PDF)",
     Report},
    {"monitor", "monitor [--count N] [--json]",
     "PV, SV, TV, QV, loop current and percent of range as CSV lines, once a\n"
     "second, N lines (10); --json: one object a line, {time_ms, pv, sv, tv,\n"
     "qv, loop_current_ma, percent_of_range}, null for a value not read",
     Monitor},
    {"loop-test", "loop-test MA | loop-test --exit",
     "fix the loop current at MA mA, or return it to normal; --json: {procedure,\n"
     "command, carried_out, response_code, answer}, as zero and trim give it",
     [](const Options& options) { return Procedure(options, false); }},
    {"zero", "zero", "zero the PV at its present value",
     [](const Options& options) { return Procedure(options, true); }},
    {"trim", "trim POINT --measured MA",
     "one correction of the output at POINT mA (4 or 20: the output trims; 8,\n"
     "12 or 16: the fine calibration) with the reference meter's reading; the\n"
     "output stays fixed at the point: read the meter again, repeat while it\n"
     "differs, then loop-test --exit",
     Trim},
    {"modbus",
     "modbus read START [--count N] [--coils|--discrete] | modbus order --dv N [--apply ORDER] "
     "| modbus find --register R [--addresses A-B] [--serial LIST] [--parity LIST] "
     "[--stop-bits LIST] [--keep]",
     "the instrument behind the gateway, read through the gateway's Modbus\n"
     "pass-through tests: N holding registers from START (0 to 65535), a line\n"
     "each as hex, unsigned and signed 16-bit, and each pair from START once\n"
     "as unsigned and signed 32-bit and as a float in the four byte orders,\n"
     "readings that cannot be a measurement marked (NaN, infinite, denormal,\n"
     "beyond 1e9); coils or discrete inputs as bits. An address without a value\n"
     "says why: 非法地址 (the instrument lacks it), 超时 (the instrument did not\n"
     "answer) or the test's status; exit status 1 then. --json: one object a\n"
     "line, {address, outcome, text, test_status, register, signed, hex, pair:\n"
     "{bytes, unsigned, signed, floats: [{type, label, letters, value,\n"
     "measurement, doubt}]}} for registers (pair null on a pair's second\n"
     "register), {address, outcome, text, test_status, bit} for bits; outcome\n"
     "read, illegal_address, timeout, test_failed, send_failed or\n"
     "result_failed, text and test_status null when read, value null for a\n"
     "NaN or infinity. --csv: a header line, then a line per address. order\n"
     "--dv N: device variable N's register pair read raw and shown in the four\n"
     "float byte orders beside the gateway's float format (*) and the variable\n"
     "over HART, naming the one order that can be a measurement; a variable\n"
     "read as input registers (function 4), which the tests cannot read, is\n"
     "decoded by the gateway in each format in turn, the loop current held at\n"
     "its present value, then the original format and the loop current are put\n"
     "back; --apply ORDER (0123, 3210, 1032 or 2301) writes it as the\n"
     "gateway's float format, read back, and reads the variable again.\n"
     "find --register R: the instrument's slave address and line settings\n"
     "found when the gateway hears nothing from it. The gateway's Modbus\n"
     "settings are rewritten while it runs: each try gives the gateway one\n"
     "candidate through the write plan (read back), then reads register R\n"
     "once through a test, until the instrument answers with a value or an\n"
     "exception (an exception is an answer: address and line are right). The\n"
     "gateway's own settings first, then its address on every line setting,\n"
     "then the other addresses of --addresses (1-247); --serial, --parity and\n"
     "--stop-bits list what to try (all: every one; default: the gateway's).\n"
     "Progress and the time left on standard error, Ctrl-C stops; the\n"
     "gateway's own settings are put back unless --keep keeps those found;\n"
     "exit status 1 when nothing answered or they could not be put back.\n"
     "--json: {end, register, found: {address, baud, parity, stop_bits},\n"
     "answer, value, exception, tries, candidates, line_time_ms, original,\n"
     "settings}; end found, not_found, stopped, not_read, write_failed or\n"
     "gateway_failed, answer answered or exception, settings kept,\n"
     "unchanged, restored or not_restored",
     Modbus},
    {"help", "help [COMMAND]",
     "the list of commands, or one command's help: its options and what\n"
     "--json prints (as COMMAND --help)",
     Help},
};
// clang-format on

void PrintUsage(const Command* command, std::ostream& out) {
    // One command's full help: the synopsis with " [options]", the whole text, then the options of
    // that command, e.g. "usage: kvxctl scan [--first N] [--last N] [options]".
    if (command != nullptr) {
        out << "usage: kvxctl " << command->synopsis << " [options]\n\n"
            << command->text << "\n\n"
            << OptionsText(command->name);
        return;
    }
    // nullptr (no command, or a name that matched no row) gives the list of every row followed by
    // the options common to all.
    out << "usage: kvxctl <command> [options]\n\ncommands:\n";
    for (const Command& each : kCommands) {
        // For "read" the summary is the text up to the first newline ("...saves the 512-byte file
        // as the") plus " ..."; for "ports", find gives npos, substr takes the whole text and
        // nothing is added.
        out << "  " << each.synopsis << "\n      " << each.text.substr(0, each.text.find('\n'))
            << (each.text.find('\n') == std::string_view::npos ? "" : " ...") << '\n';
    }
    out << '\n' << OptionsText();
}

// In table order; DidYouMean compares an unknown name against these.
std::vector<std::string_view> CommandNames() {
    std::vector<std::string_view> names;
    for (const Command& each : kCommands) {
        names.push_back(each.name);
    }
    return names;
}

// A linear search of the fixed table; nullptr when no row matches, which includes an empty name.
const Command* FindCommand(std::string_view name) {
    for (const Command& each : kCommands) {
        if (each.name == name) {
            return &each;
        }
    }
    return nullptr;
}

int Help(const Options& options) {
    // help takes at most one argument; two or more is a usage error instead of several helps.
    if (options.arguments.size() > 1) {
        std::cerr << "kvxctl help: one command, please\n";
        return kUsage;
    }
    // A bare "help" prints the list to standard output and succeeds, unlike a bare "kvxctl", which
    // RunCommand sends to standard error as a usage error.
    if (options.arguments.empty()) {
        PrintUsage(nullptr, std::cout);
        return kDone;
    }
    const std::string& name = options.arguments.front();
    const Command* command = FindCommand(name);
    if (command == nullptr) {
        // Whatever DidYouMean returns for the unknown name and all the command names is printed
        // directly after the name.
        std::cerr << "kvxctl help: unknown command " << name << DidYouMean(name, CommandNames())
                  << '\n';
        return kUsage;
    }
    // Same output as "kvxctl COMMAND --help", since both call PrintUsage with the found row.
    PrintUsage(command, std::cout);
    return kDone;
}

}  // namespace

// Copies the three text fields of each row, not the handler, so the manual page and the completion
// script see the commands in table order without reaching the table itself.
std::vector<CommandDescription> CommandDescriptions() {
    std::vector<CommandDescription> commands;
    for (const Command& each : kCommands) {
        commands.push_back({each.name, each.synopsis, each.text});
    }
    return commands;
}

int RunCommand(const Options& options) {
    // Looked up before the flags so that --help can show one command's help; a nullptr here is
    // checked only after --version and --help.
    const Command* command = FindCommand(options.command);
    // --version comes before everything else, even a missing or unknown command, and succeeds.
    if (options.version) {
        std::cout << "kvxctl " << kToolVersion << " (" << kToolName << ")\n";
        return kDone;
    }
    // With --help the named command's help is printed; with no command or an unknown one, command
    // is nullptr and the whole list is printed instead, still with success.
    if (options.help) {
        PrintUsage(command, std::cout);
        return kDone;
    }
    // Neither a command nor --help/--version: the list goes to standard error and the status is
    // kUsage.
    if (options.command.empty()) {
        PrintUsage(nullptr, std::cerr);
        return kUsage;
    }
    // An unknown name is a usage error, with any suggestion and a pointer to the help.
    if (command == nullptr) {
        std::cerr << "kvxctl: unknown command " << options.command
                  << DidYouMean(options.command, CommandNames()) << " (kvxctl --help)\n";
        return kUsage;
    }
    // Only download loops over several gateways; for any other command a repeated --address is
    // refused before its handler runs.
    if (options.addresses.size() > 1 && options.command != "download") {
        std::cerr << "kvxctl " << options.command << ": one --address, please\n";
        return kUsage;
    }
    // The handler's return value becomes the exit status.
    return command->run(options);
}

}  // namespace kvx::cli
