// Real threads: the pause handshake between the user-interface thread (the
// test's own thread) and a worker, the request masks under concurrent use,
// and the headless window's cross-thread delivery. Every wait is bounded and
// each test takes milliseconds; they also run under ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "session/headless_main_window.h"
#include "session/shared_state.h"

namespace kvx {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// Lets a thread through once per permit.
class Gate {
  public:
    void Open(int permits = 1) {
        std::lock_guard lock(mutex_);
        permits_ += permits;
        changed_.notify_all();
    }
    void Pass() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return permits_ > 0; });
        --permits_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int permits_ = 0;
};

// Waits (really) until `done`; false after a second without it.
bool Eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 1s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A communication worker reduced to its pause protocol: it sends its start-up
// log lines, then cycles (each cycle stands for HART transactions) with the
// pause test point at the start of every cycle, until stopped.
class FakeWorker {
  public:
    FakeWorker(SharedState& shared, std::vector<std::string> startLines, SleepFor idleSleep)
        : shared_(shared) {
        shared_.MarkWorkerStarting();
        thread_ = std::thread([this, lines = std::move(startLines), sleep = std::move(idleSleep)] {
            for (const std::string& line : lines) {
                shared_.LogLine(line);
            }
            while (shared_.IdleWhilePaused(sleep)) {
                usingEngine = true;
                ++cycles;
                std::this_thread::sleep_for(1ms);
                usingEngine = false;
                if (shared_.stopRequested.load() != 0) {
                    break;
                }
            }
            shared_.MarkWorkerFinished();
        });
    }
    // Stops the worker, dispatching what it still sends, and joins it.
    ~FakeWorker() {
        shared_.stopRequested = 1;
        while (shared_.workerFinished.load() == 0) {
            shared_.DispatchPendingMessage();
            std::this_thread::sleep_for(1ms);
        }
        thread_.join();
    }

    std::atomic<bool> usingEngine{false};
    std::atomic<int> cycles{0};

  private:
    SharedState& shared_;
    std::thread thread_;
};

// The test thread plays the user-interface thread. Its waits are shortened to
// 1 ms, may run a hook, and give up after a few seconds (reported as a
// failure) instead of hanging the test when a wait never ends.
class PauseWorkerThreads : public ::testing::Test {
  protected:
    void UiSleep(milliseconds) {
        ++uiWaits;
        if (onUiWait) {
            onUiWait();
        }
        std::this_thread::sleep_for(1ms);
        if (std::chrono::steady_clock::now() < deadline_) {
            return;
        }
        if (!timedOut_) {
            timedOut_ = true;
            ADD_FAILURE() << "the user-interface thread never stopped waiting";
        }
        // Unblock everyone: deliver what the threads send, end the pause.
        while (shared.DispatchPendingMessage()) {
        }
        shared.pauseAcknowledged = 1;
        shared.workerRunning = 0;
    }

    SharedState shared{[this](milliseconds step) { UiSleep(step); }};
    std::function<void()> onUiWait;
    int uiWaits = 0;

  private:
    const std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::now() + 5s;
    bool timedOut_ = false;
};

TEST_F(PauseWorkerThreads, ReturnsOnlyAtTheWorkersTestPointAndDispatchesMeanwhile) {
    HeadlessMainWindow window(HeadlessMainWindow::Delivery::OnOwnerThread);
    shared.AttachMainWindow(&window);
    const std::vector<std::string> lines = {"正在读取关键参数...", "正初始化控件...",
                                            "正在读取参数...", "参数读取完成"};
    std::atomic<int> idleSteps{0};
    FakeWorker worker(shared, lines, [&](milliseconds) {
        ++idleSteps;
        std::this_thread::sleep_for(1ms);
    });

    // The worker's lines reach the window only while this thread dispatches,
    // and the worker reaches its test point only after they did.
    shared.PauseWorker(true);
    EXPECT_EQ(window.LogLines(), lines);
    EXPECT_EQ(shared.pauseAcknowledged.load(), 1u);
    EXPECT_FALSE(worker.usingEngine);
    EXPECT_EQ(worker.cycles, 0) << "the worker used the engine after the pause was asked for";

    // Paused, it stays idle; resumed, it cycles again.
    const int steps = idleSteps;
    ASSERT_TRUE(Eventually([&] { return idleSteps >= steps + 3; }));
    EXPECT_EQ(worker.cycles, 0);
    shared.PauseWorker(false);
    EXPECT_TRUE(Eventually([&] { return worker.cycles > 0; }));
    EXPECT_TRUE(Eventually([&] { return shared.pauseAcknowledged.load() == 0; }));
}

