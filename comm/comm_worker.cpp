#include "comm/comm_worker.h"

#include <array>
#include <bit>
#include <map>
#include <mutex>
#include <span>
#include <utility>

#include "engine/variable_store.h"
#include "model/device_commands.h"
#include "model/device_kind.h"
#include "model/exchange.h"
#include "model/param_controls.h"
#include "model/param_read_write.h"
#include "model/param_storage.h"
#include "model/shown_values.h"
#include "model/write_plan.h"

namespace kvx {
namespace {

// The request masks serve groups 0 to 19.
constexpr std::int32_t kRequestGroupCount = 20;
constexpr std::uint32_t kRequestGroupBits = (std::uint32_t{1} << kRequestGroupCount) - 1;

// The gateway parameter that tells whether it can drive an actuator, and the
// value kept when the gateway does not know the parameter.
constexpr std::uint8_t kActuatorSupportIndex = 230;
constexpr std::uint8_t kActuatorSupportUnknown = 230;

// While every process value is still current the poll would send nothing:
// the worker checks again after this long instead of cycling back to back,
// which would show the same values and post refreshes as fast as the
// processor allows until a value ages.
constexpr std::uint32_t kPollCheckMs = 10;

// Commands 128 and up are the gateway's own; below them HART's universal and
// common-practice commands, which any HART device answers.
constexpr std::int32_t kFirstGatewayCommand = 128;

bool IsGatewayCommand(std::int32_t tableNumber) {
    return tableNumber >= kFirstGatewayCommand;
}

bool IsGroupBit(std::uint32_t mask, std::int32_t group) {
    return (mask & (std::uint32_t{1} << group)) != 0;
}

// Progress after `done` of `total` groups: 100 for a lone group, otherwise
// the quotient truncated first, so 0 until the last group.
std::int32_t PhaseProgress(std::int32_t done, std::int32_t total) {
    return total == 1 ? 100 : 100 * (done / total);
}

struct PhaseTexts {
    const char* begin;
    const char* allDone;
    const char* someFailed;
};

constexpr PhaseTexts kWriteTexts{"正在写入参数...", "参数写入完成", "部分参数写入错误"};
constexpr PhaseTexts kReadTexts{"正在读取参数...", "参数读取完成", "部分参数读取错误"};
constexpr const char* kStartUpStoppedText = "参数读取已停止";
constexpr const char* kNothingToWriteText = "没有需要写入的更改";

}  // namespace

CommWorker::CommWorker(ParamContext& context, LinkIo& clock, SleepFor idleSleep)
    : context_(context), shared_(context.shared), clock_(clock), idleSleep_(std::move(idleSleep)) {}

bool CommWorker::StartUp() {
    {
        std::lock_guard lock(context_.blockMutex);
        context_.blocks.clear();
    }
    ForgetShownValues(context_);
    NoteGatewayCommandsUnknown(context_, false);
    {
        // Follow-ups left by an earlier connection or download mean nothing here.
        std::lock_guard lock(shared_.actionQueueMutex);
        shared_.actionQueue.clear();
    }
    shared_.PostWorkerEvent(5, EV_PROGRESS);
    shared_.LogLine("正在读取关键参数...");
    // Any read that fails leaves fields of the blocks empty: such blocks must
    // not count as a complete read, or a configuration saved from them would
    // carry zeros for values the device never sent.
    bool complete = ReadKeyParameters();

    shared_.PostWorkerEvent(15, EV_PROGRESS);
    shared_.LogLine("正初始化控件...");
    InitControls(context_);

    shared_.PostWorkerEvent(25, EV_PROGRESS);
    shared_.LogLine("正在读取参数...");
    complete = ReadGroup(kGroupDeviceInfo) && complete;
    shared_.PostWorkerEvent(45, EV_PROGRESS);
    complete = ReadGroup(kGroupPvConfig) && complete;
    shared_.PostWorkerEvent(55, EV_PROGRESS);
    complete = ReadGroup(kGroupGatewaySettings) && complete;
    shared_.PostWorkerEvent(65, EV_PROGRESS);
    shared_.PostWorkerEvent(kGroupGatewaySettings, EV_GROUP_READ);
    complete = ReadDeviceVariables() && complete;
    complete = ReadActuatorSupport() && complete;

    shared_.PostWorkerEvent(100, EV_PROGRESS);
    // A stop cuts the reads short without a failure.
    if (complete && shared_.stopRequested.load() == 0) {
        std::lock_guard lock(context_.blockMutex);
        context_.blocks.markComplete(true);
    }
    shared_.PostWorkerEvent(0, EV_CONNECTION_READY);
    const bool stopped = shared_.stopRequested.load() != 0;
    shared_.LogLine(stopped    ? kStartUpStoppedText
                    : complete ? kReadTexts.allDone
                               : kReadTexts.someFailed);
    if (!DeviceIsGateway(context_)) {
        shared_.LogLine(NotGatewayText(context_));
    }
    return !stopped;
}

bool CommWorker::RunCycle() {
    if (!shared_.IdleWhilePaused(idleSleep_)) {
        return false;
    }
    if (!ServeRequests(Phase::Write)) {
        return true;
    }
    if (!ServeRequests(Phase::Read)) {
        return true;
    }
    if (shared_.pauseRequested.load() != 0) {
        return true;
    }
    if (!WaitUntilPollDue()) {
        return shared_.stopRequested.load() == 0;
    }
    ReadGroup(kGroupProcessValues);
    shared_.PostWorkerEvent(kRefreshPolled | static_cast<std::int32_t>(groupRowsRead_),
                            EV_VALUES_REFRESHED);
    return shared_.stopRequested.load() == 0;
}

bool CommWorker::ReadKeyParameters() {
    const std::span<const ParamBinding> rows = ParamRows();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (!rows[row].keyParam) {
            continue;
        }
        if (!ReadParameter(context_, row, true, false)) {
            return false;
        }
        if (shared_.stopRequested.load() != 0) {
            return true;
        }
        MarkRead(row);
    }
    return true;
}

