#include "model/param_read_write.h"

#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/device_commands.h"
#include "model/enum_tables.h"
#include "model/param_controls.h"
#include "model/param_storage.h"
#include "model/param_value.h"

namespace kvx {
namespace {

constexpr std::int64_t kFastRefreshMs = 500;
constexpr std::int64_t kAnyAge = -1;
constexpr int kAttempts = 4;

using VarBytes = std::array<std::uint8_t, kVarValueCapacity>;

enum class Outcome { Succeeded, Failed, Stopped };

bool IsParameterRow(std::size_t row) {
    return row < ParamRows().size();
}

// How old a stored copy may be to serve a read without a command.
std::int64_t MaxAgeOf(const ParamBinding& binding) {
    return binding.fastRefresh ? kFastRefreshMs : kAnyAge;
}

std::optional<VarBytes> Fetch(const HartEngine& engine, std::string_view name,
                              std::int64_t maxAgeMs) {
    VarBytes bytes{};
    if (!engine.GetVar(name, bytes, maxAgeMs)) {
        return std::nullopt;
    }
    return bytes;
}

// A number the store holds, least significant byte first.
std::optional<std::uint32_t> StoredNumber(const HartEngine& engine, std::string_view name) {
    const std::optional<VarBytes> bytes = Fetch(engine, name, kAnyAge);
    if (!bytes) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(ReadLittleEndian(std::span(*bytes).first(4)));
}

// The device type code in the expanded form every HART revision shows alike.
std::uint32_t ExpandedDeviceType(const HartEngine& engine, std::uint32_t code) {
    const std::optional<std::uint32_t> revision = StoredNumber(engine, "D_HART_REV");
    const std::optional<std::uint32_t> manufacturer = StoredNumber(engine, "D_MAN_CODE");
    if (!revision || !manufacturer) {
        return code;
    }
    return ExpandDeviceTypeCode(code, *revision, *manufacturer);
}

// Decodes what the store delivered (if anything) into the binding and keeps
// the binding's value in its field, as one step under the block mutex.
void KeepValue(ParamContext& context, std::size_t row, const std::optional<VarBytes>& bytes) {
    const ParamBinding& binding = ParamTable[row];
    std::optional<ParamValue> decoded;
    if (bytes) {
        ParamValue value;
        if (DecodeStored(binding, *bytes, context.codec, value)) {
            if (binding.enumTable == ENUM_DEVICE_TYPE) {
                value.value =
                    ExpandedDeviceType(context.engine, static_cast<std::uint32_t>(value.value));
            }
            decoded = value;
        }
    }
    std::lock_guard lock(context.blockMutex);
    ParamValue& current = context.values[row].current;
    if (decoded) {
        if (binding.type == kTypeText || binding.type == kTypePackedText) {
            current.text = decoded->text;
        } else {
            current.value = decoded->value;
        }
    }
    StoreToBlock(binding, current, context.blocks, context.codec);
}

void SetIndex(HartEngine& engine, std::int32_t paramIndex) {
    const auto index = static_cast<std::uint8_t>(paramIndex);
    engine.SetVar("INDEX_COMBINE", std::span(&index, 1));
}

// Up to four attempts of a row's command; a stop ends them at once.
Outcome RunRowCommand(ParamContext& context, std::int32_t tableNumber, std::string_view name) {
    const std::int32_t number = RowCommandNumber(tableNumber, context.deviceRevision());
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (context.stopRequested()) {
            return Outcome::Stopped;
        }
        if (context.engine.ExecuteOnCurrentDevice(number, name) == STATUS_SUCCESS) {
            return Outcome::Succeeded;
        }
    }
    return Outcome::Failed;
}

std::optional<ControlValue> TakeCandidate(ParamContext& context, std::size_t row, bool download) {
    if (!download) {
        return TakeFromControl(context, row);
    }
    const ParamBinding& binding = ParamTable[row];
    std::optional<ParamValue> stored;
    ParamValue current;
    {
        std::lock_guard lock(context.blockMutex);
        stored = TakeFromBlock(binding, context.blocks, context.codec);
        current = context.values[row].current;
    }
    if (!stored) {
        return std::nullopt;
    }
    ControlValue taken;
    taken.candidate.value = *stored;
    taken.candidate.problem = CheckFits(binding, *stored, context.codec);
    taken.changed = ValueChanged(binding, *stored, current);
    taken.typed = FormatValue(binding, *stored);
    return taken;
}

// Indexed parameters travel in the scratch variable of their type.
std::string_view StagingVariable(const ParamBinding& binding) {
    if (binding.paramIndex < 0) {
        return binding.varName;
    }
    switch (binding.type) {
        case kTypeUnsigned:
            return binding.len == 1 ? "D_INT1_TMP" : binding.len == 2 ? "D_INT2_TMP" : "";
        case kTypeFloat:
            return "D_FLOAT_TMP";
        case kTypeEnum:
            return "D_ENUM_TMP";
        default:
            return {};
    }
}

// A variable as it was before a write staged into it.
struct StoreSnapshot {
    std::string name;
    std::optional<HartVar> before;  // nothing when the variable did not exist
};

StoreSnapshot Snapshot(HartEngine& engine, std::string_view name) {
    const HartVar* var = engine.store().FindVar(name);
    return {std::string(name), var != nullptr ? std::optional<HartVar>(*var) : std::nullopt};
}

// A refused value must not be served later as if the device held it.
void Restore(HartEngine& engine, const StoreSnapshot& snapshot) {
    HartVar* var = engine.store().FindVar(snapshot.name);
    if (var == nullptr) {
        return;
    }
    if (!snapshot.before) {
        var->valid = false;
        return;
    }
    var->value = snapshot.before->value;
    var->timeStamp = snapshot.before->timeStamp;
    var->valid = snapshot.before->valid;
}

// Puts the bytes into the store; a variable no command has brought yet (the
// date parts before the first read of command 13) is created.
bool Stage(HartEngine& engine, const ParamBinding& binding, std::string_view target,
           const std::vector<std::uint8_t>& bytes) {
    switch (engine.SetVar(target, bytes)) {
        case SetVarResult::Stored:
            return true;
        case SetVarResult::NoSuchVariable:
            return engine.DefineVar(target, static_cast<std::int32_t>(binding.type),
                                    static_cast<std::int32_t>(bytes.size()), bytes);
        case SetVarResult::SizeDiffers:
            break;
    }
    return false;
}

// The device accepted the value.
void Accept(ParamContext& context, std::size_t row, const ParamValue& candidate, bool download,
            const std::vector<std::uint8_t>& staged) {
    const ParamBinding& binding = ParamTable[row];
    {
        std::lock_guard lock(context.blockMutex);
        context.values[row].current = candidate;
        if (!download) {
            StoreToBlock(binding, candidate, context.blocks, context.codec);
        }
    }
    if (binding.paramIndex >= 0) {
        context.engine.DefineVar(binding.varName, static_cast<std::int32_t>(binding.type),
                                 binding.len, staged);
    }
}

bool RefuseValue(ParamContext& context, std::size_t row, const ControlValue& taken) {
    context.shared.LogLine(RefusedValueText(ParamTable[row], taken.typed, taken.candidate.problem));
    ShowOnControl(context, row);
    return false;
}

constexpr StorageField kPvUnitField{BlockId::Gateway, gateway_offset::kPvUnit, 1};
constexpr StorageField kPvUpperField{BlockId::Hart, hart_offset::kPvUpper, 4};
constexpr StorageField kPvLowerField{BlockId::Hart, hart_offset::kPvLower, 4};

}  // namespace

