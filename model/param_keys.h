#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kvx {

// Every parameter's stable name for scripts and reports: lower case, dotted,
// English ("tag", "pv.upper", "modbus.baud", "dv3.upper"), one per row of the
// binding table. Rows that only show another row's unit have none.

// The row's key; empty for a row without one or past the table.
std::string ParamKey(std::size_t row);

// The row of a key; nothing for a key no row has.
std::optional<std::size_t> RowOfKey(std::string_view key);

}  // namespace kvx
