// The frame tap: every frame sent and every reply, with what failed.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/frame_tap.h"
#include "engine/link_layer.h"
#include "tests/engine/reply_frames.h"
#include "tests/engine/virtual_link.h"

namespace kvx::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::array<std::uint8_t, 5> kSlot = {0xE6, 0xA1, 0x01, 0x02, 0x03};
// The slot holds 0xE6, while the frame carries the same byte with its top two bits cleared, 0x26.
constexpr std::array<std::uint8_t, 5> kWireAddress = {0x26, 0xA1, 0x01, 0x02, 0x03};
constexpr std::uint8_t kCommand = 1;
// Number of 0xFF bytes before each reply's delimiter; the tap hands on the reply from the
// delimiter onward.
constexpr std::size_t kPreambles = 5;

struct Seen {
    std::uint64_t timeMs;
    FrameDirection direction;
    FrameFailure failure;
    Bytes bytes;
};

class Recorder : public FrameObserver {
  public:
    void OnFrame(const FrameEvent& event) override {
        // Copies each event, so it can be checked after the exchange is over.
        seen.push_back({event.timeMs, event.direction, event.failure,
                        Bytes(event.bytes.begin(), event.bytes.end())});
    }
    std::vector<Seen> seen;
};

Bytes Reply(std::uint8_t command, std::uint8_t code, std::size_t dataBytes) {
    // Response code and command vary per case; the device status is 0x08 and each data byte is
    // 0x42.
    return LongReply(kWireAddress, command, code, 0x08, Bytes(dataBytes, 0x42));
}

struct TapCase {
    const char* name;
    Bytes wire;  // what the device sends; empty: nothing
    FrameFailure failure;
    // For Valid: delimiter, five address bytes, command, count, two status bytes, four data bytes
    // and the checksum make 15. Refused has no data, so 11, and Truncated loses three, so 12.
    std::size_t replyBytes;  // what the tap hands on, delimiter first
};

class FrameTapTest : public ::testing::TestWithParam<TapCase> {};

TEST_P(FrameTapTest, TellsTheRequestAndTheReplyOnce) {
    const TapCase& c = GetParam();
    VirtualLink io;
    LinkLayer link(io);
    link.slot(2).longAddress = kSlot;
    Recorder recorder;
    link.SetObserver(&recorder);
    // The same bytes answer every request; an empty vector means silence.
    io.setResponder([&](std::span<const std::uint8_t>) { return c.wire; });

    // Sends command 1 from slot 2 and expects four data bytes.
    link.ExchangeCommand(2, kCommand, {}, 4);

    // Exactly one event per direction, whatever went wrong with the reply.
    ASSERT_EQ(recorder.seen.size(), 2u);
    const Seen& request = recorder.seen[0];
    EXPECT_EQ(request.direction, FrameDirection::Request);
    EXPECT_EQ(request.failure, FrameFailure::None);
    EXPECT_EQ(request.bytes, io.sent().front().bytes);
    const Seen& reply = recorder.seen[1];
    EXPECT_EQ(reply.direction, FrameDirection::Reply);
    EXPECT_EQ(reply.failure, c.failure);
    ASSERT_EQ(reply.bytes.size(), c.replyBytes);
    if (c.replyBytes > 0) {
        EXPECT_TRUE(
            std::equal(reply.bytes.begin(), reply.bytes.end(), c.wire.begin() + kPreambles));
    }
    // The request is told as it leaves, the reply once its wait ended.
    EXPECT_LE(request.timeMs, reply.timeMs);
    EXPECT_EQ(reply.timeMs, io.nowMs());
}

Bytes Spoiled(Bytes frame) {
    // Flips bits in the last byte, the checksum.
    frame.back() ^= 0x5A;
    return frame;
}

Bytes Truncated(Bytes frame) {
    // Drops the last three bytes, so the reply stops early.
    frame.resize(frame.size() - 3);
    return frame;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Replies, FrameTapTest, ::testing::Values(
    TapCase{"Valid",       Reply(kCommand, 0, 4),          FrameFailure::None,        15},
    TapCase{"Refused",     Reply(kCommand, 16, 0),         FrameFailure::None,        11},
    TapCase{"Silence",     {},                             FrameFailure::NoReply,     0},
    TapCase{"BadChecksum", Spoiled(Reply(kCommand, 0, 4)), FrameFailure::BadChecksum, 15},
    TapCase{"Truncated",   Truncated(Reply(kCommand, 0, 4)), FrameFailure::Incomplete, 12},
    TapCase{"OtherCommand", Reply(3, 0, 4),                FrameFailure::WrongAnswer, 15},
    TapCase{"Busy",        Reply(kCommand, 32, 0),         FrameFailure::Busy,        11}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(FrameTapTest, AShortFrameIdentificationIsTold) {
    VirtualLink io;
    LinkLayer link(io);
    Recorder recorder;
    link.SetObserver(&recorder);
    // No responder is set, so nothing answers. The request is 10 bytes: five preambles, delimiter,
    // address, command, count and checksum.
    link.ExchangeShortFrame(4);
    ASSERT_EQ(recorder.seen.size(), 2u);
    EXPECT_EQ(recorder.seen[0].bytes.size(), 10u);
    EXPECT_EQ(recorder.seen[1].failure, FrameFailure::NoReply);
}

}  // namespace
}  // namespace kvx::test
