/*
 * Maps table rows to stable script keys and back. The first 55 rows have fixed keys. The rest are
 * device variables, each with the same eight suffixes, so their keys are built from the row offset
 * by division and remainder. A static assertion ties both tables to the row count, and RowOfKey
 * finds a row by building each row's key in turn.
 */
#include "model/param_keys.h"

#include <array>

#include "model/param_table.h"

namespace kvx {
namespace {

// The rows before the device variables, in table order.
// clang-format off
constexpr std::array<std::string_view, 55> kFixedKeys = {
    /*  0 */ "poll_address",
    /*  1 */ "message",
    /*  2 */ "descriptor",
    /*  3 */ "long_tag",
    /*  4 */ "tag",
    /*  5 */ "date.year",
    /*  6 */ "date.month",
    /*  7 */ "date.day",
    /*  8 */ "assembly_number",
    /*  9 */ "alarm_select",
    /* 10 */ "write_protect",
    /* 11 */ "manufacturer",
    /* 12 */ "device_type",
    /* 13 */ "device_id",
    /* 14 */ "long_address",
    /* 15 */ "hart_revision",
    /* 16 */ "device_revision",
    /* 17 */ "hardware_revision",
    /* 18 */ "software_revision",
    /* 19 */ "pv.unit",
    /* 20 */ "pv.upper",
    /* 21 */ "pv.lower",
    /* 22 */ "pv.damping",
    /* 23 */ "pv.transfer_function",
    /* 24 */ "",  // the PV unit beside the upper range
    /* 25 */ "",  // the PV unit beside the lower range
    /* 26 */ "pv.variable",
    /* 27 */ "sv.variable",
    /* 28 */ "tv.variable",
    /* 29 */ "qv.variable",
    /* 30 */ "pv.percent",
    /* 31 */ "loop_current",
    /* 32 */ "pv.value",
    /* 33 */ "sv.value",
    /* 34 */ "tv.value",
    /* 35 */ "qv.value",
    /* 36 */ "",  // the PV's unit on the process page
    /* 37 */ "sv.unit",
    /* 38 */ "tv.unit",
    /* 39 */ "qv.unit",
    /* 40 */ "modbus.mode",
    /* 41 */ "modbus.address",
    /* 42 */ "modbus.baud",
    /* 43 */ "modbus.parity",
    /* 44 */ "modbus.stop_bits",
    /* 45 */ "modbus.float_format",
    /* 46 */ "pv.range_source",
    /* 47 */ "pv.remote_operation",
    /* 48 */ "pv.upper_register",
    /* 49 */ "pv.lower_register",
    /* 50 */ "status.register",
    /* 51 */ "status.bit_mode",
    /* 52 */ "status.function",
    /* 53 */ "dv.count",
    /* 54 */ "dv.function",
};

// Each device variable's rows, in table order; device variable n's keys are
// "dv" n "." and these.
constexpr std::array<std::string_view, 8> kDeviceVariableKeys = {
    "class", "unit", "upper", "lower", "min_span", "default_unit", "register", "scaling",
};
// clang-format on

constexpr std::size_t kFirstDeviceVariableRow = kFixedKeys.size();

// Stops the build when the table's row count and the keys laid out here disagree.
static_assert(kFirstDeviceVariableRow + kDeviceVariableCount * kDeviceVariableKeys.size() ==
              kParamRowCount);

}  // namespace

std::string ParamKey(std::size_t row) {
    // A fixed row returns its entry, which is empty for the three rows that only show a unit.
    if (row < kFirstDeviceVariableRow) {
        return std::string(kFixedKeys[row]);
    }
    if (row >= kParamRowCount) {
        return {};
    }
    // Example: row 72 is offset 17, device variable 17/8 = 2 with suffix 17%8 = 1, giving
    // "dv2.unit".
    const std::size_t offset = row - kFirstDeviceVariableRow;
    return "dv" + std::to_string(offset / kDeviceVariableKeys.size()) + "." +
           std::string(kDeviceVariableKeys[offset % kDeviceVariableKeys.size()]);
}

std::optional<std::size_t> RowOfKey(std::string_view key) {
    // Unit-only rows yield empty keys and would otherwise match an empty key, so an empty key is
    // refused first. The search is linear and builds every key it passes.
    if (key.empty()) {
        return std::nullopt;
    }
    for (std::size_t row = 0; row < kParamRowCount; ++row) {
        if (ParamKey(row) == key) {
            return row;
        }
    }
    return std::nullopt;
}

}  // namespace kvx
