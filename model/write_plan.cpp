#include "model/write_plan.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "model/device_answer.h"
#include "model/device_date.h"
#include "model/param_controls.h"
#include "model/param_keys.h"
#include "model/param_list.h"
#include "model/param_read_write.h"
#include "model/param_storage.h"
#include "model/write_protect.h"

namespace kvx {
namespace {

constexpr std::size_t kPollAddressRow = 0;
constexpr StorageField kValidCountField{BlockId::Gateway, gateway_offset::kValidDvNum, 1};
constexpr StorageField kPvCodeField{BlockId::Hart, hart_offset::kPvCode, 1};
constexpr std::string_view kPvUnitVariable = "D_PVUNIT";
constexpr std::int32_t kIdentifyCommand = 0;
constexpr CommStatus kWriteProtectCode = 7;
// Commands in a row that none of their attempts got an answer for: the
// device has stopped answering, and the rest would cost four timeouts each.
constexpr int kSilentCommandsToGiveUp = 3;
// Probes of a poll address before it counts as free: a device in a spell of
// silence must not look like no device.
constexpr int kAddressProbes = 3;

bool IsWritable(const ParamBinding& binding) {
    return !binding.readOnly && binding.writeCmd != 0 && binding.writeCmd != 255 &&
           binding.len >= 1;
}

// What carries a parameter to the device: the command, its name, and for the
// gateway's indexed parameters the index (each index its own payload).
struct CommandKey {
    std::int32_t number = 0;
    std::string_view name;
    std::int32_t paramIndex = kNoParamIndex;

    bool operator==(const CommandKey&) const = default;
    auto operator<=>(const CommandKey&) const = default;
};

CommandKey KeyOf(const ParamContext& context, const ParamBinding& binding) {
    return {RowCommandNumber(binding.writeCmd, context.deviceRevision()), binding.writeCmdName,
            binding.paramIndex};
}

// The command that reads a row, as KeyOf names the one that writes it. A
// reader row's command reads by group, not by the row's index: rows that
// share it (a variable's class and unit, both from command 9) share one read.
CommandKey ReadKeyOf(const ParamContext& context, std::size_t row) {
    const ParamBinding& binding = ParamTable[row];
    return {RowCommandNumber(binding.readCmd, context.deviceRevision()), binding.readCmdName,
            kNoParamIndex};
}

// One command of the plan and the planned values it carries (indices into
// the plan's values and the result's parameters alike).
struct PlannedCommand {
    CommandKey key;
    std::vector<std::size_t> entries;
    bool movesPollAddress = false;
};

std::string FormatPlanned(const PlannedValue& planned) {
    // A value that did not parse has no form of its own: what was typed.
    if (!planned.candidate.fits() && !planned.typed.empty()) {
        return planned.typed;
    }
    return FormatValue(ParamTable[planned.row], planned.candidate.value);
}

enum class Presence : std::uint8_t { Identified, Other, Busy, Nobody };

// Whether the device that answers at the connected poll address is the one
// identified there (its unique id). The slot is left as it was, so that
// every long frame still reaches the identified device only.
Presence CheckIdentity(ParamContext& context) {
    const std::int32_t address = context.shared.currentPollAddress();
    LinkLayer& link = context.engine.link();
    const DeviceSlot expected = link.slot(static_cast<std::uint8_t>(address));
    const ExchangeResult identity = RunExchangeAt(context, address, kIdentifyCommand);
    if (identity.outcome != ExchangeOutcome::Done) {
        link.slot(static_cast<std::uint8_t>(address)) = expected;
        return identity.lastAttemptOutcome() == ExchangeOutcome::Busy ? Presence::Busy
                                                                      : Presence::Nobody;
    }
    // A slot not identified before (a device chosen by address alone) takes
    // whoever answers: that is the device identified from now on.
    if (!expected.IsIdentified()) {
        return Presence::Identified;
    }
    const bool same =
        link.slot(static_cast<std::uint8_t>(address)).longAddress == expected.longAddress;
    link.slot(static_cast<std::uint8_t>(address)) = expected;
    return same ? Presence::Identified : Presence::Other;
}

// Any device answering at the address, even garbled, makes it taken.
bool AddressAnswers(ParamContext& context, std::uint8_t address) {
    LinkLayer& link = context.engine.link();
    for (int probe = 0; probe < kAddressProbes; ++probe) {
        if (link.ExchangeShortFrame(address) || link.receivedLength() > 0) {
            return true;
        }
    }
    return false;
}

std::optional<std::uint64_t> PlannedPollAddress(const std::vector<PlannedValue>& values,
                                                const PlannedCommand& command) {
    for (const std::size_t entry : command.entries) {
        if (values[entry].row == kPollAddressRow) {
            return values[entry].candidate.value.value;
        }
    }
    return std::nullopt;
}

class PlanRun {
  public:
    PlanRun(ParamContext& context, const std::vector<PlannedValue>& values,
            const WritePlanOptions& options)
        : context_(context), values_(values), options_(options) {
        result_.parameters.resize(values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            WrittenParameter& parameter = result_.parameters[i];
            parameter.row = values[i].row;
            parameter.typed = values[i].typed;
            parameter.wanted = FormatPlanned(values[i]);
        }
    }

