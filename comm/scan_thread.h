#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "comm/scan_session.h"
#include "comm/scan_state.h"
#include "model/param_context.h"

namespace kvx {

// One address scan, from scanStart to scanEnd: identifies each address with
// command 0, takes the device revision of the first device found and defines
// the gateway's command set for it, reads the tag of every device found,
// and reports to the log and to the dialog's session. For a single address
// the device found becomes the connected one (currentPollAddress). The scan
// owns the engine while it runs; it resets it (slots cleared) first. Returns
// 0. Runs on its own thread, started by RunScanAndConnect; tests call it
// directly.
int ScanThread(ParamContext& context, ScanState& scan, ScanSession& session);

// What the scan asks of a device at an address: its identification, its
// poll address and loop current mode (command 7) and its tag. The engine's
// store then holds that device's answers. The tag (empty when unreadable);
// nothing when no device answers there.
std::optional<std::string> AskFoundDevice(ParamContext& context, std::int32_t address);

}  // namespace kvx
