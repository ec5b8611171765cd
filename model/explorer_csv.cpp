/*
 * Builds the register explorer's CSV text: one header line and one line per address. The header
 * and each line must keep the same column order: address and outcome, then either one bit column
 * for coils and inputs, or five register columns followed by one float column per byte order.
 * Every field passes through Field and is joined by Line, which quotes where needed and ends the
 * line with CRLF. A row without a value stops after the outcome, and a register without a pair
 * stops after its three 16-bit columns.
 */
#include "model/explorer_csv.h"

#include <array>
#include <string_view>
#include <vector>

#include "model/number_text.h"

namespace kvx {
namespace {

// clang-format off
constexpr std::array<std::string_view, kLanguageCount> kAddress = {"地址", "address"};
constexpr std::array<std::string_view, kLanguageCount> kOutcome = {"结果", "outcome"};
constexpr std::array<std::string_view, kLanguageCount> kBit = {"值", "bit"};
// Five headers that must match, in order, the hex, unsigned 16, signed 16, unsigned 32 and signed
// 32 fields that ExplorerCsvLine pushes.
constexpr std::array<std::array<std::string_view, kLanguageCount>, 5> kRegisterColumns = {{
    {"十六进制", "hex"},
    {"无符号16位", "unsigned 16-bit"},
    {"有符号16位", "signed 16-bit"},
    {"无符号32位（高字在前）", "unsigned 32-bit (high word first)"},
    {"有符号32位（高字在前）", "signed 32-bit (high word first)"},
}};
// clang-format on

// A field as CSV holds it: quoted when it carries a comma, a quote or a line end.
std::string Field(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string quoted = "\"";
    // Each quote inside a field is doubled. Example: a"b becomes "a""b".
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + '"';
}

std::string Line(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // A comma goes before every field but the first.
        line += (i == 0 ? "" : ",") + Field(fields[i]);
    }
    return line + "\r\n";
}

}  // namespace

std::string ExplorerCsvHeader(ModbusReadTable table, Language language) {
    // ColumnOf picks this language's column in each two-language header array.
    const std::size_t column = ColumnOf(language);
    std::vector<std::string> fields = {std::string(kAddress[column]),
                                       std::string(kOutcome[column])};
    if (table != ModbusReadTable::HoldingRegisters) {
        fields.emplace_back(kBit[column]);
        return Line(fields);
    }
    for (const auto& header : kRegisterColumns) {
        fields.emplace_back(header[column]);
    }
    const auto types = ModbusDataTypes();
    // One header per byte order, taken from kFloatOrderCount consecutive entries of
    // ModbusDataTypes starting at kFirstFloatDataType.
    for (std::uint8_t format = 0; format < kFloatOrderCount; ++format) {
        fields.push_back(ByteOrderLabel(types[kFirstFloatDataType + format], language));
    }
    return Line(fields);
}

std::string ExplorerCsvLine(const AddressReading& row, ModbusReadTable table, Language language) {
    std::vector<std::string> fields = {std::to_string(row.address),
                                       std::string(AddressOutcomeText(row, language))};
    // Without a value, the outcome text is the only explanation, so no value columns follow.
    if (row.outcome != AddressOutcome::Read) {
        return Line(fields);
    }
    if (table != ModbusReadTable::HoldingRegisters) {
        fields.push_back(row.bit ? "1" : "0");
        return Line(fields);
    }
    fields.push_back(RegisterHexText(row.word.unsigned16));
    fields.push_back(std::to_string(row.word.unsigned16));
    fields.push_back(std::to_string(row.word.signed16));
    // Where no pair starts, the line ends here, shorter than the header.
    if (row.pair) {
        fields.push_back(std::to_string(row.pair->unsigned32));
        fields.push_back(std::to_string(row.pair->signed32));
        // The floats must come in the same order as the header's byte-order columns.
        for (const FloatReading& reading : row.pair->floats) {
            fields.push_back(ShownNumber(reading.value));
        }
    }
    return Line(fields);
}

}  // namespace kvx
