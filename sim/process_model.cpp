#include "sim/process_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sim/byte_order.h"
#include "sim/units.h"

namespace kvx::sim {

namespace {

constexpr float kMinimumCurrent = 3.8f;
constexpr float kMaximumCurrent = 20.5f;
constexpr std::uint8_t kFloatDataType = 16;  // "Float 0 1 2 3"; formats 0..3 follow it

// Device status bits.
constexpr std::uint8_t kConfigChanged = 0x40;
constexpr std::uint8_t kColdStart = 0x20;
constexpr std::uint8_t kCurrentFixed = 0x08;
constexpr std::uint8_t kCurrentSaturated = 0x04;

// The instrument's reading in the variable's default unit, before scaling.
float rawValue(const DeviceState& state, int n, std::uint64_t nowMs) {
    if (n == kValveVariable) {
        return state.actuator.position;
    }
    const DeviceVariableProfile& p = deviceVariableProfile(n);
    if (p.periodS == 0) {
        return p.base;
    }
    const double phase = 2 * std::numbers::pi * static_cast<double>(nowMs) / (p.periodS * 1000.0);
    return static_cast<float>(p.base + p.swing * std::sin(phase));
}

float followingCurrent(const DeviceState& state, std::uint64_t nowMs) {
    float fraction = percentOfRange(state, nowMs) / 100;
    if (state.config.transferFunction == 1) {
        fraction = fraction > 0 ? std::sqrt(fraction) : 0;
    }
    return 4 + 16 * fraction;
}

std::uint8_t pvVariable(const DeviceState& state) {
    const std::uint8_t n = state.config.dynamicVariables[0];
    return n < kDeviceVariableCount ? n : 0;
}

}  // namespace

void advanceProcess(DeviceState& state, std::uint64_t nowMs) {
    Actuator& a = state.actuator;
    if (nowMs <= a.lastMs) {
        return;
    }
    const float travel = Actuator::kTravelPerSecond * static_cast<float>(nowMs - a.lastMs) / 1000;
    a.lastMs = nowMs;
    if (std::fabs(a.target - a.position) <= travel) {
        a.position = a.target;
        return;
    }
    a.position += a.target > a.position ? travel : -travel;
}

float variableValue(const DeviceState& state, int n, std::uint64_t nowMs) {
    if (n < 0 || n >= kDeviceVariableCount) {
        return 0;
    }
    if (state.fixedValue[n]) {
        return *state.fixedValue[n];
    }
    const GatewaySettings& s = state.config.settings;
    const float scaled = rawValue(state, n, nowMs) * s.real(param::scalingOf(n));
    const auto defaultUnit = static_cast<std::uint8_t>(s.raw(param::defaultUnitOf(n)));
    const float inUnit = convertUnit(scaled, defaultUnit, state.config.units[n]).value_or(scaled);
    return inUnit - state.zeroOffset[n];
}

float primaryValue(const DeviceState& state, std::uint64_t nowMs) {
    return variableValue(state, pvVariable(state), nowMs);
}

float percentOfRange(const DeviceState& state, std::uint64_t nowMs) {
    const float span = state.config.upperRange - state.config.lowerRange;
    if (span == 0) {
        return 0;
    }
    return (primaryValue(state, nowMs) - state.config.lowerRange) / span * 100;
}

float loopCurrent(const DeviceState& state, std::uint64_t nowMs) {
    if (!state.loopCurrentEnabled) {
        return 4;
    }
    if (state.analog.fixedMa != 0) {
        return state.analog.fixedMa;
    }
    return std::clamp(followingCurrent(state, nowMs), kMinimumCurrent, kMaximumCurrent);
}

bool loopCurrentSaturated(const DeviceState& state, std::uint64_t nowMs) {
    if (!state.loopCurrentEnabled || state.analog.fixedMa != 0) {
        return false;
    }
    const float current = followingCurrent(state, nowMs);
    return current < kMinimumCurrent || current > kMaximumCurrent;
}

std::uint8_t deviceStatus(const DeviceState& state, std::uint64_t nowMs) {
    std::uint8_t status = 0;
    if (state.configChanged) {
        status |= kConfigChanged;
    }
    if (state.coldStart) {
        status |= kColdStart;
    }
    if (state.analog.fixedMa != 0 || !state.loopCurrentEnabled) {
        status |= kCurrentFixed;
    }
    if (loopCurrentSaturated(state, nowMs)) {
        status |= kCurrentSaturated;
    }
    return status;
}

void changeVariableUnit(DeviceState& state, int n, std::uint8_t unit) {
    Configuration& c = state.config;
    const std::uint8_t old = c.units[n];
    auto convert = [&](float value) { return convertUnit(value, old, unit).value_or(value); };
    state.zeroOffset[n] = convert(state.zeroOffset[n]);
    if (pvVariable(state) == n) {
        c.upperRange = convert(c.upperRange);
        c.lowerRange = convert(c.lowerRange);
    }
    c.units[n] = unit;
}

void refreshModbusImage(DeviceState& state, std::uint64_t nowMs) {
    const GatewaySettings& s = state.config.settings;
    const auto type = static_cast<std::uint8_t>(kFloatDataType + (s.raw(param::kFloatFormat) & 3));
    ModbusImage& image = state.modbus.image;
    for (int n = 0; n < kDeviceVariableCount; ++n) {
        const auto address = static_cast<std::uint16_t>(s.raw(param::registerOf(n)));
        image.writeValue(address, type, floatBits(rawValue(state, n, nowMs)));
    }
    image.writeValue(static_cast<std::uint16_t>(s.raw(param::kPvRangeRegisterLower)), type,
                     floatBits(state.config.lowerRange));
    image.writeValue(static_cast<std::uint16_t>(s.raw(param::kPvRangeRegisterUpper)), type,
                     floatBits(state.config.upperRange));
}

}  // namespace kvx::sim
