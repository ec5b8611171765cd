// kvxctl: the configuration tool from a shell, on the same engine, model and
// communication layers as the window.
#include <charconv>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_output.h"
#include "cli/cli_world.h"
#include "comm/port_list.h"
#include "model/param_keys.h"
#include "model/param_list.h"
#include "model/param_table.h"
#include "sim/demo_gateway.h"

namespace kvx::cli {
namespace {

// Exit statuses.
constexpr int kDone = 0;
constexpr int kIncomplete = 1;  // refused, or a read that did not bring everything
constexpr int kUsage = 2;
constexpr int kNoDevice = 3;  // no port, no device, communication lost

constexpr std::int32_t kLastPollAddress = 15;

constexpr const char* kUsageText = R"(usage: kvxctl <command> [options]

commands:
  ports                 the serial ports, as the window lists them
  params                every parameter: key, label, type, whether writable
  show FILE.qcf         a saved configuration file, every parameter decoded
  scan                  identify the devices on the loop (addresses 0 to 15)
  read [-o FILE.qcf]    read every parameter of one gateway; -o saves the
                        512-byte file as the window's save does
  get KEY...            read one gateway and print the named parameters

options:
  --port PATH           the serial port (or the environment's KVX_PORT)
  --address N           the gateway's poll address (0)
  --first N, --last N   the addresses scan searches (0 and 15)
  --demo                a simulated gateway in this process instead of a port
  --json                data as JSON: stable keys, numbers as numbers
  --quiet               no progress and log lines on standard error
  --help                this text

exit status: 0 done, 1 refused or incomplete, 2 usage, 3 no port or device
)";

struct Options {
    std::string command;
    std::vector<std::string> arguments;
    std::string port;
    std::int32_t address = 0;
    std::int32_t first = 0;
    std::int32_t last = kLastPollAddress;
    std::string output;
    bool demo = false;
    bool json = false;
    bool quiet = false;
    bool help = false;
};

std::optional<std::int32_t> PollAddress(std::string_view text) {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0 ||
        value > kLastPollAddress) {
        return std::nullopt;
    }
    return value;
}

// False, with the reason on standard error, for arguments kvxctl cannot take.
bool ParseArguments(std::span<char* const> args, Options& options) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        const auto value = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= args.size()) {
                std::cerr << "kvxctl: " << arg << " needs a value\n";
                return std::nullopt;
            }
            return std::string_view(args[++i]);
        };
        const auto address = [&](std::int32_t& target) {
            const std::optional<std::string_view> text = value();
            const std::optional<std::int32_t> parsed = text ? PollAddress(*text) : std::nullopt;
            if (text && !parsed) {
                std::cerr << "kvxctl: " << arg << ": not a poll address 0 to 15: " << *text << '\n';
            }
            target = parsed.value_or(target);
            return parsed.has_value();
        };
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--quiet" || arg == "-q") {
            options.quiet = true;
        } else if (arg == "--demo") {
            options.demo = true;
        } else if (arg == "--port") {
            const std::optional<std::string_view> text = value();
            if (!text) {
                return false;
            }
            options.port = *text;
        } else if (arg == "-o" || arg == "--output") {
            const std::optional<std::string_view> text = value();
            if (!text) {
                return false;
            }
            options.output = *text;
        } else if (arg == "--address") {
            if (!address(options.address)) {
                return false;
            }
        } else if (arg == "--first") {
            if (!address(options.first)) {
                return false;
            }
        } else if (arg == "--last") {
            if (!address(options.last)) {
                return false;
            }
        } else if (arg.starts_with("-") && arg.size() > 1) {
            std::cerr << "kvxctl: unknown option " << arg << '\n';
            return false;
        } else if (options.command.empty()) {
            options.command = arg;
        } else {
            options.arguments.emplace_back(arg);
        }
    }
    return true;
}

const char* TypeName(std::uint32_t type) {
    switch (type) {
        case kTypeUnsigned:
            return "integer";
        case kTypeFloat:
            return "number";
        case kTypeEnum:
            return "list";
        default:
            return "text";
    }
}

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
    }
    return kDone;
}

int Params(const Options& options) {
    const std::span<const ParamBinding> rows = ParamRows();
    if (options.json) {
        std::cout << '[';
    }
    bool first = true;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const std::string key = ParamKey(row);
        if (key.empty()) {
            continue;
        }
        const ParamBinding& binding = rows[row];
        if (options.json) {
            std::cout << (first ? "\n  " : ",\n  ") << "{\"key\":" << JsonString(key)
                      << ",\"label\":" << JsonString(binding.label)
                      << ",\"group\":" << binding.group
                      << ",\"type\":" << JsonString(TypeName(binding.type))
                      << ",\"writable\":" << (binding.readOnly ? "false" : "true") << '}';
        } else {
            std::cout << key << '\t' << binding.label << '\t' << TypeName(binding.type)
                      << (binding.readOnly ? "\tread-only" : "\twritable") << '\n';
        }
        first = false;
    }
    if (options.json) {
        std::cout << "\n]\n";
    }
    return kDone;
}