bool CommWorker::PollDue() const {
    const std::span<const ParamBinding> rows = ParamRows();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (rows[row].group == kGroupProcessValues && ReadWouldSend(context_, row)) {
            return true;
        }
    }
    return false;
}

bool CommWorker::WaitUntilPollDue() {
    while (!PollDue()) {
        const bool requested = ((shared_.writeRequestMask.load() | shared_.readRequestMask.load()) &
                                kRequestGroupBits) != 0;
        if (requested || shared_.pauseRequested.load() != 0 || shared_.stopRequested.load() != 0) {
            return false;
        }
        clock_.delayMs(kPollCheckMs);
    }
    return true;
}

bool CommWorker::ReadGroup(std::int32_t group) {
    const std::span<const ParamBinding> rows = ParamRows();
    groupRowsRead_ = 0;
    std::uint32_t bit = 1;
    bool allRead = true;
    // A refused reply fills none of the rows that take their value from it.
    bool readerRefused = false;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (rows[row].group != group) {
            continue;
        }
        const std::uint32_t rowBit = std::exchange(bit, bit << 1);
        if (rows[row].readCmd == kReadFromStore && readerRefused) {
            continue;
        }
        readerRefused = false;
        // Known unknown: asking would only bring 64 again.
        if (IsGatewayCommand(rows[row].readCmd) && !DeviceIsGateway(context_)) {
            allRead = false;
            readerRefused = true;
            continue;
        }
        const bool force = changedUnread_.contains(row) || StoreLacksReplyOf(context_, row);
        const RowRead read = ReadRow(context_, row, true, force);
        if (read == RowRead::Failed) {
            return false;
        }
        if (shared_.stopRequested.load() != 0) {
            return true;
        }
        if (read != RowRead::Read) {
            // The device is there and answered: the rows it can serve still come.
            allRead = false;
            readerRefused = true;
            if (read == RowRead::NotImplemented && IsGatewayCommand(rows[row].readCmd)) {
                NoteGatewayCommandsUnknown(context_, true);
            }
            continue;
        }
        MarkRead(row);
        groupRowsRead_ |= rowBit;
    }
    return allRead;
}

// The page's changed values, parsed as typed, through one write plan.
bool CommWorker::WriteGroup(std::int32_t group, std::size_t& planned) {
    const WritePlanResult result = PlanFromControls(context_, group).Execute();
    planned += result.parameters.size();
    return result.AllConfirmed();
}

// From the last valid device variable down to the first; the others are
// skipped without a message.
bool CommWorker::ReadDeviceVariables() {
    std::uint64_t validCount = 0;
    {
        std::lock_guard lock(context_.blockMutex);
        validCount = context_.blocks.gateway.readUnsigned(gateway_offset::kValidDvNum, 1);
    }
    bool allRead = true;
    for (std::int32_t k = kDeviceVariableCount - 1; k >= 0; --k) {
        if (static_cast<std::uint64_t>(k) >= validCount) {
            continue;
        }
        const std::int32_t group = kGroupDeviceVariable0 + k;
        allRead = ReadGroup(group) && allRead;
        shared_.PostWorkerEvent(75 + 5 * (kDeviceVariableCount - 1 - k), EV_PROGRESS);
        shared_.PostWorkerEvent(group, EV_GROUP_READ);
    }
    return allRead;
}

