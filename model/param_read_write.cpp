/*
 * Carries one parameter at a time between the HART device, the engine's variable store, the row's
 * binding in `context.values`, its storage block field and its window control, following that
 * row's entry in ParamTable. A read serves from the store when a copy is recent enough and
 * otherwise runs the row's command, then decodes the variable through KeepValue into the binding
 * and block. A write takes a candidate from the control, or from the block during a batch
 * download, stages its bytes in a store variable and sends the write command. It then either
 * accepts the value or puts the variable back, and queues any follow-up reads. Block fields and
 * bindings are touched only under `blockMutex`, and the follow-up queue only under the shared
 * `actionQueueMutex`.
 */
#include "model/param_read_write.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/device_answer.h"
#include "model/device_commands.h"
#include "model/device_date.h"
#include "model/enum_tables.h"
#include "model/exchange.h"
#include "model/param_controls.h"
#include "model/param_storage.h"
#include "model/param_value.h"

namespace kvx {
namespace {

// Maximum age in milliseconds of a stored copy for a binding marked fastRefresh; older copies make
// ReadRow send the command again.
constexpr std::int64_t kFastRefreshMs = 500;
// Passed as the age limit when any stored copy will do, whatever its age, as for every binding
// without fastRefresh.
constexpr std::int64_t kAnyAge = -1;

using VarBytes = std::array<std::uint8_t, kVarValueCapacity>;

// Rows at or past the end of ParamRows() are not parameters, so every public entry point rejects
// them before indexing ParamTable.
bool IsParameterRow(std::size_t row) {
    return row < ParamRows().size();
}

// How old a stored copy may be to serve a read without a command.
std::int64_t MaxAgeOf(const ParamBinding& binding) {
    return binding.fastRefresh ? kFastRefreshMs : kAnyAge;
}

// Copies the named store variable into a fixed-size buffer; nothing when GetVar refuses, for
// instance because there is no copy or it is older than `maxAgeMs`.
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
    // Only the first four bytes count, least significant first: bytes 05 00 00 00 give 5.
    return static_cast<std::uint32_t>(ReadLittleEndian(std::span(*bytes).first(4)));
}

// The device type code in the expanded form every HART revision shows alike.
std::uint32_t ExpandedDeviceType(const HartEngine& engine, std::uint32_t code) {
    // Without both the HART revision and the manufacturer code in the store, the code is returned
    // unexpanded.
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
    // Decoding runs before the lock is taken, so the store and the device-type expansion are never
    // consulted while the block mutex is held.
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
    // With no bytes or a failed decode, `current` stays as it was but is still written to the
    // block, so the field keeps showing the previous value.
    std::lock_guard lock(context.blockMutex);
    ParamValue& current = context.values[row].current;
    if (decoded) {
        // Text rows take only the text and other rows only the number, leaving the binding's other
        // member as it was.
        if (binding.type == kTypeText || binding.type == kTypePackedText) {
            current.text = decoded->text;
        } else {
            current.value = decoded->value;
        }
    }
    StoreToBlock(binding, current, context.blocks, context.codec);
}

void SetIndex(HartEngine& engine, std::int32_t paramIndex) {
    // The index travels as a single byte, so paramIndex 3 becomes 0x03; it must be set before the
    // command or staging that uses it.
    const auto index = static_cast<std::uint8_t>(paramIndex);
    engine.SetVar("INDEX_COMBINE", std::span(&index, 1));
}

// The row's command under the one outcome rule, for this gateway's revision.
ExchangeResult RunRowCommand(ParamContext& context, std::int32_t tableNumber,
                             std::string_view name) {
    // Table numbers are written for revision 0/1 and translated here for the connected gateway.
    return RunExchange(context, RowCommandNumber(tableNumber, context.deviceRevision()), name);
}

// The write command a row sends to this gateway.
std::int32_t WriteCommandOf(const ParamContext& context, const ParamBinding& binding) {
    return RowCommandNumber(binding.writeCmd, context.deviceRevision());
}

std::optional<ControlValue> TakeCandidate(ParamContext& context, std::size_t row, bool download) {
    // Outside a download the control is the source and decides `changed` itself; inside one the
    // storage block loaded from the file is the source.
    if (!download) {
        return TakeFromControl(context, row);
    }
    const ParamBinding& binding = ParamTable[row];
    std::optional<ParamValue> stored;
    bool changed = false;
    {
        std::lock_guard lock(context.blockMutex);
        stored = TakeFromBlock(binding, context.blocks, context.codec);
        // `changed` compares the block's value with the binding's current one under the same lock
        // that read it, so both come from one consistent moment.
        changed = stored && ValueChanged(binding, *stored, context.values[row].current);
    }
    if (!stored) {
        return std::nullopt;
    }
    ControlValue taken;
    taken.candidate.value = *stored;
    taken.candidate.problem = CheckFits(binding, *stored, context.codec);
    // The date's parts were staged from the same file: a day its month
    // lacks is refused as a typed one is.
    if (taken.candidate.fits()) {
        taken.candidate.problem = CheckDateToSend(context.engine, binding, *stored);
    }
    taken.changed = changed;
    // Only a refusal's log line shows it.
    if (!taken.candidate.fits()) {
        taken.typed = FormatValue(binding, *stored);
    }
    return taken;
}

// Indexed parameters travel in the scratch variable of their type.
std::string_view StagingVariable(const ParamBinding& binding) {
    // A row without a parameter index stages straight into its own variable.
    if (binding.paramIndex < 0) {
        return binding.varName;
    }
    switch (binding.type) {
        case kTypeUnsigned:
            // Only one- and two-byte unsigned indexed rows have a scratch variable; any other
            // length yields an empty name, and StageValue then gives up.
            return binding.len == 1 ? "D_INT1_TMP" : binding.len == 2 ? "D_INT2_TMP" : "";
        case kTypeFloat:
            return "D_FLOAT_TMP";
        case kTypeEnum:
            return "D_ENUM_TMP";
        default:
            return {};
    }
}

// Puts the bytes into the store; a variable no command has brought yet (the
// date parts before the first read of command 13) is created.
bool Stage(HartEngine& engine, const ParamBinding& binding, std::string_view target,
           const StoreBytes& bytes) {
    // A variable that exists with a different size is refused rather than redefined.
    switch (engine.SetVar(target, bytes.span())) {
        case SetVarResult::Stored:
            return true;
        case SetVarResult::NoSuchVariable:
            return engine.DefineVar(target, static_cast<std::int32_t>(binding.type),
                                    static_cast<std::int32_t>(bytes.size()), bytes.span());
        case SetVarResult::SizeDiffers:
            break;
    }
    return false;
}

// During a download the controls keep what they show: the device variables
// share one set of controls, and one variable's value would mix into
// another's.
bool RefuseValue(ParamContext& context, std::size_t row, const ControlValue& taken, bool download) {
    // Always false, so WriteParameter returns the refusal directly; the log line carries the typed
    // text that TakeCandidate kept only for this case.
    context.shared.LogLine(RefusedValueText(ParamTable[row], taken.typed, taken.candidate.problem));
    if (!download) {
        ShowOnControl(context, row);
    }
    return false;
}

// "label：outcome（the device's answer in words）" in the log.
void LogDeviceAnswer(ParamContext& context, std::size_t row, std::string_view outcome,
                     CommStatus status) {
    const ParamBinding& binding = ParamTable[row];
    std::string text(ParamLabel(binding));
    text += "：";
    text += outcome;
    text += "（";
    // The answer is worded for the write command actually sent to this gateway's revision.
    text += DeviceAnswerText(WriteCommandOf(context, binding), status);
    text += "）";
    context.shared.LogLine(text);
}

// Each field is block, byte offset, length; these name the PV mapping, unit, range and damping so
// a written row can be matched by its start.
constexpr StorageField kPvUnitField{BlockId::Gateway, gateway_offset::kPvUnit, 1};
constexpr StorageField kPvUpperField{BlockId::Hart, hart_offset::kPvUpper, 4};
constexpr StorageField kPvLowerField{BlockId::Hart, hart_offset::kPvLower, 4};
constexpr StorageField kPvDampingField{BlockId::Hart, hart_offset::kPvDamping, 4};
constexpr StorageField kPvCodeField{BlockId::Hart, hart_offset::kPvCode, 1};

constexpr StorageField kPollAddressField{BlockId::Hart, hart_offset::kPollAddress, 1};
// The identify command, sent to the new address to check that the device answers there.
constexpr std::int32_t kIdentifyCommand = 0;

// The device answers at its new poll address from the write on: it is
// identified there and becomes the connected address, and the window shows
// the address. A device that does not answer there stays where it was
// known, and the log says so.
void FollowNewPollAddress(ParamContext& context) {
    SharedState& shared = context.shared;
    std::uint64_t address = 0;
    {
        std::lock_guard lock(context.blockMutex);
        // The block already holds the address just written, because AcceptValue stored it before
        // QueueFollowUps runs.
        address = context.blocks.hart.readUnsigned(hart_offset::kPollAddress, 1);
    }
    const auto newAddress = static_cast<std::int32_t>(address);
    // The bound check runs on the unsigned value before the narrowed one is trusted; an
    // out-of-range or unchanged address does nothing.
    if (address >= kPollAddressCount || newAddress == shared.currentPollAddress()) {
        return;
    }
    if (context.engine.ExecuteCommand(newAddress, kIdentifyCommand) != STATUS_SUCCESS) {
        shared.LogLine("设备已改用轮询地址 " + std::to_string(newAddress) + "，但在该地址没有应答");
        return;
    }
    shared.SetCurrentPollAddress(newAddress);
    shared.LogLine("轮询地址已改为 " + std::to_string(newAddress));
    // The worker is told of the new address only after the device has answered there and it has
    // become current.
    shared.PostWorkerEvent(newAddress, EV_POLL_ADDRESS_CHANGED);
}

// One write plan may queue follow-ups for several of its parameters (a PV
// unit and a new PV mapping): each is kept, once.
void QueueOnce(std::vector<PendingAction>& queue, const PendingAction& action) {
    // Two actions are the same when storage address, mode and code all match; order of first
    // arrival is kept.
    const bool queued = std::any_of(queue.begin(), queue.end(), [&](const PendingAction& q) {
        return q.storage == action.storage && q.mode == action.mode && q.code == action.code;
    });
    if (!queued) {
        queue.push_back(action);
    }
}

// Another device variable mapped to PV brings its own unit, range and
// damping: they are read again from the device, the PV unit's list holds the
// units of the new variable's class, and the configuration page is shown anew.
void QueuePvConfigurationReads(ParamContext& context) {
    // The unit list is refilled first, so that when the queued unit is shown it is found among the
    // new class's units.
    RefillList(context, kPvUnitRow);
    const StorageBlocks& blocks = context.blocks;
    {
        std::lock_guard lock(context.shared.actionQueueMutex);
        std::vector<PendingAction>& queue = context.shared.actionQueue;
        for (const StorageField& field :
             {kPvUnitField, kPvUpperField, kPvLowerField, kPvDampingField}) {
            QueueOnce(queue, {StorageAddress(blocks, field), PendingAction::kShowOnControl, 0});
        }
    }
    // The whole PV configuration group is read again after the four show actions are queued under
    // the queue mutex.
    context.shared.RequestRead(kGroupPvConfig);
}

}  // namespace

