#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/param_list.h"
#include "model/storage_blocks.h"

namespace kvx {

struct AppContext;

// Where a comparison or a report takes a configuration from: the connected
// gateway as the worker last read it, or a configuration file.

// The communication worker serves a gateway (not a batch download).
bool GatewayServed(AppContext& context);

// The blocks as the gateway last reported them, copied under the block mutex.
StorageBlocks GatewayBlocks(AppContext& context);

// The device in the words of the window's questions: "地址 0，位号 PT-102".
std::string ServedGatewayLabel(AppContext& context);

// The value of the entry with that key; empty when there is none.
std::string EntryText(const std::vector<ParamEntry>& entries, std::string_view key);

struct ChosenFile {
    std::string path;
    StorageBlocks blocks;
};

// A configuration file the user picks, read with the file reader's checks
// and refusals; nothing when cancelled or refused.
std::optional<ChosenFile> ChooseConfigFile(AppContext& context);

// The last part of a path, as the window names files.
std::string FileNameOf(const std::string& path);

}  // namespace kvx
