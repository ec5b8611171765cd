#pragma once

#include <string_view>
#include <vector>

#include "cli/options.h"

namespace kvx::cli {

// The command the options name run, or the version or the help printed; the
// exit status.
int RunCommand(const Options& options);

// A command as the manual page and the shell completion name it.
struct CommandDescription {
    std::string_view name;
    std::string_view synopsis;  // its usage after "kvxctl "
    std::string_view text;      // its help, the first line a summary
};

// Every command, in the table's order.
std::vector<CommandDescription> CommandDescriptions();

}  // namespace kvx::cli
