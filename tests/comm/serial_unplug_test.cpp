// The serial device disappears under the open port, as when a USB modem is
// unplugged: in real time, the POSIX port and the worker against a simulated
// gateway served on a pseudo-terminal that is closed while the tool polls,
// then served again under the same name.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comm/connection.h"
#include "comm/serial_channel.h"
#include "engine/hart_engine.h"
#include "session/headless_main_window.h"
#include "session/scripted_prompts.h"
#include "tests/comm/gateway_world.h"
#include "tests/comm/plugged_gateway.h"
#include "tests/comm/scripted_connection_ui.h"
#include "tests/comm/serial_world.h"

namespace kvx::test {
namespace {

using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kPollAddress = 3;
constexpr const char* kNoReplyText = "从机没有响应！";

TEST(SerialUnplugThreads, APortThatVanishesWhilePollingIsReportedAndTheToolRecovers) {
    const ModemName modem("unplug");
    const std::string name = modem.path().string();
    SerialWorld world;
    // No device variables: the initial read stays short in real time.
    auto gateway = std::make_unique<PluggedGateway>(modem, kPollAddress, 0);
    ASSERT_TRUE(gateway->ok());
    world.connection.Connect(name, "3");
    ASSERT_EQ(world.shared.currentPollAddress(), kPollAddress);
    ASSERT_TRUE(world.WaitFor([&] { return world.HasEvent(ValuesRefreshed()); }, seconds(60)));
    EXPECT_EQ(world.CountLogLines(kNoReplyText), 0u);
    const std::string tagBefore = world.blocks.hart.readText(hart_offset::kTag, 8);
    EXPECT_EQ(tagBefore, "KVX2208");

    // Unplugged: the far end of the terminal is gone under the open port.
    gateway.reset();

    // Each failed transaction says so in the log; nothing crashes or hangs.
    ASSERT_TRUE(world.WaitFor([&] { return world.CountLogLines(kNoReplyText) >= 2; }, seconds(20)));
    EXPECT_TRUE(world.channel.port().isOpen());
    EXPECT_EQ(world.shared.workerFinished.load(), 0u);
    // The blocks keep what the device sent; nothing was made up meanwhile.
    EXPECT_EQ(world.blocks.hart.readText(hart_offset::kTag, 8), tagBefore);

    // A page can still pause the worker, and let it go on.
    const auto pauseStart = Clock::now();
    world.shared.PauseWorker(true);
    EXPECT_EQ(world.shared.pauseAcknowledged.load(), 1u);
    EXPECT_LT(Clock::now() - pauseStart, seconds(10));
    world.shared.PauseWorker(false);

    // The disconnect ends the worker within a transaction.
    world.prompts.AnswerOkCancel(true);
    const auto stopStart = Clock::now();
    EXPECT_TRUE(world.connection.Disconnect());
    EXPECT_LT(Clock::now() - stopStart, seconds(5));
    EXPECT_EQ(world.shared.workerFinished.load(), 1u);
    EXPECT_EQ(world.shared.currentPollAddress(), -1);

    // Still unplugged: a connect says the port is missing and starts nothing.
    world.connection.Connect(name, "3");
    const std::vector<AskedPrompt>& asked = world.prompts.Asked();
    ASSERT_GE(asked.size(), 2u);
    EXPECT_EQ(asked[asked.size() - 2].text, name + kPortMissingOrBusyText);
    EXPECT_EQ(asked.back().text, "端口打开错误！");
    EXPECT_EQ(world.shared.currentPollAddress(), -1);

    // Plugged in again under the same name: connect works as before.
    gateway = std::make_unique<PluggedGateway>(modem, kPollAddress, 0);
    ASSERT_TRUE(gateway->ok());
    world.window.ClearJournal();
    world.connection.Connect(name, "3");
    EXPECT_EQ(world.shared.currentPollAddress(), kPollAddress);
    ASSERT_TRUE(world.WaitFor([&] { return world.HasEvent(ConnectionReady()); }, seconds(60)));
    EXPECT_EQ(world.CountLogLines(kNoReplyText), 0u);
    EXPECT_EQ(world.blocks.hart.readText(hart_offset::kTag, 8), "KVX2208");
    EXPECT_EQ(world.blocks.hart.readUnsigned(hart_offset::kBlockComplete, 1), 1u);

    world.prompts.AnswerOkCancel(true);
    EXPECT_TRUE(world.connection.Disconnect());
}

}  // namespace
}  // namespace kvx::test