std::int32_t RowCommandNumber(std::int32_t tableNumber, std::uint8_t deviceRevision) {
    if (tableNumber == kReadParamCommand.revision01) {
        return kReadParamCommand.For(deviceRevision);
    }
    if (tableNumber == kWriteParamCommand.revision01) {
        return kWriteParamCommand.For(deviceRevision);
    }
    return tableNumber;
}

bool ReadWouldSend(const ParamContext& context, std::size_t row) {
    if (!IsParameterRow(row)) {
        return false;
    }
    const ParamBinding& binding = ParamTable[row];
    if (binding.len < 1 || binding.readCmd == kReadFromStore) {
        return false;
    }
    return !Fetch(context.engine, binding.varName, MaxAgeOf(binding)).has_value();
}

bool ReadParameter(ParamContext& context, std::size_t row, bool show, bool force) {
    if (context.shared.currentPollAddress() < 0 || !IsParameterRow(row)) {
        return false;
    }
    const ParamBinding& binding = ParamTable[row];
    if (binding.len < 1) {
        return false;
    }
    const std::int64_t maxAgeMs = MaxAgeOf(binding);
    if (!force) {
        if (const std::optional<VarBytes> bytes =
                Fetch(context.engine, binding.varName, maxAgeMs)) {
            KeepValue(context, row, bytes);
            if (show) {
                ShowOnControl(context, row);
            }
            return true;
        }
    }
    if (binding.paramIndex >= 0) {
        SetIndex(context.engine, binding.paramIndex);
    }
    if (binding.readCmd == kReadFromStore) {
        KeepValue(context, row, Fetch(context.engine, binding.varName, maxAgeMs));
        if (show) {
            ShowOnControl(context, row);
        }
        return true;
    }
    switch (RunRowCommand(context, binding.readCmd, binding.readCmdName)) {
        case Outcome::Stopped:
            return true;
        case Outcome::Failed:
            return false;
        case Outcome::Succeeded:
            break;
    }
    if (context.stopRequested()) {
        return true;
    }
    KeepValue(context, row, Fetch(context.engine, binding.varName, kAnyAge));
    if (show) {
        ShowOnControl(context, row);
    }
    return true;
}

