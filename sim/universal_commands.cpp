// Universal and common-practice commands, in the layouts the HART protocol
// gives them.
#include <array>
#include <chrono>
#include <cmath>

#include "sim/command_table.h"
#include "sim/process_model.h"
#include "sim/response_codes.h"
#include "sim/units.h"

namespace kvx::sim {

namespace {

// Unit code sent for a dynamic-variable slot or a requested device variable number that names no
// device variable, so the reply keeps its layout.
constexpr std::uint8_t kNotUsedUnit = 250;
constexpr std::uint8_t kDeviceProfile = 1;  // process automation device
// Device variable status: process data good, fixed, or bad for a variable
// not in use or one the instrument does not give.
constexpr std::uint8_t kVariableGood = 0xC0;
constexpr std::uint8_t kVariableFixed = 0x80;
constexpr std::uint8_t kVariableBad = 0x00;

// Bounds in mA for setFixedCurrent; 0 is exempt from the lower bound because writing 0 leaves
// fixed current mode.
constexpr float kMinimumFixedCurrent = 3.6f;
constexpr float kMaximumFixedCurrent = 21.0f;
constexpr float kTrimTolerance = 1.0f;  // mA between the reference reading and the output
// Largest damping writeDamping accepts; anything above it is refused with kTooLarge and the stored
// damping stays.
constexpr float kMaximumDamping = 60.0f;

// The device variable mapped as PV, falling back to variable 0 when the assignment is out of
// range, so indexing units or zeroOffset with it stays below kDeviceVariableCount.
std::uint8_t pvVariable(const DeviceState& s) {
    const std::uint8_t n = s.config.dynamicVariables[0];
    return n < kDeviceVariableCount ? n : 0;
}

std::uint8_t pvUnit(const DeviceState& s) {
    return s.config.units[pvVariable(s)];
}

// A sensor limit of the PV's device variable, in the PV's unit.
float pvLimit(const DeviceState& s, std::uint8_t index) {
    const GatewaySettings& g = s.config.settings;
    // The limit is stored in the default unit of the PV's device variable. If that unit and the
    // PV's unit cannot be converted (unknown code or different kinds), the stored number comes
    // back as it is. For example, 1.0 stored in unit 7 (bar) read with PV unit 12 (kPa) gives 1.0
    // × 100000 / 1000 = 100.
    const float value = g.real(index);
    const auto defaultUnit = static_cast<std::uint8_t>(g.raw(param::defaultUnitOf(pvVariable(s))));
    return convertUnit(value, defaultUnit, pvUnit(s)).value_or(value);
}

// An absolute tolerance of 0.01 rather than a relative one: 4.005 counts as 4, 4.02 does not.
bool nearly(float a, float b) {
    return std::fabs(a - b) < 0.01f;
}

// Shared by the zero and gain trims: the output must stand fixed at `point`.
std::uint8_t checkTrim(const DeviceState& s, float point, float measured) {
    // The checks run in a fixed order, so a device off the loop current reports kMultidrop even
    // when the output mode and reading are also wrong.
    if (!s.loopCurrentEnabled) {
        return rc::kMultidrop;
    }
    // The output must already be fixed at the trim point, within 0.01 mA; for the zero trim,
    // fixedMa must be about 4.
    if (!nearly(s.analog.fixedMa, point)) {
        return rc::kWrongOutputMode;
    }
    // NaN is caught first because it would slip through both tolerance comparisons below.
    if (std::isnan(measured)) {
        return rc::kInvalidSelection;
    }
    // The reading must lie within 1 mA of the point, inclusive. For point 4, 3.0 to 5.0 passes,
    // 5.2 is too large and 2.9 too small.
    if (measured > point + kTrimTolerance) {
        return rc::kTooLarge;
    }
    if (measured < point - kTrimTolerance) {
        return rc::kTooSmall;
    }
    return rc::kSuccess;
}

// Day, month and year - 1900, as command 18 carries them.
bool isCalendarDate(const std::array<std::uint8_t, 3>& date) {
    using namespace std::chrono;
    // Year 1900 + date[2], so 100 is 2000. ok() rejects month 0 or above 12, day 0, and dates past
    // the month's end, such as 29 February outside a leap year.
    const year_month_day ymd{year(1900 + date[2]), month(date[1]), day(date[0])};
    return ymd.ok();
}

// Variables at or past the kValidVariables parameter count are bad even though their number is in
// range. A fixed value is reported as fixed only when the reading is otherwise good.
std::uint8_t variableStatus(const DeviceState& s, int n, std::uint64_t nowMs) {
    if (n >= static_cast<int>(s.config.settings.raw(param::kValidVariables)) ||
        !variableGood(s, n, nowMs)) {
        return kVariableBad;
    }
    return s.fixedValue[n] ? kVariableFixed : kVariableGood;
}

}  // namespace

// The reply grows with the HART revision. Below 6 it is 12 bytes. Revision 6 adds 5 for 17 bytes.
// Revision 7 and later adds 5 more for 22.
std::uint8_t readIdentity(Exchange& ex) {
    const DeviceState& s = ex.state;
    WireWriter& r = ex.reply;
    r.u8(254);
    // Manufacturer and device type up to revision 6; the expanded device type
    // from revision 7 on: the same two bytes.
    r.u8(kManufacturerId);
    r.u8(kDeviceType);
    r.u8(s.preambles);
    r.u8(s.hartRevision);
    r.u8(s.deviceRevision);
    r.u8(s.softwareRevision);
    // The hardware revision fills the upper five bits and the signalling code the lower three; a
    // revision above 31 loses its high bits in the 8-bit cast.
    r.u8(static_cast<std::uint8_t>(s.hardwareRevision << 3));  // signalling code 0: Bell 202
    r.u8(0);                                                   // flags
    r.u24(s.deviceId);
    if (s.hartRevision < 6) {
        return rc::kSuccess;
    }
    r.u8(s.preambles);  // preambles the device wants from the master
    r.u8(kDeviceVariableCount);
    r.u16(s.configChangeCounter);
    r.u8(0);  // extended device status
    if (s.hartRevision < 7) {
        return rc::kSuccess;
    }
    r.u16(kManufacturerId);
    r.u16(kManufacturerId);  // private label distributor
    r.u8(kDeviceProfile);
    return rc::kSuccess;
}

std::uint8_t readPrimaryVariable(Exchange& ex) {
    ex.reply.u8(pvUnit(ex.state));
    ex.reply.f32(primaryValue(ex.state, ex.nowMs));
    return rc::kSuccess;
}

std::uint8_t readCurrentAndPercent(Exchange& ex) {
    ex.reply.f32(loopCurrent(ex.state, ex.nowMs));
    ex.reply.f32(percentOfRange(ex.state, ex.nowMs));
    return rc::kSuccess;
}

// The loop current comes first, then a unit and value for each dynamic-variable slot. A slot
// naming no device variable is sent with kNotUsedUnit and whatever variableValue gives for that
// number.
std::uint8_t readDynamicVariables(Exchange& ex) {
    const DeviceState& s = ex.state;
    ex.reply.f32(loopCurrent(s, ex.nowMs));
    for (std::uint8_t n : s.config.dynamicVariables) {
        ex.reply.u8(n < kDeviceVariableCount ? s.config.units[n] : kNotUsedUnit);
        ex.reply.f32(variableValue(s, n, ex.nowMs));
    }
    return rc::kSuccess;
}

// Before revision 6, addresses 0–15 are accepted and only address 0 drives the loop current. From
// revision 6 on, addresses 0–63 are accepted and the mode byte decides. A refused request changes
// no state.
std::uint8_t writePollAddress(Exchange& ex) {
    DeviceState& s = ex.state;
    const std::uint8_t address = ex.request.u8();
    if (s.hartRevision < 6) {
        if (address > 15) {
            return rc::kInvalidSelection;
        }
        s.pollAddress = address;
        s.loopCurrentEnabled = address == 0;
        ex.reply.u8(address);
        return rc::kSuccess;
    }
    // The loop current mode byte came with revision 6; older masters leave it out.
    const std::uint8_t mode = ex.request.remaining() > 0 ? ex.request.u8() : address == 0;
    if (address > 63 || mode > 1) {
        return rc::kInvalidSelection;
    }
    s.pollAddress = address;
    s.loopCurrentEnabled = mode == 1;
    ex.reply.u8(address);
    ex.reply.u8(mode);
    return rc::kSuccess;
}

std::uint8_t readLoopConfiguration(Exchange& ex) {
    ex.reply.u8(ex.state.pollAddress);
    ex.reply.u8(ex.state.loopCurrentEnabled ? 1 : 0);
    return rc::kSuccess;
}

// At most eight variable numbers are read; further request bytes are ignored. Each slot adds 8
// bytes (number, class, unit, value, status), framed by one status byte before and a 4-byte time
// after. Two slots give 1 + 16 + 4 = 21 bytes.
std::uint8_t readDeviceVariables(Exchange& ex) {
    const DeviceState& s = ex.state;
    constexpr std::size_t kMaxSlots = 8;
    ex.reply.u8(0);  // extended device status
    for (std::size_t slot = 0; slot < kMaxSlots && ex.request.remaining() > 0; ++slot) {
        const std::uint8_t n = ex.request.u8();
        ex.reply.u8(n);
        // An unknown number is still echoed, followed by class 0, the not-used unit, NaN and bad
        // status, so later slots keep their offsets.
        if (n >= kDeviceVariableCount) {
            ex.reply.u8(0);
            ex.reply.u8(kNotUsedUnit);
            ex.reply.u32(kNotANumberBits);
            ex.reply.u8(kVariableBad);
            continue;
        }
        ex.reply.u8(static_cast<std::uint8_t>(s.config.settings.raw(param::classOf(n))));
        ex.reply.u8(s.config.units[n]);
        ex.reply.f32(variableValue(s, n, ex.nowMs));
        ex.reply.u8(variableStatus(s, n, ex.nowMs));
    }
    constexpr std::uint64_t kDayMs = 86'400'000;
    // The product is computed in 64 bits before the cast. The largest value, 86,399,999 × 32 ≈
    // 2.76 × 10^9, still fits in 32 bits.
    ex.reply.u32(static_cast<std::uint32_t>(ex.nowMs % kDayMs * 32));  // 1/32 ms since midnight
    return rc::kSuccess;
}

std::uint8_t readMessage(Exchange& ex) {
    const auto& m = ex.state.config.message;
    ex.reply.bytes(m.data(), m.size());
    return rc::kSuccess;
}

std::uint8_t readTagDescriptorDate(Exchange& ex) {
    const Configuration& c = ex.state.config;
    ex.reply.bytes(c.tag.data(), c.tag.size());
    ex.reply.bytes(c.descriptor.data(), c.descriptor.size());
    ex.reply.bytes(c.date.data(), c.date.size());
    return rc::kSuccess;
}

// The limits go through pvLimit, so they are in the PV's current unit; the serial number reported
// is the device id.
std::uint8_t readSensorInformation(Exchange& ex) {
    const DeviceState& s = ex.state;
    const int n = pvVariable(s);
    ex.reply.u24(s.deviceId);  // transducer serial number
    ex.reply.u8(pvUnit(s));
    ex.reply.f32(pvLimit(s, param::upperLimitOf(n)));
    ex.reply.f32(pvLimit(s, param::lowerLimitOf(n)));
    ex.reply.f32(pvLimit(s, param::minimumSpanOf(n)));
    return rc::kSuccess;
}

std::uint8_t readOutputInformation(Exchange& ex) {
    const DeviceState& s = ex.state;
    ex.reply.u8(s.config.alarmSelect);
    ex.reply.u8(s.config.transferFunction);
    ex.reply.u8(pvUnit(s));
    ex.reply.f32(s.config.upperRange);
    ex.reply.f32(s.config.lowerRange);
    ex.reply.f32(s.config.damping);
    ex.reply.u8(s.writeProtect ? 1 : 0);
    ex.reply.u8(kManufacturerId);  // private label distributor
    ex.reply.u8(0);                // analog channel flags
    return rc::kSuccess;
}

std::uint8_t readFinalAssembly(Exchange& ex) {
    ex.reply.u24(ex.state.config.finalAssembly);
    return rc::kSuccess;
}

std::uint8_t writeMessage(Exchange& ex) {
    auto& m = ex.state.config.message;
    ex.request.bytes(m.data(), m.size());
    ex.echo(m.size());
    return rc::kSuccess;
}

// The fields are read into locals first, so a refused date leaves all three stored values
// untouched.
std::uint8_t writeTagDescriptorDate(Exchange& ex) {
    Configuration& c = ex.state.config;
    decltype(c.tag) tag{};
    decltype(c.descriptor) descriptor{};
    decltype(c.date) date{};
    ex.request.bytes(tag.data(), tag.size());
    ex.request.bytes(descriptor.data(), descriptor.size());
    ex.request.bytes(date.data(), date.size());
    // A refused date refuses the whole command: tag and descriptor stay too.
    if (!isCalendarDate(date)) {
        return rc::kInvalidDate;
    }
    c.tag = tag;
    c.descriptor = descriptor;
    c.date = date;
    ex.echo(21);
    return rc::kSuccess;
}

std::uint8_t writeFinalAssembly(Exchange& ex) {
    ex.state.config.finalAssembly = ex.request.u24();
    ex.echo(3);
    return rc::kSuccess;
}

std::uint8_t readLongTag(Exchange& ex) {
    const auto& t = ex.state.config.longTag;
    ex.reply.bytes(t.data(), t.size());
    return rc::kSuccess;
}

std::uint8_t writeLongTag(Exchange& ex) {
    auto& t = ex.state.config.longTag;
    ex.request.bytes(t.data(), t.size());
    ex.echo(t.size());
    return rc::kSuccess;
}

// NaN is tested first because every comparison with it is false. The accepted range is 0 to
// kMaximumDamping, inclusive at both ends.
std::uint8_t writeDamping(Exchange& ex) {
    const float damping = ex.request.f32();
    if (std::isnan(damping)) {
        return rc::kInvalidSelection;
    }
    if (damping > kMaximumDamping) {
        return rc::kTooLarge;
    }
    if (damping < 0) {
        return rc::kTooSmall;
    }
    ex.state.config.damping = damping;
    ex.echo(4);
    return rc::kSuccess;
}

// Both values arrive in the request's unit and are converted to the PV's unit before any check.
// When the request's unit equals the PV's, convertUnit passes the values through, even for a unit
// not in its table.
std::uint8_t writeRangeValues(Exchange& ex) {
    DeviceState& s = ex.state;
    const std::uint8_t unit = ex.request.u8();
    const auto upper = convertUnit(ex.request.f32(), unit, pvUnit(s));
    const auto lower = convertUnit(ex.request.f32(), unit, pvUnit(s));
    if (!upper || !lower || std::isnan(*upper) || std::isnan(*lower)) {
        return rc::kInvalidSelection;  // a unit the device cannot convert to the PV's
    }
    const int n = pvVariable(s);
    const float high = pvLimit(s, param::upperLimitOf(n));
    const float low = pvLimit(s, param::lowerLimitOf(n));
    const bool upperOut = *upper > high || *upper < low;
    const bool lowerOut = *lower > high || *lower < low;
    // When only one value is out, the lower one is checked first. With limits 0–100, upper 150 and
    // lower 50 give kUpperRangeTooHigh, while upper 150 and lower −10 give
    // kBothRangeValuesOutOfLimits.
    if (upperOut && lowerOut) {
        return rc::kBothRangeValuesOutOfLimits;
    }
    if (*lower > high) {
        return rc::kLowerRangeTooHigh;
    }
    if (*lower < low) {
        return rc::kLowerRangeTooLow;
    }
    if (*upper > high) {
        return rc::kUpperRangeTooHigh;
    }
    if (*upper < low) {
        return rc::kUpperRangeTooLow;
    }
    // No span at all is invalid whatever minimum span the device variable has.
    const float span = std::fabs(*upper - *lower);
    if (span == 0 || span < pvLimit(s, param::minimumSpanOf(n))) {
        return rc::kInvalidSpan;
    }
    s.config.upperRange = *upper;
    s.config.lowerRange = *lower;
    ex.echo(9);
    return rc::kSuccess;
}

// The multidrop check comes before the value is looked at. The accepted values are 0, or 3.6 to 21
// mA. For example, 2.0 is too small and 21.5 too large.
std::uint8_t setFixedCurrent(Exchange& ex) {
    DeviceState& s = ex.state;
    const float current = ex.request.f32();
    if (!s.loopCurrentEnabled) {
        return rc::kMultidrop;
    }
    if (std::isnan(current)) {
        return rc::kInvalidSelection;
    }
    if (current > kMaximumFixedCurrent) {
        return rc::kTooLarge;
    }
    if (current != 0 && current < kMinimumFixedCurrent) {
        return rc::kTooSmall;
    }
    s.analog.fixedMa = current;  // 0 leaves fixed current mode
    ex.echo(4);
    return rc::kSuccess;
}

// Clears fixed current and every fixed device variable value, and marks a cold start; the reply
// carries no data bytes.
std::uint8_t resetDevice(Exchange& ex) {
    DeviceState& s = ex.state;
    s.analog.fixedMa = 0;
    s.fixedValue = {};
    s.coldStart = true;
    return rc::kSuccess;
}

// The zero offset accumulates: the present PV reading is added to it. An offset of 0.5 and a
// reading of 2.0 leave 2.5. The finiteness test keeps an infinite or NaN sum from being stored.
std::uint8_t setPrimaryZero(Exchange& ex) {
    DeviceState& s = ex.state;
    const VariableNow pv = primaryNow(s, ex.nowMs);
    float& zero = s.zeroOffset[pvVariable(s)];
    if (!pv.good || !std::isfinite(zero + pv.value)) {
        return rc::kDeviceSpecificError;  // no reading to take as zero
    }
    zero += pv.value;
    return rc::kSuccess;
}

// unitChangeAllowed also lets through a unit code missing from the conversion table;
// changeVariableUnit applies the change.
std::uint8_t writePrimaryUnit(Exchange& ex) {
    DeviceState& s = ex.state;
    const std::uint8_t unit = ex.request.u8();
    if (!unitChangeAllowed(pvUnit(s), unit)) {
        return rc::kInvalidUnits;
    }
    changeVariableUnit(s, pvVariable(s), unit);
    ex.echo(1);
    return rc::kSuccess;
}

// The offset moves by the error at 4 mA. A reference reading of 4.2 adds −0.2 to zeroTrimMa.
std::uint8_t trimCurrentZero(Exchange& ex) {
    constexpr float kPoint = 4.0f;
    const float measured = ex.request.f32();
    const std::uint8_t code = checkTrim(ex.state, kPoint, measured);
    if (code != rc::kSuccess) {
        return code;
    }
    ex.state.analog.zeroTrimMa += kPoint - measured;
    ex.echo(4);
    return rc::kSuccess;
}

// The gain scales by point over reading. A reading of 19.8 multiplies gainTrim by about 1.0101;
// checkTrim keeps the reading between 19 and 21, so it is never 0.
std::uint8_t trimCurrentGain(Exchange& ex) {
    constexpr float kPoint = 20.0f;
    const float measured = ex.request.f32();
    const std::uint8_t code = checkTrim(ex.state, kPoint, measured);
    if (code != rc::kSuccess) {
        return code;
    }
    ex.state.analog.gainTrim *= kPoint / measured;
    ex.echo(4);
    return rc::kSuccess;
}

std::uint8_t writeTransferFunction(Exchange& ex) {
    const std::uint8_t function = ex.request.u8();
    if (function > 1) {
        return rc::kInvalidSelection;  // linear and square root only
    }
    ex.state.config.transferFunction = function;
    ex.echo(1);
    return rc::kSuccess;
}

std::uint8_t readVariableAssignments(Exchange& ex) {
    for (std::uint8_t n : ex.state.config.dynamicVariables) {
        ex.reply.u8(n);
    }
    return rc::kSuccess;
}

// The assignments are edited on a copy and stored only when every given number is valid. A shorter
// request leaves the trailing slots as they were, and the reply lists all slots.
std::uint8_t writeVariableAssignments(Exchange& ex) {
    auto assignments = ex.state.config.dynamicVariables;
    for (std::size_t i = 0; i < assignments.size() && ex.request.remaining() > 0; ++i) {
        assignments[i] = ex.request.u8();
        if (assignments[i] >= kDeviceVariableCount) {
            return rc::kInvalidSelection;
        }
    }
    ex.state.config.dynamicVariables = assignments;
    for (std::uint8_t n : assignments) {
        ex.reply.u8(n);
    }
    return rc::kSuccess;
}

std::uint8_t writeVariableUnit(Exchange& ex) {
    DeviceState& s = ex.state;
    const std::uint8_t n = ex.request.u8();
    const std::uint8_t unit = ex.request.u8();
    // Both bytes are read before the range check, so the request is consumed the same way whether
    // or not it is refused.
    if (n >= kDeviceVariableCount) {
        return rc::kInvalidSelection;
    }
    if (!unitChangeAllowed(s.config.units[n], unit)) {
        return rc::kInvalidUnits;
    }
    changeVariableUnit(s, n, unit);
    ex.echo(2);
    return rc::kSuccess;
}

// The unit byte is read and dropped.
std::uint8_t writeDeviceVariable(Exchange& ex) {
    DeviceState& s = ex.state;
    const std::uint8_t n = ex.request.u8();
    const std::uint8_t command = ex.request.u8();
    ex.request.u8();  // unit: the value is taken in the variable's own unit
    const float value = ex.request.f32();
    if (n >= kDeviceVariableCount || std::isnan(value)) {
        return rc::kInvalidSelection;
    }
    // The valve variable takes the value as a setpoint, whatever the command byte, within −25 to
    // 125 percent.
    if (n == kValveVariable) {
        // The valve position setpoint in percent; the actuator travels there.
        constexpr float kHighest = 125.0f;
        constexpr float kLowest = -25.0f;
        if (value > kHighest) {
            return rc::kTooLarge;
        }
        if (value < kLowest) {
            return rc::kTooSmall;
        }
        s.actuator.target = value;
    } else if (command == 1) {
        s.fixedValue[n] = value;
    } else if (command == 0) {
        s.fixedValue[n].reset();
    } else {
        return rc::kInvalidSelection;
    }
    ex.echo(8);
    return rc::kSuccess;
}

std::uint8_t writeAlarmSelection(Exchange& ex) {
    const std::uint8_t selection = ex.request.u8();
    if (selection > 1) {
        return rc::kInvalidSelection;
    }
    ex.state.config.alarmSelect = selection;
    ex.echo(1);
    return rc::kSuccess;
}

std::uint8_t controlBurstMode(Exchange& ex) {
    // Accepted and remembered; the simulated gateway never bursts on its own.
    const std::uint8_t control = ex.request.u8();
    if (control > 4) {
        return rc::kInvalidSelection;
    }
    ex.state.burstModeControl = control;
    // Two bytes are echoed when the request carries at least two, otherwise one.
    ex.echo(ex.request.size() >= 2 ? 2 : 1);
    return rc::kSuccess;
}

}  // namespace kvx::sim
