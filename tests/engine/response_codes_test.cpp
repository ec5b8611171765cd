/*
 * Checks how the engine turns a command number and response code into a message and a warning
 * flag, which request and response lengths the transfer table gives a command, and the text of two
 * engine messages. Each table case is run on its own, and the streamed command and code numbers
 * name the failing case.
 */
#include "engine/response_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvx {
namespace {

// The same code can give different results for different commands: code 16 is a warning for
// command 41 but not for command 0, and code 32 gives the same text for commands 41 and 7.
TEST(ResponseCodeText, FollowsTheTableAndTheFixedMessages) {
    struct Case {
        std::uint8_t command;
        std::uint8_t code;
        std::string text;
        bool warning;
    };
    const std::vector<Case> cases = {
        {3, 0x82, "从机设备接收数据发生错误！", false},
        {3, 0xFF, "从机设备接收数据发生错误！", false},
        {41, 32, "从机忙！", false},
        {7, 32, "从机忙！", false},
        {7, 64, "从机不支持该命令！", false},
        {3, 8, "Warning: Update Failure", true},
        {41, 16, "Access Restricted", true},
        {0, 16, "Access Restricted", false},
        {40, 9, "未知错误！", false},
        {40, 11, "Device in Multidrop Mode", false},
        {45, 3, "Passed Parameter too Large", false},
        {46, 4, "Passed Parameter too Small", false},
        {6, 2, "Invalid Selection", false},
        {7, 5, "试图获取Talvon程序不支持的命令错误代码！", false},
        {2, 0, "未知错误！", false},
        {255, 6, "试图获取Talvon程序不支持的命令错误代码！", false},
    };
    // EXPECT rather than ASSERT, so one wrong case does not hide the ones after it.
    for (const Case& c : cases) {
        const ResponseText result = ResponseCodeText(c.command, c.code);
        EXPECT_EQ(result.text, c.text) << int(c.command) << "/" << int(c.code);
        EXPECT_EQ(result.warning, c.warning) << int(c.command) << "/" << int(c.code);
    }
}

TEST(LookupTransferRow, GivesTheLengthsOfTheRow) {
    struct Case {
        std::uint8_t command;
        std::int32_t request;
        std::int32_t response;
    };
    // Commands 215, 216 and 226 expect a response length of -1, and command 217 expects -1 for
    // both lengths.
    const std::vector<Case> cases = {
        {0, 0, 12},    {3, 0, 24},  {215, 0, -1}, {216, 0, -1},
        {217, -1, -1}, {220, 0, 1}, {225, 12, 0}, {226, 0, -1},
    };
    for (const Case& c : cases) {
        const ResponseCodeRow* row = LookupTransferRow(c.command);
        // ASSERT stops this case before the null row is dereferenced below.
        ASSERT_NE(row, nullptr) << int(c.command);
        EXPECT_EQ(row->command, c.command);
        EXPECT_EQ(row->requestLength, c.request);
        EXPECT_EQ(row->responseLength, c.response);
    }
    // Commands with no row give null rather than a default row.
    EXPECT_EQ(LookupTransferRow(7), nullptr);
    EXPECT_EQ(LookupTransferRow(255), nullptr);
}

TEST(EngineText, UsesTheChineseColumn) {
    EXPECT_EQ(EngineText(EngineMessage::NoReply), "从机没有响应！");
    EXPECT_EQ(EngineText(EngineMessage::ShortReply), "接收数据小于预期数！");
}

}  // namespace
}  // namespace kvx