bool WriteParameter(ParamContext& context, std::size_t row, bool writeEvenIfUnchanged,
                    bool stageOnly) {
    if (context.shared.currentPollAddress() < 0 || !IsParameterRow(row)) {
        return false;
    }
    const ParamBinding& binding = ParamTable[row];
    const bool download = context.shared.downloadMode.load() != 0;
    const std::optional<ControlValue> taken = TakeCandidate(context, row, download);
    if (!taken) {
        return true;
    }
    if (!taken->candidate.fits()) {
        return RefuseValue(context, row, *taken);
    }
    if (!taken->changed && !writeEvenIfUnchanged && !download) {
        return true;
    }
    if (binding.len < 1) {
        return false;
    }
    if (binding.paramIndex >= 0) {
        SetIndex(context.engine, binding.paramIndex);
    }
    const std::string_view target = StagingVariable(binding);
    const std::vector<std::uint8_t> staged =
        StagingBytes(binding, taken->candidate.value, context.codec);
    if (target.empty() || staged.empty()) {
        return false;
    }
    const StoreSnapshot snapshot = Snapshot(context.engine, target);
    if (!Stage(context.engine, binding, target, staged)) {
        return false;
    }
    if (stageOnly) {
        return true;
    }
    switch (RunRowCommand(context, binding.writeCmd, binding.writeCmdName)) {
        case Outcome::Stopped:
            return true;
        case Outcome::Failed:
            Restore(context.engine, snapshot);
            ShowOnControl(context, row);
            return false;
        case Outcome::Succeeded:
            break;
    }
    if (context.stopRequested()) {
        return true;
    }
    Accept(context, row, taken->candidate.value, download, staged);
    QueueFollowUps(context, row);
    return true;
}

void QueueFollowUps(ParamContext& context, std::size_t row) {
    if (!IsParameterRow(row)) {
        return;
    }
    const StorageField& field = ParamTable[row].storage;
    std::uint64_t pvVariable = 0;
    {
        std::lock_guard lock(context.blockMutex);
        pvVariable = context.blocks.hart.readUnsigned(hart_offset::kPvCode, 1);
    }
    const StorageField mappedUnitField{
        BlockId::Hart, static_cast<std::uint16_t>(hart_offset::Unit(pvVariable)), 1};
    const bool isPvUnit = field.sameStart(kPvUnitField);
    if (!isPvUnit && !field.sameStart(mappedUnitField)) {
        return;
    }
    const StorageBlocks& blocks = context.blocks;
    std::lock_guard lock(context.shared.actionQueueMutex);
    std::vector<PendingAction>& queue = context.shared.actionQueue;
    queue.clear();
    queue.push_back({StorageAddress(blocks, kPvUpperField), PendingAction::kShowOnControl, 0});
    queue.push_back({StorageAddress(blocks, kPvLowerField), PendingAction::kShowOnControl, 0});
    if (isPvUnit) {
        queue.push_back(
            {StorageAddress(blocks, mappedUnitField), EV_FOLLOW_UP_READ, kRefreshUnitListsCode});
    } else {
        queue.push_back({StorageAddress(blocks, kPvUnitField), PendingAction::kShowOnControl, 0});
    }
}

}  // namespace kvx
