#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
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

// A download into the connected device, as the thread that runs it and the
// dialog the user waits in share it.
struct DownloadRun {
    // Set by the dialog: the download ends after the command in flight.
    std::atomic<std::uint32_t> stopRequested{0};
    // 0 to 100, as the main window's progress bar shows it.
    std::atomic<std::int32_t> percent{0};
    // Set by the thread as its last act.
    std::atomic<std::uint32_t> finished{0};
};

// "下载到当前设备…": a configuration file (with the values of this device's
// own already in it) written into the device the worker serves, whole: the
// rows of a batch download, in its order, through one write plan, each read
// back and shown on the pages, the progress on the main window's bar and in
// the run. The worker then asks nothing again that the read-back brought. Runs on a thread of its
// own while the worker is held; the run's stop leaves the worker to go on. Does not set the run's
// finished flag.
WritePlanResult DownloadToConnected(ParamContext& context, const StorageBlocks& file,
                                    DownloadRun& run);

// A file's values of the given rows (the differences a comparison found,
// see DifferenceDownloadRows) written into the connected device through a write plan, with the
// communication worker held, each read back and shown on the pages.
WritePlanResult DownloadDifferences(ParamContext& context, const StorageBlocks& file,
                                    std::span<const std::size_t> rows);

}  // namespace kvx