// Only the generic read and write parameter numbers are translated, for example 129 to 190 from
// revision 2 on; every other number is returned unchanged.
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
    // Rows without bytes, and rows filled by another row's reply, never send a read of their own.
    if (binding.len < 1 || binding.readCmd == kReadFromStore) {
        return false;
    }
    return !Fetch(context.engine, binding.varName, MaxAgeOf(binding)).has_value();
}

std::optional<StagedValue> StageValue(ParamContext& context, std::size_t row,
                                      const ParamValue& value) {
    if (!IsParameterRow(row)) {
        return std::nullopt;
    }
    const ParamBinding& binding = ParamTable[row];
    if (binding.len < 1) {
        return std::nullopt;
    }
    // The index is set before staging even when staging later fails.
    if (binding.paramIndex >= 0) {
        SetIndex(context.engine, binding.paramIndex);
    }
    StagedValue staged;
    staged.row = row;
    staged.value = value;
    staged.variable = StagingVariable(binding);
    staged.bytes = StagingBytes(binding, value, context.codec);
    if (staged.variable.empty() || staged.bytes.empty()) {
        return std::nullopt;
    }
    // The previous content is captured before Stage overwrites it; when the variable does not
    // exist yet, `before` stays empty.
    if (const HartVar* var = context.engine.store().FindVar(staged.variable)) {
        staged.before = VarContent{var->value, var->timeStamp, var->valid};
    }
    if (!Stage(context.engine, binding, staged.variable, staged.bytes)) {
        return std::nullopt;
    }
    return staged;
}

