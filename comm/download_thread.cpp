#include "comm/download_thread.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <span>

#include "model/param_read_write.h"

namespace kvx {
namespace {

constexpr std::int32_t kIdentify = 0;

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

// Writes a group's writable rows from the blocks; every row is tried. False
// when one failed. A stop ends it.
bool DownloadGroup(ParamContext& context, std::int32_t group) {
    const std::span<const ParamBinding> rows = ParamRows();
    bool allWritten = true;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (rows[row].group != group || rows[row].readOnly) {
            continue;
        }
        if (!WriteParameter(context, row, true, false)) {
            allWritten = false;
        }
        if (context.stopRequested()) {
            break;
        }
    }
    return allWritten;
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

// Writes the groups from the last valid device variable down to group 0;
// true when none failed.
bool DownloadGroups(ParamContext& context) {
    SharedState& shared = context.shared;
    const std::int32_t validCount = ValidDeviceVariables(context);
    std::int32_t progress = 46 - 6 * validCount;
    bool allWritten = true;
    for (std::int32_t group = validCount + 9; group >= 0; --group) {
        shared.LogLine("正在下载参数...");
        if (!DownloadGroup(context, group)) {
            shared.LogLine("部分参数下载错误...");
            allWritten = false;
        }
        shared.PostWorkerEvent(progress, EV_PROGRESS);
        progress += 6;
    }
    return allWritten;
}

}  // namespace

int DownloadThread(ParamContext& context) {
    SharedState& shared = context.shared;
    shared.PostWorkerEvent(5, EV_PROGRESS);
    shared.LogLine("正在连接设备...");
    if (context.engine.ExecuteCommand(shared.currentPollAddress(), kIdentify) != STATUS_SUCCESS) {
        shared.LogLine("重新连接设备错误");
        shared.MarkWorkerFinished();
        return 0;
    }
    shared.PostWorkerEvent(10, EV_PROGRESS);
    shared.downloadMode.store(1);
    StageAll(context);
    // A download cut short by the disconnect has not written everything.
    const bool allWritten = DownloadGroups(context) && !context.stopRequested();
    shared.downloadMode.store(0);
    shared.LogLine(allWritten ? "参数下载全部成功！" : "参数下载完成，部分参数出错！");
    shared.MarkWorkerFinished();
    return 0;
}

}  // namespace kvx
