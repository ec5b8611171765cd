// The frame tap on the simulated gateway, the session's frame log and its
// trace file.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "comm/frame_log.h"
#include "comm/trace_file.h"
#include "sim/fault_plan.h"
#include "tests/comm/gateway_world.h"

namespace kvx::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What the master's receiver keeps of a transmission: from the delimiter
// after the preambles on.
Bytes FromDelimiter(const Bytes& wire) {
    // Finds the first byte that is not 0xFF, sits at index 2 or later and follows a 0xFF. For {FF,
    // FF, 86, …} it stops at 2. If no byte qualifies, as in {FF, 86}, the scan runs to the end and
    // returns nothing.
    std::size_t at = 0;
    while (at < wire.size() && !(at >= 2 && wire[at - 1] == 0xFF && wire[at] != 0xFF)) {
        ++at;
    }
    return {wire.begin() + static_cast<std::ptrdiff_t>(at), wire.end()};
}

// One fault injected into the first exchange, with its amount, and the failure the logged reply
// must carry. No fault means a normal exchange.
struct FaultCase {
    const char* name;
    std::optional<sim::Fault> fault;
    std::uint32_t amount;
    FrameFailure failure;
};

class FrameLogFaultTest : public ::testing::TestWithParam<FaultCase> {
  protected:
    // The observer is attached after identification, and the records are cleared, so the log and
    // the link hold only the exchange under test.
    void SetUp() override {
        device = &world.AddGateway(0);
        world.Identify(0);
        world.engine.SetFrameObserver(&log);
        world.ClearRecords();
    }
    // Detached before the members go, so the engine keeps no pointer to the destroyed log.
    void TearDown() override { world.engine.SetFrameObserver(nullptr); }

    GatewayWorld world;
    sim::Device* device = nullptr;
    // Declared after world, so world.shared exists when the log is built.
    FrameLog log{world.shared};
};

