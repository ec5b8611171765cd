#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/ansi_codec.h"
#include "model/param_table.h"
#include "sim/device_state.h"

namespace kvx::test::oracle {

// One parameter's value in a form the tool's picture and the gateway's state
// can both be put into and compared: numbers in decimal, floats as their
// value and bits, packed texts as the gateway unpacks them (capitals, no
// trailing blanks), the long tag as its code page bytes (bytes above 0x7F
// escaped).
using Held = std::string;

// What the gateway holds for a configuration row, read straight from its
// state; nothing for rows the oracle does not hold the tool to (process
// values, the unit labels, the identity texts the tool formats itself).
// Each parameter is found by its key and the gateway's own names for it, so
// a wrong index or command in the tool's table is not mirrored here.
std::optional<Held> DeviceHeld(std::size_t row, const sim::DeviceState& state);

// The form a value of that row takes on the gateway once written.
Held ValueHeld(std::size_t row, const ParamValue& value, const AnsiCodec& codec);

// The date as one value, "day.month.year", from its three wire bytes.
Held DateHeld(const std::array<std::uint8_t, 3>& wire);

// The configuration rows the oracle holds against the gateway, in table order.
std::vector<std::size_t> ConfigurationRows();

// Rows by the parameters' stable keys; the oracle names rows only this way.
std::size_t Row(const char* key);

// The gateway parameter indexes the configuration rows stand for (the
// parameters by index of the Modbus settings and the device variables).
std::vector<std::uint8_t> IndexesOfRows();

// Device variable n's rows, as keys "dv<n>.<name>" name them.
std::size_t DeviceVariableRow(int n, const char* name);

// The device variable a row of group 10..15 belongs to; nothing for others.
std::optional<int> DeviceVariableOf(std::size_t row);

}  // namespace kvx::test::oracle