void UnstageValue(ParamContext& context, const StagedValue& staged) {
    // A variable that cannot be found leaves nothing to restore.
    HartVar* var = context.engine.store().FindVar(staged.variable);
    if (var == nullptr) {
        return;
    }
    // A variable that Stage created is marked invalid rather than removed, so it no longer serves
    // reads as a device value.
    if (!staged.before) {
        var->valid = false;
        return;
    }
    var->value = staged.before->value;
    var->timeStamp = staged.before->timeStamp;
    var->valid = staged.before->valid;
}

void AcceptValue(ParamContext& context, const StagedValue& staged, bool keepInBlock) {
    const ParamBinding& binding = ParamTable[staged.row];
    ParamValue held = staged.value;
    ParamValue packed;
    // Packed text is decoded back from the staged bytes, so the binding holds what the device now
    // holds, for example "abc" typed becomes "ABC".
    if (binding.type == kTypePackedText &&
        DecodeStored(binding, staged.bytes.span(), context.codec, packed)) {
        held.text = packed.text;
    }
    {
        std::lock_guard lock(context.blockMutex);
        context.values[staged.row].current = held;
        if (keepInBlock) {
            StoreToBlock(binding, held, context.blocks, context.codec);
        }
    }
    // An indexed row travelled in a scratch variable, so its own variable is defined here with the
    // same bytes.
    if (binding.paramIndex >= 0) {
        context.engine.DefineVar(binding.varName, static_cast<std::int32_t>(binding.type),
                                 binding.len, staged.bytes.span());
    }
    if (keepInBlock) {
        ShowOnControl(context, staged.row);
    }
}

