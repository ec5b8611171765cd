/*
 * Looks up the texts the engine shows for its own failures and for a device's response codes.
 * EngineText picks a row of kEngineTexts by message and a column by language. ResponseCodeText
 * first handles the codes that apply to every command. It then finds the command's row with
 * LookupTransferRow and scans that row's codes for a text and its warning flag.
 */
#include "engine/response_codes.h"

namespace kvx {
namespace {

// Rows are indexed by the EngineMessage value and columns by ColumnOf, so the order here must
// match both enums.
constexpr std::array<std::array<std::string_view, kLanguageCount>, 9> kEngineTexts = {{
    {"从机忙！", "Device is busy!"},
    {"从机不支持该命令！", "Command is not supported by device!"},
    {"从机没有响应！", "No ack from device!"},
    {"接收数据小于预期数！", "Received data is less than expected!"},
    {"从机设备接收数据发生错误！", "Error on device receiving data!"},
    {"未知错误！", "Error Unknown!"},
    {"试图获取Talvon程序不支持的命令错误代码！", "Command is not supported by program!"},
    {"校验和错误！", "Checksum error!"},
    {"收到的应答不属于本次请求！", "The reply answers another request!"},
}};

// Short names for the warning flag each entry below carries.
constexpr bool W = true;   // warning
constexpr bool E = false;  // error

constexpr std::string_view kTransmitterError = "Transmitter-Specific Command Error";
constexpr std::string_view kRestricted = "Access Restricted";
constexpr std::string_view kTooFew = "Too Few Data Bytes Received";

// Command 255 marks the end of the table for LookupTransferRow's scan, so 255 itself can never be
// found.
constexpr ResponseCodeRow kEndRow{255, 0, 0, {}};

// command, request bytes, response bytes, then the known codes.
constexpr std::array<ResponseCodeRow, 26> kResponseCodeTable = {{
    {0, 0, 12, {{{6, E, kTransmitterError}, {16, E, kRestricted}}}},
    {1, 0, 5, {{{6, E, kTransmitterError}, {16, E, kRestricted}}}},
    {3,
     0,
     24,
     {{{6, E, kTransmitterError}, {8, W, "Warning: Update Failure"}, {16, E, kRestricted}}}},
    {6,
     1,
     1,
     {{{2, E, "Invalid Selection"},
       {5, E, kTooFew},
       {6, E, kTransmitterError},
       {7, E, "In Write Protect Mode"},
       {16, E, kRestricted}}}},
    {11, 6, 12, {{{5, E, kTooFew}, {6, E, kTransmitterError}, {16, E, kRestricted}}}},
    {13, 0, 21, {{{6, E, kTransmitterError}, {16, E, kRestricted}}}},
    {42, 0, 0, {{{6, E, kTransmitterError}, {16, E, kRestricted}}}},
    {41, 0, 0, {{{6, E, kTransmitterError}, {16, W, kRestricted}, {32, E, "Busy"}}}},
    {215, 0, -1, {{{5, E, kTooFew}, {6, E, kTransmitterError}, {16, E, kRestricted}}}},
    {216, 0, -1, {{{5, E, kTooFew}, {6, E, kTransmitterError}, {16, E, kRestricted}}}},
    {217, -1, -1, {{{5, E, kTooFew}, {6, E, kTransmitterError}, {16, E, kRestricted}}}},
    {218, 3, 0, {{{5, E, kTooFew}, {6, E, kTransmitterError}, {16, E, kRestricted}}}},
    {40,
     4,
     4,
     {{{3, E, "Passed Parameter Too Large"},
       {4, E, "Passed Parameter Too Small"},
       {5, E, kTooFew},
       {7, E, "In Write Protect Mode"},
       {11, E, "Device in Multidrop Mode"}}}},
    {45,
     4,
     4,
     {{{3, E, "Passed Parameter too Large"},
       {4, E, "Passed Parameter Too Small"},
       {5, E, kTooFew},
       {9, E, "Not In Proper Analog Output Mode"},
       {11, E, "In Multidrop Mode"}}}},
    {46,
     4,
     4,
     {{{3, E, "Passed Parameter too Large"},
       {4, E, "Passed Parameter too Small"},
       {5, E, kTooFew},
       {9, E, "Not In Proper Analog Output Mode"},
       {11, E, "In Multidrop Mode"}}}},
    {204, 3, 0, {{{16, E, kRestricted}}}},
    {2, 0, 8, {}},
    {122, 5, 0, {}},
    {220, 0, 1, {}},
    {221, 1, 0, {}},
    {222, 4, 0, {}},
    {223, 4, 32, {{{5, E, kTooFew}, {16, E, kRestricted}}}},
    {224, 4, 8, {{{5, E, kTooFew}, {16, E, kRestricted}}}},
    {225, 12, 0, {{{5, E, kTooFew}, {16, E, kRestricted}}}},
    {226, 0, -1, {{{5, E, kTooFew}, {6, E, kTransmitterError}, {16, E, kRestricted}}}},
    kEndRow,
}};

}  // namespace

std::string_view EngineText(EngineMessage message, Language language) {
    return kEngineTexts[static_cast<std::size_t>(message)][ColumnOf(language)];
}

const ResponseCodeRow* LookupTransferRow(std::uint8_t command) {
    // Row 0 is returned directly, so the scan starts at row 1; a command that is not listed gives
    // nullptr.
    if (command == 0) {
        return &kResponseCodeTable[0];
    }
    for (std::size_t row = 1; kResponseCodeTable[row].command != kEndRow.command; ++row) {
        if (kResponseCodeTable[row].command == command) {
            return &kResponseCodeTable[row];
        }
    }
    return nullptr;
}

ResponseText ResponseCodeText(std::uint8_t command, std::uint8_t code, Language language) {
    // Order matters: any code with bit 7 set (128 and up) is a receive error, 32 and 64 are then
    // handled for every command, and only then is the command's row consulted; command 41 with
    // code 32 therefore gives the engine's busy text.
    if ((code & 0x80) != 0) {
        return {EngineText(EngineMessage::DeviceReceiveError, language), false};
    }
    if (code == 32) {
        return {EngineText(EngineMessage::Busy, language), false};
    }
    if (code == 64) {
        return {EngineText(EngineMessage::NotSupported, language), false};
    }
    const ResponseCodeRow* row = LookupTransferRow(command);
    if (row == nullptr) {
        return {EngineText(EngineMessage::CommandNotInTable, language), false};
    }
    for (const ResponseCodeEntry& entry : row->codes) {
        // An entry whose code is 0xFF ends the row's list early.
        if (entry.code == 0xFF) {
            break;
        }
        // For example, command 6 with code 7 gives "In Write Protect Mode" as an error, and
        // command 41 with code 16 gives Access Restricted as a warning.
        if (entry.code == code) {
            return {entry.text, entry.warning};
        }
    }
    // The command is known but the code is not, as with code 9 for command 6.
    return {EngineText(EngineMessage::UnknownCode, language), false};
}

}  // namespace kvx
