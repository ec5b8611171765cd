#include "model/device_answer.h"

#include <array>
#include <string_view>

#include "engine/response_codes.h"

namespace kvx {
namespace {

struct CodeMeaning {
    std::int32_t command;  // kAnyCommand: the code's meaning for every command
    CommStatus code;
    std::array<std::string_view, kLanguageCount> text;
};

constexpr std::int32_t kAnyCommand = -1;
constexpr CommStatus kNotImplemented = 64;
constexpr CommStatus kCommunicationErrorBit = 0x80;

// HART's response codes: first the commands whose codes 8 to 15 and 28 to 29
// mean something of their own, then the meanings shared by all commands.
// clang-format off
constexpr std::array<CodeMeaning, 21> kCodeMeanings = {{
    {3, 8, {"警告：更新失败", "warning: update failure"}},
    {18, 9, {"日期无效", "invalid date"}},
    {34, 3, {"阻尼值过大", "damping value too large"}},
    {34, 4, {"阻尼值过小", "damping value too small"}},
    {35, 9, {"下限值过高", "lower range value too high"}},
    {35, 10, {"下限值过低", "lower range value too low"}},
    {35, 11, {"上限值过高", "upper range value too high"}},
    {35, 12, {"上限值过低", "upper range value too low"}},
    {35, 13, {"上下限均超出范围", "upper and lower range values out of limits"}},
    {35, 14, {"量程过小", "span too small"}},
    {35, 29, {"量程无效", "invalid span"}},
    {44, 12, {"单位无效", "invalid units code"}},
    {kAnyCommand, 2, {"选择无效", "invalid selection"}},
    {kAnyCommand, 3, {"参数过大", "passed parameter too large"}},
    {kAnyCommand, 4, {"参数过小", "passed parameter too small"}},
    {kAnyCommand, 5, {"数据字节过少", "too few data bytes received"}},
    {kAnyCommand, 6, {"设备特定命令错误", "device-specific command error"}},
    {kAnyCommand, 7, {"设备处于写保护状态", "in write-protect mode"}},
    {kAnyCommand, 9, {"输出不在所需模式", "output not in the proper mode"}},
    {kAnyCommand, 11, {"设备处于多点模式", "device in multidrop mode"}},
    {kAnyCommand, 16, {"访问受限", "access restricted"}},
}};
// clang-format on

std::string_view MeaningOf(std::int32_t command, CommStatus code, Language language) {
    for (const CodeMeaning& meaning : kCodeMeanings) {
        if (meaning.code == code &&
            (meaning.command == command || meaning.command == kAnyCommand)) {
            return meaning.text[ColumnOf(language)];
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

std::string_view DeviceAnswerMeaning(std::int32_t command, CommStatus code, Language language) {
    // The engine words busy, not implemented and the device's receive errors
    // alike for every command.
    const bool engineWords = code == STATUS_DEVICE_BUSY || code == kNotImplemented ||
                             (code & kCommunicationErrorBit) != 0;
    if (engineWords) {
        return ResponseCodeText(static_cast<std::uint8_t>(command), code, language).text;
    }
    // The technician reads the meaning in the tool's language; the engine's
    // table words a few codes in English only.
    if (const std::string_view meaning = MeaningOf(command, code, language); !meaning.empty()) {
        return meaning;
    }
    if (EngineKnows(command, code)) {
        return ResponseCodeText(static_cast<std::uint8_t>(command), code).text;
    }
    return {};
}

std::string DeviceAnswerText(std::int32_t command, CommStatus code, Language language) {
    const bool english = language == Language::English;
    std::string text = (english ? "response code " : "响应码 ") + std::to_string(code);
    const std::string_view meaning = DeviceAnswerMeaning(command, code, language);
    if (!meaning.empty()) {
        text += english ? ": " : "：";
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