    WritePlanResult Run();

  private:
    std::vector<PlannedCommand> GroupByCommand();
    void MapPvFirst(std::vector<PlannedCommand>& commands) const;
    void RefuseInvalidValues();
    bool CheckPayload(const PlannedCommand& command);
    void Send(PlannedCommand& command);
    bool DependsOnFailedWrite(const PlannedCommand& command) const;
    bool TakesChangedPvUnit(const PlannedCommand& command) const;
    bool ChangesPvUnit(const StagedValue& value) const;
    void Accept(const PlannedCommand& command, const std::vector<StagedValue>& staged,
                const ExchangeResult& result);
    void Mark(const PlannedCommand& command, WriteVerdict verdict, WriteReason reason,
              const ExchangeResult& exchange = {});
    void End(PlanEnd end) {
        if (result_.end == PlanEnd::Completed) {
            result_.end = end;
        }
    }
    void ReadBack();
    void ShowKeptValues();
    bool Stopped() const {
        return context_.stopRequested() || (options_.stop != nullptr && options_.stop->load() != 0);
    }
    void ForgetCompleteRead();
    void ForgetValuesLeftUnknown();
    ParamValue CurrentValue(std::size_t row) const;
    void Step() {
        if (options_.progress) {
            options_.progress(++stepsDone_, stepsTotal_);
        }
    }