int Show(const Options& options) {
    if (options.arguments.size() != 1) {
        std::cerr << "kvxctl show: one configuration file, please\n";
        return kUsage;
    }
    CliWorld world(options.quiet);
    if (!world.files().ReadConfigFile(options.arguments.front())) {
        return kIncomplete;
    }
    PrintParameters(std::cout, ListParameters(world.params().blocks, world.params().codec),
                    options.json);
    return kDone;
}

// Opens the port the options name: the demo gateway's, --port, or KVX_PORT.
bool OpenPort(const Options& options, CliWorld& world, std::unique_ptr<sim::DemoGateway>& demo) {
    std::string port = options.port;
    if (options.demo) {
        demo = std::make_unique<sim::DemoGateway>();
        std::string error;
        if (!demo->Start(error)) {
            std::cerr << "kvxctl: no demo gateway: " << error << '\n';
            return false;
        }
        port = demo->portPath();
    } else if (port.empty()) {
        const char* fromEnvironment = std::getenv("KVX_PORT");
        port = fromEnvironment != nullptr ? fromEnvironment : "";
    }
    if (port.empty()) {
        std::cerr << "kvxctl: no port: give --port PATH, KVX_PORT or --demo\n";
        return false;
    }
    return world.OpenPort(port);
}

int Scan(const Options& options) {
    if (options.first > options.last) {
        std::cerr << "kvxctl scan: --first is above --last\n";
        return kUsage;
    }
    CliWorld world(options.quiet);
    std::unique_ptr<sim::DemoGateway> demo;
    if (!OpenPort(options, world, demo)) {
        return kNoDevice;
    }
    std::vector<std::string> tags;
    const std::vector<std::int32_t> found = world.Scan(options.first, options.last, tags);
    if (options.json) {
        std::cout << '[';
        for (std::size_t i = 0; i < found.size(); ++i) {
            std::cout << (i == 0 ? "\n  " : ",\n  ") << "{\"address\":" << found[i]
                      << ",\"tag\":" << JsonString(tags[i]) << '}';
        }
        std::cout << (found.empty() ? "]\n" : "\n]\n");
    } else {
        for (std::size_t i = 0; i < found.size(); ++i) {
            std::cout << found[i] << '\t' << tags[i] << '\n';
        }
    }
    return found.empty() ? kNoDevice : kDone;
}

// read and get: the initial read of one gateway, then the parameters.
int Read(const Options& options, bool named) {
    if (named == options.arguments.empty() || (!named && !options.arguments.empty())) {
        std::cerr << (named ? "kvxctl get: name the parameters, e.g. tag pv.upper\n"
                            : "kvxctl read: no arguments besides the options\n");
        return kUsage;
    }
    std::vector<std::size_t> rows;
    for (const std::string& key : options.arguments) {
        const std::optional<std::size_t> row = RowOfKey(key);
        if (!row) {
            std::cerr << "kvxctl get: no parameter " << key << " (kvxctl params lists them)\n";
            return kUsage;
        }
        rows.push_back(*row);
    }
    CliWorld world(options.quiet);
    std::unique_ptr<sim::DemoGateway> demo;
    if (!OpenPort(options, world, demo)) {
        return kNoDevice;
    }
    if (!world.Connect(options.address)) {
        std::cerr << "kvxctl: no device answers at poll address " << options.address << '\n';
        return kNoDevice;
    }
    const bool complete = world.BlocksComplete();
    std::vector<ParamEntry> entries = ListParameters(world.params().blocks, world.params().codec);
    if (named) {
        std::vector<ParamEntry> chosen;
        for (const std::size_t row : rows) {
            for (const ParamEntry& entry : entries) {
                if (entry.row == row) {
                    chosen.push_back(entry);
                }
            }
        }
        entries = std::move(chosen);
    }
    PrintParameters(std::cout, entries, options.json);
    if (!complete) {
        std::cerr << "kvxctl: the read did not bring every parameter"
                  << (options.output.empty() ? "" : "; no file saved") << '\n';
        return kIncomplete;
    }
    if (!options.output.empty() && !world.files().WriteConfigFile(options.output)) {
        return kIncomplete;
    }
    return kDone;
}

int Run(const Options& options) {
    if (options.help || options.command.empty()) {
        std::cout << kUsageText;
        return options.help ? kDone : kUsage;
    }
    if (options.command == "ports") {
        return Ports(options);
    }
    if (options.command == "params") {
        return Params(options);
    }
    if (options.command == "show") {
        return Show(options);
    }
    if (options.command == "scan") {
        return Scan(options);
    }
    if (options.command == "read") {
        return Read(options, false);
    }
    if (options.command == "get") {
        return Read(options, true);
    }
    std::cerr << "kvxctl: unknown command " << options.command << " (kvxctl --help)\n";
    return kUsage;
}

}  // namespace
}  // namespace kvx::cli

int main(int argc, char** argv) {
    kvx::cli::Options options;
    if (!kvx::cli::ParseArguments(std::span<char* const>(argv + 1, argv + argc), options)) {
        return kvx::cli::kUsage;
    }
    return kvx::cli::Run(options);
}
