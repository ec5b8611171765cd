#pragma once

#include <string>

namespace kvx::cli {

// kvxctl's bash completion, made from its command and option tables and the
// parameter keys: commands, each command's options, the files, ports and
// keys its arguments and option values name. It needs nothing but bash.
std::string CompletionScript();

}  // namespace kvx::cli