    ParamContext& context_;
    const std::vector<PlannedValue>& values_;
    const WritePlanOptions& options_;
    WritePlanResult result_;
    std::vector<bool> sent_;  // per value: its command went out
    // Variables of commands that were not carried out (scratch variables aside).
    std::set<std::string, std::less<>> failedVariables_;
    int silentCommands_ = 0;
    // A write of the plan mapped another device variable to PV, or changed
    // the unit of the one mapped: the PV unit the tool holds may be stale.
    bool pvUnitChanged_ = false;
    std::size_t stepsDone_ = 0;
    std::size_t stepsTotal_ = 0;
};

// A PV unit or range write acts on the device variable mapped to PV: a new
// mapping goes before them, or the unit would land on the variable PV is
// leaving.
void PlanRun::MapPvFirst(std::vector<PlannedCommand>& commands) const {
    const auto carries = [this](const PlannedCommand& command, auto predicate) {
        return std::any_of(command.entries.begin(), command.entries.end(), [&](std::size_t entry) {
            return predicate(ParamTable[values_[entry].row]);
        });
    };
    const auto mapping =
        std::find_if(commands.begin(), commands.end(), [&](const PlannedCommand& c) {
            return carries(c,
                           [](const ParamBinding& b) { return b.storage.sameStart(kPvCodeField); });
        });
    const auto firstPv =
        std::find_if(commands.begin(), commands.end(), [&](const PlannedCommand& c) {
            return carries(c, [](const ParamBinding& b) { return b.group == kGroupPvConfig; });
        });
    if (mapping != commands.end() && firstPv < mapping) {
        std::rotate(firstPv, mapping, std::next(mapping));
    }
}

std::vector<PlannedCommand> PlanRun::GroupByCommand() {
    std::vector<PlannedCommand> commands;
    for (std::size_t i = 0; i < values_.size(); ++i) {
        const ParamBinding& binding = ParamTable[values_[i].row];
        if (!IsWritable(binding)) {
            continue;
        }
        const CommandKey key = KeyOf(context_, binding);
        auto found = std::find_if(commands.begin(), commands.end(),
                                  [&](const PlannedCommand& c) { return c.key == key; });
        if (found == commands.end()) {
            commands.push_back({key, {}, false});
            found = std::prev(commands.end());
        }
        // A later value for the same parameter replaces the earlier one.
        std::erase_if(found->entries,
                      [&](std::size_t entry) { return values_[entry].row == values_[i].row; });
        found->entries.push_back(i);
    }
    MapPvFirst(commands);
    // The device answers at a new poll address from its write on: it goes
    // last, so that everything else reaches the device where it was found.
    std::stable_partition(commands.begin(), commands.end(), [&](PlannedCommand& command) {
        const std::optional<std::uint64_t> address = PlannedPollAddress(values_, command);
        command.movesPollAddress =
            address && static_cast<std::int32_t>(*address) != context_.shared.currentPollAddress();
        return !address.has_value();
    });
    return commands;
}

void PlanRun::RefuseInvalidValues() {
    for (std::size_t i = 0; i < values_.size(); ++i) {
        const PlannedValue& planned = values_[i];
        WrittenParameter& parameter = result_.parameters[i];
        const ParamBinding& binding = ParamTable[planned.row];
        if (!IsWritable(binding)) {
            parameter.verdict = WriteVerdict::Invalid;
            parameter.reason = WriteReason::ReadOnly;
            continue;
        }
        if (!planned.candidate.fits()) {
            parameter.verdict = WriteVerdict::Invalid;
            parameter.problem = planned.candidate.problem;
            parameter.reason = WriteReason::InvalidValue;
        }
    }
}

// A command's payload is checked whole: a value that cannot be sent keeps
// the others of its command back too (a date part refused must not leave
// the other parts to make a date nobody entered), and the date it carries
// must exist as the planned parts and the device's others make it.
bool PlanRun::CheckPayload(const PlannedCommand& command) {
    const bool anyInvalid =
        std::any_of(command.entries.begin(), command.entries.end(), [this](std::size_t entry) {
            return result_.parameters[entry].verdict == WriteVerdict::Invalid;
        });
    if (anyInvalid) {
        for (const std::size_t entry : command.entries) {
            WrittenParameter& parameter = result_.parameters[entry];
            if (parameter.verdict != WriteVerdict::Invalid) {
                parameter.verdict = WriteVerdict::Invalid;
                parameter.reason = WriteReason::InvalidBeside;
            }
        }
        return false;
    }
    PlannedDate date;
    bool carriesDate = false;
    for (const std::size_t entry : command.entries) {
        const std::optional<DatePart> part = DatePartOf(ParamTable[values_[entry].row]);
        if (part) {
            date[static_cast<std::size_t>(*part)] = values_[entry].candidate.value.value;
            carriesDate = true;
        }
    }
    if (!carriesDate || CheckDateToSend(context_.engine, date) == ValueProblem::None) {
        return true;
    }
    for (const std::size_t entry : command.entries) {
        WrittenParameter& parameter = result_.parameters[entry];
        const ParamBinding& binding = ParamTable[values_[entry].row];
        parameter.verdict = WriteVerdict::Invalid;
        parameter.problem = ValueProblem::NoSuchDate;
        parameter.reason =
            DatePartOf(binding) ? WriteReason::InvalidValue : WriteReason::NoSuchDateBeside;
    }
    return false;
}

void PlanRun::Mark(const PlannedCommand& command, WriteVerdict verdict, WriteReason reason,
                   const ExchangeResult& exchange) {
    for (const std::size_t entry : command.entries) {
        WrittenParameter& parameter = result_.parameters[entry];
        parameter.verdict = verdict;
        parameter.exchange = exchange;
        parameter.reason = reason;
    }
}

void PlanRun::Accept(const PlannedCommand& command, const std::vector<StagedValue>& staged,
                     const ExchangeResult& result) {
    for (std::size_t i = 0; i < staged.size(); ++i) {
        WrittenParameter& parameter = result_.parameters[command.entries[i]];
        parameter.verdict = WriteVerdict::Unverified;
        parameter.exchange = result;
        if (ParamTable[parameter.row].storage.sameStart(kValidCountField) &&
            staged[i].value.value > CurrentValue(parameter.row).value) {
            ForgetCompleteRead();
        }
        if (ChangesPvUnit(staged[i])) {
            pvUnitChanged_ = true;
        }
        AcceptValue(context_, staged[i], options_.showOnControls);
        if (result.outcome == ExchangeOutcome::Warned) {
            parameter.reason = WriteReason::DeviceRemark;
        }
    }
    for (const StagedValue& value : staged) {
        QueueFollowUps(context_, value.row);
    }
}

ParamValue PlanRun::CurrentValue(std::size_t row) const {
    std::lock_guard lock(context_.blockMutex);
    return context_.values[row].current;
}

// More valid device variables than were read: the blocks lack the new ones,
// and a file saved from them would carry zeros for them.
void PlanRun::ForgetCompleteRead() {
    std::lock_guard lock(context_.blockMutex);
    context_.blocks.markComplete(false);
}

// A command that carries a variable an earlier command of the plan failed to
// write would send the device's old value beside the new ones (the range
// values in the old unit): it waits for that one.
bool PlanRun::DependsOnFailedWrite(const PlannedCommand& command) const {
    const HartCommandDef* definition =
        context_.engine.dictionary().FindDefinition(command.key.number, command.key.name);
    if (definition == nullptr) {
        return false;
    }
    return std::any_of(
        definition->request.begin(), definition->request.end(),
        [this](const HartItem& item) { return failedVariables_.contains(item.name); });
}

// Checked before the value is accepted, against the mapping the tool holds.
bool PlanRun::ChangesPvUnit(const StagedValue& value) const {
    const StorageField& field = ParamTable[value.row].storage;
    const bool movesPvUnit =
        field.sameStart(kPvCodeField) || field.sameStart(PvVariableUnitField(context_));
    return movesPvUnit && value.value.value != CurrentValue(value.row).value;
}

// A range written without its unit goes out in the unit the device's PV
// has: after a new mapping or a new unit of the mapped variable, read first.
bool PlanRun::TakesChangedPvUnit(const PlannedCommand& command) const {
    if (!pvUnitChanged_ ||
        std::any_of(command.entries.begin(), command.entries.end(), [this](std::size_t entry) {
            return ParamTable[values_[entry].row].varName == kPvUnitVariable;
        })) {
        return false;
    }
    const HartCommandDef* definition =
        context_.engine.dictionary().FindDefinition(command.key.number, command.key.name);
    return definition != nullptr &&
           std::any_of(definition->request.begin(), definition->request.end(),
                       [](const HartItem& item) { return item.name == kPvUnitVariable; });
}

void PlanRun::Send(PlannedCommand& command) {
    if (DependsOnFailedWrite(command)) {
        Mark(command, WriteVerdict::NotSent, WriteReason::OtherNotWritten);
        return;
    }
    if (TakesChangedPvUnit(command)) {
        if (!ReadParameter(context_, kPvUnitRow, false, true)) {
            Mark(command, WriteVerdict::NotSent, WriteReason::PvUnitUnread);
            return;
        }
        pvUnitChanged_ = false;
    }
    if (command.movesPollAddress) {
        const std::optional<std::uint64_t> address = PlannedPollAddress(values_, command);
        if (AddressAnswers(context_, static_cast<std::uint8_t>(*address))) {
            Mark(command, WriteVerdict::Refused, WriteReason::AddressTaken);
            return;
        }
    }
    std::vector<StagedValue> staged;
    for (const std::size_t entry : command.entries) {
        std::optional<StagedValue> value =
            StageValue(context_, values_[entry].row, values_[entry].candidate.value);
        if (!value) {
            for (const StagedValue& done : staged) {
                UnstageValue(context_, done);
            }
            Mark(command, WriteVerdict::Invalid, WriteReason::RequestNotBuilt);
            return;
        }
        staged.push_back(std::move(*value));
    }
    const ExchangeResult result = RunExchange(context_, command.key.number, command.key.name);
    const bool wentOut =
        result.outcome != ExchangeOutcome::NotSent && result.status != STATUS_REQUEST_NOT_BUILT;
    for (const std::size_t entry : command.entries) {
        sent_[entry] = wentOut;
    }
    if (wentOut) {
        ++result_.commandsSent;
    }
    if (result.carriedOut()) {
        silentCommands_ = 0;
        Accept(command, staged, result);
        return;
    }
    // Nothing the device did not confirm stays in the store.
    for (const StagedValue& value : staged) {
        UnstageValue(context_, value);
        if (ParamTable[value.row].paramIndex < 0) {
            failedVariables_.emplace(value.variable);
        }
    }
    switch (result.outcome) {
        case ExchangeOutcome::Refused:
            silentCommands_ = 0;
            Mark(command, WriteVerdict::Refused, WriteReason::DeviceRefused, result);
            if (result.status == kWriteProtectCode) {
                End(PlanEnd::WriteProtected);
            }
            return;
        case ExchangeOutcome::Stopped:
            // An attempt that went out unanswered may still have been carried out.
            Mark(command,
                 result.status == STATUS_REQUEST_NOT_BUILT ? WriteVerdict::NotSent
                                                           : WriteVerdict::NotAnswered,
                 WriteReason::None, result);
            End(PlanEnd::Stopped);
            return;
        case ExchangeOutcome::NotSent:
            Mark(command, WriteVerdict::Invalid, WriteReason::ExchangeFailed, result);
            return;
        default:
            Mark(command, WriteVerdict::NotAnswered, WriteReason::ExchangeFailed, result);
            if (++silentCommands_ >= kSilentCommandsToGiveUp) {
                End(PlanEnd::DeviceSilent);
            }
            return;
    }
}

void PlanRun::ReadBack() {
    const bool pending = std::any_of(sent_.begin(), sent_.end(), [](bool sent) { return sent; });
    if (!pending) {
        return;
    }
    // Only the identified device may answer the read-back; the identification
    // also brings the poll address it answers at. Silence or a busy device
    // leaves what was written unverified, not another device's doing.
    switch (CheckIdentity(context_)) {
        case Presence::Identified:
            break;
        case Presence::Other:
            End(PlanEnd::WrongDevice);
            return;
        case Presence::Busy:
        case Presence::Nobody:
            End(Stopped() ? PlanEnd::Stopped : PlanEnd::DeviceSilent);
            return;
    }
    // Read command -> whether it answered: each goes out once, and the rows
    // its reply fills are taken from the store. The identification just made
    // brought the poll address the device answers at.
    std::map<CommandKey, bool> reads;
    reads[ReadKeyOf(context_, kPollAddressRow)] = true;
    for (std::size_t i = 0; i < values_.size(); ++i) {
        if (!sent_[i]) {
            continue;
        }
        WrittenParameter& parameter = result_.parameters[i];
        const std::size_t row = parameter.row;
        const std::size_t reader = ReaderRowOf(row);
        const CommandKey key = ReadKeyOf(context_, reader);
        bool fromStore = true;
        if (!reads.contains(key)) {
            reads[key] = ReadParameter(context_, reader, options_.showOnControls, true);
            fromStore = reader != row;
            Step();
        }
        const bool read =
            reads[key] &&
            (!fromStore || ReadParameter(context_, row, options_.showOnControls, false));
        if (!read) {
            continue;  // Unverified or NotAnswered stands
        }
        const ParamBinding& binding = ParamTable[row];
        ParamValue held;
        {
            std::lock_guard lock(context_.blockMutex);
            held = context_.values[row].current;
        }
        parameter.held = FormatValue(binding, held);
        const bool same = StagingBytes(binding, held, context_.codec) ==
                          StagingBytes(binding, values_[i].candidate.value, context_.codec);
        if (same) {
            // Whatever became of the write's answer, the device holds the value.
            parameter.verdict = WriteVerdict::Confirmed;
            parameter.reason = WriteReason::None;
        } else if (parameter.verdict == WriteVerdict::Unverified) {
            parameter.verdict = WriteVerdict::Differs;
            parameter.reason = WriteReason::ReadBackDiffers;
        }
    }
}

WritePlanResult PlanRun::Run() {
    sent_.assign(values_.size(), false);
    RefuseInvalidValues();
    std::vector<PlannedCommand> commands = GroupByCommand();
    std::erase_if(commands,
                  [this](const PlannedCommand& command) { return !CheckPayload(command); });
    if (commands.empty()) {
        ShowKeptValues();
        return result_;
    }
    stepsTotal_ = commands.size() * (options_.readBack ? 2 : 1);
    switch (CheckIdentity(context_)) {
        case Presence::Identified:
            break;
        case Presence::Other:
            End(PlanEnd::WrongDevice);
            break;
        case Presence::Busy:
            End(Stopped() ? PlanEnd::Stopped : PlanEnd::DeviceBusy);
            break;
        case Presence::Nobody:
            End(Stopped() ? PlanEnd::Stopped : PlanEnd::NoDevice);
            break;
    }
    for (PlannedCommand& command : commands) {
        if (result_.end == PlanEnd::Completed && Stopped()) {
            End(PlanEnd::Stopped);
        }
        if (result_.end != PlanEnd::Completed) {
            Mark(command, WriteVerdict::NotSent, WriteReason::None);
            continue;
        }
        Send(command);
        Step();
    }
    const bool deviceThere =
        result_.end != PlanEnd::WrongDevice && result_.end != PlanEnd::NoDevice &&
        result_.end != PlanEnd::DeviceBusy && result_.end != PlanEnd::DeviceSilent;
    if (options_.readBack && deviceThere && !Stopped()) {
        ReadBack();
    }
    ForgetValuesLeftUnknown();
    ShowKeptValues();
    return result_;
}

// A write whose answer was lost may have been carried out, and no read-back
// told: the value the tool holds is no longer known to be the device's, and
// the blocks no longer a complete read (a file saved from them would carry it).
void PlanRun::ForgetValuesLeftUnknown() {
    for (const WrittenParameter& parameter : result_.parameters) {
        if (parameter.verdict != WriteVerdict::NotAnswered || !parameter.exchange.mayHaveActed()) {
            continue;
        }
        std::lock_guard lock(context_.blockMutex);
        context_.values[parameter.row].lastReadTick = 0;
        context_.blocks.markComplete(false);
    }
}

// A value the device did not take leaves its control showing what the
// device holds, as the tool knows it.
void PlanRun::ShowKeptValues() {
    if (!options_.showOnControls) {
        return;
    }
    for (const WrittenParameter& parameter : result_.parameters) {
        const bool taken = parameter.verdict == WriteVerdict::Confirmed ||
                           parameter.verdict == WriteVerdict::Differs ||
                           parameter.verdict == WriteVerdict::Unverified;
        if (!taken) {
            ShowOnControl(context_, parameter.row);
        }
    }
}

using Texts = std::array<std::string_view, kLanguageCount>;

// "12 项已确认", "12 confirmed".
std::string CountText(std::size_t count, std::string_view what, Language language) {
    return std::to_string(count) + (language == Language::English ? " " : " 项") +
           std::string(what);
}

constexpr Texts kConfirmedCounted = {"已确认", "confirmed"};

struct VerdictCounted {
    WriteVerdict verdict;
    Texts text;
};

// The summary's counts after the confirmed ones, in this order.
// clang-format off
constexpr VerdictCounted kVerdictsCounted[] = {
    {WriteVerdict::Differs,     {"回读不同", "read back different"}},
    {WriteVerdict::Unverified,  {"未能回读", "not read back"}},
    {WriteVerdict::Refused,     {"被设备拒绝", "refused by the device"}},
    {WriteVerdict::NotAnswered, {"无应答", "not answered"}},
    {WriteVerdict::Invalid,     {"数值无效", "invalid"}},
    {WriteVerdict::NotSent,     {"未发送", "not sent"}},
};
// clang-format on

// Why a parameter was not written; {exchange}, {wanted} and {held} stand for
// the parameter's own. A value that does not fit says so in its own words.
struct ReasonTexts {
    WriteReason reason;
    Texts text;
};
constexpr ReasonTexts kWriteReasonTexts[] = {
    {WriteReason::ReadOnly, {"只读参数，未写入", "read-only; not written"}},
    {WriteReason::InvalidBeside,
     {"同一命令中另有无效的值，未写入", "another value of its command is invalid; not written"}},
    {WriteReason::NoSuchDateBeside,
     {"与不存在的日期同一命令发送，未写入",
      "travels with a date that does not exist; not written"}},
    {WriteReason::OtherNotWritten,
     {"同一请求中的另一参数未写入，未发送",
      "another value of its request was not written; not sent"}},
    {WriteReason::PvUnitUnread,
     {"主变量的新单位未能读取，未发送", "the PV's new unit could not be read; not sent"}},
    {WriteReason::AddressTaken,
     {"{wanted} 已有另一台设备应答，未改用该地址",
      "another device answers at {wanted}; the poll address was not changed"}},
    {WriteReason::RequestNotBuilt,
     {"无法组成请求，未写入", "the request could not be built; not written"}},
    {WriteReason::DeviceRefused, {"设备拒绝（{exchange}）", "refused by the device ({exchange})"}},
    {WriteReason::ExchangeFailed, {"{exchange}", "{exchange}"}},
    {WriteReason::DeviceRemark,
     {"已写入，设备提示（{exchange}）", "written; the device remarks ({exchange})"}},
    {WriteReason::ReadBackDiffers,
     {"写入 {wanted}，回读为 {held}", "wrote {wanted}, reads back {held}"}},
};

// Why a plan ended early, where the parameters' own lines do not say it all.
struct EndTexts {
    PlanEnd end;
    Texts text;
};
constexpr EndTexts kPlanEndTexts[] = {
    {PlanEnd::WriteProtected,
     {kWriteProtectedText,
      "the device is write-protected: values can be read, not written; remove its write "
      "protection first"}},
    {PlanEnd::WrongDevice,
     {"该轮询地址上应答的已不是所连接的设备，写入已停止",
      "another device now answers at the poll address; writing stopped"}},
    {PlanEnd::NoDevice,
     {"设备没有响应，未写入任何参数", "the device does not answer; nothing written"}},
    {PlanEnd::DeviceBusy, {"设备忙，未写入任何参数", "the device is busy; nothing written"}},
};

std::string_view PlanEndText(PlanEnd end, Language language) {
    for (const EndTexts& row : kPlanEndTexts) {
        if (row.end == end) {
            return row.text[ColumnOf(language)];
        }
    }
    return {};
}

std::string_view ReasonText(WriteReason reason, Language language) {
    for (const ReasonTexts& row : kWriteReasonTexts) {
        if (row.reason == reason) {
            return row.text[ColumnOf(language)];
        }
    }
    return {};
}

void ReplaceAll(std::string& text, std::string_view placeholder, const std::string& value) {
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
}

}  // namespace

std::string WriteReasonText(const WrittenParameter& parameter, Language language) {
    if (parameter.reason == WriteReason::None || parameter.row >= ParamRows().size()) {
        return {};
    }
    const ParamBinding& binding = ParamTable[parameter.row];
    if (parameter.reason == WriteReason::InvalidValue) {
        return RefusedValueText(binding, parameter.typed, parameter.problem, language);
    }
    std::string text(ReasonText(parameter.reason, language));
    ReplaceAll(text, "{exchange}", ExchangeText(parameter.exchange, language));
    ReplaceAll(text, "{wanted}", parameter.wanted);
    ReplaceAll(text, "{held}", parameter.held);
    const bool english = language == Language::English;
    const std::string name = english ? ParamKey(parameter.row) : std::string(ParamLabel(binding));
    return name + (english ? ": " : "：") + text;
}

std::size_t WritePlanResult::Count(WriteVerdict verdict) const {
    return static_cast<std::size_t>(
        std::count_if(parameters.begin(), parameters.end(),
                      [verdict](const WrittenParameter& p) { return p.verdict == verdict; }));
}

bool WritePlanResult::AllConfirmed() const {
    return end == PlanEnd::Completed && Count(WriteVerdict::Confirmed) == parameters.size();
}

std::vector<std::size_t> PayloadRows(const ParamContext& context, std::size_t row) {
    std::vector<std::size_t> rows;
    if (row >= ParamRows().size() || !IsWritable(ParamTable[row])) {
        return rows;
    }
    const CommandKey key = KeyOf(context, ParamTable[row]);
    for (std::size_t other = 0; other < ParamRows().size(); ++other) {
        if (IsWritable(ParamTable[other]) && KeyOf(context, ParamTable[other]) == key) {
            rows.push_back(other);
        }
    }
    return rows;
}

void WritePlan::Add(std::size_t row, std::string_view typed) {
    if (row >= ParamRows().size()) {
        return;
    }
    Add(PlannedValue{row, ParseControlText(ParamTable[row], typed, context_.codec),
                     std::string(typed)});
}

void WritePlan::Add(std::size_t row, const ParamValue& value) {
    if (row >= ParamRows().size()) {
        return;
    }
    const ParamBinding& binding = ParamTable[row];
    Add(PlannedValue{row, Candidate{value, CheckFits(binding, value, context_.codec)},
                     FormatValue(binding, value)});
}

void WritePlan::Add(PlannedValue value) {
    values_.push_back(std::move(value));
}

namespace {

// A row's value with its unit as the device last reported them ("250 kPa"),
// for the connection's record; empty when it was never read. Under the
// block mutex.
std::string ShownWithUnit(const ParamContext& context, std::size_t row) {
    if (context.values[row].lastReadTick == 0) {
        return {};
    }
    const std::string text = ShownValue(ParamTable[row], context.values[row].current);
    const std::string unit = UnitOf(ParamKey(row), context.blocks, context.codec);
    return unit.empty() ? text : text + " " + unit;
}

// The planned rows' values before the plan, by row.
std::map<std::size_t, std::string> ShownValuesRead(ParamContext& context,
                                                   const std::vector<PlannedValue>& values) {
    std::map<std::size_t, std::string> shown;
    std::lock_guard lock(context.blockMutex);
    for (const PlannedValue& value : values) {
        shown.emplace(value.row, ShownWithUnit(context, value.row));
    }
    return shown;
}

// Every value the read-back confirmed goes into the connection's record
// beside what the device held before.
void RecordChanges(ParamContext& context, const WritePlanResult& result,
                   const std::map<std::size_t, std::string>& before) {
    for (const WrittenParameter& parameter : result.parameters) {
        if (parameter.verdict != WriteVerdict::Confirmed) {
            continue;
        }
        std::string after;
        {
            std::lock_guard lock(context.blockMutex);
            after = ShownWithUnit(context, parameter.row);
        }
        const auto earlier = before.find(parameter.row);
        context.record.RecordChange(parameter.row, ParamLabel(ParamTable[parameter.row]),
                                    earlier != before.end() ? earlier->second : std::string(),
                                    std::move(after));
    }
}

}  // namespace

WritePlanResult WritePlan::Execute(const WritePlanOptions& options) {
    if (context_.shared.currentPollAddress() < 0) {
        WritePlanResult result;
        result.end = PlanEnd::NoDevice;
        for (const PlannedValue& value : values_) {
            WrittenParameter parameter;
            parameter.row = value.row;
            parameter.typed = value.typed;
            parameter.wanted = FormatPlanned(value);
            result.parameters.push_back(std::move(parameter));
        }
        return result;
    }
    std::vector<PlannedValue> values = values_;
    if (!options.movePollAddress) {
        std::erase_if(values, [](const PlannedValue& v) { return v.row == kPollAddressRow; });
    }
    const std::map<std::size_t, std::string> before = ShownValuesRead(context_, values);
    PlanRun run(context_, values, options);
    WritePlanResult result = run.Run();
    RecordChanges(context_, result, before);
    for (const std::string& line : DescribeWriteResult(result, context_.language)) {
        context_.shared.LogLine(line);
    }
    return result;
}

namespace {

// A number the opened file holds, as its control still shows it, is meant
// as the file holds it: the text rounds it to a few decimals.
std::optional<ParamValue> ShownFileValue(ParamContext& context, std::size_t row,
                                         const std::string& typed) {
    const ParamBinding& binding = ParamTable[row];
    if (!context.fileLoadedWhileConnected || binding.type != kTypeFloat) {
        return std::nullopt;
    }
    std::optional<ParamValue> stored;
    {
        std::lock_guard lock(context.blockMutex);
        stored = ValueAsFileHolds(binding, context.loadedFile, context.codec);
    }
    if (!stored || FormatValue(binding, *stored) != typed) {
        return std::nullopt;
    }
    return stored;
}

}  // namespace

WritePlan PlanFromControls(ParamContext& context, std::int32_t group) {
    WritePlan plan(context);
    const std::span<const ParamBinding> rows = ParamRows();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (rows[row].group != group || !IsWritable(rows[row])) {
            continue;
        }
        const std::optional<ControlValue> taken = TakeFromControl(context, row);
        if (!taken) {
            continue;
        }
        bool read = false;
        {
            std::lock_guard lock(context.blockMutex);
            read = context.values[row].lastReadTick != 0;
        }
        // An empty list is no choice, and an empty field of a parameter never
        // read is nothing typed.
        if (taken->typed.empty() && (rows[row].type == kTypeEnum || !read)) {
            continue;
        }
        Candidate candidate = taken->candidate;
        if (candidate.fits()) {
            if (const std::optional<ParamValue> fromFile =
                    ShownFileValue(context, row, taken->typed)) {
                candidate.value = *fromFile;
            }
        }
        if (!read && candidate.fits()) {
            candidate.problem = ValueProblem::NotRead;
        }
        // A text that is no value is refused even when it reads as the old one.
        if (read && !taken->changed && candidate.fits()) {
            continue;
        }
        plan.Add(PlannedValue{row, candidate, taken->typed});
    }
    return plan;
}

