#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/param_context.h"

namespace kvx {

// Values loaded from a file while a device is connected are changes still to
// be sent, not what the device holds: the bindings keep what the device last
// reported, and the writable parameters' controls show the file's values, so
// that the next apply of each page writes every one that differs. Read-only
// parameters (the device's identity) keep showing the device's values.
void ShowStoredAsPending(ParamContext& context, std::int32_t group);

// A file opened while connected becomes what the blocks hold once the device
// is let go, the lists filled for it: what a later batch download writes.
// False, and nothing changed, when no file was opened while connected.
bool KeepLoadedFile(ParamContext& context);

// The writable rows of a group whose control holds a value that differs from
// what the device last reported: the rows an apply of the page would send
// (its plan, not executed).
std::vector<std::size_t> PendingRows(ParamContext& context, std::int32_t group);

}  // namespace kvx
