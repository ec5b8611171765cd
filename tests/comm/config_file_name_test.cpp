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

}  // namespace
}  // namespace kvx
