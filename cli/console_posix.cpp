/*
 * Outside Windows, arguments pass through as given and the console needs nothing.
 */
#include "cli/console.h"

namespace kvx::cli {

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

void UseUtf8Console() {}

}  // namespace kvx::cli