// The row whose read command brings this row's value: itself, or the row
// before it whose reply fills it.
std::size_t ReaderRowOf(std::size_t row) {
    // Walks back over rows that take their value from the store; row 0 stops the walk. With row 10
    // reading command 13 and rows 11 and 12 filled from it, row 12 gives 10.
    while (row > 0 && ParamTable[row].readCmd == kReadFromStore) {
        --row;
    }
    return row;
}

bool ReadParameter(ParamContext& context, std::size_t row, bool show, bool force) {
    // Refused, not-implemented and failed reads all count as false.
    return ReadRow(context, row, show, force) == RowRead::Read;
}

RowRead ReadRow(ParamContext& context, std::size_t row, bool show, bool force) {
    // A negative poll address means no device is connected.
    if (context.shared.currentPollAddress() < 0 || !IsParameterRow(row)) {
        return RowRead::Failed;
    }
    const ParamBinding& binding = ParamTable[row];
    if (binding.len < 1) {
        return RowRead::Failed;
    }
    const std::int64_t maxAgeMs = MaxAgeOf(binding);
    // Without `force`, a copy young enough for the binding serves the read and no command is sent.
    if (!force) {
        if (const std::optional<VarBytes> bytes =
                Fetch(context.engine, binding.varName, maxAgeMs)) {
            KeepValue(context, row, bytes);
            if (show) {
                ShowOnControl(context, row);
            }
            return RowRead::Read;
        }
    }
    if (binding.paramIndex >= 0) {
        SetIndex(context.engine, binding.paramIndex);
    }
    // A store-only row never sends; with no stored copy KeepValue keeps, stores and shows the
    // previous value, and the read still counts.
    if (binding.readCmd == kReadFromStore) {
        KeepValue(context, row, Fetch(context.engine, binding.varName, maxAgeMs));
        if (show) {
            ShowOnControl(context, row);
        }
        return RowRead::Read;
    }
    const ExchangeResult result = RunRowCommand(context, binding.readCmd, binding.readCmdName);
    if (result.outcome == ExchangeOutcome::Stopped) {
        // A stop counts as Read so that a round of reads ends without reporting a failure; nothing
        // is kept.
        return RowRead::Read;
    }
    // A read answered with a warning brings no values: the dispatcher parses
    // only a clean reply, and the store still holds the old ones.
    if (result.outcome == ExchangeOutcome::Refused || result.outcome == ExchangeOutcome::Warned) {
        // Status 64 is told apart so a caller can see the device lacks the command rather than
        // rejecting the value.
        return result.status == STATUS_COMMAND_NOT_IMPLEMENTED ? RowRead::NotImplemented
                                                               : RowRead::Refused;
    }
    if (result.outcome != ExchangeOutcome::Done) {
        return RowRead::Failed;
    }
    // A stop arriving during a successful exchange still leaves the binding untouched.
    if (context.stopRequested()) {
        return RowRead::Read;
    }
    // The command just filled the variable, so any age is accepted here.
    KeepValue(context, row, Fetch(context.engine, binding.varName, kAnyAge));
    if (show) {
        ShowOnControl(context, row);
    }
    return RowRead::Read;
}

