/*
 * Turns the simulator's command line into SimOptions and then puts gateways on a loop from them.
 * Each kind of option (number, flag, text, instrument, fault) has a table whose entries pair a
 * name with either a pointer to a SimOptions member or a store function. parseSimOptions looks
 * every argument up in these tables and hands the value that follows it to storeValue, which sends
 * it to the matching table. Callers are expected to run parseSimOptions, then
 * loadInstrumentMapOption, then populateLoop, because populateLoop copies options.instrument into
 * every gateway and only gets the map if it was loaded first. describeInstrument and describeFrame
 * only format text for printing.
 */
#include "sim/sim_options.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <string_view>
#include <utility>

namespace kvx::sim {

const char* const kSimUsage =
    "usage: kvx-gateway-sim [--devices N] [--address A] [--device-revision R]\n"
    "                       [--hart-revision 5|6|7] [--write-protect]\n"
    "                       [--no-device-specific] [INSTRUMENT...] [FAULT...]\n"
    "                       [--link PATH] [--verbose]\n"
    "       kvx-gateway-sim --replay FILE [--link PATH] [--verbose]\n"
    "       kvx-gateway-sim --print-instrument-map\n"
    "Serves simulated KVX-2208 gateways, or the replies of a recorded trace, on a\n"
    "pseudo-terminal and prints its path.\n"
    "  --devices N          gateways on the loop, 1..16 (1)\n"
    "  --address A          poll address of the first one; the others follow (0)\n"
    "  --device-revision R  1 (commands 129..134) or 2 (190..195) (2)\n"
    "  --hart-revision V    universal command revision 5, 6 or 7 (7)\n"
    "  --write-protect      refuse every write with response code 7\n"
    "  --no-device-specific\n"
    "                       answer 64 (not implemented) to the gateway's own\n"
    "                       commands, 128 and up; universal and common-practice\n"
    "                       commands are answered as usual\n"
    "  --replay FILE        no gateways: answer each request with the next reply\n"
    "                       recorded for it in the trace FILE, the last one again\n"
    "                       once they are used up; requests it lacks get silence\n"
    "  --link PATH          also make PATH a symbolic link to the port\n"
    "  --verbose            log every frame in hex, and requests a trace lacks\n"
    "INSTRUMENT: behind each gateway stands a Modbus slave instrument, the source\n"
    "of its device variables, which the gateway polls with its own Modbus\n"
    "settings. Where they differ from the instrument's, the gateway hears nothing:\n"
    "its variables go bad, its output to the alarm current, its Modbus tests time\n"
    "out (status 4). A float format other than the instrument's byte order\n"
    "decodes wrong numbers, and the output follows them. A register the map\n"
    "lacks answers exception 2 (the test's status 5, the code as its value).\n"
    "By default the instrument matches the gateway's factory settings.\n"
    "  --instrument-address A    its slave address, 1..247 (1)\n"
    "  --instrument-serial BAUD,PARITY,STOP\n"
    "                            its line, e.g. 19200,even,1: BAUD 1200, 2400,\n"
    "                            4800, 9600, 19200, 35700, 38400, 57600 or 115200;\n"
    "                            PARITY none, odd or even; STOP 1 or 2 (9600,none,1)\n"
    "  --instrument-order ORDER  byte order of its floats and 32-bit integers in\n"
    "                            two registers: 0123, 3210, 1032 or 2301 (0123)\n"
    "  --instrument-map FILE     its registers, coils and inputs, an entry a line:\n"
    "                            TABLE ADDRESS TYPE VALUE..., e.g. 'holding 0 sine\n"
    "                            50 30 120' or 'coil 0-15 0'\n"
    "  --print-instrument-map    print the built-in map, with the format, and exit\n"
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

// Decimal only, and the whole text must be the number: "16" passes for 1..16, while "16x" fails
// because ptr stops short of end, and "17" fails the range check. Empty text fails too, because
// from_chars reports an error. `out` is written only on success, so a failed parse leaves the
// field's default in place.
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
    // A pointer to member, so a single table entry can write its own int field of any SimOptions
    // through options.*field.
    int SimOptions::*field;
    int low;
    int high;
};