WritePlan PlanFromBlocks(ParamContext& context, const StorageBlocks& blocks,
                         std::span<const std::size_t> rows) {
    WritePlan plan(context);
    for (const std::size_t row : rows) {
        if (row >= ParamRows().size()) {
            continue;
        }
        const std::optional<ParamValue> value =
            ValueAsFileHolds(ParamTable[row], blocks, context.codec);
        if (!value) {
            continue;
        }
        plan.Add(row, *value);
    }
    return plan;
}

std::vector<std::size_t> BatchDownloadRows(const StorageBlocks& blocks) {
    const auto validCount = static_cast<std::int32_t>(
        std::min<std::uint64_t>(blocks.gateway.readUnsigned(gateway_offset::kValidDvNum, 1),
                                static_cast<std::uint64_t>(kDeviceVariableCount)));
    const std::span<const ParamBinding> table = ParamRows();
    std::vector<std::size_t> rows;
    for (std::int32_t group = validCount + 9; group >= 0; --group) {
        for (std::size_t row = 0; row < table.size(); ++row) {
            if (table[row].group == group && IsWritable(table[row])) {
                rows.push_back(row);
            }
        }
    }
    return rows;
}

namespace {

// A PV mapped to another device variable takes that variable's unit, so the
// file's PV unit goes after the mapping and the range after the unit, which
// converts it: the device then holds the file's three whatever its new
// variable's unit was.
void FollowTheMapping(std::vector<std::size_t>& rows) {
    const std::optional<std::size_t> mapping = RowOfKey("pv.variable");
    if (!mapping || std::find(rows.begin(), rows.end(), *mapping) == rows.end()) {
        return;
    }
    std::vector<std::size_t> following;
    for (const std::string_view key : {"pv.unit", "pv.upper", "pv.lower"}) {
        if (const std::optional<std::size_t> row = RowOfKey(key)) {
            following.push_back(*row);
        }
    }
    std::erase_if(rows, [&](std::size_t row) {
        return std::find(following.begin(), following.end(), row) != following.end();
    });
    const auto at = std::find(rows.begin(), rows.end(), *mapping) + 1;
    rows.insert(at, following.begin(), following.end());
}

}  // namespace

