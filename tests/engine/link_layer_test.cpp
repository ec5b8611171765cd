/*
 * Tests LinkLayer against a VirtualLink with a virtual clock. It covers how requests are framed
 * and limited in size, the wait before listening, the hunt for a delimiter after preambles, the
 * burst flag, when reception ends, checksum checks and the names of failures. The fixture gives
 * slot 2 a known long address. Receive puts the bytes on the line at the current time and then
 * calls ReceiveFrame with the expected length counted from the delimiter.
 */
#include "engine/link_layer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/reply_frames.h"
#include "tests/engine/virtual_link.h"

namespace kvx::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::array<std::uint8_t, 5> kSlot = {0xE6, 0xA1, 0x01, 0x02, 0x03};
constexpr std::array<std::uint8_t, 5> kWireAddress = {0x26, 0xA1, 0x01, 0x02, 0x03};

Bytes Data(std::size_t count, std::uint8_t first = 0x10) {
    // Consecutive values from first; the cast wraps them past 255.
    Bytes data(count);
    for (std::size_t i = 0; i < count; ++i) {
        data[i] = static_cast<std::uint8_t>(first + i);
    }
    return data;
}

Bytes WithoutPreambles(const Bytes& frame) {
    // Strips only leading 0xFF bytes, leaving the length as receivedLength counts it.
    std::size_t i = 0;
    while (i < frame.size() && frame[i] == 0xFF) {
        ++i;
    }
    return {frame.begin() + static_cast<std::ptrdiff_t>(i), frame.end()};
}

Bytes Concat(const Bytes& head, const Bytes& tail) {
    Bytes all = head;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
}

std::uint32_t TimeoutMs(std::size_t expected) {
    // 11 ms per expected byte plus 256 ms, e.g. 35 bytes give 641 ms.
    return static_cast<std::uint32_t>(expected * 11 + 256);
}

class LinkLayerTest : public ::testing::Test {
  protected:
    LinkLayerTest() { link.slot(2).longAddress = kSlot; }

    // Puts the bytes on the line now and receives with the given expected length.
    bool Receive(const Bytes& wire, std::size_t expected) {
        // Scheduled at the current time, so the very first poll can see the bytes.
        io.scheduleBytes(io.nowUs(), wire);
        return link.ReceiveFrame(expected);
    }

    VirtualLink io;
    LinkLayer link{io};
};

TEST_F(LinkLayerTest, ShortFrameAddressesThePollAddressWithCommandZero) {
    link.ExchangeShortFrame(3);
    ASSERT_EQ(io.sent().size(), 1u);
    // Delimiter 0x02, poll address 3, command 0, count 0, then the XOR of those four, 0x02 ^ 0x03
    // = 0x01.
    EXPECT_EQ(io.sent()[0].bytes,
              (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x03, 0x00, 0x00, 0x01}));
}

TEST_F(LinkLayerTest, LongFrameCarriesTheSlotAddressWithMasterAndBurstBitsClear) {
    link.ExchangeCommand(2, 35, Bytes{0xA0, 0xB0, 0xC0}, 0);
    ASSERT_EQ(io.sent().size(), 1u);
    // Delimiter 0x82. The address byte 0xE6 goes out as 0x26, and the checksum is the XOR from the
    // delimiter on, leaving out the five preambles.
    Bytes expected = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x82};
    expected.insert(expected.end(), kWireAddress.begin(), kWireAddress.end());
    expected.insert(expected.end(), {35, 3, 0xA0, 0xB0, 0xC0});
    std::uint8_t checksum = 0;
    for (std::size_t i = 5; i < expected.size(); ++i) {
        checksum ^= expected[i];
    }
    expected.push_back(checksum);
    EXPECT_EQ(io.sent()[0].bytes, expected);
}