// The range of --address alone allows 15, but parseSimOptions also rejects an address plus device
// count above 16.
constexpr NumberOption kNumberOptions[] = {
    {"--devices", &SimOptions::devices, 1, 16},
    {"--address", &SimOptions::address, 0, 15},
    {"--device-revision", &SimOptions::deviceRevision, 1, 2},
    {"--hart-revision", &SimOptions::hartRevision, 5, 7},
};

struct FlagOption {
    const char* name;
    bool SimOptions::*field;
    // True for flags that shape the simulated gateways; parseSimOptions refuses to combine these
    // with --replay.
    bool configuresGateways;
};

// Both --help and -h set the same field.
constexpr FlagOption kFlagOptions[] = {
    {"--write-protect", &SimOptions::writeProtect, true},
    {"--no-device-specific", &SimOptions::noDeviceSpecific, true},
    {"--print-instrument-map", &SimOptions::printInstrumentMap, false},
    {"--verbose", &SimOptions::verbose, false},
    {"--help", &SimOptions::help, false},
    {"-h", &SimOptions::help, false},
};

struct TextOption {
    const char* name;
    std::string SimOptions::*field;
    bool configuresGateways;
};

// --instrument-map counts as configuring gateways, so it conflicts with --replay; --link and
// --replay do not.
constexpr TextOption kTextOptions[] = {
    {"--link", &SimOptions::link, false},
    {"--replay", &SimOptions::replay, false},
    {"--instrument-map", &SimOptions::instrumentMap, true},
};

// Each of them sets the instrument behind every gateway: false when the value
// is not of the expected form, which `expected` describes.
struct InstrumentOption {
    const char* name;
    const char* expected;
    bool (*store)(std::string_view value, InstrumentSetup& setup);
};

// On a failed parse, `setup` keeps its previous address.
bool storeInstrumentAddress(std::string_view value, InstrumentSetup& setup) {
    int address = 0;
    if (!parseNumber(value, 1, 247, address)) {
        return false;
    }
    setup.settings.address = static_cast<std::uint8_t>(address);
    return true;
}

// BAUD[,PARITY[,STOP]]; what is left out keeps its default.
bool storeInstrumentSerial(std::string_view value, InstrumentSetup& setup) {
    constexpr std::pair<std::string_view, Parity> kParities[] = {
        {"none", Parity::None}, {"odd", Parity::Odd}, {"even", Parity::Even}};
    // Splits at every comma. When no comma remains, comma - at wraps around and substr takes the
    // rest, so "19200,even" gives {"19200", "even"}. A trailing comma leaves an empty last part,
    // which then matches no parity or stop bit count and fails.
    std::vector<std::string_view> parts;
    for (std::size_t at = 0;;) {
        const std::size_t comma = value.find(',', at);
        parts.push_back(value.substr(at, comma - at));
        if (comma == std::string_view::npos) {
            break;
        }
        at = comma + 1;
    }
    if (parts.size() > 3) {
        return false;
    }
    // Starts from a fresh SerialSettings, so parts left out take its defaults rather than the
    // values of an earlier --instrument-serial.
    SerialSettings serial;
    int baud = 0;
    bool known = false;
    if (parseNumber(parts[0], 1, 1'000'000, baud)) {
        // Walks the codes from 0 up to the first one baudOfCode has no rate for. The baud is
        // accepted only if some code maps to exactly that rate, so 1..1000000 is just a first
        // filter.
        for (std::uint32_t code = 0; baudOfCode(code); ++code) {
            known = known || *baudOfCode(code) == static_cast<std::uint32_t>(baud);
        }
    }
    if (!known) {
        return false;
    }
    serial.baud = static_cast<std::uint32_t>(baud);
    if (parts.size() > 1) {
        const auto* parity = std::find_if(std::begin(kParities), std::end(kParities),
                                          [&](const auto& p) { return p.first == parts[1]; });
        if (parity == std::end(kParities)) {
            return false;
        }
        serial.parity = parity->second;
    }
    if (parts.size() > 2) {
        int stopBits = 0;
        if (!parseNumber(parts[2], 1, 2, stopBits)) {
            return false;
        }
        serial.stopBits = static_cast<std::uint8_t>(stopBits);
    }
    // Written only after every part has passed, so a bad value changes nothing in `setup`.
    setup.settings.serial = serial;
    return true;
}

