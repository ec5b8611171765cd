/*
 * Formats parameters and write results for kvxctl, either as tab-separated lines or as JSON, with
 * its own string escaping and number formatting. JsonValue picks JsonNumber or JsonString
 * depending on whether the entry carries a number. PrintJsonEntry and PrintWriteResultJson write
 * each object field by field straight onto the stream. ReportUnconfirmed sends
 * DescribeWriteResult's English lines to standard error.
 */
#include "cli/cli_output.h"

#include <cmath>
#include <cstdio>
#include <iostream>

#include "model/param_keys.h"
#include "model/param_table.h"

namespace kvx::cli {

std::string JsonNumber(double value) {
    // A device or a file may hold a NaN or an infinity, which JSON cannot.
    if (!std::isfinite(value)) {
        return "null";
    }
    char text[32];
    // Nine significant digits are enough to bring back any float widened to double; for example,
    // 0.1f prints as 0.100000001.
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

std::string FloatText(float value) {
    char text[32];
    // Seven significant digits drop the widening noise, so 0.1f prints as 0.1.
    std::snprintf(text, sizeof text, "%.7g", static_cast<double>(value));
    return text;
}

namespace {

void PrintJsonEntry(std::ostream& out, const ParamEntry& entry) {
    out << "{\"key\":" << JsonString(entry.key) << ",\"label\":" << JsonString(entry.label)
        << ",\"group\":" << entry.group << ",\"value\":" << JsonValue(entry);
    // The code field appears only when the entry holds one.
    if (entry.code) {
        out << ",\"code\":" << *entry.code;
    }
    out << ",\"unit\":" << JsonString(entry.unit)
        << ",\"writable\":" << (entry.writable ? "true" : "false") << '}';
}

}  // namespace

std::string JsonString(std::string_view text) {
    std::string json = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            json += escaped;
        } else {
            json += c;
        }
    }
    json += '"';
    return json;
}

std::string JsonValue(const ParamEntry& entry) {
    return entry.number ? JsonNumber(*entry.number) : JsonString(entry.text);
}

void PrintParameters(std::ostream& out, const std::vector<ParamEntry>& entries, bool json) {
    if (json) {
        out << '[';
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // The first element follows the bracket and each later one is preceded by a comma; an
            // empty list prints "[" and "]" on separate lines.
            out << (i == 0 ? "\n  " : ",\n  ");
            PrintJsonEntry(out, entries[i]);
        }
        out << "\n]\n";
        return;
    }
    for (const ParamEntry& entry : entries) {
        // The plain form always prints the entry's text, even for numeric entries.
        out << entry.key << '\t' << entry.label << '\t' << entry.text;
        if (!entry.unit.empty()) {
            out << ' ' << entry.unit;
        }
        out << '\n';
    }
}

namespace {

// The read-back answered: an empty text is then the device's.
bool ReadBack(const WrittenParameter& parameter) {
    // A non-empty held value counts as read back whatever the verdict; with Confirmed or Differs,
    // even an empty held text is printed instead of null.
    return parameter.verdict == WriteVerdict::Confirmed ||
           parameter.verdict == WriteVerdict::Differs || !parameter.held.empty();
}

}  // namespace

void PrintWriteResultJson(std::ostream& out, const WritePlanResult& result,
                          std::optional<std::int32_t> address) {
    out << '{';
    if (address) {
        out << "\"address\":" << *address << ',';
    }
    out << "\"end\":" << JsonString(PlanEndName(result.end))
        << ",\"commands_sent\":" << result.commandsSent << ",\"parameters\":[";
    for (std::size_t i = 0; i < result.parameters.size(); ++i) {
        const WrittenParameter& parameter = result.parameters[i];
        // The response code is printed only when the status came from the device; otherwise it is
        // null.
        const bool answered = parameter.exchange.statusFromDevice;
        out << (i == 0 ? "" : ",") << "{\"key\":" << JsonString(ParamKey(parameter.row))
            << ",\"label\":" << JsonString(ParamLabel(ParamTable[parameter.row]))
            << ",\"verdict\":" << JsonString(WriteVerdictName(parameter.verdict))
            << ",\"wanted\":" << JsonString(parameter.wanted) << ",\"held\":"
            << (ReadBack(parameter) ? JsonString(parameter.held) : std::string("null"))
            << ",\"reason\":" << JsonString(WriteReasonText(parameter, Language::English))
            << ",\"response_code\":"
            << (answered ? std::to_string(parameter.exchange.status) : std::string("null")) << '}';
    }
    out << "]}\n";
}

void ReportUnconfirmed(const WritePlanResult& result, bool quiet) {
    if (!quiet) {
        return;
    }
    for (const std::string& line : DescribeWriteResult(result, Language::English)) {
        std::cerr << line << '\n';
    }
}

}  // namespace kvx::cli
