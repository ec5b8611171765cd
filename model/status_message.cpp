#include "model/status_message.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "engine/response_codes.h"
#include "model/device_answer.h"

namespace kvx {
namespace {

// The engine's own codes for a failed exchange have the texts its error
// reports use; a device's code means what it means for that command.
std::string_view StatusText(std::int32_t command, CommStatus status) {
    if (status == STATUS_NO_REPLY) {
        return EngineText(EngineMessage::NoReply);
    }
    if (status == STATUS_REPLY_INVALID) {
        // Corrupted, incomplete or foreign: the log names which, attempt by attempt.
        return "应答无效！";
    }
    return DeviceAnswerMeaning(command, status);
}

}  // namespace

std::string FormatStatus(const char* format, int status) {
    std::array<char, 256> text{};
    std::snprintf(text.data(), text.size(), format, status);
    return text.data();
}

std::string FormatStatus(const char* format, std::int32_t command, CommStatus status) {
    std::string text = FormatStatus(format, status);
    const std::string_view meaning = StatusText(command, status);
    if (!meaning.empty()) {
        text += "（";
        text += meaning;
        text += "）";
    }
    return text;
}

}  // namespace kvx
