/*
 * Renders the simulated gateway's true state and the tool's parameter values as comparable text,
 * so the oracle can check that the two agree. DeviceHeld maps a parameter table row to the
 * gateway's value. It tries, in turn, a numbered gateway setting, a device variable's unit, and
 * then an identity or universal field. ValueHeld renders the tool's value for the same row in the
 * same form, so equal text means agreement. ConfigurationRows and IndexesOfRows find the rows that
 * have a gateway counterpart, and the remaining helpers look rows up by key or device variable.
 */
#include "tests/comm/oracle_truth.h"

#include <bit>
#include <cstdio>
#include <string_view>
#include <utility>

#include "model/param_keys.h"
#include "sim/gateway_params.h"
#include "sim/packed_ascii.h"

namespace kvx::test::oracle {
namespace {

constexpr std::string_view kDeviceVariablePrefix = "dv";
// The date's third byte counts years from this base, so the byte is added to it to give the full
// year.
constexpr int kYearBase = 1900;

Held Decimal(std::uint64_t value) {
    return std::to_string(value);
}

// Nine significant digits are enough to round-trip any float, and the raw bits are appended so
// that NaNs or signed zeros still differ; bits 0x3F800000 give "1 (0x3F800000)".
Held FloatHeld(std::uint32_t bits) {
    char text[48];
    std::snprintf(text, sizeof text, "%.9g (0x%08X)",
                  static_cast<double>(std::bit_cast<float>(bits)), static_cast<unsigned>(bits));
    return text;
}

// Code page bytes, printable: everything above ASCII as \xNN.
Held Escaped(std::string_view bytes) {
    // Only bytes 0x20 to 0x7E stay as they are; control bytes and 0x7F are escaped too, so byte
    // 0xE9 becomes "\xE9".
    Held text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            text.push_back(c);
            continue;
        }
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\x%02X", byte);
        text += escape;
    }
    return text;
}

template <std::size_t N>
Held Unpacked(const std::array<std::uint8_t, N>& packed) {
    // Unpacks the whole array, however much of it the text fills.
    return sim::unpackAscii(packed.data(), packed.size());
}

// A device variable's key: its number and the name after the dot.
std::optional<std::pair<int, std::string_view>> SplitDeviceVariableKey(std::string_view key) {
    // The key must be "dv", one digit below the device variable count, a dot, then a name;
    // "dv2.upper" gives {2, "upper"}. "dv.count" fails because its fourth character is not a dot,
    // so it falls through to the fixed table in SettingOf.
    if (key.size() < 4 || !key.starts_with(kDeviceVariablePrefix) || key[3] != '.' ||
        key[2] < '0' || key[2] >= '0' + sim::kDeviceVariableCount) {
        return std::nullopt;
    }
    return std::pair{key[2] - '0', key.substr(4)};
}

// Index into the gateway's settings, and whether its raw 32 bits are float bits rather than an
// integer.
struct Setting {
    std::uint8_t index;
    bool isFloat;
};

// The gateway parameter a key stands for, by the gateway's own numbering.
std::optional<Setting> SettingOf(std::string_view key) {
    namespace p = sim::param;
    // Each name maps to that variable's own setting index. An unmatched name such as "unit" gives
    // nullopt here, and DeviceHeld reads units separately.
    if (const auto variable = SplitDeviceVariableKey(key)) {
        const auto [n, name] = *variable;
        const std::pair<std::string_view, Setting> names[] = {
            {"class", {p::classOf(n), false}},
            {"upper", {p::upperLimitOf(n), true}},
            {"lower", {p::lowerLimitOf(n), true}},
            {"min_span", {p::minimumSpanOf(n), true}},
            {"default_unit", {p::defaultUnitOf(n), false}},
            {"register", {p::registerOf(n), false}},
            {"scaling", {p::scalingOf(n), true}},
        };
        for (const auto& [candidate, setting] : names) {
            if (candidate == name) {
                return setting;
            }
        }
        return std::nullopt;
    }
    // Keys outside any device variable; every one of them holds an integer setting.
    const std::pair<std::string_view, std::uint8_t> fixed[] = {
        {"modbus.mode", p::kOperatingMode},
        {"modbus.address", p::kModbusAddress},
        {"modbus.baud", p::kBaudRate},
        {"modbus.parity", p::kParity},
        {"modbus.stop_bits", p::kStopBits},
        {"modbus.float_format", p::kFloatFormat},
        {"pv.range_source", p::kPvSource},
        {"pv.remote_operation", p::kPvRemoteOperation},
        {"pv.upper_register", p::kPvRangeRegisterUpper},
        {"pv.lower_register", p::kPvRangeRegisterLower},
        {"status.register", p::kStatusRegister},
        {"status.bit_mode", p::kStatusBits},
        {"status.function", p::kStatusFunction},
        {"dv.count", p::kValidVariables},
        {"dv.function", p::kVariableFunction},
    };
    for (const auto& [candidate, index] : fixed) {
        if (candidate == key) {
            return Setting{index, false};
        }
    }
    return std::nullopt;
}