bool storeInstrumentOrder(std::string_view value, InstrumentSetup& setup) {
    const std::optional<std::uint8_t> order = byteOrderOfDigits(value);
    if (!order) {
        return false;
    }
    setup.settings.byteOrder = *order;
    return true;
}

// The `expected` text is quoted verbatim in the error message for a bad value.
constexpr InstrumentOption kInstrumentOptions[] = {
    {"--instrument-address", "1..247", storeInstrumentAddress},
    {"--instrument-serial",
     "BAUD,PARITY,STOP: BAUD 1200, 2400, 4800, 9600, 19200, 35700, 38400, 57600 or "
     "115200; PARITY none, odd or even; STOP 1 or 2",
     storeInstrumentSerial},
    {"--instrument-order", "0123, 3210, 1032 or 2301", storeInstrumentOrder},
};

struct Range {
    const char* name;  // as the usage calls it
    int low;
    int high;
};

// The shared upper bound of every fault count, matching "1..1000000" in the usage text.
constexpr int kMaxCount = 1'000'000;
constexpr Range kCount{"K", 1, kMaxCount};

// Each of them spoils replies of every gateway: its value is a number, or two
// joined by a colon.
struct FaultOption {
    const char* name;
    Range first;
    // Empty means the value is a single number with no colon.
    std::optional<Range> second;  // after the colon
    void (*store)(FaultSchedule&, int first, int second);
};

// One instantiation per FaultSchedule field, so a single template serves all four "every K"
// options; it ignores the second number.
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
    // The option's range has already limited command to 0..255 and code to 1..127 before this
    // runs. A later --refuse for the same command overwrites the earlier code.
    s.refusals[static_cast<std::size_t>(command)] = static_cast<std::uint8_t>(code);
}

// Only --silent-after allows 0, meaning no reply from the very first request.
constexpr FaultOption kFaultOptions[] = {
    {"--busy-every", kCount, {}, storeEvery<&FaultSchedule::busyEvery>},
    {"--bad-checksum-every", kCount, {}, storeEvery<&FaultSchedule::badChecksumEvery>},
    {"--truncate-every", kCount, {}, storeEvery<&FaultSchedule::truncateEvery>},
    {"--noise-every", kCount, {}, storeEvery<&FaultSchedule::noiseEvery>},
    {"--silent-after", {"N", 0, kMaxCount}, {}, storeSilentAfter},
    {"--silence-spells", kCount, Range{"L", 1, kMaxCount}, storeSpells},
    {"--refuse", {"CMD", 0, 255}, Range{"CODE", 1, 127}, storeRefusal},
};

// A linear scan by exact name that returns the first match, or nullptr when the name is in none of
// the entries.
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
    // Splits at the first colon only, so "18:7:1" leaves "7:1" for the second number, and that
    // fails. A two-number option without a colon fails as well.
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
    // Store runs only after both numbers have parsed and are in range, so a bad value leaves the
    // schedule untouched.
    o.store(schedule, first, second);
    return true;
}

