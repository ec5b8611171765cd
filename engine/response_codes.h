#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/language.h"

namespace kvx {

// The engine's fixed messages.
enum class EngineMessage : std::uint8_t {
    Busy,
    NotSupported,
    NoReply,
    ShortReply,
    DeviceReceiveError,
    UnknownCode,
    CommandNotInTable,
    BadChecksum,
    WrongAnswer,
};

// The message in a language (the window's Chinese unless told).
std::string_view EngineText(EngineMessage message, Language language = Language::Chinese);

// One known response code of a command.
struct ResponseCodeEntry {
    std::uint8_t code = 0xFF;  // 0xFF ends the list
    bool warning = false;
    std::string_view text;
};

// One row of the response-code table: the command's data lengths (-1 when
// variable) and its known response codes.
struct ResponseCodeRow {
    static constexpr std::size_t kMaxCodes = 10;

    std::uint8_t command = 0;
    std::int32_t requestLength = 0;
    std::int32_t responseLength = 0;
    std::array<ResponseCodeEntry, kMaxCodes> codes{};
};

inline constexpr std::int32_t kVariableLength = -1;

// The row of the command, or nullptr. Command 0 is always the first row.
const ResponseCodeRow* LookupTransferRow(std::uint8_t command);

struct ResponseText {
    std::string_view text;
    bool warning = false;
};

// What a response code of a command means, and whether it is only a warning.
// The table's own meanings are English in either language; the engine's
// messages (busy, not supported, ...) come in `language`.
ResponseText ResponseCodeText(std::uint8_t command, std::uint8_t code,
                              Language language = Language::Chinese);

}  // namespace kvx
