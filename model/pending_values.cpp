/*
 * Turns a file opened while connected into pending changes. ShowStoredAsPending puts the file's
 * values on the writable controls, PendingRows asks the write plan which rows differ, and
 * KeepLoadedFile takes the file into the blocks. The block mutex guards loadedFile, blocks and
 * fileLoadedWhileConnected, and it is released before any control is filled.
 */
#include "model/pending_values.h"

#include <mutex>
#include <optional>
#include <span>

#include "model/param_controls.h"
#include "model/param_storage.h"
#include "model/write_plan.h"

namespace kvx {

void ShowStoredAsPending(ParamContext& context, std::int32_t group) {
    const std::span<const ParamBinding> rows = ParamRows();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (rows[row].group != group) {
            continue;
        }
        if (rows[row].readOnly) {
            ShowOnControl(context, row);
            continue;
        }
        std::optional<ParamValue> stored;
        {
            std::lock_guard lock(context.blockMutex);
            stored = ValueAsFileHolds(rows[row], context.loadedFile, context.codec);
        }
        // A row for which the file keeps no value leaves its control as it was.
        if (stored) {
            ShowValueOnControl(context, row, *stored);
        }
    }
}

std::vector<std::size_t> PendingRows(ParamContext& context, std::int32_t group) {
    std::vector<std::size_t> pending;
    const WritePlan plan = PlanFromControls(context, group);
    for (const PlannedValue& value : plan.values()) {
        pending.push_back(value.row);
    }
    return pending;
}

bool KeepLoadedFile(ParamContext& context) {
    {
        std::lock_guard lock(context.blockMutex);
        if (!context.fileLoadedWhileConnected) {
            return false;
        }
        context.blocks.gateway = context.loadedFile.gateway;
        context.blocks.hart = context.loadedFile.hart;
        // Clearing the flag makes a second call return false until another file is opened while
        // connected.
        context.fileLoadedWhileConnected = false;
    }
    // Controls are refilled from the blocks just copied, after the lock is released.
    InitControls(context);
    return true;
}

}  // namespace kvx
