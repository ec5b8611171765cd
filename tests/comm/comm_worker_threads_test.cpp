// The worker on its own thread against the simulated gateway: the pause and
// the stop asked for by the user-interface thread while it works.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "comm/comm_worker.h"
#include "sim/packed_ascii.h"
#include "tests/comm/gateway_world.h"

namespace kvx::test {
namespace {

constexpr int kMessageEdit = 1040;        // basic settings, group 0
constexpr int kDampingEdit = 1051;        // configuration, group 1
constexpr int kModbusAddressEdit = 1028;  // gateway settings, group 9
constexpr std::uint8_t kWriteMessage = 17;

// Dispatches the main window's messages until `done` holds; false after ten
// seconds.
bool WaitFor(GatewayWorld& world, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        while (world.shared.DispatchPendingMessage()) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool HasEvent(const GatewayWorld& world, WorkerEventRecord event) {
    const std::vector<WorkerEventRecord> events = world.Events();
    return std::find(events.begin(), events.end(), event) != events.end();
}

// The worker thread as the connection starts it; stopped and joined at the end.
class WorkerThread {
  public:
    explicit WorkerThread(GatewayWorld& world) : world_(world) {
        world.shared.MarkWorkerStarting();
        thread_ = std::thread([&world] { CommThread(world.context, world.link, ShortSleep); });
    }
    ~WorkerThread() {
        world_.shared.stopRequested.store(1);
        world_.shared.WaitWithMessages(world_.shared.workerFinished);
        thread_.join();
    }

  private:
    GatewayWorld& world_;
    std::thread thread_;
};

TEST(CommWorkerThreads, APauseDuringAWritePhaseKeepsTheGroupsNotYetWritten) {
    GatewayWorld world;
    sim::Device& device = world.AddGateway(3);
    world.Identify(3);
    // The page asks for the pause while the worker writes group 0.
    std::atomic<bool> pauseAsked{false};
    world.link.setFrameHook([&](const WireFrame& frame) {
        if (frame.fromMaster && CommandOf(frame) == kWriteMessage && !pauseAsked.exchange(true)) {
            world.shared.pauseRequested.store(1);
        }
    });
    WorkerThread worker(world);
    ASSERT_TRUE(WaitFor(world, [&] { return HasEvent(world, ConnectionReady()); }));
    world.window.TypeText(PageId::BasicSettings, kMessageEdit, "PAUSED WRITE");
    world.window.TypeText(PageId::Configuration, kDampingEdit, "4.0");
    world.window.TypeText(PageId::GatewaySettings, kModbusAddressEdit, "42");
    world.shared.writeRequestMask.fetch_or((1u << 0) | (1u << 1) | (1u << 9));

    ASSERT_TRUE(WaitFor(world, [&] { return pauseAsked.load(); }));
    world.shared.WaitWithMessages(world.shared.pauseAcknowledged);

    // Group 0 was finished; groups 1 and 9 wait with their bits set.
    EXPECT_EQ(world.shared.writeRequestMask.load(), (1u << 1) | (1u << 9));
    EXPECT_TRUE(HasEvent(world, GroupWritten(0)));
    EXPECT_FALSE(HasEvent(world, GroupWritten(1)));
    const auto& message = device.state().config.message;
    EXPECT_EQ(sim::unpackAscii(message.data(), message.size()), "PAUSED WRITE");
    EXPECT_NE(device.state().config.damping, 4.0f);
    // Nothing goes out while paused.
    const std::size_t framesWhenPaused = world.link.frames().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(world.link.frames().size(), framesWhenPaused);
    EXPECT_EQ(world.shared.pauseAcknowledged.load(), 1u);

    world.shared.PauseWorker(false);
    // The phase's closing text comes after its last progress.
    ASSERT_TRUE(WaitFor(world, [&] {
        const std::vector<std::string> log = world.LogLines();
        return std::find(log.begin(), log.end(), "参数写入完成") != log.end();
    }));

    // The phase starts again with the two groups left.
    const std::vector<WorkerEventRecord> events = world.Events();
    const auto written = std::find(events.begin(), events.end(), GroupWritten(0));
    ASSERT_GE(events.end() - written, 8);
    EXPECT_EQ(
        std::vector<WorkerEventRecord>(written + 1, written + 8),
        (std::vector<WorkerEventRecord>{Progress(0), Progress(0), GroupWritten(1), Progress(0),
                                        GroupWritten(9), Progress(100), Progress(100)}));
    EXPECT_EQ(world.shared.writeRequestMask.load(), 0u);
    const std::vector<std::string> log = world.LogLines();
    EXPECT_EQ(std::count(log.begin(), log.end(), "正在写入参数..."), 2);
    EXPECT_EQ(std::count(log.begin(), log.end(), "参数写入完成"), 1);
}

TEST(CommWorkerThreads, AStopDuringTheInitialReadEndsTheWorkerBeforeItsFirstCycle) {
    GatewayWorld world(HeadlessMainWindow::Delivery::OnOwnerThread);
    world.AddGateway(3);
    world.Identify(3);
    world.ClearRecords();
    std::atomic<int> framesAfterStop{0};
    world.link.setFrameHook([&](const WireFrame& frame) {
        if (frame.fromMaster && world.shared.stopRequested.load() != 0) {
            ++framesAfterStop;
        }
    });
    world.shared.MarkWorkerStarting();
    std::thread thread([&world] { CommThread(world.context, world.link, ShortSleep); });

    // The worker shows "正在读取参数..." and waits to show its first value.
    const auto readingShown = [&] {
        const std::vector<std::string> log = world.LogLines();
        return std::find(log.begin(), log.end(), "正在读取参数...") != log.end();
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!readingShown() && std::chrono::steady_clock::now() < deadline) {
        if (!world.shared.DispatchPendingMessage()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ASSERT_TRUE(readingShown());
    world.shared.stopRequested.store(1);
    world.shared.WaitWithMessages(world.shared.workerFinished);
    thread.join();

    // At most the command under way and the actuator query went out.
    EXPECT_LE(framesAfterStop.load(), 2);
    const std::vector<WorkerEventRecord> events = world.Events();
    EXPECT_EQ(events.back(), ConnectionReady());
    EXPECT_FALSE(HasEvent(world, ValuesRefreshed()));
    EXPECT_EQ(world.LogLines().back(), "参数读取已停止");
    EXPECT_EQ(world.shared.currentPollAddress(), -1);
    EXPECT_EQ(world.shared.workerRunning.load(), 0u);
}

}  // namespace
}  // namespace kvx::test
