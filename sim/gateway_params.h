#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kvx::sim {

// The gateway's numbered parameters, read and written by index with the
// device-specific commands. The six device variables each have a block of
// parameters; their indices follow the rows of the table.
namespace param {
constexpr std::uint8_t kBaudRate = 0;
constexpr std::uint8_t kParity = 1;
constexpr std::uint8_t kStopBits = 2;
constexpr std::uint8_t kOperatingMode = 3;
constexpr std::uint8_t kPvSource = 4;
constexpr std::uint8_t kFloatFormat = 5;
constexpr std::uint8_t kPvRemoteOperation = 6;
constexpr std::uint8_t kVariableFunction = 7;
constexpr std::uint8_t kStatusFunction = 8;
constexpr std::uint8_t kStatusBits = 21;
constexpr std::uint8_t kCalibrationState = 28;  // 2 while the fine current calibration runs
constexpr std::uint8_t kPvRangeRegisterLower = 40;
constexpr std::uint8_t kPvRangeRegisterUpper = 41;
constexpr std::uint8_t kStatusRegister = 42;
constexpr std::uint8_t kModbusAddress = 80;
constexpr std::uint8_t kValidVariables = 81;
constexpr std::uint8_t kActuatorSupport = 230;

constexpr std::uint8_t classOf(int n) {
    return static_cast<std::uint8_t>(9 + n);
}
constexpr std::uint8_t defaultUnitOf(int n) {
    return static_cast<std::uint8_t>(15 + n);
}
constexpr std::uint8_t registerOf(int n) {
    return static_cast<std::uint8_t>(58 + n);
}
constexpr std::uint8_t upperLimitOf(int n) {
    return static_cast<std::uint8_t>(100 + 3 * n);
}
constexpr std::uint8_t lowerLimitOf(int n) {
    return static_cast<std::uint8_t>(101 + 3 * n);
}
constexpr std::uint8_t minimumSpanOf(int n) {
    return static_cast<std::uint8_t>(102 + 3 * n);
}
constexpr std::uint8_t scalingOf(int n) {
    return static_cast<std::uint8_t>(118 + n);
}
}  // namespace param

enum class ParamKind : std::uint8_t { Enum1, Uint1, Uint2, Float };

enum class ParamCheck : std::uint8_t {
    Range,          // min..max
    VariableClass,  // one of the HART device variable classes
};

// One row covers `count` parameters at first, first + stride, ...
struct GatewayParam {
    std::uint8_t first;
    std::uint8_t stride;
    std::uint8_t count;
    ParamKind kind;
    ParamCheck check;
    float min;
    float max;
    bool writable;
    const char* name;
};

// The row of a parameter index, or nullptr when the gateway has no such parameter.
const GatewayParam* findGatewayParam(std::uint8_t index);

// Bytes of the value on the wire.
std::size_t widthOf(ParamKind kind);

// Response code for writing `raw` (the wire value; float bits for floats):
// 0 when acceptable, 2 for a value outside a list, 3 too large, 4 too small.
std::uint8_t checkParamValue(const GatewayParam& row, std::uint32_t raw);

// Current values by index, as they travel (float bits for floats).
class GatewaySettings {
  public:
    std::uint32_t raw(std::uint8_t index) const { return values_[index]; }
    void setRaw(std::uint8_t index, std::uint32_t value) { values_[index] = value; }
    float real(std::uint8_t index) const;
    void setReal(std::uint8_t index, float value);

    bool operator==(const GatewaySettings&) const = default;

  private:
    std::array<std::uint32_t, 256> values_{};
};

}  // namespace kvx::sim