// The value of a number, fault or text option into `options`; false with the reason.
bool storeValue(const std::string& name, const std::string& value, SimOptions& options,
                std::string& error) {
    if (const InstrumentOption* instrument = findOption(kInstrumentOptions, name)) {
        if (!instrument->store(value, options.instrument)) {
            error =
                "bad value for " + name + ": " + value + " (expected " + instrument->expected + ")";
            return false;
        }
        return true;
    }
    if (const TextOption* text = findOption(kTextOptions, name)) {
        // An explicit empty argument, such as --link "", is refused here instead of meaning
        // "none".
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
    // Parses straight into the SimOptions field, which is written only when the value is in range.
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
    // Holds the last gateway-configuring option seen, so the --replay conflict error can name it.
    // It is checked after the loop, so the order of the arguments does not matter.
    std::string
        gatewayOption;  // one that configures simulated gateways, which a replay has none of
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Flags are tried first and take no value.
        if (const FlagOption* flag = findOption(kFlagOptions, arg)) {
            options.*(flag->field) = true;
            if (flag->configuresGateways) {
                gatewayOption = arg;
            }
            continue;
        }
        const TextOption* text = findOption(kTextOptions, arg);
        if (text == nullptr && findOption(kNumberOptions, arg) == nullptr &&
            findOption(kFaultOptions, arg) == nullptr &&
            findOption(kInstrumentOptions, arg) == nullptr) {
            error = "unknown option " + arg;
            return std::nullopt;
        }
        // The value is always the next argument, taken as it stands, so "--link --verbose" makes
        // "--verbose" the link path. ++i consumes that argument so the loop does not read it as an
        // option.
        if (i + 1 >= args.size()) {
            error = arg + " needs a value";
            return std::nullopt;
        }
        if (!storeValue(arg, args[++i], options, error)) {
            return std::nullopt;
        }
        // Every number, fault and instrument option counts as configuring gateways, even one that
        // restates a default such as --devices 1.
        if (text == nullptr || text->configuresGateways) {
            gatewayOption = arg;
        }
    }
    if (!options.replay.empty() && !gatewayOption.empty()) {
        error = "--replay cannot be combined with " + gatewayOption;
        return std::nullopt;
    }
    // Gateways take consecutive poll addresses starting at --address. For example, --address 14
    // --devices 3 would need 14, 15 and 16, and 14 + 3 = 17 > 16 is refused, while 13 + 3 = 16
    // fits with 13..15.
    if (options.address + options.devices > 16) {
        error = "poll addresses beyond 15: lower --address or --devices";
        return std::nullopt;
    }
    return options;
}

bool loadInstrumentMapOption(SimOptions& options, std::string& error) {
    // With no map file named, options.instrument.map is left as it was.
    if (options.instrumentMap.empty()) {
        return true;
    }
    // On failure the map becomes empty and loadInstrumentMap has filled in `error`.
    options.instrument.map = loadInstrumentMap(options.instrumentMap, error);
    return options.instrument.map.has_value();
}

std::string describeInstrument(const InstrumentSettings& settings) {
    // Indexed by Parity's numeric value, so these names must follow the order of the enum; any
    // other value prints "?".
    constexpr const char* kParityNames[] = {"none", "odd", "even"};
    const auto parity = static_cast<std::size_t>(settings.serial.parity);
    return "address " + std::to_string(settings.address) + ", " +
           std::to_string(settings.serial.baud) + "," +
           (parity < std::size(kParityNames) ? kParityNames[parity] : "?") + "," +
           std::to_string(settings.serial.stopBits) + ", order " +
           std::string(byteOrderDigits(settings.byteOrder));
}

void populateLoop(const SimOptions& options, Loop& loop, TrafficHook log) {
    // Every gateway gets its own copy of the same instrument setup, and the i-th one polls at
    // address + i.
    for (int i = 0; i < options.devices; ++i) {
        DeviceSetup setup;
        setup.pollAddress = static_cast<std::uint8_t>(options.address + i);
        setup.hartRevision = static_cast<std::uint8_t>(options.hartRevision);
        setup.deviceRevision = static_cast<std::uint8_t>(options.deviceRevision);
        setup.writeProtect = options.writeProtect;
        setup.deviceSpecificCommands = !options.noDeviceSpecific;
        setup.instrument = options.instrument;
        loop.addDevice(setup);
    }
    // Faults are scheduled once every gateway is on the loop, and `log` moves into scheduleFaults.
    scheduleFaults(loop, options.faults, std::move(log));
}

std::string describeFrame(const FrameRecord& record) {
    char head[64];
    // A negative device marks a frame sent by the master. For example, atMs 1234 from device 0
    // prints "   1.234 s  device 0 " followed by the bytes.
    if (record.device < 0) {
        std::snprintf(head, sizeof head, "%8.3f s  master   ", record.atMs / 1000.0);
    } else {
        std::snprintf(head, sizeof head, "%8.3f s  device %-2d", record.atMs / 1000.0,
                      record.device);
    }
    std::string line = head;
    for (std::uint8_t b : record.bytes) {
        // " %02X" needs three characters plus the terminating NUL.
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", b);
        line += hex;
    }
    // When a frame both has a bad checksum and collided, only the checksum note is shown.
    if (!record.checksumOk) {
        line += "  (bad checksum, ignored)";
    } else if (record.collided) {
        line += "  (sent over a reply, ignored)";
    }
    return line;
}

}  // namespace kvx::sim
