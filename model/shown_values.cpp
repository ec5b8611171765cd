/*
 * Resets the parameter values under the block mutex, then, when a main window exists, empties each
 * page control bound to a parameter, skipping rows without a control.
 */
#include "model/shown_values.h"

#include <mutex>

#include "model/param_table.h"

namespace kvx {

void ForgetShownValues(ParamContext& context) {
    {
        std::lock_guard lock(context.blockMutex);
        context.values.reset();
    }
    if (!context.shared.HasMainWindow()) {
        return;
    }
    for (const ParamBinding& binding : ParamRows()) {
        // Groups 11 to 15 share the controls of group 10.
        if (binding.ctrlId == 0 || binding.group > kGroupDeviceVariable0) {
            continue;
        }
        // A list is emptied by selecting an exact empty text; any other control gets empty text.
        const ControlMessage message = binding.ctrlKind == CtrlKind::List
                                           ? ControlMessage::SelectExact
                                           : ControlMessage::SetText;
        context.shared.SetPageControlText(binding.group, static_cast<int>(binding.ctrlId), message,
                                          "");
    }
}

}  // namespace kvx
