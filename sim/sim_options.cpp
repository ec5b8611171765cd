#include "sim/sim_options.h"

#include <charconv>
#include <cstddef>
#include <cstdio>
#include <string_view>
#include <utility>

namespace kvx::sim {

const char* const kSimUsage =
    "usage: kvx-gateway-sim [--devices N] [--address A] [--device-revision R]\n"
    "                       [--hart-revision 5|6|7] [--write-protect]\n"
    "                       [--no-device-specific] [FAULT...] [--link PATH]\n"
    "                       [--verbose]\n"
    "       kvx-gateway-sim --replay FILE [--link PATH] [--verbose]\n"
    "Serves simulated KVX-2208 gateways, or the replies of a recorded trace, on a\n"
    "pseudo-terminal and prints its path.\n"
    "  --devices N          gateways on the loop, 1..16 (1)\n"
    "  --address A          poll address of the first one; the others follow (0)\n"
    "  --device-revision R  1 (commands 129..134) or 2 (190..195) (2)\n"
    "  --hart-revision V    universal command revision 5, 6 or 7 (7)\n"
    "  --write-protect      refuse every write with response code 7\n"
    "  --no-device-specific answer 64 (not implemented) to the gateway's own\n"
    "                       commands, 128 and up; universal and common-practice\n"
    "                       commands are answered as usual\n"
    "  --replay FILE        no gateways: answer each request with the next reply\n"
    "                       recorded for it in the trace FILE, the last one again\n"
    "                       once they are used up; requests it lacks get silence\n"
    "  --link PATH          also make PATH a symbolic link to the port\n"
    "  --verbose            log every frame in hex, and requests a trace lacks\n"
    "FAULT, for trying a tool over a long session: each gateway counts the requests\n"
    "addressed to it, answered or not, and faults falling on one reply all apply\n"
    "(silence over the others, a refusal's code over busy). K and L are 1..1000000.\n"
    "  --busy-every K          every K-th reply is busy: response code 32, no data\n"
    "  --bad-checksum-every K  every K-th reply has a wrong checksum\n"
    "  --truncate-every K      every K-th reply lacks its last 3 bytes\n"
    "  --noise-every K         4 noise bytes come ahead of every K-th reply\n"
    "  --silent-after N        no reply at all after the first N requests, N in\n"
    "                          0..1000000: the gateway is dead\n"
    "  --silence-spells K:L    K requests are answered, then L in a row are not,\n"
    "                          over and over\n"
    "  --refuse CMD:CODE       answer command CMD (0..255) with response code CODE\n"
    "                          (1..127) and no data, every time; repeat for more\n"
    "                          commands, e.g. --refuse 18:7 --refuse 6:5\n";

namespace {

bool parseNumber(std::string_view text, int low, int high, int& out) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value < low || value > high) {
        return false;
    }
    out = value;
    return true;
}

// Each of them configures the simulated gateways.
struct NumberOption {
    const char* name;
    int SimOptions::*field;
    int low;
    int high;
};

constexpr NumberOption kNumberOptions[] = {
    {"--devices", &SimOptions::devices, 1, 16},
    {"--address", &SimOptions::address, 0, 15},
    {"--device-revision", &SimOptions::deviceRevision, 1, 2},
    {"--hart-revision", &SimOptions::hartRevision, 5, 7},
};

struct FlagOption {
    const char* name;
    bool SimOptions::*field;
    bool configuresGateways;
};

constexpr FlagOption kFlagOptions[] = {
    {"--write-protect", &SimOptions::writeProtect, true},
    {"--no-device-specific", &SimOptions::noDeviceSpecific, true},
    {"--verbose", &SimOptions::verbose, false},
    {"--help", &SimOptions::help, false},
    {"-h", &SimOptions::help, false},
};

struct TextOption {
    const char* name;
    std::string SimOptions::*field;
};

constexpr TextOption kTextOptions[] = {
    {"--link", &SimOptions::link},
    {"--replay", &SimOptions::replay},
};

struct Range {
    const char* name;  // as the usage calls it
    int low;
    int high;
};

constexpr int kMaxCount = 1'000'000;
constexpr Range kCount{"K", 1, kMaxCount};

// Each of them spoils replies of every gateway: its value is a number, or two
// joined by a colon.
struct FaultOption {
    const char* name;
    Range first;
    std::optional<Range> second;  // after the colon
    void (*store)(FaultSchedule&, int first, int second);
};

template <std::uint32_t FaultSchedule::*field>
void storeEvery(FaultSchedule& s, int every, int) {
    s.*field = static_cast<std::uint32_t>(every);
}

void storeSilentAfter(FaultSchedule& s, int requests, int) {
    s.silentAfter = static_cast<std::uint32_t>(requests);
}

void storeSpells(FaultSchedule& s, int answered, int silent) {
    s.spellAnswered = static_cast<std::uint32_t>(answered);
    s.spellSilent = static_cast<std::uint32_t>(silent);
}

void storeRefusal(FaultSchedule& s, int command, int code) {
    s.refusals[static_cast<std::size_t>(command)] = static_cast<std::uint8_t>(code);
}

