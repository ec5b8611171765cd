#include "comm/download_thread.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <span>

#include "model/param_read_write.h"
#include "session/worker_hold.h"

namespace kvx {
namespace {

constexpr std::int32_t kIdentify = 0;
// Parameters in a row that none of their attempts got an answer for: the
// device has stopped answering, and walking through the rest would cost four
// timeouts each.
constexpr int kSilentParametersToGiveUp = 3;

// How a group, or the whole download, ended.
enum class Outcome { AllWritten, SomeFailed, Stopped, DeviceSilent };

const char* EndText(Outcome outcome) {
    switch (outcome) {
        case Outcome::AllWritten:
            return "参数下载全部成功！";
        case Outcome::SomeFailed:
            return "参数下载完成，部分参数出错！";
        case Outcome::Stopped:
            return "参数下载已停止";
        case Outcome::DeviceSilent:
            return "设备没有响应，参数下载已停止";
    }
    return "";
}

// Puts every writable value into the request variables of its write command
// without sending it; ends at the first failure.
void StageAll(ParamContext& context) {
    const std::span<const ParamBinding> rows = ParamRows();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (!rows[row].readOnly && !WriteParameter(context, row, true, true)) {
            return;
        }
    }
}

// The valid device variables of the configuration; a file is untrusted, so a
// count beyond the six the gateway has counts as six.
std::int32_t ValidDeviceVariables(ParamContext& context) {
    std::uint64_t count = 0;
    {
        std::lock_guard lock(context.blockMutex);
        count = context.blocks.gateway.readUnsigned(gateway_offset::kValidDvNum, 1);
    }
    return static_cast<std::int32_t>(
        std::min<std::uint64_t>(count, static_cast<std::uint64_t>(kDeviceVariableCount)));
}

// Writes the groups from the blocks and watches the device's answers.
class Download {
  public:
    explicit Download(ParamContext& context) : context_(context), shared_(context.shared) {}

    // From the last valid device variable down to group 0. A stop, or a device
    // that has stopped answering, ends it after the transaction in flight.
    Outcome WriteGroups();

  private:
    // Every writable row of the group is tried unless the download ends.
    Outcome WriteGroup(std::int32_t group);
    // One row's write. The dispatcher counts every transaction and every
    // communication failure, so the statistics tell whether any attempt got
    // an answer; a row that sent nothing tells nothing.
    bool WriteRow(std::size_t row);

    ParamContext& context_;
    SharedState& shared_;
    int silentParameters_ = 0;
};

Outcome Download::WriteGroups() {
    const std::int32_t validCount = ValidDeviceVariables(context_);
    std::int32_t progress = 46 - 6 * validCount;
    bool allWritten = true;
    for (std::int32_t group = validCount + 9; group >= 0; --group) {
        if (context_.stopRequested()) {
            return Outcome::Stopped;
        }
        shared_.LogLine("正在下载参数...");
        const Outcome outcome = WriteGroup(group);
        if (outcome == Outcome::Stopped || outcome == Outcome::DeviceSilent) {
            return outcome;
        }
        if (outcome == Outcome::SomeFailed) {
            shared_.LogLine("部分参数下载错误...");
            allWritten = false;
        }
        shared_.PostWorkerEvent(progress, EV_PROGRESS);
        progress += 6;
    }
    return allWritten ? Outcome::AllWritten : Outcome::SomeFailed;
}

Outcome Download::WriteGroup(std::int32_t group) {
    const std::span<const ParamBinding> rows = ParamRows();
    bool allWritten = true;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (rows[row].group != group || rows[row].readOnly) {
            continue;
        }
        if (!WriteRow(row)) {
            allWritten = false;
        }
        if (context_.stopRequested()) {
            return Outcome::Stopped;
        }
        if (silentParameters_ >= kSilentParametersToGiveUp) {
            return Outcome::DeviceSilent;
        }
    }
    return allWritten ? Outcome::AllWritten : Outcome::SomeFailed;
}

bool Download::WriteRow(std::size_t row) {
    const std::uint64_t sentBefore = shared_.commCount.load();
    const std::uint64_t failedBefore = shared_.errorCount.load();
    const bool written = WriteParameter(context_, row, true, false);
    const std::uint64_t sent = shared_.commCount.load() - sentBefore;
    const std::uint64_t failed = shared_.errorCount.load() - failedBefore;
    if (sent > 0) {
        silentParameters_ = failed == sent ? silentParameters_ + 1 : 0;
    }
    return written;
}

// The connection ends with the download; the window is told after the
// finish, so that it finds no connection when it handles the event.
void EndConnection(SharedState& shared) {
    shared.MarkWorkerFinished();
    shared.PostWorkerEvent(0, EV_CONNECTION_ENDED);
}

}  // namespace

bool DownloadRows(ParamContext& context, std::span<const std::size_t> rows) {
    context.shared.downloadMode.store(1);
    StageAll(context);
    bool allWritten = true;
    for (const std::size_t row : rows) {
        if (context.stopRequested()) {
            allWritten = false;
            break;
        }
        allWritten = WriteParameter(context, row, true, false) && allWritten;
    }
    context.shared.downloadMode.store(0);
    return allWritten;
}

bool DownloadDifferences(ParamContext& context, const StorageBlocks& file,
                         std::span<const std::size_t> rows) {
    const WorkerHold hold(context.shared);
    // The rows not written hold the same values on both sides, so what the
    // staging leaves in the engine's store is what the device holds.
    StorageBlocks device;
    {
        std::lock_guard lock(context.blockMutex);
        device = context.blocks;
        context.blocks = file;
    }
    const bool written = DownloadRows(context, rows);
    {
        std::lock_guard lock(context.blockMutex);
        context.blocks = device;
    }
    for (const std::size_t row : rows) {
        ReadParameter(context, row, false, true);
    }
    return written;
}

int DownloadThread(ParamContext& context) {
    SharedState& shared = context.shared;
    shared.PostWorkerEvent(5, EV_PROGRESS);
    shared.LogLine("正在连接设备...");
    if (context.engine.ExecuteCommand(shared.currentPollAddress(), kIdentify) != STATUS_SUCCESS) {
        shared.LogLine("重新连接设备错误");
        EndConnection(shared);
        return 0;
    }
    shared.PostWorkerEvent(10, EV_PROGRESS);
    shared.downloadMode.store(1);
    StageAll(context);
    const Outcome outcome = Download(context).WriteGroups();
    shared.downloadMode.store(0);
    shared.LogLine(EndText(outcome));
    EndConnection(shared);
    return 0;
}

}  // namespace kvx
