/*
 * Turns instrument map text into an ordered list of entries, each putting a fixed value, a sine, a
 * valve position or a bit at one address or a range in one of four tables. Each non-blank line is
 * cut at '#', split into fields, and handed to parseEntry, which picks the table, reads the
 * address and passes the rest to the bit or register parser; the first bad line stops the parse
 * with its line number and a reason. A running count of addresses placed caps the map's size, and
 * files are read with a byte cap before parsing. The built-in map is this same format, parsed once
 * on first use.
 */
#include "sim/instrument_map.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sim/text_fields.h"

namespace kvx::sim {

// The built-in map relies on later lines winning: "coil 0-127 0" clears every coil first, then
// "coil 0 1" and "coil 2 1" set two of them. The whole text must parse, since defaultInstrumentMap
// calls value() on the result.
const char* const kDefaultInstrumentMapText =
    "# kvx-gateway-sim instrument map: one entry a line, '#' starts a comment.\n"
    "#   TABLE  ADDRESS  TYPE  VALUE...\n"
    "# TABLE    holding or input (registers), coil or discrete (bits)\n"
    "# ADDRESS  0..65535, or FIRST-LAST for each address of a range\n"
    "# TYPE     u16 N, s16 N: one register each (a range fills every one)\n"
    "#          u32 N, s32 N, float X: two registers, in the instrument's byte order\n"
    "#          sine BASE SWING PERIOD: a float moving as BASE + SWING sin(2 pi t / PERIOD),\n"
    "#            PERIOD in whole seconds of the simulator's clock\n"
    "#          valve: a float, the valve position the gateway's actuator commands move\n"
    "#          bits take 0 or 1 in place of TYPE\n"
    "# N is decimal or 0x hexadecimal. Later lines win where they meet earlier\n"
    "# ones; an address no line names is a gap: \"illegal data address\".\n"
    "#\n"
    "# The built-in instrument: six readings (the gateway's device variables at\n"
    "# their factory registers), in holding and input registers alike.\n"
    "holding   0        sine   50 30 120    # pressure, kPa\n"
    "holding   2        valve               # valve position, %\n"
    "holding   4        sine   25 5 300     # temperature, degrees C\n"
    "holding   6        sine   12 3 90      # volume flow, m3/h\n"
    "holding   8        sine   24 0.2 60    # supply voltage, V\n"
    "holding   10       sine   12 4 45      # current, mA\n"
    "input     0        sine   50 30 120\n"
    "input     2        valve\n"
    "input     4        sine   25 5 300\n"
    "input     6        sine   12 3 90\n"
    "input     8        sine   24 0.2 60\n"
    "input     10       sine   12 4 45\n"
    "holding   20       float  0            # the pressure range it publishes\n"
    "holding   22       float  100\n"
    "holding   30       u16    0            # status word\n"
    "holding   100-199  u16    0            # a block of settings, free to write\n"
    "coil      0-127    0\n"
    "coil      0        1\n"
    "coil      2        1\n"
    "discrete  0-31     0\n"
    "discrete  0        1\n"
    "discrete  1        1\n"
    "discrete  5        1\n"
    "discrete  7        1\n";

namespace {

// Highest address in any table; also the bound parseAddress passes for each end of a range.
constexpr std::uint32_t kLastAddress = 65535;
// Upper bound for a sine's PERIOD field, matching the "1..86400" in its error message.
constexpr std::uint32_t kLongestPeriodS = 86'400;

// Listed in the errors for a missing or unknown register type.
constexpr std::string_view kRegisterTypes = "u16, s16, u32, s32, float, sine or valve";

struct TableName {
    std::string_view name;
    ModbusTableId id;
};

// Looked up by exact, case-sensitive match on a line's first field.
constexpr TableName kTables[] = {
    {"holding", ModbusTableId::HoldingRegisters},
    {"input", ModbusTableId::InputRegisters},
    {"coil", ModbusTableId::Coils},
    {"discrete", ModbusTableId::DiscreteInputs},
};

// Selects parseBit over parseRegister for an entry's remaining fields.
bool holdsBits(ModbusTableId table) {
    return table == ModbusTableId::Coils || table == ModbusTableId::DiscreteInputs;
}

// A whole field as a number: decimal, or hexadecimal after 0x.
bool parseUnsigned(std::string_view text, std::uint32_t max, std::uint32_t& out) {
    // The "0x" prefix is only taken with at least one digit after it; a bare "0x" stays decimal
    // and fails on the 'x'.
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
    // The whole field must be digits: "12a" leaves ptr short of end and is refused, and so is an
    // empty field or one past max.
    if (text.empty() || ec != std::errc() || ptr != end || value > max) {
        return false;
    }
    out = static_cast<std::uint32_t>(value);
    return true;
}

bool parseSigned(std::string_view text, std::int64_t min, std::int64_t max, std::int64_t& out) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Both bounds are checked here, so callers get a value already in range for their type.
    if (text.empty() || ec != std::errc() || ptr != end || value < min || value > max) {
        return false;
    }
    out = value;
    return true;
}

bool parseFloat(std::string_view text, float& out) {
    float value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars accepts forms such as "inf" or "nan"; callers that need finite values check that
    // themselves.
    if (text.empty() || ec != std::errc() || ptr != end) {
        return false;
    }
    out = value;
    return true;
}

bool parseAddress(std::string_view field, MapEntry& entry, std::string& reason) {
    const std::size_t dash = field.find('-');
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    // With a dash both halves must parse; "100-" or "-5" fails because one half is empty.
    const bool ok = dash == std::string_view::npos
                        ? parseUnsigned(field, kLastAddress, first)
                        : parseUnsigned(field.substr(0, dash), kLastAddress, first) &&
                              parseUnsigned(field.substr(dash + 1), kLastAddress, last);
    if (!ok) {
        reason = "bad address " + quoted(field) + ": 0..65535, or FIRST-LAST";
        return false;
    }
    // A single address is stored as the range first..first, so later code can treat every entry as
    // a range.
    if (dash == std::string_view::npos) {
        last = first;
    } else if (last < first) {
        reason = "the range " + quoted(field) + " runs backwards";
        return false;
    }
    entry.first = static_cast<std::uint16_t>(first);
    entry.last = static_cast<std::uint16_t>(last);
    return true;
}

bool parseBit(const std::vector<std::string_view>& fields, MapEntry& entry, std::string& reason) {
    entry.kind = MapEntry::Kind::Bit;
    if (fields.size() < 3) {
        reason = "a value expected after the address: 0 or 1";
        return false;
    }
    // Only the exact fields "0" and "1" are taken; "0x1" or "01" are refused.
    if (fields[2] != "0" && fields[2] != "1") {
        reason = "bad value " + quoted(fields[2]) + " for a bit: 0 or 1";
        return false;
    }
    // Checked after the value so that a missing or bad value is reported before any extra field.
    if (fields.size() > 3) {
        reason = "more than a value: " + quoted(fields[3]);
        return false;
    }
    entry.value = fields[2] == "1" ? 1 : 0;
    return true;
}

// The sine's three numbers: base, swing and period.
bool parseSine(const std::vector<std::string_view>& fields, MapEntry& entry, std::string& reason) {
    // Only called once parseRegister has checked there are exactly six fields, so fields[3..5]
    // exist.
    if (!parseFloat(fields[3], entry.base) || !std::isfinite(entry.base)) {
        reason = "bad BASE " + quoted(fields[3]) + ": a finite number";
        return false;
    }
    if (!parseFloat(fields[4], entry.swing) || !std::isfinite(entry.swing)) {
        reason = "bad SWING " + quoted(fields[4]) + ": a finite number";
        return false;
    }
    // A zero period would divide by zero in base + swing sin(2 pi t / period), so it is refused
    // even though parseUnsigned accepts it.
    if (!parseUnsigned(fields[5], kLongestPeriodS, entry.periodS) || entry.periodS == 0) {
        reason = "bad PERIOD " + quoted(fields[5]) + ": whole seconds 1..86400";
        return false;
    }
    return true;
}

// A register's value of the type: one number for all types but sine and valve.
bool parseRegisterValue(std::string_view type, std::string_view field, MapEntry& entry,
                        std::string& reason) {
    std::int64_t signedValue = 0;
    float real = 0;
    bool ok = false;
    std::string expected;
    if (type == "u16") {
        // Each branch fills entry.value with the raw register bits the type stands for.
        ok = parseUnsigned(field, 0xFFFF, entry.value);
        expected = "0..65535";
    } else if (type == "u32") {
        ok = parseUnsigned(field, 0xFFFFFFFF, entry.value);
        expected = "0..4294967295";
    } else if (type == "s16" || type == "s32") {
        const bool wide = type == "s32";
        // For s16 the value is range-checked as a signed number and then masked to 16 bits, so -1
        // is stored as 0xFFFF; s32 -1 is stored as 0xFFFFFFFF.
        ok = parseSigned(field, wide ? INT32_MIN : INT16_MIN, wide ? INT32_MAX : INT16_MAX,
                         signedValue);
        entry.value = static_cast<std::uint32_t>(signedValue) & (wide ? 0xFFFFFFFF : 0xFFFF);
        expected = wide ? "-2147483648..2147483647" : "-32768..32767";
    } else {
        // Only "float" reaches this branch: sine returns earlier and valve takes no value.
        ok = parseFloat(field, real);
        // The float's bit pattern is kept as the 32-bit value, to be split over two registers like
        // a u32.
        std::memcpy(&entry.value, &real, sizeof real);
        expected = "a number";
    }
    if (!ok) {
        reason = "bad value " + quoted(field) + " for " + std::string(type) + ": " + expected;
    }
    return ok;
}

bool parseRegister(const std::vector<std::string_view>& fields, MapEntry& entry,
                   std::string& reason) {
    if (fields.size() < 3) {
        reason = "a type expected after the address: " + std::string(kRegisterTypes);
        return false;
    }
    const std::string_view type = fields[2];
    // How many fields follow the type: 1 for fixed values, 3 for sine, 0 for valve.
    std::size_t values = 1;
    if (type == "u16" || type == "s16") {
        entry.kind = MapEntry::Kind::Word;
    } else if (type == "u32" || type == "s32" || type == "float") {
        entry.kind = MapEntry::Kind::Long;
    } else if (type == "sine") {
        entry.kind = MapEntry::Kind::Sine;
        values = 3;
    } else if (type == "valve") {
        entry.kind = MapEntry::Kind::Valve;
        values = 0;
    } else {
        reason = "unknown type " + quoted(type) + ": " + std::string(kRegisterTypes);
        return false;
    }
    if (fields.size() != 3 + values) {
        // Indexed by the expected value count (0, 1 or 3); index 2 is never used. Example: "u16 1
        // 2" gives "\"u16\" takes one value, not 2".
        const char* const takes[] = {"no value", "one value", "", "BASE SWING PERIOD"};
        reason =
            quoted(type) + " takes " + takes[values] + ", not " + std::to_string(fields.size() - 3);
        return false;
    }
    // Every kind but Word fills two registers, first and first+1, so it takes a single address
    // below 65535.
    if (entry.kind != MapEntry::Kind::Word) {
        if (entry.first != entry.last) {
            reason = quoted(type) +
                     " takes one address, not a range (ranges are for u16, s16 "
                     "and bits)";
            return false;
        }
        if (entry.first == kLastAddress) {
            reason = quoted(type) + " takes two registers: an address up to 65534";
            return false;
        }
    }
    // The sine's count of values was checked above, so parseSine can index its three fields
    // directly.
    if (entry.kind == MapEntry::Kind::Sine) {
        return parseSine(fields, entry, reason);
    }
    return values == 0 || parseRegisterValue(type, fields[3], entry, reason);
}

bool parseEntry(const std::vector<std::string_view>& fields, MapEntry& entry, std::string& reason) {
    const TableName* table = nullptr;
    // Table names are distinct, so at most one matches even without a break.
    for (const TableName& t : kTables) {
        if (t.name == fields[0]) {
            table = &t;
        }
    }
    // fields[0] exists: parseInstrumentMap skips lines with no fields.
    if (table == nullptr) {
        reason = "unknown table " + quoted(fields[0]) + ": holding, input, coil or discrete";
        return false;
    }
    entry.table = table->id;
    if (fields.size() < 2) {
        reason = "an address expected after " + quoted(fields[0]);
        return false;
    }
    if (!parseAddress(fields[1], entry, reason)) {
        return false;
    }
    return holdsBits(entry.table) ? parseBit(fields, entry, reason)
                                  : parseRegister(fields, entry, reason);
}

// How many addresses an entry counts against kMaxMapPlacements: the range's length for bits and
// words ("holding 100-199 u16 0" counts 100), 2 for every two-register kind.
std::size_t placementsOf(const MapEntry& entry) {
    switch (entry.kind) {
        case MapEntry::Kind::Bit:
        case MapEntry::Kind::Word:
            return std::size_t{entry.last} - entry.first + 1;
        default:
            return 2;
    }
}

enum class ReadFailure { None, System, TooLarge };

// Reads the file in 4096-byte chunks and stops as soon as the total would pass kMaxMapFileBytes,
// so an oversized file is never read through; a file of exactly that size is taken. error is set
// only for System failures.
ReadFailure readFile(const std::string& path, std::string& text, int& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = errno;
        return ReadFailure::System;
    }
    char buffer[4096];
    std::size_t n = 0;
    ReadFailure failure = ReadFailure::None;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        if (text.size() + n > kMaxMapFileBytes) {
            failure = ReadFailure::TooLarge;
            break;
        }
        text.append(buffer, n);
    }
    // errno is read before fclose, which could change it.
    if (failure == ReadFailure::None && std::ferror(file) != 0) {
        error = errno;
        failure = ReadFailure::System;
    }
    std::fclose(file);
    return failure;
}

}  // namespace