// One enumerated read of gateway parameter 230, from device revision 2 on;
// below it the gateway has no actuator control. A gateway that refuses the
// read has none either: 230 says so. A read that got no answer leaves the
// field as it was and the start-up read incomplete, since neither value
// would be the device's.
bool CommWorker::ReadActuatorSupport() {
    const std::uint8_t revision = context_.deviceRevision();
    if (revision < 2 || !DeviceIsGateway(context_)) {
        return true;
    }
    HartEngine& engine = context_.engine;
    engine.SetVar("INDEX_COMBINE", std::span(&kActuatorSupportIndex, 1));
    const ExchangeResult result =
        RunExchange(context_, kReadParamCommand.For(revision), "ReadParamEnum1");
    std::uint8_t support = kActuatorSupportUnknown;
    std::array<std::uint8_t, kVarValueCapacity> value{};
    if (result.outcome == ExchangeOutcome::Done) {
        if (!engine.GetVar("D_ENUM_TMP", value)) {
            return false;
        }
        support = value[0];
    } else if (result.outcome != ExchangeOutcome::Refused) {
        return result.outcome == ExchangeOutcome::Stopped;
    }
    std::lock_guard lock(context_.blockMutex);
    context_.blocks.gateway.writeUnsigned(gateway_offset::kActuatorSupport, 1, support);
    return true;
}

bool CommWorker::ServeRequests(Phase phase) {
    const bool writing = phase == Phase::Write;
    const PhaseTexts& texts = writing ? kWriteTexts : kReadTexts;
    std::atomic<std::uint32_t>& mask = writing ? shared_.writeRequestMask : shared_.readRequestMask;
    // The groups asked for when the phase begins; a request arriving later is
    // served by the next cycle, which follows at once.
    const std::uint32_t requested = mask.load() & kRequestGroupBits;
    const auto total = static_cast<std::int32_t>(std::popcount(requested));
    if (total > 0) {
        shared_.LogLine(texts.begin);
        shared_.PostWorkerEvent(total > 1 ? 0 : 10, EV_PROGRESS);
    }
    if (!writing) {
        ServeFollowUps();
    }

    std::int32_t done = 0;
    bool failed = false;
    std::size_t planned = 0;
    for (std::int32_t group = 0; group < kRequestGroupCount; ++group) {
        if (shared_.pauseRequested.load() != 0) {
            return false;
        }
        if (!IsGroupBit(requested, group)) {
            continue;
        }
        if (!(writing ? WriteGroup(group, planned) : ReadGroup(group))) {
            failed = true;
        }
        if (writing) {
            shared_.ClearWriteRequest(group);
        } else {
            shared_.ClearReadRequest(group);
        }
        shared_.PostWorkerEvent(group, writing ? EV_GROUP_WRITTEN : EV_GROUP_READ);
        ++done;
        shared_.PostWorkerEvent(PhaseProgress(done, total), EV_PROGRESS);
    }
    if (total > 0) {
        // Groups cut short by a stop were not fully served either.
        failed = failed || shared_.stopRequested.load() != 0;
        shared_.PostWorkerEvent(100, EV_PROGRESS);
        // An apply with no changed field sends nothing, and says so.
        const bool nothingWritten = writing && planned == 0 && !failed;
        shared_.LogLine(failed           ? texts.someFailed
                        : nothingWritten ? kNothingToWriteText
                                         : texts.allDone);
    }
    return true;
}

// Reads queued after a unit write, with the device's converted values; a
// queued field that belongs to no binding is skipped.
void CommWorker::ServeFollowUps() {
    std::lock_guard lock(shared_.actionQueueMutex);
    // A range value another's reply brings is read with that reply, never
    // re-taken from the store as the old reply left it.
    std::map<std::size_t, bool> readers;
    for (const PendingAction& action : shared_.actionQueue) {
        const std::int32_t row = FindBindingByAddress(context_.blocks, action.storage);
        if (row < 0) {
            continue;
        }
        const bool show = action.mode == PendingAction::kShowOnControl;
        if (!ReadThroughReader(context_, static_cast<std::size_t>(row), show, readers)) {
            ForgetRead(static_cast<std::size_t>(row));
            continue;
        }
        if (shared_.stopRequested.load() == 0) {
            MarkRead(static_cast<std::size_t>(row));
        }
        if (!show) {
            shared_.PostWorkerEvent(action.code, action.mode);
        }
    }
    shared_.actionQueue.clear();
}

// The device changed the value (a unit converted it) and its read failed:
// what the tool holds is no longer the device's, and a file saved now would
// carry it.
void CommWorker::ForgetRead(std::size_t row) {
    {
        std::lock_guard lock(context_.blockMutex);
        context_.values[row].lastReadTick = 0;
        context_.blocks.markComplete(false);
    }
    changedUnread_.insert(row);
    shared_.LogLine(std::string(ParamTable[row].label) + "：设备换算后的值未能读回");
}

void CommWorker::MarkRead(std::size_t row) {
    changedUnread_.erase(row);
    const std::uint64_t tick = clock_.tickMs();
    std::lock_guard lock(context_.blockMutex);
    context_.values[row].lastReadTick = tick;
}

int CommThread(ParamContext& context, LinkIo& clock, SleepFor idleSleep) {
    CommWorker worker(context, clock, std::move(idleSleep));
    if (worker.StartUp()) {
        while (worker.RunCycle()) {
        }
    }
    context.shared.MarkWorkerFinished();
    return 0;
}

}  // namespace kvx
