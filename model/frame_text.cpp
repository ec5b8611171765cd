/*
 * Describes one logged frame for display. DescribeFrame skips the preamble bytes, uses the
 * delimiter's long-address bit to find the address length, then reads the command and byte count.
 * For a reply it also reads the response code and status byte, and shows the remaining data as
 * hex. Command names come first from the gateway commands, whose numbers depend on the device
 * revision, then from the fixed HART table. A frame too short to hold a command and a byte count
 * gives a description that carries only the failure text.
 */
#include "model/frame_text.h"

#include <array>

#include "model/device_answer.h"
#include "model/device_commands.h"

namespace kvx {
namespace {

constexpr std::uint8_t kPreamble = 0xFF;
constexpr std::uint8_t kLongAddressBit = 0x80;
// A short address keeps only its low six bits. Example: 0x85 shows as 5.
constexpr std::uint8_t kAddressBitsMask = 0x3F;
constexpr std::uint8_t kCommunicationErrorBit = 0x80;

struct NamedCommand {
    std::uint8_t number;
    std::string_view name;
};

// The HART universal and common-practice commands the tool sends, named in
// the tool's language.
// clang-format off
constexpr NamedCommand kHartCommands[] = {
    {0,  "读唯一标识"},
    {1,  "读主变量"},
    {2,  "读回路电流和量程百分比"},
    {3,  "读动态变量和回路电流"},
    {6,  "写轮询地址"},
    {7,  "读回路组态"},
    {8,  "读动态变量分类"},
    {9,  "读带状态的设备变量"},
    {11, "按位号读唯一标识"},
    {12, "读消息"},
    {13, "读位号、描述、日期"},
    {14, "读主变量传感器信息"},
    {15, "读设备信息"},
    {16, "读装配号"},
    {17, "写消息"},
    {18, "写位号、描述、日期"},
    {19, "写装配号"},
    {20, "读长位号"},
    {21, "按长位号读唯一标识"},
    {22, "写长位号"},
    {33, "读设备变量"},
    {34, "写主变量阻尼"},
    {35, "写主变量量程"},
    {36, "设主变量量程上限"},
    {37, "设主变量量程下限"},
    {38, "复位组态改变标志"},
    {40, "进入/退出固定电流模式"},
    {41, "自检"},
    {42, "设备复位"},
    {43, "主变量调零"},
    {44, "写主变量单位"},
    {45, "回路电流零点微调"},
    {46, "回路电流增益微调"},
    {47, "写主变量传输函数"},
    {48, "读附加设备状态"},
    {50, "读动态变量分配"},
    {51, "写动态变量分配"},
    {53, "写设备变量单位"},
    {54, "读设备变量信息"},
    {59, "写响应前导符数"},
    {79, "写设备变量"},
};

struct GatewayCommand {
    CommandNumbers numbers;
    std::string_view name;
};

// Searched before kHartCommands, so a gateway command whose number, for this revision, equals a
// listed HART number gets the gateway name.
constexpr GatewayCommand kGatewayCommands[] = {
    {kReadParamCommand,       "读网关参数"},
    {kWriteParamCommand,      "写网关参数"},
    {kFactoryFunctionCommand, "网关出厂功能"},
    {kModbusTestCommand,      "Modbus透传测试"},
    {kModbusResultCommand,    "读Modbus测试结果"},
    {kFineCalibrationCommand, "电流精细校准"},
    {kActuatorCommand,        "执行器控制"},
};

// The field device status bits, most significant first.
constexpr std::array<std::string_view, 8> kStatusBits = {
    "设备故障", "组态已改变", "冷启动", "有更多状态",
    "回路电流已固定", "回路电流饱和", "非主变量超限", "主变量超限",
};
// clang-format on

std::string StatusText(std::uint8_t status) {
    std::string text;
    // Loop index 0 tests 0x80. Example: 0x41 gives "组态已改变、主变量超限".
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
    // Example: 0x88 gives "通讯错误 0x88" instead of a device answer.
    if ((code & kCommunicationErrorBit) != 0) {
        return "通讯错误 0x" + HexBytes(std::span(&code, 1));
    }
    return DeviceAnswerText(command, code);
}

}  // namespace

// Two uppercase digits per byte, separated by single spaces, with no trailing space. Example:
// {0x0A, 0xFF} gives "0A FF"; empty input gives an empty string.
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
    // Reached only by a value outside the listed enumerators.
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
    // The delimiter's top bit selects a five-byte address; otherwise the address is one byte.
    const std::size_t addressLength = longFrame ? 5 : 1;
    const std::size_t commandAt = 1 + addressLength;
    // The frame must reach past the byte count. Example: a short frame has commandAt 2 and needs
    // at least four bytes.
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
    // A byte count larger than what arrived is clipped to the frame's end.
    const std::size_t dataEnd = std::min(dataAt + description.byteCount, frame.size());
    // Only a reply whose counted data hold at least two bytes gets the response code and status
    // byte.
    if (direction == FrameDirection::Reply && dataEnd >= dataAt + 2) {
        const std::uint8_t code = frame[dataAt];
        description.responseCode = code;
        description.response = ResponseText(command, code);
        // A comm error, or a nonzero code that is not a warning for this command, marks the reply
        // as refused; code 0 and warnings do not.
        description.refused =
            (code & kCommunicationErrorBit) != 0 || (code != 0 && !IsWarningAnswer(command, code));
        // With the comm-error bit set, the second byte is not decoded as field device status,
        // though it is still skipped.
        if ((code & kCommunicationErrorBit) == 0) {
            description.deviceStatus = StatusText(frame[dataAt + 1]);
        }
        dataAt += 2;
    }
    // Data shown are what remains after the two status bytes of a reply, up to the clipped end.
    if (dataEnd > dataAt) {
        description.data = HexBytes(frame.subspan(dataAt, dataEnd - dataAt));
    }
    return description;
}

}  // namespace kvx
