#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "model/param_list.h"
#include "model/write_plan.h"

namespace kvx::cli {

// A JSON string literal of UTF-8 text: quotes, backslashes and control
// characters escaped, everything else as it is.
std::string JsonString(std::string_view text);

// Shortest text that reads back as the same float: the value as the device
// holds it, without the window's six decimals; null for a NaN or infinity.
std::string JsonNumber(double value);

// A float as a technician reads it: every digit the float holds, no more.
std::string FloatText(float value);

// An entry's value as JSON: a number for numbers, the text otherwise.
std::string JsonValue(const ParamEntry& entry);

// Parameters as kvxctl prints them: one line each, "key  label  value unit",
// or with `json` an array of objects {"key", "label", "group", "value",
// "unit", "writable"} where value is a number for numbers, the text
// otherwise, and "code" carries an enumeration's code.
void PrintParameters(std::ostream& out, const std::vector<ParamEntry>& entries, bool json);

// A write plan's result as one JSON object on one line: {"address" (when
// given), "end", "commands_sent", "parameters": [{"key", "label",
// "verdict", "wanted", "held", "reason", "response_code"}]}, verdict one of
// confirmed, differs, unverified, refused, not_answered, invalid, not_sent;
// held and response_code null when there is none.
void PrintWriteResultJson(std::ostream& out, const WritePlanResult& result,
                          std::optional<std::int32_t> address = std::nullopt);

// Why a parameter was not confirmed is shown even with --quiet (the log
// lines are not): on standard error, only when `quiet`.
void ReportUnconfirmed(const WritePlanResult& result, bool quiet);

}  // namespace kvx::cli
