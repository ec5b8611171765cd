#include "cli/options.h"

#include <charconv>
#include <iostream>

#include "model/number_text.h"

namespace kvx::cli {

const char* const kOptionsText = R"(options:
  --port PATH           the serial port (or the environment's KVX_PORT)
  --address N           the gateway's poll address (0)
  --demo                a simulated gateway in this process instead of a port
  --json                data as JSON: stable keys, numbers as numbers
  --measured MA         trim: the reference meter's reading
  --quiet               no progress and log lines on standard error
  --trace FILE          every frame on the line written to FILE as text
  --help                this text; after a command, that command's
  --version             kvxctl's version

exit status: 0 done, 1 refused or incomplete, 2 usage, 3 no port or device,
130 interrupted
)";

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
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--quiet" || arg == "-q") {
            options.quiet = true;
        } else if (arg == "--demo") {
            options.demo = true;
        } else if (arg == "--verify") {
            options.verify = true;
        } else if (arg == "--all") {
            options.all = true;
        } else if (arg == "--changed-only") {
            options.changedOnly = true;
        } else if (arg == "--exit") {
            options.exitLoopTest = true;
        } else if (arg == "--count") {
            const std::optional<std::string_view> text = value();
            const std::optional<double> count = text ? StrictNumber(*text) : std::nullopt;
            if (!count || *count < 1 || *count > 1e6 ||
                *count != static_cast<std::int32_t>(*count)) {
                std::cerr << "kvxctl: --count: not a count of lines\n";
                return false;
            }
            options.count = static_cast<std::int32_t>(*count);
        } else if (arg == "--measured") {
            const std::optional<std::string_view> text = value();
            options.measured = text ? StrictNumber(*text) : std::nullopt;
            if (!options.measured) {
                std::cerr << "kvxctl: --measured: not a current in mA\n";
                return false;
            }
        } else if (arg == "--port") {
            const std::optional<std::string_view> text = value();
            if (!text) {
                return false;
            }
            options.port = *text;
        } else if (arg == "--trace") {
            const std::optional<std::string_view> text = value();
            if (!text) {
                return false;
            }
            options.trace = *text;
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
            options.addresses.push_back(options.address);
        } else if (arg == "--set-address") {
            // The file's poll address, or the one that follows.
            const std::optional<std::int32_t> given =
                i + 1 < args.size() ? PollAddress(args[i + 1]) : std::nullopt;
            options.setAddress = given.value_or(kAddressFromFile);
            i += given ? 1 : 0;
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

}  // namespace kvx::cli
