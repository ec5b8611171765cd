#pragma once

#include <cstddef>
#include <span>

#include "model/param_context.h"

namespace kvx {

// The batch download: identifies the chosen device again and writes every
// writable parameter from the storage blocks (a loaded configuration file),
// the device variables from the last valid one down, then the Modbus
// settings and groups 1 and 0, with progress and log texts. It takes the
// place of the worker and never pauses. A stop ends it after the transaction
// in flight ("参数下载已停止"), and so do three parameters in a row that got no
// answer at all ("设备没有响应，参数下载已停止"). The connection ends with it
// (workerFinished 1, currentPollAddress -1), and then EV_CONNECTION_ENDED is
// posted. Returns 0. Runs on its own thread, started by RunScanAndConnect
// after the starting thread called SharedState::MarkWorkerStarting(); tests
// call it directly.
int DownloadThread(ParamContext& context);

// The same writes for the given rows only, on the calling thread, into the
// connected device: every writable value staged from the blocks first, so
// that a command carrying several values carries the file's. A stop ends it.
// True when every row was written.
bool DownloadRows(ParamContext& context, std::span<const std::size_t> rows);

// A file's values of the given rows (the differences a comparison found)
// written into the connected device as DownloadRows writes them, with the
// communication worker held; then each row is read back, so that the blocks
// hold what the device holds. True when every row was written.
bool DownloadDifferences(ParamContext& context, const StorageBlocks& file,
                         std::span<const std::size_t> rows);

}  // namespace kvx