std::vector<std::size_t> DifferenceDownloadRows(const StorageBlocks& file,
                                                std::span<const std::size_t> differing,
                                                std::int32_t variablesRead) {
    const auto changesPvUnit = [](std::size_t row) {
        const std::string_view name = ParamTable[row].varName;
        return name == "D_PV_CODE" || name == kPvUnitVariable || name.starts_with("D_UNIT");
    };
    const bool rangeFollows = std::any_of(differing.begin(), differing.end(), changesPvUnit);
    std::vector<std::size_t> rows;
    for (const std::size_t row : BatchDownloadRows(file)) {
        const std::string_view name = ParamTable[row].varName;
        const bool pvRange = name == "D_PV_UPPER" || name == "D_PV_LOWER";
        const bool unread = ParamTable[row].group >= kGroupDeviceVariable0 + variablesRead;
        if ((rangeFollows && pvRange) || unread ||
            std::find(differing.begin(), differing.end(), row) != differing.end()) {
            rows.push_back(row);
        }
    }
    FollowTheMapping(rows);
    return rows;
}

std::vector<std::string> DescribeWriteResult(const WritePlanResult& result, Language language) {
    std::vector<std::string> lines;
    for (const WrittenParameter& parameter : result.parameters) {
        if (std::string text = WriteReasonText(parameter, language); !text.empty()) {
            lines.push_back(std::move(text));
        }
    }
    if (const std::string_view ending = PlanEndText(result.end, language); !ending.empty()) {
        lines.emplace_back(ending);
    }
    return lines;
}

