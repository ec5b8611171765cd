/*
 * Derives what the simulated gateway reports from the instrument behind it. advanceProcess moves
 * the actuator and records each device variable's last answered reading. variableNow turns a poll,
 * a fixed value or that stored reading into a scaled, unit-converted, zero-corrected value. The
 * PV, its percent of range, the loop current and the device status byte are all computed on demand
 * from variableNow.
 */
#include "sim/process_model.h"

#include <algorithm>
#include <cmath>

#include "sim/byte_order.h"
#include "sim/gateway_modbus.h"
#include "sim/units.h"

namespace kvx::sim {

namespace {

// Limits for the current that follows the PV; alarm currents lie outside them.
constexpr float kMinimumCurrent = 3.8f;
constexpr float kMaximumCurrent = 20.5f;
// NAMUR NE 43: a failure drives the output beyond the measuring range.
constexpr float kAlarmHighCurrent = 21.0f;
constexpr float kAlarmLowCurrent = 3.6f;
// Any alarm selection other than this one gives the high alarm current.
constexpr std::uint8_t kAlarmLow = 1;  // alarm selection

// Device status bits.
constexpr std::uint8_t kDeviceMalfunction = 0x80;
constexpr std::uint8_t kConfigChanged = 0x40;
constexpr std::uint8_t kColdStart = 0x20;
constexpr std::uint8_t kMoreStatusAvailable = 0x10;
constexpr std::uint8_t kCurrentFixed = 0x08;
constexpr std::uint8_t kCurrentSaturated = 0x04;

// Example: 25 % gives 4 + 16 × 0.25 = 8 mA for a linear transfer function, or 4 + 16 × 0.5 = 12 mA
// with transfer function 1 (square root). The result is not clamped here, so 110 % linear gives
// 21.6 mA. A negative fraction under square root gives 4 mA.
float followingCurrent(const DeviceState& state, std::uint64_t nowMs) {
    float fraction = percentOfRange(state, nowMs) / 100;
    if (state.config.transferFunction == 1) {
        fraction = fraction > 0 ? std::sqrt(fraction) : 0;
    }
    return 4 + 16 * fraction;
}

std::uint8_t pvVariable(const DeviceState& state) {
    const std::uint8_t n = state.config.dynamicVariables[0];
    // An out-of-range mapping falls back to device variable 0.
    return n < kDeviceVariableCount ? n : 0;
}

bool validVariable(int n) {
    return n >= 0 && n < kDeviceVariableCount;
}

// The output follows the PV: neither fixed nor held at 4 mA in multidrop.
bool outputFollows(const DeviceState& state) {
    // A fixedMa of 0 means the current is not fixed.
    return state.loopCurrentEnabled && state.analog.fixedMa == 0;
}

}  // namespace

void advanceProcess(DeviceState& state, std::uint64_t nowMs) {
    Actuator& a = state.actuator;
    // Time that stands still or goes back moves nothing. Within one step's travel the actuator
    // snaps to its target instead of overshooting.
    if (nowMs > a.lastMs) {
        const float travel =
            Actuator::kTravelPerSecond * static_cast<float>(nowMs - a.lastMs) / 1000;
        a.lastMs = nowMs;
        if (std::fabs(a.target - a.position) <= travel) {
            a.position = a.target;
        } else {
            a.position += a.target > a.position ? travel : -travel;
        }
    }
    for (int n = 0; n < kDeviceVariableCount; ++n) {
        const VariableReading reading = pollDeviceVariable(state, n, nowMs);
        // Only answered polls are kept, so variableNow can fall back on the last good reading.
        if (reading.result.answered()) {
            state.modbus.lastReadings[static_cast<std::size_t>(n)] = reading.value;
        }
    }
}

// The order of precedence is: an invalid n gives {0, false}; a fixed value is returned as good;
// otherwise the instrument is polled. An unanswered poll uses the stored reading and is reported
// bad, or gives NaN if no reading exists yet.
VariableNow variableNow(const DeviceState& state, int n, std::uint64_t nowMs) {
    if (!validVariable(n)) {
        return {0, false};
    }
    const auto at = static_cast<std::size_t>(n);
    if (state.fixedValue[at]) {
        return {*state.fixedValue[at], true};
    }
    const VariableReading reading = pollDeviceVariable(state, n, nowMs);
    const bool answered = reading.result.answered();
    float raw = reading.value;
    if (!answered) {
        if (!state.modbus.lastReadings[at]) {
            return {floatFromBits(kNotANumberBits), false};
        }
        raw = *state.modbus.lastReadings[at];
    }
    const GatewaySettings& s = state.config.settings;
    // Example: a raw reading of 12.5 with scaling 2 gives 25 in the default unit. If the unit
    // conversion fails, the value stays in the default unit. The zero offset is subtracted
    // afterwards, in the configured unit.
    const float scaled = raw * s.real(param::scalingOf(n));
    const auto defaultUnit = static_cast<std::uint8_t>(s.raw(param::defaultUnitOf(n)));
    const float inUnit = convertUnit(scaled, defaultUnit, state.config.units[at]).value_or(scaled);
    const float value = inUnit - state.zeroOffset[at];
    return {value, answered && std::isfinite(value)};
}

float variableValue(const DeviceState& state, int n, std::uint64_t nowMs) {
    return variableNow(state, n, nowMs).value;
}

bool variableGood(const DeviceState& state, int n, std::uint64_t nowMs) {
    return variableNow(state, n, nowMs).good;
}

VariableNow primaryNow(const DeviceState& state, std::uint64_t nowMs) {
    return variableNow(state, pvVariable(state), nowMs);
}

float primaryValue(const DeviceState& state, std::uint64_t nowMs) {
    return primaryNow(state, nowMs).value;
}

bool primaryGood(const DeviceState& state, std::uint64_t nowMs) {
    return primaryNow(state, nowMs).good;
}

float percentOfRange(const DeviceState& state, std::uint64_t nowMs) {
    const float span = state.config.upperRange - state.config.lowerRange;
    // A zero span returns 0 instead of dividing by zero. Example: a range of 0..200 with a PV of
    // 50 gives 25.
    if (span == 0) {
        return 0;
    }
    return (primaryValue(state, nowMs) - state.config.lowerRange) / span * 100;
}

// Precedence is multidrop, then fixed current, then alarm current, then the clamped following
// current.
float loopCurrent(const DeviceState& state, std::uint64_t nowMs) {
    if (!state.loopCurrentEnabled) {
        return 4;
    }
    if (state.analog.fixedMa != 0) {
        return state.analog.fixedMa;
    }
    if (!primaryGood(state, nowMs)) {
        return state.config.alarmSelect == kAlarmLow ? kAlarmLowCurrent : kAlarmHighCurrent;
    }
    return std::clamp(followingCurrent(state, nowMs), kMinimumCurrent, kMaximumCurrent);
}

bool loopCurrentSaturated(const DeviceState& state, std::uint64_t nowMs) {
    if (!outputFollows(state) || !primaryGood(state, nowMs)) {
        return false;
    }
    // The unclamped current is compared, so 110 % (21.6 mA) counts as saturated even though
    // loopCurrent reports 20.5 mA.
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
    if (!primaryGood(state, nowMs)) {
        status |= kDeviceMalfunction;
    }
    const auto inUse = static_cast<int>(state.config.settings.raw(param::kValidVariables));
    // Only the first inUse variables are checked, capped at kDeviceVariableCount; zero or a
    // negative count checks none.
    for (int n = 0; n < std::min(inUse, kDeviceVariableCount); ++n) {
        if (!variableGood(state, n, nowMs)) {
            status |= kMoreStatusAvailable;
            break;
        }
    }
    return status;
}

// n is not range-checked here and must index units and zeroOffset.
void changeVariableUnit(DeviceState& state, int n, std::uint8_t unit) {
    Configuration& c = state.config;
    const std::uint8_t old = c.units[n];
    auto convert = [&](float value) { return convertUnit(value, old, unit).value_or(value); };
    // Every conversion uses the old unit, so units[n] must change only after them. A conversion
    // that fails leaves its value as it was.
    state.zeroOffset[n] = convert(state.zeroOffset[n]);
    if (pvVariable(state) == n) {
        c.upperRange = convert(c.upperRange);
        c.lowerRange = convert(c.lowerRange);
    }
    c.units[n] = unit;
}

}  // namespace kvx::sim