TEST_F(PauseWorkerThreads, ASecondPauseRightAfterAResumeWaitsForANewAcknowledgement) {
    Gate idleStep;
    FakeWorker worker(shared, {}, [&](milliseconds) { idleStep.Pass(); });

    shared.PauseWorker(true);  // the worker acknowledges, then holds in its idle step
    const int cycles = worker.cycles;
    shared.PauseWorker(false);

    // The worker has not looked at the request since; its acknowledgement of
    // the first pause is still up. The second pause must not take it.
    bool workerWasHeld = false;
    onUiWait = [&] {
        if (!workerWasHeld) {
            workerWasHeld = true;
            idleStep.Open();
        }
    };
    shared.PauseWorker(true);
    EXPECT_TRUE(workerWasHeld) << "the second pause returned on the first acknowledgement";
    EXPECT_EQ(shared.pauseAcknowledged.load(), 1u);
    EXPECT_FALSE(worker.usingEngine);
    EXPECT_EQ(worker.cycles, cycles);

    onUiWait = nullptr;
    // Stop first: a pile of permits alone could all be spent by the still
    // paused worker before the stop is raised, leaving it held for good.
    shared.stopRequested = 1;
    idleStep.Open();
}

TEST_F(PauseWorkerThreads, APauseEndsWhenTheWorkerEndsWithoutATestPoint) {
    Gate startUp;
    shared.MarkWorkerStarting();
    std::thread worker([&] {
        startUp.Pass();  // still in its initial read: no test point yet
        shared.MarkWorkerFinished();
    });

    onUiWait = [&] {
        if (uiWaits == 2) {
            startUp.Open();
        }
    };
    shared.PauseWorker(true);
    EXPECT_GE(uiWaits, 2);
    EXPECT_EQ(shared.workerFinished.load(), 1u);
    EXPECT_EQ(shared.pauseAcknowledged.load(), 0u);
    worker.join();
}

TEST_F(PauseWorkerThreads, WaitWithMessagesDispatchesUntilTheThreadSetsItsFlag) {
    HeadlessMainWindow window(HeadlessMainWindow::Delivery::OnOwnerThread);
    window.AddControl(PageId::GatewaySettings, 1040);
    shared.AttachMainWindow(&window);
    std::atomic<std::uint32_t> scanFinished{0};
    std::optional<std::string> readBack;

    std::thread scan([&] {
        shared.LogLine("查找完成");
        shared.SetPageControlText(11, 1040, ControlMessage::SetText, "4.500000");
        readBack = shared.PageControlText(11, 1040);
        scanFinished = 1;
    });
    EXPECT_EQ(shared.WaitWithMessages(scanFinished), 1u);
    scan.join();

    EXPECT_EQ(window.LogLines(), std::vector<std::string>{"查找完成"});
    EXPECT_EQ(readBack, "4.500000");
}

TEST(RequestMaskThreads, SettingAndClearingDifferentBitsLosesNothing) {
    SharedState shared;
    shared.RequestWrite(9);  // a request nobody touches meanwhile
    constexpr int kRounds = 100000;
    std::atomic<bool> go{false};
    std::atomic<int> lost{0};

    // Each thread checks its own bit right after changing it: a change the
    // other thread's update overwrote shows up at once.
    const auto hammer = [&](int group) {
        while (!go) {
            std::this_thread::yield();
        }
        for (int round = 0; round < kRounds; ++round) {
            shared.RequestWrite(group);
            shared.RequestRead(group);
            lost += shared.IsWriteRequested(group) ? 0 : 1;
            lost += shared.IsReadRequested(group) ? 0 : 1;
            shared.ClearWriteRequest(group);
            shared.ClearReadRequest(group);
            lost += shared.IsWriteRequested(group) ? 1 : 0;
            lost += shared.IsReadRequested(group) ? 1 : 0;
        }
    };
    std::thread page(hammer, 0);
    std::thread worker(hammer, 15);
    go = true;
    page.join();
    worker.join();

    EXPECT_EQ(lost, 0);
    EXPECT_EQ(shared.writeRequestMask.load(), 1u << 9);
    EXPECT_EQ(shared.readRequestMask.load(), 0u);
}

TEST(HeadlessDeliveryThreads, ASendFromAnotherThreadTakesEffectWhenTheOwnerDispatches) {
    HeadlessMainWindow window(HeadlessMainWindow::Delivery::OnOwnerThread);
    window.AddControl(PageId::BasicSettings, 1001);
    std::atomic<bool> sent{false};
    std::thread worker([&] {
        window.LogLine("参数写入完成");
        window.SetPageControlText(0, 1001, ControlMessage::SetText, "TAG");
        EXPECT_FALSE(window.DispatchPendingMessage()) << "only the owner thread dispatches";
        sent = true;
    });

    EXPECT_TRUE(window.LogLines().empty());
    EXPECT_EQ(window.Control(PageId::BasicSettings, 1001)->text, "");
    int dispatched = 0;
    ASSERT_TRUE(Eventually([&] {
        dispatched += window.DispatchPendingMessage() ? 1 : 0;
        return sent.load();
    }));
    worker.join();

    EXPECT_EQ(dispatched, 2);
    EXPECT_EQ(window.LogLines(), std::vector<std::string>{"参数写入完成"});
    EXPECT_EQ(window.Control(PageId::BasicSettings, 1001)->text, "TAG");
}

}  // namespace
}  // namespace kvx
