/*
 * Supplies comparisons and reports with their two sources of a configuration. One is the gateway's
 * storage blocks as last read, copied under the block mutex. The other is a file the user picks,
 * read through the file reader. The gateway label takes its tag from a fresh copy of those blocks.
 */
#include "ui/report/configuration_source.h"

#include <QFileInfo>
#include <QString>
#include <algorithm>
#include <mutex>

#include "comm/config_file.h"
#include "comm/connection.h"
#include "model/device_label.h"
#include "model/param_context.h"
#include "session/user_prompts.h"
#include "ui/app/app_context.h"

namespace kvx {

bool GatewayServed(AppContext& context) {
    // Serving needs a current poll address of 0 or more and no started download; a negative
    // address counts as not served.
    return context.params.shared.currentPollAddress() >= 0 && !context.connection.DownloadStarted();
}

StorageBlocks GatewayBlocks(AppContext& context) {
    std::lock_guard lock(context.params.blockMutex);
    return context.params.blocks;
}

std::string ServedGatewayLabel(AppContext& context) {
    ParamContext& params = context.params;
    const std::vector<ParamEntry> entries = ListParameters(GatewayBlocks(context), params.codec);
    return DeviceLabel(params.shared.currentPollAddress(), EntryText(entries, "tag"));
}

std::string EntryText(const std::vector<ParamEntry>& entries, std::string_view key) {
    // The first entry with the key wins; when none matches, the result is an empty string.
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [key](const ParamEntry& entry) { return entry.key == key; });
    return found != entries.end() ? found->text : std::string();
}

std::optional<ChosenFile> ChooseConfigFile(AppContext& context) {
    const std::optional<std::string> path = context.prompts.AskOpenFileName(
        std::string(kConfigFileFilter), std::string(kConfigFileExtension));
    if (!path) {
        return std::nullopt;
    }
    ChosenFile file{*path, {}};
    // A read the file reader refuses yields nothing, the same as a cancelled dialog.
    if (!context.files.ReadConfigBlocks(*path, file.blocks)) {
        return std::nullopt;
    }
    return file;
}

std::string FileNameOf(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).fileName().toStdString();
}

}  // namespace kvx