constexpr FaultOption kFaultOptions[] = {
    {"--busy-every", kCount, {}, storeEvery<&FaultSchedule::busyEvery>},
    {"--bad-checksum-every", kCount, {}, storeEvery<&FaultSchedule::badChecksumEvery>},
    {"--truncate-every", kCount, {}, storeEvery<&FaultSchedule::truncateEvery>},
    {"--noise-every", kCount, {}, storeEvery<&FaultSchedule::noiseEvery>},
    {"--silent-after", {"N", 0, kMaxCount}, {}, storeSilentAfter},
    {"--silence-spells", kCount, Range{"L", 1, kMaxCount}, storeSpells},
    {"--refuse", {"CMD", 0, 255}, Range{"CODE", 1, 127}, storeRefusal},
};

template <typename Option, std::size_t N>
const Option* findOption(const Option (&options)[N], const std::string& name) {
    for (const Option& o : options) {
        if (name == o.name) {
            return &o;
        }
    }
    return nullptr;
}

std::string describe(const Range& r) {
    return std::string(r.name) + " in " + std::to_string(r.low) + ".." + std::to_string(r.high);
}

// What a fault option's value must look like, e.g. "CMD:CODE, CMD in 0..255, ...".
std::string expectedValue(const FaultOption& o) {
    if (!o.second) {
        return describe(o.first);
    }
    return std::string(o.first.name) + ":" + o.second->name + ", " + describe(o.first) + ", " +
           describe(*o.second);
}

bool parseFaultValue(const FaultOption& o, std::string_view value, int& first, int& second) {
    if (!o.second) {
        return parseNumber(value, o.first.low, o.first.high, first);
    }
    const std::size_t colon = value.find(':');
    return colon != std::string_view::npos &&
           parseNumber(value.substr(0, colon), o.first.low, o.first.high, first) &&
           parseNumber(value.substr(colon + 1), o.second->low, o.second->high, second);
}

bool storeFault(const FaultOption& o, const std::string& value, FaultSchedule& schedule,
                std::string& error) {
    int first = 0;
    int second = 0;
    if (!parseFaultValue(o, value, first, second)) {
        error = std::string("bad value for ") + o.name + ": " + value + " (expected " +
                expectedValue(o) + ")";
        return false;
    }
    o.store(schedule, first, second);
    return true;
}

// The value of a number, fault or text option into `options`; false with the reason.
bool storeValue(const std::string& name, const std::string& value, SimOptions& options,
                std::string& error) {
    if (const TextOption* text = findOption(kTextOptions, name)) {
        if (value.empty()) {
            error = name + " needs a value";
            return false;
        }
        options.*(text->field) = value;
        return true;
    }
    if (const FaultOption* fault = findOption(kFaultOptions, name)) {
        return storeFault(*fault, value, options.faults, error);
    }
    const NumberOption* number = findOption(kNumberOptions, name);
    if (!parseNumber(value, number->low, number->high, options.*(number->field))) {
        error = "bad value for " + name + ": " + value;
        return false;
    }
    return true;
}

}  // namespace

std::optional<SimOptions> parseSimOptions(const std::vector<std::string>& args,
                                          std::string& error) {
    SimOptions options;
    std::string
        gatewayOption;  // one that configures simulated gateways, which a replay has none of
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (const FlagOption* flag = findOption(kFlagOptions, arg)) {
            options.*(flag->field) = true;
            if (flag->configuresGateways) {
                gatewayOption = arg;
            }
            continue;
        }
        const bool text = findOption(kTextOptions, arg) != nullptr;
        if (!text && findOption(kNumberOptions, arg) == nullptr &&
            findOption(kFaultOptions, arg) == nullptr) {
            error = "unknown option " + arg;
            return std::nullopt;
        }
        if (i + 1 >= args.size()) {
            error = arg + " needs a value";
            return std::nullopt;
        }
        if (!storeValue(arg, args[++i], options, error)) {
            return std::nullopt;
        }
        if (!text) {
            gatewayOption = arg;
        }
    }
    if (!options.replay.empty() && !gatewayOption.empty()) {
        error = "--replay cannot be combined with " + gatewayOption;
        return std::nullopt;
    }
    if (options.address + options.devices > 16) {
        error = "poll addresses beyond 15: lower --address or --devices";
        return std::nullopt;
    }
    return options;
}

void populateLoop(const SimOptions& options, Loop& loop, TrafficHook log) {
    for (int i = 0; i < options.devices; ++i) {
        DeviceSetup setup;
        setup.pollAddress = static_cast<std::uint8_t>(options.address + i);
        setup.hartRevision = static_cast<std::uint8_t>(options.hartRevision);
        setup.deviceRevision = static_cast<std::uint8_t>(options.deviceRevision);
        setup.writeProtect = options.writeProtect;
        setup.deviceSpecificCommands = !options.noDeviceSpecific;
        loop.addDevice(setup);
    }
    scheduleFaults(loop, options.faults, std::move(log));
}

std::string describeFrame(const FrameRecord& record) {
    char head[64];
    if (record.device < 0) {
        std::snprintf(head, sizeof head, "%8.3f s  master   ", record.atMs / 1000.0);
    } else {
        std::snprintf(head, sizeof head, "%8.3f s  device %-2d", record.atMs / 1000.0,
                      record.device);
    }
    std::string line = head;
    for (std::uint8_t b : record.bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", b);
        line += hex;
    }
    if (!record.checksumOk) {
        line += "  (bad checksum, ignored)";
    }
    return line;
}

}  // namespace kvx::sim
