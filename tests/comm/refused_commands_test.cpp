// A gateway without its own command set answers 64 (not implemented) to every
// device-specific command. Asking again cannot change that answer, so the
// start-up read and the poll must take it at once: each repeated request costs
// about 1.4 s of line time at every connection, more than a read that succeeds,
// because a reply without the data the command carries is waited for until the
// reception times out.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "comm/comm_worker.h"
#include "model/device_kind.h"
#include "tests/comm/gateway_world.h"

namespace kvx::test {
namespace {

constexpr std::uint8_t kPollAddress = 3;
constexpr std::uint8_t kNotImplemented = 64;
constexpr int kPollCycles = 2;

// The response code of a device's long-frame reply; nothing for any other frame.
std::optional<std::uint8_t> ResponseCodeOf(const WireFrame& frame) {
    constexpr std::uint8_t kPreamble = 0xFF;
    constexpr std::uint8_t kLongReplyDelimiter = 0x86;
    constexpr std::size_t kCodeAfterDelimiter = 8;  // five address bytes, command, byte count
    if (frame.fromMaster) {
        return std::nullopt;
    }
    std::size_t at = 0;
    while (at < frame.bytes.size() && frame.bytes[at] == kPreamble) {
        ++at;
    }
    if (at + kCodeAfterDelimiter >= frame.bytes.size() || frame.bytes[at] != kLongReplyDelimiter) {
        return std::nullopt;
    }
    return frame.bytes[at + kCodeAfterDelimiter];
}

// Each request whose reply was 64 and whose next request asked the same again.
std::vector<std::uint8_t> RepeatedAfterNotImplemented(const std::vector<WireFrame>& frames) {
    std::vector<std::uint8_t> repeated;
    const WireFrame* lastRequest = nullptr;
    bool lastRefused = false;
    for (const WireFrame& frame : frames) {
        if (!frame.fromMaster) {
            lastRefused = ResponseCodeOf(frame) == kNotImplemented;
            continue;
        }
        if (lastRefused && lastRequest != nullptr && lastRequest->bytes == frame.bytes) {
            repeated.push_back(CommandOf(frame).value_or(0));
        }
        lastRequest = &frame;
        lastRefused = false;
    }
    return repeated;
}

std::size_t RepliesWithCode(const std::vector<WireFrame>& frames, std::uint8_t code) {
    std::size_t count = 0;
    for (const WireFrame& frame : frames) {
        count += ResponseCodeOf(frame) == code ? 1 : 0;
    }
    return count;
}

TEST(RefusedCommands, StartUpAndPollNeverRepeatARequestAnswered64) {
    GatewayWorld world;
    world.AddGateway(kPollAddress, 2, 6).state().deviceSpecificCommands = false;
    world.Identify(kPollAddress);
    world.ClearRecords();
    CommWorker worker(world.context, world.link, ShortSleep);

    const std::uint64_t start = world.link.tickMs();
    worker.StartUp();
    const std::size_t startUpTransactions = world.link.sentFrames().size();
    const std::uint64_t startUpMs = world.link.tickMs() - start;
    for (int cycle = 0; cycle < kPollCycles; ++cycle) {
        ASSERT_TRUE(worker.RunCycle());
    }
    const std::uint64_t totalMs = world.link.tickMs() - start;
    const std::vector<WireFrame>& frames = world.link.frames();

    std::printf(
        "[ figures  ] start-up read: %zu transactions, %llu ms of line time; "
        "with %d poll cycles: %zu transactions, %llu ms\n",
        startUpTransactions, static_cast<unsigned long long>(startUpMs), kPollCycles,
        world.link.sentFrames().size(), static_cast<unsigned long long>(totalMs));
    ::testing::Test::RecordProperty("startup_transactions", std::to_string(startUpTransactions));
    ::testing::Test::RecordProperty("startup_line_ms", std::to_string(startUpMs));

    // The Modbus settings are the one device-specific read of a start-up:
    // after its 64 the actuator support is not asked, and the device
    // variables' groups are not read, since how many are valid is one of the
    // Modbus settings.
    EXPECT_EQ(RepliesWithCode(frames, kNotImplemented), 1u);
    EXPECT_EQ(RepeatedAfterNotImplemented(frames), std::vector<std::uint8_t>{});
    const std::vector<std::uint8_t> commands = SentCommands(world.link);
    const std::vector<std::uint8_t> startUp(
        commands.begin(), commands.begin() + static_cast<std::ptrdiff_t>(startUpTransactions));
    EXPECT_EQ(startUp, (std::vector<std::uint8_t>{50, 9, 12, 20, 16, 15, 190}));
    // The universal and common-practice commands go on as ever: both polls read.
    EXPECT_GE(commands.size(), startUpTransactions + kPollCycles);
    EXPECT_EQ(RepliesWithCode(frames, 0) + RepliesWithCode(frames, kNotImplemented),
              commands.size());
}

// A HART device that is no gateway (here one without the long tag of HART 6
// either): every parameter it answers is shown, the rows of a refused reply
// stay unread, and one line says what the device is. The next connection,
// to a gateway, starts afresh.
TEST(RefusedCommands, ADeviceThatIsNoGatewayShowsWhatItAnsweredAndSaysWhatItIs) {
    GatewayWorld world;
    sim::Device& device = world.AddGateway(kPollAddress, 2, 6);
    device.state().deviceSpecificCommands = false;
    world.link.setFrameHook([&](const WireFrame& frame) {
        if (frame.fromMaster && CommandOf(frame) == 20) {
            device.faults().inject(sim::Fault::ResponseCode, 1, kNotImplemented);
        }
    });
    world.Identify(kPollAddress);
    world.ClearRecords();
    CommWorker worker(world.context, world.link, ShortSleep);
    worker.StartUp();

    const std::vector<std::uint8_t> commands = SentCommands(world.link);
    EXPECT_EQ(commands, (std::vector<std::uint8_t>{50, 9, 12, 20, 16, 15, 190}));
    // What came after the refused long tag was read and is shown.
    EXPECT_EQ(world.ControlText(PageId::BasicSettings, 1047), "15");  // 日
    EXPECT_NE(world.values[8].lastReadTick, 0u);                      // 装配号
    EXPECT_EQ(world.values[3].lastReadTick, 0u);                      // 长位号
    EXPECT_EQ(world.values[40].lastReadTick, 0u);                     // 操作模式
    EXPECT_FALSE(DeviceIsGateway(world.context));
    const std::vector<std::string> log = world.LogLines();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "部分参数读取错误");
    EXPECT_EQ(log.back(), "该设备不是KVX-2208网关（制造商 0xE6，设备类型 0xE6A1）：只显示通用参数");

    world.link.setFrameHook(nullptr);
    device.state().deviceSpecificCommands = true;
    world.ClearRecords();
    CommWorker again(world.context, world.link, ShortSleep);
    again.StartUp();
    EXPECT_TRUE(DeviceIsGateway(world.context));
    EXPECT_EQ(world.LogLines().back(), "参数读取完成");
}

}  // namespace
}  // namespace kvx::test
