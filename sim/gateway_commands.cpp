// The gateway's own commands: parameters by index, factory functions, fine
// current calibration and actuator control.
#include <cmath>

#include "sim/command_table.h"
#include "sim/response_codes.h"

namespace kvx::sim {

namespace {

constexpr std::uint8_t kRestoreFactorySettings = 1;
constexpr std::uint8_t kRestoreFactoryDefaults = 2;
constexpr std::uint8_t kSaveFactorySettings = 3;

// Fine calibration is accepted only while parameter 28 holds this value.
constexpr std::uint8_t kFineCalibrating = 2;  // value of parameter 28 during the calibration
constexpr float kFineTolerance = 1.0f;        // mA

constexpr std::uint8_t kActuatorStop = 0x21;
constexpr std::uint8_t kActuatorClose = 0x22;
constexpr std::uint8_t kActuatorOpen = 0x24;

// Writes the value in its parameter's width: one byte for Enum1 and Uint1, two for Uint2, and four
// for Float, whose raw bits go out unchanged.
void putValue(WireWriter& reply, ParamKind kind, std::uint32_t raw) {
    switch (kind) {
        case ParamKind::Enum1:
        case ParamKind::Uint1:
            reply.u8(static_cast<std::uint8_t>(raw));
            return;
        case ParamKind::Uint2:
            reply.u16(static_cast<std::uint16_t>(raw));
            return;
        case ParamKind::Float:
            reply.u32(raw);
            return;
    }
}

// Reads as many bytes as putValue writes for the same kind; the trailing 0 is returned only for a
// kind outside the switch.
std::uint32_t takeValue(WireReader& request, ParamKind kind) {
    switch (kind) {
        case ParamKind::Enum1:
        case ParamKind::Uint1:
            return request.u8();
        case ParamKind::Uint2:
            return request.u16();
        case ParamKind::Float:
            return request.u32();
    }
    return 0;
}

}  // namespace

// Any number of indices in one request. Revision 2 on answers index, value,
// index, value, ...; revisions 0 and 1 answer all index echoes, then all values.
std::uint8_t readParameters(Exchange& ex) {
    // Every request byte is taken as an index.
    const std::uint8_t* indices = ex.request.data();
    const std::size_t count = ex.request.size();
    // All indices are checked before any data is written, so one unknown index fails the whole
    // request.
    for (std::size_t i = 0; i < count; ++i) {
        if (findGatewayParam(indices[i]) == nullptr) {
            return rc::kInvalidSelection;
        }
    }
    const GatewaySettings& settings = ex.state.config.settings;
    // For indices 5 and 7, revision 2 answers 5, value, 7, value; earlier revisions answer 5, 7,
    // value, value.
    const bool interleaved = ex.state.deviceRevision >= 2;
    if (!interleaved) {
        ex.reply.bytes(indices, count);
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (interleaved) {
            ex.reply.u8(indices[i]);
        }
        putValue(ex.reply, findGatewayParam(indices[i])->kind, settings.raw(indices[i]));
    }
    // A reply that outgrew the writer is refused as an invalid selection rather than sent cut
    // short.
    return ex.reply.overflow() ? rc::kInvalidSelection : rc::kSuccess;
}

std::uint8_t writeParameter(Exchange& ex) {
    const std::uint8_t index = ex.request.u8();
    const GatewayParam* row = findGatewayParam(index);
    if (row == nullptr || !row->writable) {
        return rc::kInvalidSelection;
    }
    // The request must still hold the value's full width after the index byte, or it gets too few
    // data bytes.
    const std::size_t width = widthOf(row->kind);
    if (ex.request.remaining() < width) {
        return rc::kTooFewDataBytes;
    }
    const std::uint32_t raw = takeValue(ex.request, row->kind);
    // The value is range-checked before it is stored, so a refused write leaves the setting as it
    // was.
    const std::uint8_t code = checkParamValue(*row, raw);
    if (code != rc::kSuccess) {
        return code;
    }
    ex.state.config.settings.setRaw(index, raw);
    // The echo spans the index byte plus the value's width, e.g. 5 bytes for a Float.
    ex.echo(1 + width);
    return rc::kSuccess;
}

std::uint8_t runFactoryFunction(Exchange& ex) {
    DeviceState& s = ex.state;
    // The four guard bytes must match in order, and the first mismatch refuses the request as
    // access restricted.
    for (std::uint8_t guard : kFactoryGuard) {
        if (ex.request.u8() != guard) {
            return rc::kAccessRestricted;
        }
    }
    switch (ex.request.u8()) {
        case kRestoreFactorySettings:
            // Reloads the saved factory copy, which may differ from the defaults after a save.
            s.config = s.factory;
            break;
        case kRestoreFactoryDefaults:
            // Rebuilds the defaults for the current device revision, leaving the saved factory
            // copy untouched.
            s.config = defaultConfiguration(s.deviceRevision);
            break;
        case kSaveFactorySettings:
            s.factory = s.config;
            break;
        default:
            return rc::kInvalidSelection;
    }
    // The 5 bytes are the four guard bytes and the function byte.
    ex.echo(5);
    return rc::kSuccess;
}

// Points 0, 1 and 2 stand for 8, 12 and 16 mA. The output must stand fixed at
// the point and the gateway must be in its calibration state (parameter 28 = 2).
std::uint8_t calibrateCurrentFine(Exchange& ex) {
    DeviceState& s = ex.state;
    const std::uint8_t point = ex.request.u8();
    const float measured = ex.request.f32();
    // Only points 0 to 2 are known, and a NaN reading is refused before any comparison.
    if (point > 2 || std::isnan(measured)) {
        return rc::kInvalidSelection;
    }
    if (!s.loopCurrentEnabled) {
        return rc::kMultidrop;
    }
    // Point 1 gives 12 mA.
    const float target = 8.0f + 4.0f * point;
    const bool calibrating = s.config.settings.raw(param::kCalibrationState) == kFineCalibrating;
    // The output must stand fixed within 0.01 mA of the point, e.g. 11.995 mA passes for point 1.
    if (!calibrating || std::fabs(s.analog.fixedMa - target) > 0.01f) {
        return rc::kWrongOutputMode;
    }
    // Readings more than 1 mA off are refused, so point 1 accepts 11 to 13 mA.
    if (measured > target + kFineTolerance) {
        return rc::kTooLarge;
    }
    if (measured < target - kFineTolerance) {
        return rc::kTooSmall;
    }
    // Corrections add up across calls: reading 12.2 mA at point 1 adds -0.2 to what is already
    // stored.
    s.analog.fineCalibrationMa[point] += target - measured;
    // The echo covers the point byte and the four-byte reading.
    ex.echo(5);
    return rc::kSuccess;
}

std::uint8_t controlActuator(Exchange& ex) {
    DeviceState& s = ex.state;
    // The support parameter is checked before the request byte is read, so a gateway without it
    // answers not implemented to any control byte.
    if (s.config.settings.raw(param::kActuatorSupport) == 0) {
        return rc::kNotImplemented;
    }
    switch (ex.request.u8()) {
        case kActuatorStop:
            // Stopping sets the target to the present position, so the valve stays where it is.
            s.actuator.target = s.actuator.position;
            break;
        case kActuatorClose:
            // Close and open set the target to 0 and 100 percent.
            s.actuator.target = 0;
            break;
        case kActuatorOpen:
            s.actuator.target = 100;
            break;
        default:
            return rc::kInvalidSelection;
    }
    ex.echo(1);
    return rc::kSuccess;
}

}  // namespace kvx::sim