std::optional<InstrumentMap> parseInstrumentMap(std::string_view text, MapError& error) {
    // A byte order mark at the start would otherwise become part of the first field.
    text = withoutByteOrderMark(text);
    InstrumentMap map;
    std::size_t placements = 0;
    // number counts every line, blank and comment lines included, so errors point at the line as
    // it stands in the file.
    for (std::size_t number = 1; !text.empty(); ++number) {
        const std::string_view line = takeLine(text);
        // Everything from the first '#' on is a comment, even in the middle of a line.
        const std::vector<std::string_view> fields = fieldsOf(line.substr(0, line.find('#')), '#');
        if (fields.empty()) {
            continue;
        }
        MapEntry entry;
        std::string reason;
        if (!parseEntry(fields, entry, reason)) {
            error = {number, reason};
            return std::nullopt;
        }
        // Overlapping lines each count in full, so a map that rewrites the same range many times
        // can hit the cap though few distinct addresses are used.
        placements += placementsOf(entry);
        if (placements > kMaxMapPlacements) {
            error = {number, "more than " + std::to_string(kMaxMapPlacements) +
                                 " addresses placed in all: the map is too large"};
            return std::nullopt;
        }
        map.entries.push_back(entry);
    }
    return map;
}

std::optional<InstrumentMap> loadInstrumentMap(const std::string& path, std::string& error) {
    std::string text;
    int failure = 0;
    switch (readFile(path, text, failure)) {
        case ReadFailure::System:
            error = path + ": " + std::strerror(failure);
            return std::nullopt;
        case ReadFailure::TooLarge:
            error = path + ": larger than " + std::to_string(kMaxMapFileBytes) +
                    " bytes: no instrument map";
            return std::nullopt;
        case ReadFailure::None:
            break;
    }
    MapError at;
    std::optional<InstrumentMap> map = parseInstrumentMap(text, at);
    if (!map) {
        // Gives "path:line: reason"; file-level failures above carry no line.
        error = path + ":" + std::to_string(at.line) + ": " + at.reason;
    }
    return map;
}

const InstrumentMap& defaultInstrumentMap() {
    // A function-local static is initialised once, on the first call, even with several threads
    // calling; value() throws if the built-in text ever fails to parse.
    static const InstrumentMap map = [] {
        MapError error;
        return parseInstrumentMap(kDefaultInstrumentMapText, error).value();
    }();
    return map;
}

}  // namespace kvx::sim
