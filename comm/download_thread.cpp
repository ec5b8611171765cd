#include "comm/download_thread.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "model/param_storage.h"
#include "model/param_table.h"
#include "session/worker_hold.h"

namespace kvx {
namespace {

constexpr std::int32_t kFirstWriteProgress = 10;
constexpr std::int32_t kProgressSpan = 90;
constexpr std::int32_t kLastStepProgress = 99;

const char* EndText(const WritePlanResult& result) {
    switch (result.end) {
        case PlanEnd::Stopped:
        case PlanEnd::WriteProtected:
        case PlanEnd::WrongDevice:
        case PlanEnd::DeviceBusy:
            // Why it stopped is the line before.
            return "参数下载已停止";
        case PlanEnd::DeviceSilent:
            return "设备没有响应，参数下载已停止";
        case PlanEnd::NoDevice:
            return "重新连接设备错误";
        default:
            break;
    }
    return result.AllConfirmed() ? "参数下载全部成功！" : "参数下载完成，部分参数出错！";
}

// The connection ends with the download; the window is told after the
// finish, so that it finds no connection when it handles the event.
void EndConnection(SharedState& shared) {
    shared.MarkWorkerFinished();
    shared.PostWorkerEvent(0, EV_CONNECTION_ENDED);
}

// The plan's steps on the main window's progress bar, from 10 to 99: the
// read-back may take fewer steps than planned, so 100 is posted at the end.
std::function<void(std::size_t, std::size_t)> ProgressOf(
    SharedState& shared, std::atomic<std::int32_t>* percent = nullptr) {
    return [&shared, percent](std::size_t done, std::size_t total) {
        const auto share =
            static_cast<std::int32_t>(kProgressSpan * done / (total == 0 ? 1 : total));
        const std::int32_t position = std::min(kFirstWriteProgress + share, kLastStepProgress);
        shared.PostWorkerEvent(position, EV_PROGRESS);
        if (percent != nullptr) {
            percent->store(position);
        }
    };
}

// What the read-back brought is current: the follow-up reads its writes
// queued for those rows would only ask the device again, and so would the
// read of a group whose every planned row was read back.
void ForgetRepeatedReads(ParamContext& context, const WritePlanResult& result) {
    std::set<const void*> readBack;
    std::map<std::int32_t, bool> groupReadBack;
    for (const WrittenParameter& parameter : result.parameters) {
        const ParamBinding& binding = ParamTable[parameter.row];
        const bool read = parameter.verdict == WriteVerdict::Confirmed ||
                          parameter.verdict == WriteVerdict::Differs;
        if (read) {
            readBack.insert(StorageAddress(context.blocks, binding.storage));
        }
        const auto [entry, added] = groupReadBack.emplace(binding.group, read);
        entry->second = entry->second && read;
    }
    SharedState& shared = context.shared;
    {
        std::lock_guard lock(shared.actionQueueMutex);
        std::erase_if(shared.actionQueue, [&readBack](const PendingAction& action) {
            return readBack.contains(action.storage);
        });
    }
    for (const auto& [group, read] : groupReadBack) {
        if (read) {
            shared.ClearReadRequest(group);
        }
    }
}

}  // namespace

WritePlanResult DownloadThread(ParamContext& context, DownloadOptions options) {
    SharedState& shared = context.shared;
    shared.PostWorkerEvent(5, EV_PROGRESS);
    shared.LogLine("正在连接设备...");
    StorageBlocks file;
    {
        std::lock_guard lock(context.blockMutex);
        file = context.blocks;
    }
    WritePlanOptions planOptions;
    // The device variables share one set of controls: the pages keep what
    // they show.
    planOptions.showOnControls = false;
    planOptions.movePollAddress = options.movePollAddress;
    planOptions.progress = ProgressOf(shared);
    shared.downloadMode.store(1);
    shared.LogLine("正在下载参数...");
    const std::vector<std::size_t> rows = BatchDownloadRows(file);
    const WritePlanResult result = PlanFromBlocks(context, file, rows).Execute(planOptions);
    {
        // The read-back went through the blocks; they hold the file, which a
        // next download writes again.
        std::lock_guard lock(context.blockMutex);
        context.blocks = file;
    }
    shared.downloadMode.store(0);
    if (result.end == PlanEnd::Completed) {
        shared.PostWorkerEvent(100, EV_PROGRESS);
    }
    shared.LogLine(EndText(result));
    // Stopped or given up on: how much of the file the device now holds.
    // A download that ran to its end has named each parameter it missed,
    // and one that sent nothing has said so.
    if (result.end != PlanEnd::Completed && result.commandsSent > 0) {
        shared.LogLine(WriteSummary(result));
        shared.LogLine(NotWrittenText(result));
    }
    EndConnection(shared);
    return result;
}

WritePlanResult DownloadDifferences(ParamContext& context, const StorageBlocks& file,
                                    std::span<const std::size_t> rows) {
    const WorkerHold hold(context.shared);
    std::int32_t variablesRead = 0;
    {
        std::lock_guard lock(context.blockMutex);
        variablesRead = static_cast<std::int32_t>(
            context.blocks.gateway.readUnsigned(gateway_offset::kValidDvNum, 1));
    }
    return PlanFromBlocks(context, file, DifferenceDownloadRows(file, rows, variablesRead))
        .Execute();
}

WritePlanResult DownloadToConnected(ParamContext& context, const StorageBlocks& file,
                                    DownloadRun& run) {
    SharedState& shared = context.shared;
    shared.PostWorkerEvent(kFirstWriteProgress, EV_PROGRESS);
    run.percent.store(kFirstWriteProgress);
    shared.LogLine("正在下载参数...");
    WritePlanOptions options;
    options.progress = ProgressOf(shared, &run.percent);
    options.stop = &run.stopRequested;
    const WritePlanResult result =
        PlanFromBlocks(context, file, BatchDownloadRows(file)).Execute(options);
    ForgetRepeatedReads(context, result);
    // A download stopped or cut short leaves no part-filled bar behind.
    const std::int32_t percent = result.end == PlanEnd::Completed ? 100 : 0;
    shared.PostWorkerEvent(percent, EV_PROGRESS);
    run.percent.store(percent);
    return result;
}

}  // namespace kvx
