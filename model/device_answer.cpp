#include "model/device_answer.h"

#include <array>
#include <string_view>

#include "engine/response_codes.h"

namespace kvx {
namespace {

struct CodeMeaning {
    std::int32_t command;  // kAnyCommand: the code's meaning for every command
    CommStatus code;
    std::string_view text;
};

constexpr std::int32_t kAnyCommand = -1;
constexpr CommStatus kNotImplemented = 64;
constexpr CommStatus kCommunicationErrorBit = 0x80;

// HART's response codes: first the commands whose codes 8 to 15 and 28 to 29
// mean something of their own, then the meanings shared by all commands.
constexpr std::array<CodeMeaning, 21> kCodeMeanings = {{
    {3, 8, "警告：更新失败"},
    {18, 9, "日期无效"},
    {34, 3, "阻尼值过大"},
    {34, 4, "阻尼值过小"},
    {35, 9, "下限值过高"},
    {35, 10, "下限值过低"},
    {35, 11, "上限值过高"},
    {35, 12, "上限值过低"},
    {35, 13, "上下限均超出范围"},
    {35, 14, "量程过小"},
    {35, 29, "量程无效"},
    {44, 12, "单位无效"},
    {kAnyCommand, 2, "选择无效"},
    {kAnyCommand, 3, "参数过大"},
    {kAnyCommand, 4, "参数过小"},
    {kAnyCommand, 5, "数据字节过少"},
    {kAnyCommand, 6, "设备特定命令错误"},
    {kAnyCommand, 7, "设备处于写保护状态"},
    {kAnyCommand, 9, "输出不在所需模式"},
    {kAnyCommand, 11, "设备处于多点模式"},
    {kAnyCommand, 16, "访问受限"},
}};

std::string_view MeaningOf(std::int32_t command, CommStatus code) {
    for (const CodeMeaning& meaning : kCodeMeanings) {
        if (meaning.code == code &&
            (meaning.command == command || meaning.command == kAnyCommand)) {
            return meaning.text;
        }
    }
    return {};
}

// The engine's table row has this command and code.
bool EngineKnows(std::int32_t command, CommStatus code) {
    if (command < 0 || command > 255) {
        return false;
    }
    const ResponseCodeRow* row = LookupTransferRow(static_cast<std::uint8_t>(command));
    if (row == nullptr) {
        return false;
    }
    for (const ResponseCodeEntry& entry : row->codes) {
        if (entry.code == 0xFF) {
            break;
        }
        if (entry.code == code) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string_view DeviceAnswerMeaning(std::int32_t command, CommStatus code) {
    // The engine words busy, not implemented and the device's receive errors
    // alike for every command.
    const bool engineWords = code == STATUS_DEVICE_BUSY || code == kNotImplemented ||
                             (code & kCommunicationErrorBit) != 0;
    if (engineWords) {
        return ResponseCodeText(static_cast<std::uint8_t>(command), code).text;
    }
    // The technician reads the meaning in the tool's language; the engine's
    // table words a few codes in English only.
    if (const std::string_view meaning = MeaningOf(command, code); !meaning.empty()) {
        return meaning;
    }
    if (EngineKnows(command, code)) {
        return ResponseCodeText(static_cast<std::uint8_t>(command), code).text;
    }
    return {};
}

std::string DeviceAnswerText(std::int32_t command, CommStatus code) {
    std::string text = "响应码 " + std::to_string(code);
    const std::string_view meaning = DeviceAnswerMeaning(command, code);
    if (!meaning.empty()) {
        text += "：";
        text += meaning;
    }
    return text;
}

bool IsWarningAnswer(std::int32_t command, CommStatus code) {
    if (command < 0 || command > 255 || code == STATUS_SUCCESS || IsCommFailure(code)) {
        return false;
    }
    return ResponseCodeText(static_cast<std::uint8_t>(command), code).warning;
}

}  // namespace kvx
