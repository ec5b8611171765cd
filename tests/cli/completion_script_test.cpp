// kvxctl's bash completion, run in bash, against the command and option
// tables and the parameter keys it is made from.
#include "cli/completion_script.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "cli/command_table.h"
#include "cli/options.h"
#include "model/param_list.h"

namespace kvx::cli {
namespace {

namespace fs = std::filesystem;
using Words = std::set<std::string>;

class CompletionScriptTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/kvxctl-completion-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        std::ofstream(folder_ / "kvxctl.bash") << CompletionScript();
    }
    void TearDown() override { fs::remove_all(folder_); }

    // What bash offers for the command line `words`, the last one being
    // completed, as bash splits it (at "=" too).
    Words Complete(const std::vector<std::string>& words) const {
        std::string script = "source '" + (folder_ / "kvxctl.bash").string() + "'; cd '" +
                             folder_.string() + "'; COMP_WORDS=(kvxctl";
        for (const std::string& word : words) {
            script += " '" + word + "'";
        }
        script += "); COMP_CWORD=" + std::to_string(words.size()) +
                  "; _kvxctl; printf '%s\\n' \"${COMPREPLY[@]}\"";
        const std::string command = "bash --norc --noprofile -c \"$KVX_COMPLETION_SCRIPT\"";
        setenv("KVX_COMPLETION_SCRIPT", script.c_str(), 1);
        FILE* pipe = popen(command.c_str(), "r");
        Words offered;
        char line[512];
        while (pipe != nullptr && fgets(line, sizeof line, pipe) != nullptr) {
            std::string word(line);
            word.erase(word.find_last_not_of('\n') + 1);
            if (!word.empty()) {
                offered.insert(word);
            }
        }
        EXPECT_EQ(pipe != nullptr ? pclose(pipe) : -1, 0);
        return offered;
    }

    fs::path folder_;
};

Words CommandsStartingWith(std::string_view prefix) {
    Words names;
    for (const CommandDescription& command : CommandDescriptions()) {
        if (command.name.starts_with(prefix)) {
            names.emplace(command.name);
        }
    }
    return names;
}

Words KeysStartingWith(std::string_view prefix, bool writableOnly, std::string_view suffix) {
    Words keys;
    for (const ParamInfo& info : DescribeParameters()) {
        if (info.key.starts_with(prefix) && (info.writable || !writableOnly)) {
            keys.insert(info.key + std::string(suffix));
        }
    }
    return keys;
}

TEST_F(CompletionScriptTest, CommandsComeFromTheTable) {
    EXPECT_EQ(Complete({"re"}), CommandsStartingWith("re"));
    EXPECT_EQ(Complete({""}), CommandsStartingWith(""));
    // Past the options before the command and their values, in either form.
    EXPECT_EQ(Complete({"-p", "/dev/ttyUSB0", "--address", "=", "3", "--json", "d"}),
              CommandsStartingWith("d"));
}

TEST_F(CompletionScriptTest, EachCommandOffersTheOptionsItTakes) {
    for (const CommandDescription& command : CommandDescriptions()) {
        Words expected;
        for (const OptionDescription& option : OptionsOf(command.name)) {
            expected.emplace(option.name);
        }
        EXPECT_EQ(Complete({std::string(command.name), "--"}), expected) << command.name;
        // The command is found behind an option's value.
        EXPECT_EQ(Complete({"-a", "2", std::string(command.name), "--"}), expected) << command.name;
    }
}

TEST_F(CompletionScriptTest, ParameterKeysAsTheCommandTakesThem) {
    EXPECT_EQ(Complete({"get", "pv."}), KeysStartingWith("pv.", false, ""));
    EXPECT_EQ(Complete({"get", "tag", "pv."}), KeysStartingWith("pv.", false, ""));
    // set and download --set write: only writable keys, ready for the value.
    EXPECT_EQ(Complete({"set", "pv."}), KeysStartingWith("pv.", true, "="));
    EXPECT_EQ(Complete({"download", "A.qcf", "--set", "modbus."}),
              KeysStartingWith("modbus.", true, "="));
    EXPECT_FALSE(KeysStartingWith("pv.", true, "=").empty());
    // A value is typed, not completed.
    EXPECT_EQ(Complete({"set", "tag", "=", ""}), Words{});
}

TEST_F(CompletionScriptTest, FilesWhereACommandOrOptionNamesOne) {
    fs::create_directory(folder_ / "site");
    std::ofstream(folder_ / "PT-102.qcf").put('x');
    std::ofstream(folder_ / "notes.txt").put('x');
    // Configuration files where a command reads one, and folders to go into.
    EXPECT_EQ(Complete({"show", ""}), (Words{"PT-102.qcf", "site"}));
    EXPECT_EQ(Complete({"download", "-a", "1", "P"}), (Words{"PT-102.qcf"}));
    // Any file where an option writes one, in either form.
    EXPECT_EQ(Complete({"read", "-o", "n"}), (Words{"notes.txt"}));
    EXPECT_EQ(Complete({"read", "--trace", "=", "n"}), (Words{"notes.txt"}));
    // Commands that take no file offer none.
    EXPECT_EQ(Complete({"read", ""}), Words{});
}

}  // namespace
}  // namespace kvx::cli