std::uint8_t PvVariable(const sim::DeviceState& state) {
    // The PV's unit is looked up by this variable number; an out-of-range number falls back to
    // variable 0 so the units index stays in bounds.
    const std::uint8_t n = state.config.dynamicVariables[0];
    return n < sim::kDeviceVariableCount ? n : 0;
}

using Getter = Held (*)(const sim::DeviceState&);

// The identity and universal parameters, by key.
std::optional<Held> UniversalHeld(std::string_view key, const sim::DeviceState& state) {
    using S = const sim::DeviceState&;
    // Capture-free lambdas convert to plain function pointers, which lets the table be constexpr.
    // Date byte 0 is the day, byte 1 the month and byte 2 the year offset. device_type puts the
    // manufacturer id in the high byte, so ids 1 and 2 give 258.
    constexpr std::pair<std::string_view, Getter> getters[] = {
        {"poll_address", [](S s) { return Decimal(s.pollAddress); }},
        {"message", [](S s) { return Unpacked(s.config.message); }},
        {"descriptor", [](S s) { return Unpacked(s.config.descriptor); }},
        {"tag", [](S s) { return Unpacked(s.config.tag); }},
        {"long_tag",
         [](S s) {
             // The long tag is a fixed array; it is cut at the first NUL, and if there is none,
             // npos keeps every byte.
             const std::string bytes(s.config.longTag.begin(), s.config.longTag.end());
             return Escaped(bytes.substr(0, bytes.find('\0')));
         }},
        {"date.year", [](S s) { return Decimal(kYearBase + s.config.date[2]); }},
        {"date.month", [](S s) { return Decimal(s.config.date[1]); }},
        {"date.day", [](S s) { return Decimal(s.config.date[0]); }},
        {"assembly_number", [](S s) { return Decimal(s.config.finalAssembly); }},
        {"alarm_select", [](S s) { return Decimal(s.config.alarmSelect); }},
        {"write_protect", [](S s) { return Decimal(s.writeProtect ? 1 : 0); }},
        {"manufacturer", [](S) { return Decimal(sim::kManufacturerId); }},
        {"device_type",
         [](S) { return Decimal(std::uint32_t{sim::kManufacturerId} << 8 | sim::kDeviceType); }},
        {"hart_revision", [](S s) { return Decimal(s.hartRevision); }},
        {"device_revision", [](S s) { return Decimal(s.deviceRevision); }},
        {"hardware_revision", [](S s) { return Decimal(s.hardwareRevision); }},
        {"software_revision", [](S s) { return Decimal(s.softwareRevision); }},
        {"pv.unit", [](S s) { return Decimal(s.config.units[PvVariable(s)]); }},
        {"pv.upper",
         [](S s) { return FloatHeld(std::bit_cast<std::uint32_t>(s.config.upperRange)); }},
        {"pv.lower",
         [](S s) { return FloatHeld(std::bit_cast<std::uint32_t>(s.config.lowerRange)); }},
        {"pv.damping",
         [](S s) { return FloatHeld(std::bit_cast<std::uint32_t>(s.config.damping)); }},
        {"pv.transfer_function", [](S s) { return Decimal(s.config.transferFunction); }},
        {"pv.variable", [](S s) { return Decimal(s.config.dynamicVariables[0]); }},
        {"sv.variable", [](S s) { return Decimal(s.config.dynamicVariables[1]); }},
        {"tv.variable", [](S s) { return Decimal(s.config.dynamicVariables[2]); }},
        {"qv.variable", [](S s) { return Decimal(s.config.dynamicVariables[3]); }},
    };
    for (const auto& [candidate, getter] : getters) {
        if (candidate == key) {
            return getter(state);
        }
    }
    return std::nullopt;
}

