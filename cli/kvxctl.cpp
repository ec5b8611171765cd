// kvxctl: the configuration tool from a shell, on the same engine, model and
// communication layers as the window.
#include <iostream>

#include "cli/command_table.h"
#include "cli/console.h"
#include "cli/device_session.h"
#include "cli/exit_status.h"
#include "cli/options.h"

int main(int argc, char** argv) {
    using namespace kvx::cli;
    Options options;
    UseUtf8Console();
    if (!ParseArguments(Utf8Arguments(argc, argv), options)) {
        return kUsage;
    }
    CatchInterrupts();
    const int status = RunCommand(options);
    if (Interrupted()) {
        std::cerr << "kvxctl: interrupted\n";
        return kInterrupted;
    }
    return status;
}