bool StoreLacksReplyOf(const ParamContext& context, std::size_t row) {
    // Checks each following store-only row until one has no copy in the store, or the run of rows
    // filled by this reply ends.
    for (std::size_t filled = row + 1;
         filled < ParamRows().size() && ParamTable[filled].readCmd == kReadFromStore; ++filled) {
        if (!Fetch(context.engine, ParamTable[filled].varName, kAnyAge)) {
            return true;
        }
    }
    return false;
}

bool ReadThroughReader(ParamContext& context, std::size_t row, bool show,
                       std::map<std::size_t, bool>& readers) {
    const std::size_t reader = ReaderRowOf(row);
    // The map records each reader row once per round; `first` is true only when this round has not
    // yet tried it.
    const auto [found, first] = readers.try_emplace(reader, false);
    if (first) {
        // The reader's command is forced so a stale reply is never reused; it is shown only when
        // the reader is the row asked for.
        found->second = ReadParameter(context, reader, show && reader == row, true);
        if (reader == row) {
            return found->second;
        }
    }
    // A row filled by a failed reader fails without a command; otherwise it is taken from the
    // store the reader just refreshed.
    return found->second && ReadParameter(context, row, show, false);
}

void TakeRepliesInStore(ParamContext& context, const std::vector<std::size_t>& rows,
                        std::map<std::size_t, bool>& readers) {
    for (const std::size_t row : rows) {
        const std::size_t reader = ReaderRowOf(row);
        // Readers already decided, readers that would have to send, and readers whose filled rows
        // lack a value are left for ReadThroughReader to force.
        if (readers.contains(reader) || ReadWouldSend(context, reader) ||
            StoreLacksReplyOf(context, reader)) {
            continue;
        }
        // Recording the outcome here makes ReadThroughReader treat the reader as already read this
        // round.
        readers[reader] = ReadParameter(context, reader, false, false);
    }
}

