// kvxctl.1 against the command and option tables it is made from.
#include "cli/manual_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "cli/command_table.h"
#include "cli/exit_status.h"
#include "cli/options.h"

namespace kvx::cli {
namespace {

// The page's text from `heading` up to the next heading of the same level or
// above; empty when the page lacks it.
std::string Section(const std::string& page, const std::string& heading) {
    // A plain substring search, so the first occurrence of the heading text anywhere in the page
    // is taken.
    const std::size_t start = page.find(heading);
    if (start == std::string::npos) {
        return {};
    }
    // The section ends at the earlier of the next .SS or .SH. If neither follows, it runs to the
    // end of the page, and the kept text includes the newline before the next heading.
    const std::size_t next =
        std::min(page.find("\n.SS ", start + 1), page.find("\n.SH ", start + 1));
    return page.substr(start, next == std::string::npos ? std::string::npos : next + 1 - start);
}

// Newlines become spaces before roff escaping, so the test looks for the help as one line of roff
// text.
std::string HelpAsParagraph(std::string_view help) {
    std::string joined(help);
    std::replace(joined.begin(), joined.end(), '\n', ' ');
    return RoffText(joined);
}

// Each command's section is found by its synopsis. Its own options must appear there, and the
// options of every command must not.
TEST(ManualPageTest, EveryCommandHasItsSectionWithItsOwnOptions) {
    const std::string page = ManualPage();
    for (const CommandDescription& command : CommandDescriptions()) {
        const std::string section =
            Section(page, ".SS \"kvxctl " + RoffText(command.synopsis) + "\"\n");
        ASSERT_FALSE(section.empty()) << command.name;
        EXPECT_NE(section.find(HelpAsParagraph(command.text)), std::string::npos) << command.name;
        for (const OptionDescription& option : OptionsOf(command.name)) {
            const bool inSection =
                section.find("\\fB" + RoffText(option.name) + "\\fR") != std::string::npos;
            // The options of every command are in OPTIONS, not repeated per command.
            EXPECT_EQ(inSection, !option.forEveryCommand) << command.name << ' ' << option.name;
        }
    }
}

// The OPTIONS section must hold an option's bold name exactly when that option is for every
// command; only those options have their help checked.
TEST(ManualPageTest, OptionsHoldEveryCommandsOptionsWithTheirHelp) {
    const std::string options = Section(ManualPage(), ".SH OPTIONS\n");
    ASSERT_FALSE(options.empty());
    for (const OptionDescription& option : OptionsOf()) {
        const std::string tag = "\\fB" + RoffText(option.name) + "\\fR";
        EXPECT_EQ(options.find(tag) != std::string::npos, option.forEveryCommand) << option.name;
        if (option.forEveryCommand) {
            EXPECT_NE(options.find(HelpAsParagraph(option.help)), std::string::npos) << option.name;
        }
    }
}

// Each status must appear as a .B line with its number, followed by its meaning on the next line.
TEST(ManualPageTest, ExitStatusNamesEveryStatus) {
    const std::string statuses = Section(ManualPage(), ".SH EXIT STATUS\n");
    for (const ExitStatusMeaning& each : kExitStatusMeanings) {
        EXPECT_NE(statuses.find(".B " + std::to_string(each.status) + "\n" +
                                RoffText(each.meaning) + "\n"),
                  std::string::npos)
            << each.status;
    }
}

// Leading dashes are escaped, a line starting with . or ' gets \& (after an embedded newline too),
// and a backslash becomes \e.
TEST(ManualPageTest, TextNeverStartsARequestOrLosesABackslash) {
    const struct {
        const char* text;
        const char* roff;
    } cases[] = {
        {"plain text", "plain text"}, {"--port", "\\-\\-port"}, {".qcf files", "\\&.qcf files"},
        {"'quoted'", "\\&'quoted'"},  {"C:\\dir", "C:\\edir"},  {"one\n.two", "one\n\\&.two"},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(RoffText(each.text), each.roff) << each.text;
    }
}

}  // namespace
}  // namespace kvx::cli
