#pragma once

#include <string>

#include "engine/language.h"
#include "model/register_explorer.h"

namespace kvx {

// The register explorer's rows as a CSV file (UTF-8, comma-separated, fields
// quoted where they need it): a header row, then a line per address. A
// register's line holds its hexadecimal, unsigned and signed readings, and,
// where a pair starts, the pair as unsigned and signed 32-bit and as a float
// in each of the four byte orders, the headers naming the orders plainly; a
// coil's or an input's line holds its bit; an address without a value says
// why in the outcome column.

std::string ExplorerCsvHeader(ModbusReadTable table, Language language = Language::Chinese);
std::string ExplorerCsvLine(const AddressReading& row, ModbusReadTable table,
                            Language language = Language::Chinese);

}  // namespace kvx
