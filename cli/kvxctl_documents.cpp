// Writes kvxctl's manual page and bash completion into a folder, for the
// build to install: kvxctl-documents FOLDER makes FOLDER/kvxctl.1 and
// FOLDER/kvxctl.bash.
#include <fstream>
#include <iostream>
#include <string>

#include "cli/completion_script.h"
#include "cli/manual_page.h"

namespace {

bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) {
        std::cerr << "kvxctl-documents: cannot write " << path << '\n';
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: kvxctl-documents FOLDER\n";
        return 2;
    }
    const std::string folder = argv[1];
    const bool written = WriteFile(folder + "/kvxctl.1", kvx::cli::ManualPage()) &&
                         WriteFile(folder + "/kvxctl.bash", kvx::cli::CompletionScript());
    return written ? 0 : 1;
}
