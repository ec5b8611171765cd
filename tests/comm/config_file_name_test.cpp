#include "comm/config_file_name.h"

#include <gtest/gtest.h>

#include <string>

namespace kvx {
namespace {

struct NameCase {
    const char* tag;
    const char* proposed;
};

class ConfigFileNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ConfigFileNameTest, ProposesAUsableName) {
    EXPECT_EQ(ProposedConfigFileName(GetParam().tag), GetParam().proposed)
        << "tag \"" << GetParam().tag << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Tags, ConfigFileNameTest,
    ::testing::Values(
        NameCase{"TT-101", "TT-101"}, NameCase{"FT 2", "FT 2"}, NameCase{"流量计", "流量计"},
        // every character a file name cannot hold
        NameCase{"A/B\\C:D", "A_B_C_D"}, NameCase{"*?\"<>|", "______"},
        NameCase{"T\tX\x01", "T_X_"}, NameCase{"\x7f", "_"},
        NameCase{"A\xc2\x85"
                 "B",
                 "A_B"},
        // ".." would name the folder above
        NameCase{"../x", ".._x"},
        // blanks around, dots at the end
        NameCase{"  PT 1  ", "PT 1"}, NameCase{"A.", "A"}, NameCase{"A.B", "A.B"},
        // nothing left: no name proposed
        NameCase{"", ""}, NameCase{"        ", ""}, NameCase{"..", ""}, NameCase{" . ", ""},
        // names Windows keeps for devices
        NameCase{"COM1", "COM1_"}, NameCase{"nul", "nul_"}, NameCase{"CON.X", "CON_.X"},
        NameCase{"LPT9 ", "LPT9_"}, NameCase{"COM10", "COM10"}, NameCase{"CONSOLE", "CONSOLE"}));

// The parts of a proposed name: what the file is, the tag, the date; empty
// and blank parts drop out, and the whole is made fit for a file name.
TEST(ProposedFileName, JoinsThePartsThatAreThere) {
    EXPECT_EQ(ProposedFileName({"调试报告", "PT-101", "2026-12-13"}), "调试报告_PT-101_2026-12-13");
    EXPECT_EQ(ProposedFileName({"PT 1    ", "2026-12-13"}), "PT 1_2026-12-13");
    EXPECT_EQ(ProposedFileName({"通讯记录", "", "2026-12-13"}), "通讯记录_2026-12-13");
    EXPECT_EQ(ProposedFileName({"        ", "2026-12-13"}), "2026-12-13");
    EXPECT_EQ(ProposedFileName({"A/B", "2026-12-13"}), "A_B_2026-12-13");
    EXPECT_EQ(ProposedFileName({"COM1", ""}), "COM1_");
    EXPECT_EQ(ProposedFileName({}), "");
}

}  // namespace
}  // namespace kvx