// Device info, PV config and gateway settings, plus one group per device variable.
bool IsConfigurationGroup(std::int32_t group) {
    return group == kGroupDeviceInfo || group == kGroupPvConfig || group == kGroupGatewaySettings ||
           (group >= kGroupDeviceVariable0 && group < kGroupDeviceVariable0 + kDeviceVariableCount);
}

}  // namespace

std::optional<Held> DeviceHeld(std::size_t row, const sim::DeviceState& state) {
    const std::string key = ParamKey(row);
    // Rows without a key or outside the configuration groups have no gateway counterpart.
    if (key.empty() || !IsConfigurationGroup(ParamTable[row].group)) {
        return std::nullopt;
    }
    if (const std::optional<Setting> setting = SettingOf(key)) {
        // The setting's raw 32 bits, shown as float bits or as a decimal according to the Setting.
        const std::uint32_t raw = state.config.settings.raw(setting->index);
        return setting->isFloat ? FloatHeld(raw) : Decimal(raw);
    }
    // "dvN.unit" is not a numbered setting; it is read from the units array by variable number.
    if (const auto variable = SplitDeviceVariableKey(key); variable && variable->second == "unit") {
        return Decimal(state.config.units[static_cast<std::size_t>(variable->first)]);
    }
    return UniversalHeld(key, state);
}

// The output must match DeviceHeld's form for the same row, since the comparison is of the text.
Held ValueHeld(std::size_t row, const ParamValue& value, const AnsiCodec& codec) {
    const ParamBinding& binding = ParamTable[row];
    switch (binding.type) {
        case kTypeFloat:
            // For float rows, the value carries the float's bits, kept to the low 32.
            return FloatHeld(static_cast<std::uint32_t>(value.value));
        case kTypePackedText: {
            std::vector<std::uint8_t> packed(static_cast<std::size_t>(binding.len));
            // Packing into the row's length and unpacking again shows the text as the gateway
            // would hold it, rather than as typed.
            sim::packAscii(value.text, packed.data(), packed.size());
            return sim::unpackAscii(packed.data(), packed.size());
        }
        case kTypeText:
            // Converted to code page bytes and escaped, matching how long_tag is shown from the
            // gateway.
            return Escaped(codec.toAnsi(value.text));
        default:
            return Decimal(value.value);
    }
}

Held DateHeld(const std::array<std::uint8_t, 3>& wire) {
    // Day, month and full year, joined by dots.
    return Decimal(wire[0]) + "." + Decimal(wire[1]) + "." + Decimal(kYearBase + wire[2]);
}

std::vector<std::size_t> ConfigurationRows() {
    // A default state is enough to probe with, because DeviceHeld's answer of whether a row has a
    // counterpart depends only on the key and group.
    const sim::DeviceState probe = sim::makeDeviceState({});
    std::vector<std::size_t> rows;
    for (std::size_t row = 0; row < ParamRows().size(); ++row) {
        if (ParamTable[row].storage.present() && DeviceHeld(row, probe)) {
            rows.push_back(row);
        }
    }
    return rows;
}

std::vector<std::uint8_t> IndexesOfRows() {
    // Only rows backed by a numbered setting contribute, in row order; unit and universal rows add
    // nothing.
    std::vector<std::uint8_t> indexes;
    for (const std::size_t row : ConfigurationRows()) {
        if (const std::optional<Setting> setting = SettingOf(ParamKey(row))) {
            indexes.push_back(setting->index);
        }
    }
    return indexes;
}

std::size_t Row(const char* key) {
    // An unknown key makes value() throw std::bad_optional_access.
    return RowOfKey(key).value();
}

std::size_t DeviceVariableRow(int n, const char* name) {
    // For example, (3, "upper") looks up "dv3.upper".
    return Row(("dv" + std::to_string(n) + "." + name).c_str());
}

std::optional<int> DeviceVariableOf(std::size_t row) {
    const std::int32_t group = ParamTable[row].group;
    // Rows outside the device variable groups belong to no variable; inside them, the offset from
    // the first group is the number.
    if (group < kGroupDeviceVariable0 || group >= kGroupDeviceVariable0 + kDeviceVariableCount) {
        return std::nullopt;
    }
    return group - kGroupDeviceVariable0;
}

}  // namespace kvx::test::oracle
