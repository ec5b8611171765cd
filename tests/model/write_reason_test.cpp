// The write plan's words come from one table with a column per language:
// every reason, count and ending has both, and the two front ends say the
// same thing of the same parameter.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "model/param_keys.h"
#include "model/write_plan.h"

namespace kvx {
namespace {

// Builds a parameter for the table row found by key; the dereference assumes the key is in the
// table. The typed, wanted and held values give each reason's text something to quote: "abc"
// appears in the invalid-value text, and 2.5 and 1.0 in the read-back text.
WrittenParameter Parameter(std::string_view key, WriteReason reason) {
    WrittenParameter parameter;
    parameter.row = *RowOfKey(key);
    parameter.reason = reason;
    parameter.typed = "abc";
    parameter.wanted = "2.5";
    parameter.held = "1.0";
    return parameter;
}

TEST(WriteReasonText, EveryReasonHasWordsInBothLanguages) {
    // Steps through each WriteReason from ReadOnly to ReadBackDiffers as a uint8_t, so it checks
    // only reasons whose values lie contiguously between those two enumerators.
    for (auto reason = static_cast<std::uint8_t>(WriteReason::ReadOnly);
         reason <= static_cast<std::uint8_t>(WriteReason::ReadBackDiffers); ++reason) {
        WrittenParameter parameter = Parameter("pv.damping", static_cast<WriteReason>(reason));
        // A value problem is set for every reason so that the InvalidValue text has a problem to
        // name.
        parameter.problem = ValueProblem::NotANumber;
        const std::string chinese = WriteReasonText(parameter, Language::Chinese);
        const std::string english = WriteReasonText(parameter, Language::English);
        // The Chinese text opens with the parameter's Chinese name and a full-width colon; the
        // English text opens with the key itself and ": ".
        EXPECT_TRUE(chinese.starts_with("阻尼：")) << chinese;
        EXPECT_TRUE(english.starts_with("pv.damping: ")) << english;
        // English words only: nothing of the window's language leaks in.
        EXPECT_TRUE(std::all_of(english.begin(), english.end(), [](char c) {
            // A byte of 0x80 or above can only be part of a multi-byte UTF-8 character, which
            // would mean Chinese text in the English result.
            return static_cast<unsigned char>(c) < 0x80;
        })) << english;
    }
}

TEST(WriteReasonText, NamesTheParameterAndWhatHappened) {
    struct Case {
        WriteReason reason;
        std::string chinese;
        std::string english;
    };
    // None yields empty text in both languages, and the other reasons quote the parameter's own
    // values: wanted and held for a read-back mismatch, typed for an invalid value.
    const Case cases[] = {
        {WriteReason::None, "", ""},
        {WriteReason::ReadBackDiffers, "阻尼：写入 2.5，回读为 1.0",
         "pv.damping: wrote 2.5, reads back 1.0"},
        {WriteReason::InvalidValue, "阻尼：输入的值“abc”不是数字，未写入",
         "pv.damping: the value \"abc\" is not a number; not written"},
    };
    for (const Case& c : cases) {
        WrittenParameter parameter = Parameter("pv.damping", c.reason);
        parameter.problem = ValueProblem::NotANumber;
        EXPECT_EQ(WriteReasonText(parameter, Language::Chinese), c.chinese);
        EXPECT_EQ(WriteReasonText(parameter, Language::English), c.english);
    }
}

TEST(WriteReasonText, ARefusalCarriesTheDevicesAnswerInTheSameLanguage) {
    WrittenParameter parameter = Parameter("pv.damping", WriteReason::DeviceRefused);
    // The refusal text quotes the device's status 7 together with its meaning in the requested
    // language; command 34 appears in neither expected string.
    parameter.exchange.outcome = ExchangeOutcome::Refused;
    parameter.exchange.command = 34;
    parameter.exchange.status = 7;
    parameter.exchange.statusFromDevice = true;
    EXPECT_EQ(WriteReasonText(parameter, Language::Chinese),
              "阻尼：设备拒绝（响应码 7：设备处于写保护状态）");
    EXPECT_EQ(WriteReasonText(parameter, Language::English),
              "pv.damping: refused by the device (response code 7: in write-protect mode)");
}

// One Confirmed and one Refused parameter give a count of 1 for each verdict, worded per language.
TEST(WriteSummary, CountsInEitherLanguage) {
    WritePlanResult result;
    result.parameters.push_back(Parameter("tag", WriteReason::None));
    result.parameters.back().verdict = WriteVerdict::Confirmed;
    result.parameters.push_back(Parameter("pv.damping", WriteReason::DeviceRefused));
    result.parameters.back().verdict = WriteVerdict::Refused;
    EXPECT_EQ(WriteSummary(result, Language::Chinese),
              "参数写入未全部成功：1 项已确认，1 项被设备拒绝");
    EXPECT_EQ(WriteSummary(result, Language::English),
              "not every value written: 1 confirmed, 1 refused by the device");
    // With the plan ended by write protection, the last described line explains it; the ASSERT
    // stops the test before back() is called on an empty vector.
    result.end = PlanEnd::WriteProtected;
    const std::vector<std::string> lines = DescribeWriteResult(result, Language::English);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(),
              "the device is write-protected: values can be read, not written; remove its "
              "write protection first");
}

}  // namespace
}  // namespace kvx