std::string NotWrittenText(const WritePlanResult& result) {
    // By page, in the order written: a device variable's parameters share
    // their labels with the other variables'.
    std::string text;
    std::size_t count = 0;
    std::int32_t group = -1;
    for (const WrittenParameter& parameter : result.parameters) {
        if (parameter.verdict == WriteVerdict::Confirmed) {
            continue;
        }
        const ParamBinding& binding = ParamTable[parameter.row];
        if (count++ == 0 || binding.group != group) {
            text += (count == 1 ? "" : "；") + GroupTitle(binding.group) + "：";
            group = binding.group;
        } else {
            text += "、";
        }
        text += ParamLabel(binding);
    }
    if (count == 0) {
        return {};
    }
    const std::string share =
        std::to_string(count) + "/" + std::to_string(result.parameters.size());
    if (count == result.parameters.size()) {
        return "未确认写入的参数（" + share + "）：全部";
    }
    return "未确认写入的参数（" + share + "）：" + text;
}

std::string WriteSummary(const WritePlanResult& result, Language language) {
    const std::size_t column = ColumnOf(language);
    const std::size_t total = result.parameters.size();
    if (result.AllConfirmed()) {
        return language == Language::English
                   ? "every value written and read back (" + std::to_string(total) + ")"
                   : "参数写入全部成功，已回读确认（" + std::to_string(total) + " 项）";
    }
    const bool english = language == Language::English;
    std::string text = english ? "not every value written: " : "参数写入未全部成功：";
    text += CountText(result.Count(WriteVerdict::Confirmed), kConfirmedCounted[column], language);
    for (const VerdictCounted& kind : kVerdictsCounted) {
        if (const std::size_t count = result.Count(kind.verdict); count > 0) {
            text += english ? ", " : "，";
            text += CountText(count, kind.text[column], language);
        }
    }
    return text;
}

std::string_view WriteVerdictName(WriteVerdict verdict) {
    switch (verdict) {
        case WriteVerdict::Confirmed:
            return "confirmed";
        case WriteVerdict::Differs:
            return "differs";
        case WriteVerdict::Unverified:
            return "unverified";
        case WriteVerdict::Refused:
            return "refused";
        case WriteVerdict::NotAnswered:
            return "not_answered";
        case WriteVerdict::Invalid:
            return "invalid";
        case WriteVerdict::NotSent:
            break;
    }
    return "not_sent";
}

std::string_view PlanEndName(PlanEnd end) {
    switch (end) {
        case PlanEnd::Completed:
            return "completed";
        case PlanEnd::Stopped:
            return "stopped";
        case PlanEnd::WriteProtected:
            return "write_protected";
        case PlanEnd::DeviceSilent:
            return "device_silent";
        case PlanEnd::WrongDevice:
            return "wrong_device";
        case PlanEnd::NoDevice:
            return "no_device";
        case PlanEnd::DeviceBusy:
            break;
    }
    return "device_busy";
}

}  // namespace kvx
