#pragma once

#include "model/param_context.h"

namespace kvx {

// Forgets what an earlier device reported before another one is read: the
// bindings go back to their start and every parameter control on the pages is
// emptied (a drop-down list keeps its items, with none selected), so that a
// value the new read does not bring shows as missing rather than left over.
void ForgetShownValues(ParamContext& context);

}  // namespace kvx
