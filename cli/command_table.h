#pragma once

#include "cli/options.h"

namespace kvx::cli {

// The command the options name run, or the version or the help printed; the
// exit status.
int RunCommand(const Options& options);

}  // namespace kvx::cli
