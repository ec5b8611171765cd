// Numbers as a report shows them: a float's own digits, never more decimals
// than a page's "%f", never its padding.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "model/number_text.h"

namespace kvx::test {
namespace {

struct FloatCase {
    float value;
    const char* shown;
};

TEST(NumberTextTest, AFloatIsShownWithItsOwnDigits) {
    const FloatCase cases[] = {
        {100.0f, "100"},
        {4.5f, "4.5"},
        {0.0f, "0"},
        {-0.0f, "0"},
        {-12.25f, "-12.25"},
        {0.1f, "0.1"},              // not 0.100000001
        {1234.5677f, "1234.5677"},  // not the %f 1234.567749
        {20.000002f, "20.000002"},
        {1000000.0f, "1000000"},
        // Beyond the page's six decimals: its rounding, zeros taken off.
        {0.00012345678f, "0.000123"},
        {0.0000015f, "0.000002"},
        // Beyond the fixed text's reach.
        {1e-7f, "1e-07"},
        {3e9f, "3e+09"},
        {std::numeric_limits<float>::infinity(), "inf"},
    };
    for (const FloatCase& each : cases) {
        EXPECT_EQ(ShownNumber(each.value), each.shown) << each.shown;
    }
}

TEST(NumberTextTest, ATypedReadingKeepsWhatWasTyped) {
    EXPECT_EQ(ShownNumber(4.012), "4.012");
    EXPECT_EQ(ShownNumber(19.9), "19.9");
    EXPECT_EQ(ShownNumber(20.0), "20");
}

}  // namespace
}  // namespace kvx::test