TEST_F(LinkLayerTest, RequestOf242BytesFillsTheTransmitBufferExactly) {
    link.ExchangeCommand(2, 130, Data(242), 0);
    ASSERT_EQ(io.sent().size(), 1u);
    // Five preambles, delimiter, five address bytes, command, count, 242 data bytes and the
    // checksum make exactly 256; byte 12 is the count.
    EXPECT_EQ(io.sent()[0].bytes.size(), 256u);
    EXPECT_EQ(io.sent()[0].bytes[12], 242);

    io.clearRecords();
    // One byte more cannot be built, so nothing is sent.
    EXPECT_EQ(link.ExchangeCommand(2, 130, Data(243), 0), STATUS_REQUEST_NOT_BUILT);
    EXPECT_TRUE(io.sent().empty());
}

TEST_F(LinkLayerTest, WaitsTheTransmitTimeBeforeListening) {
    const std::uint64_t start = io.nowUs();
    link.ExchangeCommand(2, 1, Data(3), 0);  // 17 bytes: 17 * 9.2 + 20 = 176.4 ms
    ASSERT_FALSE(io.readTimesUs().empty());
    // 176.4 ms comes out as 176 ms. The short frame's 10 bytes give 10 × 9.2 + 20 = 112 ms.
    EXPECT_EQ(io.readTimesUs().front() - start, 176'000u);

    io.clearRecords();
    const std::uint64_t shortStart = io.nowUs();
    link.ExchangeShortFrame(0);
    EXPECT_EQ(io.readTimesUs().front() - shortStart, 112'000u);
}

struct ReceptionCase {
    const char* name;
    Bytes wire;
    bool accepted;
    bool burst;
};

TEST_F(LinkLayerTest, FindsTheDelimiterAfterPreamblesOnly) {
    // A 35-byte reply: delimiter, address, command 3, count, two status bytes, 24 data bytes and
    // the checksum.
    const Bytes reply = WithoutPreambles(LongReply(kWireAddress, 3, 0, 0, Data(24)));
    FrameSpec burst;
    burst.delimiter = kLongBurst;
    burst.address.assign(kWireAddress.begin(), kWireAddress.end());
    burst.command = 3;
    burst.body = Concat({0, 0}, Data(24));
    const Bytes burstFrame = WithoutPreambles(BuildFrame(burst));
    const std::vector<ReceptionCase> cases = {
        {"one preamble", Concat({0xFF}, reply), true, false},
        {"many preambles", Concat(Bytes(20, 0xFF), reply), true, false},
        {"noise before the preambles", Concat({0x00, 0x13, 0x86, 0x06, 0xFF, 0xFF}, reply), true,
         false},
        {"a stray byte after preambles restarts the hunt",
         Concat({0xFF, 0xFF, 0x42, 0x86, 0x55, 0xFF}, reply), true, false},
        {"burst frame", Concat({0xFF, 0xFF}, burstFrame), true, true},
        {"no preamble at all", reply, false, false},
    };
    // The same link receives every case in turn, so each must work whatever the previous one left
    // behind.
    for (const ReceptionCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Receive(c.wire, reply.size()), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(link.burstFlag(), c.burst);
            EXPECT_EQ(link.receivedLength(), reply.size());
            // Index 6 is the command byte, which shows the buffer starts at the delimiter: address
            // at 1 to 5, command at 6.
            EXPECT_EQ(link.receiveBuffer()[6], 3);
        }
    }
}

TEST_F(LinkLayerTest, AReplyFrameClearsTheBurstFlagOfTheOneBefore) {
    FrameSpec burst;
    burst.delimiter = kShortBurst;
    burst.address = {0x80};
    burst.body = {0, 0};
    ASSERT_TRUE(Receive(BuildFrame(burst), 7));
    EXPECT_TRUE(link.burstFlag());
    // A short frame with no data is 7 bytes: delimiter, address, command, count, two status bytes
    // and the checksum.
    ASSERT_TRUE(Receive(ShortReply(0, 0, 0, 0, {}), 7));
    EXPECT_FALSE(link.burstFlag());
}

TEST_F(LinkLayerTest, ReceptionEndsWithinOnePollOnceTheExpectedLengthIsIn) {
    io.setResponder(
        [](std::span<const std::uint8_t>) { return LongReply(kWireAddress, 3, 0, 0, Data(24)); });
    EXPECT_EQ(link.ExchangeCommand(2, 3, {}, 24), STATUS_SUCCESS);
    EXPECT_TRUE(io.errors().empty());
    // The first poll after the last byte arrived took it in, and reception
    // ended after that poll's 10 ms.
    const std::vector<std::uint64_t>& polls = io.readTimesUs();
    ASSERT_GE(polls.size(), 2u);
    EXPECT_LT(polls[polls.size() - 2], io.lastArrivalUs());
    EXPECT_GE(polls.back(), io.lastArrivalUs());
    EXPECT_EQ(io.nowUs(), polls.back() + 10'000);
    // The whole reception stays under the 641 ms timeout for 35 bytes.
    EXPECT_LT(io.nowUs() - polls.front(), TimeoutMs(35) * 1000u);
}

TEST_F(LinkLayerTest, SilenceEndsAtTheTimeoutWithNoReply) {
    const std::uint64_t start = io.nowUs();
    EXPECT_FALSE(link.ReceiveFrame(35));
    EXPECT_EQ(link.commStatus(), STATUS_NO_REPLY);
    ASSERT_EQ(io.errors(), std::vector<std::string>{"从机没有响应！"});
    const std::uint64_t elapsed = io.nowUs() - start;
    // Elapsed time is more than 641 ms and at most one 10 ms poll beyond it.
    EXPECT_GT(elapsed, TimeoutMs(35) * 1000u);
    EXPECT_LE(elapsed, (TimeoutMs(35) + 10) * 1000u);
}

TEST_F(LinkLayerTest, ShortRevisionFiveIdentityRunsToTheTimeoutAndIsAccepted) {
    io.setResponder([](std::span<const std::uint8_t>) {
        Identity identity;
        identity.revision = 5;
        return ShortReply(0, 0, 0, 0, IdentityData(identity));
    });
    const std::uint64_t start = io.nowUs();
    ASSERT_TRUE(link.ExchangeShortFrame(0));
    EXPECT_EQ(link.receivedLength(), 19u);
    // The reply is 19 bytes against an expected 29, so the wait runs to the timeout. The frame
    // itself checks out, so it is accepted with no error.
    EXPECT_GT(io.nowUs() - start, (112u + TimeoutMs(29)) * 1000u);
    EXPECT_TRUE(io.errors().empty());
}

TEST_F(LinkLayerTest, ByteCountWithoutTheStatusBytesPassesTheSecondChecksum) {
    FrameSpec layout;
    layout.address.assign(kWireAddress.begin(), kWireAddress.end());
    layout.command = 1;
    layout.body = {0, 0, 0x05, 0x41, 0x20, 0x00, 0x00};
    // With the count covering only the data, the checksum found by the count falls two bytes
    // early. The frame passes only on the attempt two bytes further on.
    layout.byteCount = 5;  // the data only
    const Bytes wire = BuildFrame(layout);
    EXPECT_TRUE(Receive(wire, WithoutPreambles(wire).size()));
}

TEST_F(LinkLayerTest, SecondChecksumAttemptNeedsItsTwoBytesReceived) {
    FrameSpec layout;
    layout.address.assign(kWireAddress.begin(), kWireAddress.end());
    layout.command = 1;
    layout.body = {0, 0, 0x05, 0x41, 0x20, 0x00, 0x00};
    layout.byteCount = 5;  // the data only
    const Bytes whole = BuildFrame(layout);
    const std::size_t length = WithoutPreambles(whole).size();
    ASSERT_TRUE(Receive(whole, length));

    // The same reply without its checksum: the byte the last reply left at
    // that position must not complete it.
    const Bytes cut(whole.begin(), whole.end() - 1);
    // The previous reply left a byte at the missing checksum's position. Accepting it would pass a
    // frame that never arrived whole.
    EXPECT_FALSE(Receive(cut, length));
    EXPECT_EQ(link.commStatus(), STATUS_REPLY_INVALID);
}

// A whole reply whose checksum fails is named as such, never as a short
// one, whether or not bytes follow it; a reply that stops early is short.
TEST_F(LinkLayerTest, ABadChecksumIsNamedAndAShortReplyToo) {
    Bytes reply = LongReply(kWireAddress, 1, 0, 0, Data(5));
    // Flipping one checksum bit spoils an otherwise whole frame.
    reply.back() ^= 0x01;
    const std::size_t length = WithoutPreambles(reply).size();

    EXPECT_FALSE(Receive(reply, length));
    EXPECT_EQ(link.commStatus(), STATUS_REPLY_INVALID);
    EXPECT_EQ(link.lastFailure(), FrameFailure::BadChecksum);
    EXPECT_EQ(io.errors(), std::vector<std::string>{"校验和错误！"});

    io.clearRecords();
    // A trailing byte, with the expected length one more, still gives a checksum error and not a
    // short reply.
    EXPECT_FALSE(Receive(Concat(reply, {0x00}), length + 1));
    EXPECT_EQ(link.commStatus(), STATUS_REPLY_INVALID);
    EXPECT_EQ(io.errors(), std::vector<std::string>{"校验和错误！"});

    io.clearRecords();
    // Three bytes missing gives Incomplete, reported with a different error text.
    const Bytes cut(reply.begin(), reply.end() - 3);
    EXPECT_FALSE(Receive(cut, length));
    EXPECT_EQ(link.lastFailure(), FrameFailure::Incomplete);
    EXPECT_EQ(io.errors(), std::vector<std::string>{"接收数据小于预期数！"});
}

TEST_F(LinkLayerTest, ExchangeReturnsTheResponseCodeAndKeepsTheDeviceStatus) {
    io.setResponder([](std::span<const std::uint8_t>) {
        return LongReply(kWireAddress, 1, 0x10, 0x40, Data(5));
    });
    // Response code 0x10 is returned as 16 and also kept as commStatus.
    EXPECT_EQ(link.ExchangeCommand(2, 1, {}, 5), 16);
    EXPECT_EQ(link.commStatus(), 16);
    EXPECT_EQ(link.deviceStatus(), 0x40);

    io.setResponder({});
    // An empty responder means silence, and the device status from the last reply is reset to 0.
    EXPECT_EQ(link.ExchangeCommand(2, 1, {}, 5), STATUS_NO_REPLY);
    EXPECT_EQ(link.deviceStatus(), 0);
}

TEST_F(LinkLayerTest, MoreThan256BytesNeverWriteBeyondTheReceiveBuffer) {
    Bytes flood = {0xFF, 0x86};
    // A preamble, a 0x86 delimiter and 398 more bytes, beyond anything a frame can hold.
    flood.resize(400, 0x55);
    EXPECT_FALSE(Receive(flood, 300));
    EXPECT_EQ(link.receivedLength(), LinkLayer::kBufferSize);
    EXPECT_EQ(link.commStatus(), STATUS_REPLY_INVALID);
    // Overflow must leave the slot table as it was.
    EXPECT_EQ(link.slot(2).longAddress, kSlot);
}

TEST_F(LinkLayerTest, SecondChecksumAttemptStopsAtTheBufferEnd) {
    // A frame of 256 bytes: the second attempt would need two bytes more.
    Bytes full = LongReply(kWireAddress, 216, 0, 0, Data(245));
    ASSERT_EQ(WithoutPreambles(full).size(), 256u);
    full.back() ^= 0x01;
    EXPECT_FALSE(Receive(full, 256));
    EXPECT_EQ(link.commStatus(), STATUS_REPLY_INVALID);

    // Two bytes shorter by its byte count, the second attempt still fits.
    FrameSpec layout;
    layout.address.assign(kWireAddress.begin(), kWireAddress.end());
    layout.command = 216;
    layout.body = Concat({0, 0}, Data(245));
    // The count of 245 leaves out the status bytes, so the second attempt lands on the last byte,
    // the 256th.
    layout.byteCount = 245;
    EXPECT_TRUE(Receive(BuildFrame(layout), 256));
}

}  // namespace
}  // namespace kvx::test