bool WriteParameter(ParamContext& context, std::size_t row, bool writeEvenIfUnchanged,
                    bool stageOnly) {
    if (context.shared.currentPollAddress() < 0 || !IsParameterRow(row)) {
        return false;
    }
    const ParamBinding& binding = ParamTable[row];
    // Download mode is read once, so one write keeps a single source and display rule throughout.
    const bool download = context.shared.downloadMode.load() != 0;
    const std::optional<ControlValue> taken = TakeCandidate(context, row, download);
    if (!taken) {
        // No candidate means there was nothing to send, which counts as success.
        return true;
    }
    if (!taken->candidate.fits()) {
        return RefuseValue(context, row, *taken, download);
    }
    // Unchanged values are skipped unless the caller insists or a download sends everything from
    // the file.
    if (!taken->changed && !writeEvenIfUnchanged && !download) {
        return true;
    }
    if (binding.len < 1) {
        return false;
    }
    const std::optional<StagedValue> staged = StageValue(context, row, taken->candidate.value);
    if (!staged) {
        return false;
    }
    // With `stageOnly` the value stays staged and is neither accepted nor undone here.
    if (stageOnly) {
        return true;
    }
    const ExchangeResult result = RunRowCommand(context, binding.writeCmd, binding.writeCmdName);
    const bool warned = result.outcome == ExchangeOutcome::Warned;
    if (result.outcome == ExchangeOutcome::Stopped) {
        // A stop undoes the staging so the store does not claim a value the device may not hold,
        // yet reports success.
        UnstageValue(context, *staged);
        return true;
    }
    // Any outcome the exchange does not count as carried out puts the variable back and, outside a
    // download, redraws the control from the binding.
    if (!result.carriedOut()) {
        UnstageValue(context, *staged);
        if (result.outcome == ExchangeOutcome::Refused) {
            LogDeviceAnswer(context, row, "设备拒绝", result.status);
        }
        if (!download) {
            ShowOnControl(context, row);
        }
        return false;
    }
    if (warned) {
        // A warning: the device carried the write out and says something of it.
        LogDeviceAnswer(context, row, "已写入，设备提示", result.status);
    }
    if (context.stopRequested()) {
        return true;
    }
    // During a download the block is the source already and the controls are not touched, hence
    // `keepInBlock` is false.
    AcceptValue(context, *staged, !download);
    QueueFollowUps(context, row);
    return true;
}

StorageField PvVariableUnitField(ParamContext& context) {
    std::uint64_t pvVariable = 0;
    {
        std::lock_guard lock(context.blockMutex);
        // The PV mapping code is read under the lock, and that lock is released before
        // QueueFollowUps takes the queue mutex.
        pvVariable = context.blocks.hart.readUnsigned(hart_offset::kPvCode, 1);
    }
    // The unit offset of the device variable mapped to PV, one byte long.
    return {BlockId::Hart, static_cast<std::uint16_t>(hart_offset::Unit(pvVariable)), 1};
}

void QueueFollowUps(ParamContext& context, std::size_t row) {
    if (!IsParameterRow(row)) {
        return;
    }
    const StorageField& field = ParamTable[row].storage;
    // Fields are matched by their start, so a row whose storage begins at the PV code counts as
    // the PV mapping.
    if (field.sameStart(kPvCodeField)) {
        QueuePvConfigurationReads(context);
        return;
    }
    if (field.sameStart(kPollAddressField)) {
        FollowNewPollAddress(context);
        return;
    }
    // This reads the block, so the mapped variable's unit is judged by the PV code currently
    // stored.
    const StorageField mappedUnitField = PvVariableUnitField(context);
    const bool isPvUnit = field.sameStart(kPvUnitField);
    if (!isPvUnit && !field.sameStart(mappedUnitField)) {
        return;
    }
    const StorageBlocks& blocks = context.blocks;
    std::lock_guard lock(context.shared.actionQueueMutex);
    std::vector<PendingAction>& queue = context.shared.actionQueue;
    QueueOnce(queue, {StorageAddress(blocks, kPvUpperField), PendingAction::kShowOnControl, 0});
    QueueOnce(queue, {StorageAddress(blocks, kPvLowerField), PendingAction::kShowOnControl, 0});
    // A PV unit write asks the mapped variable's unit to be read again, along with the unit lists;
    // a write of that unit instead redisplays the PV unit.
    if (isPvUnit) {
        QueueOnce(queue, {StorageAddress(blocks, mappedUnitField), EV_FOLLOW_UP_READ,
                          kRefreshUnitListsCode});
    } else {
        QueueOnce(queue, {StorageAddress(blocks, kPvUnitField), PendingAction::kShowOnControl, 0});
    }
}

}  // namespace kvx
