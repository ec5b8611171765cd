// Frames decoded for the traffic monitor and trace comments.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "model/frame_text.h"

namespace kvx::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(FrameTextTest, ARequestNamesItsAddressAndCommand) {
    // The frame is five preamble bytes, delimiter 0x82 and five address bytes. Then come command
    // 0x0D = 13, byte count 0 and the checksum 0x9F.
    const Bytes request = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x82, 0x26,
                           0xA1, 0x2B, 0x00, 0x01, 0x0D, 0x00, 0x9F};
    const FrameDescription d =
        DescribeFrame(FrameDirection::Request, FrameFailure::None, request, 2);
    // The address is shown as spaced uppercase hex bytes.
    EXPECT_EQ(d.address, "26 A1 2B 00 01");
    EXPECT_EQ(d.command, 13);
    EXPECT_EQ(d.commandName, "读位号、描述、日期");
    EXPECT_EQ(d.byteCount, 0u);
    EXPECT_FALSE(d.responseCode.has_value());
    EXPECT_EQ(d.data, "");
}

TEST(FrameTextTest, AReplyDecodesItsCodeStatusAndData) {
    // Command 40 refused with code 11 while the loop current is fixed.
    const Bytes reply = {0x86, 0x26, 0xA1, 0x2B, 0x00, 0x01, 0x28, 0x06,
                         0x0B, 0x08, 0x41, 0x40, 0x00, 0x00, 0x00};
    const FrameDescription d = DescribeFrame(FrameDirection::Reply, FrameFailure::None, reply, 2);
    EXPECT_EQ(d.command, 40);
    EXPECT_EQ(d.responseCode, 11);
    EXPECT_TRUE(d.refused);
    EXPECT_NE(d.response.find("响应码 11"), std::string::npos) << d.response;
    EXPECT_EQ(d.deviceStatus, "回路电流已固定");
    // Data excludes the response code and status bytes, leaving 41 40 00 00.
    EXPECT_EQ(d.data, "41 40 00 00");
}

TEST(FrameTextTest, TheGatewaysCommandsAreNamedForTheirRevision) {
    // Command names depend on the revision passed: 132 changes meaning between revisions 1 and 2,
    // and an unnamed command gives an empty text.
    EXPECT_EQ(CommandName(132, 2), "执行器控制");
    EXPECT_EQ(CommandName(132, 1), "Modbus透传测试");
    EXPECT_EQ(CommandName(191, 2), "写网关参数");
    EXPECT_EQ(CommandName(250, 2), "");
}

// Whatever came off the wire: short, cut or lying about its length.
TEST(FrameTextTest, BrokenFramesLeaveFieldsEmpty) {
    const struct {
        Bytes bytes;
        bool hasCommand;
    } cases[] = {
        {{}, false},
        {{0xFF, 0xFF}, false},
        {{0x86, 0x26, 0xA1}, false},
        {{0x06, 0x80, 0x00}, false},
        {{0x06, 0x80, 0x00, 0xFA}, true},  // a count of 250 with nothing after it
        {{0x86, 0x26, 0xA1, 0x2B, 0x00, 0x01, 0x01, 0x09, 0x00}, true},
    };
    for (const auto& c : cases) {
        const FrameDescription d =
            DescribeFrame(FrameDirection::Reply, FrameFailure::Incomplete, c.bytes, 2);
        EXPECT_EQ(d.command.has_value(), c.hasCommand) << HexBytes(c.bytes);
        EXPECT_EQ(d.failure, "回复不完整");
    }
}

}  // namespace
}  // namespace kvx::test
