/*
 * Finds which of the gateway's float byte orders fits a device variable's register pair. It does
 * this either by reading the pair raw and checking each order's decoding, or by writing each
 * format in turn and reading the variable back over HART. The public procedures take a WorkerHold
 * and then call the unlocked bodies in the anonymous namespace, because holds do not nest. Values
 * come back from the engine's parameter rows, read under blockMutex. TryFloatFormats works in a
 * fixed order: read the loop current, fix it at that value, try each format, then restore the
 * format and release the current.
 */
#include "model/byte_order_finder.h"

#include <bit>
#include <map>
#include <mutex>
#include <string>

#include "model/device_actions.h"
#include "model/device_commands.h"
#include "model/param_keys.h"
#include "model/param_read_write.h"
#include "session/worker_hold.h"

namespace kvx {
namespace {

// clang-format off
constexpr std::array<std::array<std::string_view, kLanguageCount>, 5> kTrialEndTexts = {{
    {"", ""},
    {"已停止", "stopped"},
    {"无法读取当前回路电流，未做任何更改", "the loop current could not be read: nothing was changed"},
    {"网关未能固定回路电流，未写入任何格式", "the gateway did not hold the loop current: no format was written"},
    {"浮点数格式写入未确认，查找中止", "a float format was not confirmed: the trial ended there"},
}};
// clang-format on

std::size_t RowOf(const std::string& key) {
    // A key that names no row falls back to row 0 rather than failing.
    return RowOfKey(key).value_or(0);
}

// Reads under blockMutex, which guards context.values against the poll worker writing the same
// rows.
std::uint64_t HeldValue(ParamContext& context, std::size_t row) {
    std::lock_guard lock(context.blockMutex);
    return context.values[row].current.value;
}

float HeldFloat(ParamContext& context, std::size_t row) {
    std::lock_guard lock(context.blockMutex);
    return context.values[row].current.asFloat();
}

// The loop current as the gateway drives it now, read fresh; nothing when
// not read, or when it is no current to hold (0 would leave fixed current
// mode instead).
std::optional<float> ReadLoopCurrent(ParamContext& context) {
    // The read goes through the row's reader, so the value is fresh and not a stale poll result.
    const std::size_t row = RowOf("loop_current");
    std::map<std::size_t, bool> readers;
    if (!ReadThroughReader(context, row, false, readers)) {
        return std::nullopt;
    }
    const float current = HeldFloat(context, row);
    // Written as a negated comparison so that a NaN current is rejected along with values at or
    // below kLeaveFixedCurrent.
    if (!(current > kLeaveFixedCurrent)) {
        return std::nullopt;
    }
    return current;
}

// Returns 0 when the engine has no such variable, so a missing value looks like a reading of zero.
float StoredFloat(const HartEngine& engine, const std::string& name) {
    std::array<std::uint8_t, 4> bytes{};
    if (!engine.GetVar(name, bytes)) {
        return 0;
    }
    // The bytes are taken as little-endian. For example, {0x00, 0x00, 0x80, 0x3F} gives
    // 0x3F800000, which is 1.0f.
    return std::bit_cast<float>(
        static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
        static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24);
}

// The procedures' bodies, run while the caller holds the worker (a hold
// does not nest: the inner one's end would let the worker go).
VariableValue ReadVariable(ParamContext& context, std::int32_t variable) {
    VariableValue reading;
    if (variable < 0 || variable >= kDeviceVariableCount) {
        return reading;
    }
    // The command is chosen for the device's revision, and the whole exchange is kept so callers
    // can tell a failed exchange from a bad value.
    reading.exchange =
        RunExchange(context, kReadDeviceVariablesCommand.For(context.deviceRevision()));
    if (!reading.read()) {
        return reading;
    }
    // The engine stores command 9 results per variable under names suffixed with the index; for
    // variable 2 these are D_DV2 and D_DV_STATUS2.
    const std::string n = std::to_string(variable);
    reading.value = StoredFloat(context.engine, "D_DV" + n);
    std::array<std::uint8_t, 1> status{};
    context.engine.GetVar("D_DV_STATUS" + n, status);
    reading.status = status[0];
    return reading;
}

WritePlanResult WriteFormat(ParamContext& context, std::uint32_t format, bool showOnControls) {
    WritePlan plan(context);
    const auto types = ModbusDataTypes();
    // The modulo keeps the index inside the float data types. With four orders, format 5 would
    // write the text of format 1.
    plan.Add(RowOf("modbus.float_format"),
             types[kFirstFloatDataType + format % kFloatOrderCount].text);
    WritePlanOptions options;
    options.showOnControls = showOnControls;
    return plan.Execute(options);
}

// A write whose format the gateway may now hold: anything but a refusal or
// a write that was never sent.
bool MayHaveChanged(const WritePlanResult& write) {
    // Returns true if any single parameter may have landed, so one sent but unconfirmed write is
    // enough to require a restore.
    for (const WrittenParameter& parameter : write.parameters) {
        if (parameter.verdict != WriteVerdict::Refused &&
            parameter.verdict != WriteVerdict::Invalid &&
            parameter.verdict != WriteVerdict::NotSent) {
            return true;
        }
    }
    return false;
}

// Puts the original format back and the loop current to normal, each tried
// whatever became of the other.
void RestoreAfterTrial(ParamContext& context, const VariableSource& source, bool formatChanged,
                       FormatTrial& trial) {
    // The format is rewritten only when a trial write may have changed it. The current is released
    // even if that restore fails.
    if (formatChanged) {
        trial.restore = WriteFormat(context, source.format, false);
        trial.formatRestored = trial.restore.AllConfirmed();
    }
    trial.releaseStatus = SetLoopCurrent(context, kLeaveFixedCurrent);
    trial.currentReleased = trial.releaseStatus == STATUS_SUCCESS;
}

}  // namespace

// Only blanks are removed, so "2 3 0 1" becomes "2301". Any other separator makes the text match
// no format.
std::optional<std::uint32_t> FloatFormatOfDigits(std::string_view digits) {
    std::string wanted;
    for (const char c : digits) {
        if (c != ' ') {
            wanted += c;
        }
    }
    const auto types = ModbusDataTypes();
    for (std::uint32_t format = 0; format < kFloatOrderCount; ++format) {
        std::string own;
        for (const std::uint8_t byte : ByteOrderOf(types[kFirstFloatDataType + format])) {
            // Each byte position becomes one digit character, which assumes positions below 10.
            own += static_cast<char>('0' + byte);
        }
        if (own == wanted) {
            return format;
        }
    }
    return std::nullopt;
}

std::vector<std::uint32_t> PlausibleFloatFormats(const PairReading& pair) {
    std::vector<std::uint32_t> formats;
    for (std::uint32_t format = 0; format < kFloatOrderCount; ++format) {
        // pair.floats is indexed by format, so the result lists formats in ascending order.
        if (pair.floats[format].canBeMeasurement()) {
            formats.push_back(format);
        }
    }
    return formats;
}

std::optional<VariableSource> ReadVariableSource(ParamContext& context, std::int32_t variable) {
    if (variable < 0 || variable >= kDeviceVariableCount) {
        return std::nullopt;
    }
    const std::size_t function = RowOf("dv.function");
    // The register row key is built from the index; variable 3 reads "dv3.register".
    const std::size_t address = RowOf("dv" + std::to_string(variable) + ".register");
    const std::size_t format = RowOf("modbus.float_format");
    const std::vector<std::size_t> rows = {function, address, format};
    const WorkerHold paused(context.shared);
    std::map<std::size_t, bool> readers;
    // The replies for all three rows are gathered first and shared through readers, so each reply
    // is asked for once rather than once per row.
    TakeRepliesInStore(context, rows, readers);
    for (const std::size_t row : rows) {
        if (!ReadThroughReader(context, row, false, readers)) {
            return std::nullopt;
        }
    }
    VariableSource source;
    source.variable = variable;
    source.function = static_cast<std::uint8_t>(HeldValue(context, function));
    source.address = static_cast<std::uint16_t>(HeldValue(context, address));
    // A format value beyond the range wraps into 0 to 3 instead of indexing past the tries.
    source.format = static_cast<std::uint32_t>(HeldValue(context, format) % kFloatOrderCount);
    return source;
}

VariableValue ReadVariableOverHart(ParamContext& context, std::int32_t variable) {
    const WorkerHold paused(context.shared);
    return ReadVariable(context, variable);
}

PairOutcome ReadRegisterPair(ParamContext& context, std::uint16_t address) {
    PairOutcome outcome;
    bool failed = false;
    // Only the first failing row is kept. The callback asks to go on only until a pair has been
    // seen.
    ExploreAddresses(context, ModbusReadTable::HoldingRegisters, address, 2,
                     [&](const AddressReading& row) {
                         if (row.pair) {
                             outcome.pair = row.pair;
                         } else if (!failed && row.outcome != AddressOutcome::Read) {
                             outcome.failure = row;
                             failed = true;
                         }
                         return !outcome.pair.has_value();
                     });
    return outcome;
}

WritePlanResult WriteFloatFormat(ParamContext& context, std::uint32_t format, bool showOnControls) {
    const WorkerHold paused(context.shared);
    return WriteFormat(context, format, showOnControls);
}

FormatTrial TryFloatFormats(ParamContext& context, const VariableSource& source,
                            const TrialSink& sink) {
    const WorkerHold paused(context.shared);
    FormatTrial trial;
    const std::optional<float> current = ReadLoopCurrent(context);
    if (!current) {
        trial.end = TrialEnd::CurrentNotRead;
        return trial;
    }
    trial.heldCurrent = *current;
    // The current is fixed at the value it already has, so the loop output does not jump while
    // formats change.
    if (SetLoopCurrent(context, *current) != STATUS_SUCCESS) {
        trial.end = TrialEnd::CurrentNotFixed;
        // No format has been written yet, but the current is still released in case the fix took
        // effect partly.
        RestoreAfterTrial(context, source, false, trial);
        return trial;
    }
    bool formatChanged = false;
    for (std::uint32_t format = 0; format < kFloatOrderCount; ++format) {
        FormatTry& attempt = trial.tries[format];
        attempt.tried = true;
        attempt.write = WriteFormat(context, format, false);
        // This accumulates across tries, so a later refused write does not hide an earlier one
        // that may have landed.
        formatChanged = formatChanged || MayHaveChanged(attempt.write);
        // The loop stops before reading the variable, so the failed try keeps an empty value.
        if (!attempt.write.AllConfirmed()) {
            trial.end = TrialEnd::FormatNotWritten;
            break;
        }
        attempt.value = ReadVariable(context, source.variable);
        attempt.doubt = DoubtOf(attempt.value.value);
        // An empty sink lets every format run; a sink returning false ends the loop after the
        // current try is recorded.
        if (sink && !sink(format, attempt)) {
            trial.end = TrialEnd::Stopped;
            break;
        }
    }
    RestoreAfterTrial(context, source, formatChanged, trial);
    return trial;
}

std::string_view TrialEndText(TrialEnd end, Language language) {
    // The table is indexed by the enum's numeric value, so its rows must stay in TrialEnd order.
    return kTrialEndTexts[static_cast<std::size_t>(end)][ColumnOf(language)];
}

}  // namespace kvx
