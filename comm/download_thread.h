#pragma once

#include <cstddef>
#include <span>

#include "model/param_context.h"
#include "model/write_plan.h"

namespace kvx {

struct DownloadOptions {
    // The file's poll address is written (when it differs from the device's
    // and no other device answers there); otherwise the device keeps its own.
    bool movePollAddress = true;
};

// The batch download: every writable parameter of the storage blocks (a
// loaded configuration file) through one write plan, the device variables
// from the last valid one down, then the Modbus settings and groups 1 and 0,
// each command once, then every value read back and compared, with progress
// and log texts. It takes the place of the worker and never pauses. A stop
// ends it after the transaction in flight ("参数下载已停止"), and so do three
// commands in a row that got no answer ("设备没有响应，参数下载已停止");
// "参数下载全部成功！" only when every value was read back as written. The
// connection ends with it (workerFinished 1, currentPollAddress -1), and then
// EV_CONNECTION_ENDED is posted. Runs on its own thread, started by
// RunScanAndConnect after the starting thread called
// SharedState::MarkWorkerStarting(); tests call it directly.
WritePlanResult DownloadThread(ParamContext& context, DownloadOptions options = {});

// A file's values of the given rows (the differences a comparison found,
// see DifferenceDownloadRows) written into the connected device through a write plan, with the
// communication worker held, each read back and shown on the pages.
WritePlanResult DownloadDifferences(ParamContext& context, const StorageBlocks& file,
                                    std::span<const std::size_t> rows);

}  // namespace kvx
