#include "model/frame_text.h"

#include <array>

#include "model/device_answer.h"
#include "model/device_commands.h"

namespace kvx {
namespace {

constexpr std::uint8_t kPreamble = 0xFF;
constexpr std::uint8_t kLongAddressBit = 0x80;
constexpr std::uint8_t kAddressBitsMask = 0x3F;
constexpr std::uint8_t kCommunicationErrorBit = 0x80;

struct NamedCommand {
    std::uint8_t number;
    std::string_view name;
};

// The HART universal and common-practice commands the tool sends.
// clang-format off
constexpr NamedCommand kHartCommands[] = {
    {0,  "Read Unique Identifier"},
    {1,  "Read Primary Variable"},
    {2,  "Read Loop Current And Percent Of Range"},
    {3,  "Read Dynamic Variables And Loop Current"},
    {6,  "Write Polling Address"},
    {7,  "Read Loop Configuration"},
    {8,  "Read Dynamic Variable Classifications"},
    {9,  "Read Device Variables With Status"},
    {11, "Read Unique Identifier Associated With Tag"},
    {12, "Read Message"},
    {13, "Read Tag, Descriptor, Date"},
    {14, "Read Primary Variable Transducer Information"},
    {15, "Read Device Information"},
    {16, "Read Final Assembly Number"},
    {17, "Write Message"},
    {18, "Write Tag, Descriptor, Date"},
    {19, "Write Final Assembly Number"},
    {20, "Read Long Tag"},
    {21, "Read Unique Identifier Associated With Long Tag"},
    {22, "Write Long Tag"},
    {33, "Read Device Variables"},
    {34, "Write Primary Variable Damping Value"},
    {35, "Write Primary Variable Range Values"},
    {36, "Set Primary Variable Upper Range Value"},
    {37, "Set Primary Variable Lower Range Value"},
    {38, "Reset Configuration Changed Flag"},
    {40, "Enter/Exit Fixed Current Mode"},
    {41, "Perform Self Test"},
    {42, "Perform Device Reset"},
    {43, "Set Primary Variable Zero"},
    {44, "Write Primary Variable Units"},
    {45, "Trim Loop Current Zero"},
    {46, "Trim Loop Current Gain"},
    {47, "Write Primary Variable Transfer Function"},
    {48, "Read Additional Device Status"},
    {50, "Read Dynamic Variable Assignments"},
    {51, "Write Dynamic Variable Assignments"},
    {53, "Write Device Variable Units"},
    {54, "Read Device Variable Information"},
    {59, "Write Number Of Response Preambles"},
    {79, "Write Device Variable"},
};

struct GatewayCommand {
    CommandNumbers numbers;
    std::string_view name;
};

constexpr GatewayCommand kGatewayCommands[] = {
    {kReadParamCommand,       "Read Gateway Parameter"},
    {kWriteParamCommand,      "Write Gateway Parameter"},
    {kFactoryFunctionCommand, "Gateway Factory Function"},
    {kModbusTestCommand,      "Modbus Pass-Through Test"},
    {kModbusResultCommand,    "Read Modbus Test Result"},
    {kFineCalibrationCommand, "Fine Current Calibration"},
    {kActuatorCommand,        "Actuator Control"},
};

// The field device status bits, most significant first.
constexpr std::array<std::string_view, 8> kStatusBits = {
    "设备故障", "组态已改变", "冷启动", "有更多状态",
    "回路电流已固定", "回路电流饱和", "非主变量超限", "主变量超限",
};
// clang-format on

std::string StatusText(std::uint8_t status) {
    std::string text;
    for (std::size_t bit = 0; bit < kStatusBits.size(); ++bit) {
        if ((status & (0x80u >> bit)) != 0) {
            text += (text.empty() ? "" : "、") + std::string(kStatusBits[bit]);
        }
    }
    return text;
}

// A reply's first status byte with its top bit set reports the device's
// trouble receiving the request, not an answer to it.
std::string ResponseText(std::uint8_t command, std::uint8_t code) {
    if ((code & kCommunicationErrorBit) != 0) {
        return "通讯错误 0x" + HexBytes(std::span(&code, 1));
    }
    return DeviceAnswerText(command, code);
}

}  // namespace

std::string HexBytes(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (const std::uint8_t byte : bytes) {
        if (!text.empty()) {
            text += ' ';
        }
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

std::string_view FailureText(FrameFailure failure) {
    switch (failure) {
        case FrameFailure::None:
            return {};
        case FrameFailure::NoReply:
            return "无响应";
        case FrameFailure::Incomplete:
            return "回复不完整";
        case FrameFailure::BadChecksum:
            return "校验和错误";
        case FrameFailure::WrongAnswer:
            return "回复的地址或命令不符";
        case FrameFailure::Busy:
            return "设备忙";
    }
    return {};
}

std::string_view CommandName(std::uint8_t command, std::uint8_t deviceRevision) {
    for (const GatewayCommand& gateway : kGatewayCommands) {
        if (gateway.numbers.For(deviceRevision) == command) {
            return gateway.name;
        }
    }
    for (const NamedCommand& hart : kHartCommands) {
        if (hart.number == command) {
            return hart.name;
        }
    }
    return {};
}

FrameDescription DescribeFrame(FrameDirection direction, FrameFailure failure,
                               std::span<const std::uint8_t> bytes, std::uint8_t deviceRevision) {
    FrameDescription description;
    description.failure = std::string(FailureText(failure));
    std::size_t at = 0;
    while (at < bytes.size() && bytes[at] == kPreamble) {
        ++at;
    }
    const std::span<const std::uint8_t> frame = bytes.subspan(at);
    if (frame.empty()) {
        return description;
    }
    const bool longFrame = (frame[0] & kLongAddressBit) != 0;
    const std::size_t addressLength = longFrame ? 5 : 1;
    const std::size_t commandAt = 1 + addressLength;
    if (frame.size() <= commandAt + 1) {
        return description;
    }
    const std::span<const std::uint8_t> address = frame.subspan(1, addressLength);
    description.address =
        longFrame ? HexBytes(address) : std::to_string(address[0] & kAddressBitsMask);
    const std::uint8_t command = frame[commandAt];
    description.command = command;
    description.commandName = std::string(CommandName(command, deviceRevision));
    description.byteCount = frame[commandAt + 1];
    // The data end where the count says, or where the frame does.
    std::size_t dataAt = commandAt + 2;
    const std::size_t dataEnd = std::min(dataAt + description.byteCount, frame.size());
    if (direction == FrameDirection::Reply && dataEnd >= dataAt + 2) {
        const std::uint8_t code = frame[dataAt];
        description.responseCode = code;
        description.response = ResponseText(command, code);
        description.refused =
            (code & kCommunicationErrorBit) != 0 || (code != 0 && !IsWarningAnswer(command, code));
        if ((code & kCommunicationErrorBit) == 0) {
            description.deviceStatus = StatusText(frame[dataAt + 1]);
        }
        dataAt += 2;
    }
    if (dataEnd > dataAt) {
        description.data = HexBytes(frame.subspan(dataAt, dataEnd - dataAt));
    }
    return description;
}

}  // namespace kvx