TEST_P(FrameLogFaultTest, EveryFrameAndItsFailureIsToldOnce) {
    const FaultCase& c = GetParam();
    if (c.fault) {
        device->faults().inject(*c.fault, 1, c.amount);
    }
    // A single command 1 exchange with the identified gateway.
    world.engine.ExecuteOnCurrentDevice(1);

    const std::vector<LoggedFrame> frames = log.FramesAfter(0);
    // Exactly one request and one reply are logged, even when no reply came. A failure is told as
    // a reply record, not as an extra frame.
    ASSERT_EQ(frames.size(), 2u);
    const std::vector<WireFrame>& wire = world.link.frames();
    ASSERT_FALSE(wire.empty());
    const LoggedFrame& request = frames[0];
    EXPECT_EQ(request.direction, FrameDirection::Request);
    // The request is logged as sent, preambles included. The reply is compared only from its
    // delimiter on.
    EXPECT_EQ(Bytes(request.view().begin(), request.view().end()), wire.front().bytes);
    EXPECT_GE(request.timeMs, wire.front().atMs);

    const LoggedFrame& reply = frames[1];
    EXPECT_EQ(reply.direction, FrameDirection::Reply);
    EXPECT_EQ(reply.failure, c.failure);
    // A silent device leaves only the request on the link, so the logged reply must be empty.
    const Bytes expected = wire.size() > 1 ? FromDelimiter(wire[1].bytes) : Bytes{};
    EXPECT_EQ(Bytes(reply.view().begin(), reply.view().end()), expected);
    // Told when the reception ended: after the device began, before the
    // engine's pause after the exchange.
    EXPECT_GT(reply.timeMs, request.timeMs);
    EXPECT_LE(reply.timeMs, world.link.tickMs());
    if (wire.size() > 1) {
        EXPECT_GT(reply.timeMs, wire[1].atMs);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Faults, FrameLogFaultTest, ::testing::Values(
    FaultCase{"None",         std::nullopt,                   0, FrameFailure::None},
    FaultCase{"Refused",      sim::Fault::ResponseCode,       7, FrameFailure::None},
    FaultCase{"NoiseBefore",  sim::Fault::NoiseBefore,        0, FrameFailure::None},
    FaultCase{"Silence",      sim::Fault::Silence,            0, FrameFailure::NoReply},
    FaultCase{"BadChecksum",  sim::Fault::BadChecksum,        0, FrameFailure::BadChecksum},
    FaultCase{"Truncated",    sim::Fault::Truncated,          0, FrameFailure::Incomplete},
    FaultCase{"Busy",         sim::Fault::Busy,               0, FrameFailure::Busy}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(FrameLogTest, KeepsTheLastFramesWithinItsCapacity) {
    SharedState shared;
    FrameLog log(shared, 3);
    const std::uint8_t bytes[] = {0x86, 0x01};
    // Five frames into a capacity of three: only the last three stay.
    for (std::uint64_t t = 0; t < 5; ++t) {
        log.OnFrame({t, FrameDirection::Reply, FrameFailure::None, bytes});
    }
    const std::vector<LoggedFrame> kept = log.FramesAfter(0);
    ASSERT_EQ(kept.size(), 3u);
    // The kept frames start at sequence 3, so numbering starts at 1. FramesAfter takes a sequence,
    // not a time: after 4 only sequence 5 remains.
    EXPECT_EQ(kept.front().sequence, 3u);
    EXPECT_EQ(kept.back().timeMs, 4u);
    EXPECT_EQ(log.FramesAfter(4).size(), 1u);
    EXPECT_TRUE(log.FramesAfter(5).empty());
    log.Clear();
    EXPECT_TRUE(log.FramesAfter(0).empty());
    // Clear empties the log but does not reset the sequence counter.
    EXPECT_EQ(log.lastSequence(), 5u);
}

TEST(FrameLogTest, ATraceHoldsEveryFrameAndReadsBack) {
    GatewayWorld world;
    world.AddGateway(0);
    FrameLog log(world.shared);
    world.engine.SetFrameObserver(&log);
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / "kvx_frame_log_test.trace";
    std::string error;
    // The port name and the start time given here go into the trace's header.
    ASSERT_TRUE(log.StartTrace(path.string(), "/dev/pts/9", "2026-12-13 10:00:00", error)) << error;
    world.Identify(0);
    world.engine.ExecuteOnCurrentDevice(13);
    log.StopTrace();
    world.engine.SetFrameObserver(nullptr);

    std::stringstream text;
    {
        std::ifstream file(path);
        text << file.rdbuf();
    }
    // Closed first: Windows removes no open file.
    std::filesystem::remove(path);
    // rfind at position 0 checks that the text starts with the header.
    EXPECT_EQ(text.str().rfind("# KVX-2208配置软件 2.1 通讯记录\n# 端口: /dev/pts/9\n", 0), 0u);
    // The trace names each command in words, here command 13.
    EXPECT_NE(text.str().find("读位号、描述、日期"), std::string::npos);

    const std::optional<std::vector<TraceFrame>> frames = ParseTrace(text.str(), error);
    ASSERT_TRUE(frames.has_value()) << error;
    const std::vector<LoggedFrame> logged = log.FramesAfter(0);
    ASSERT_EQ(frames->size(), logged.size());
    for (std::size_t i = 0; i < logged.size(); ++i) {
        EXPECT_EQ((*frames)[i].direction, logged[i].direction);
        EXPECT_EQ((*frames)[i].failure, logged[i].failure);
        // Trace times count from the first logged frame.
        EXPECT_EQ((*frames)[i].timeMs, logged[i].timeMs - logged[0].timeMs);
        EXPECT_EQ((*frames)[i].bytes, Bytes(logged[i].view().begin(), logged[i].view().end()));
    }
}

TEST(TraceFileTest, ALineThatIsNoFrameIsNamedByItsNumber) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"# c\n\nx > ok 02\n", "第 3 行：时间无效"},  {"1 = ok 02\n", "第 1 行：方向无效"},
        {"1 > fine 02\n", "第 1 行：状态无效"},       {"1 > ok 0\n", "第 1 行：字节无效"},
        {"1 > ok 0G\n", "第 1 行：字节无效"},         {"1 > ok\n", "第 1 行：没有字节"},
        {"1 < no-reply - 02\n", "第 1 行：字节无效"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseTrace(c.text, error).has_value()) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    std::string error;
    // CRLF endings are accepted and text after ';' is ignored. "-" stands for no bytes, which
    // no-reply uses; bytes after it are invalid.
    const auto frames = ParseTrace("0 > ok ff 02 ; x\r\n7 < no-reply - ; 无响应\r\n", error);
    ASSERT_TRUE(frames.has_value()) << error;
    ASSERT_EQ(frames->size(), 2u);
    EXPECT_EQ((*frames)[0].bytes, (Bytes{0xFF, 0x02}));
    EXPECT_EQ((*frames)[1].failure, FrameFailure::NoReply);
    EXPECT_TRUE((*frames)[1].bytes.empty());
}

}  // namespace
}  // namespace kvx::test
