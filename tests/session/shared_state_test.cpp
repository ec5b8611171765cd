/*
 * Checks the state shared by the user-interface thread and the communication worker. It covers
 * per-group write and read request bits in two 32-bit masks, the poll address, and the command and
 * error counters the engine reaches through EngineHost. Log lines, events and control text are
 * forwarded to a main window only while one is attached. The worker's lifecycle flags are checked
 * with the two user-interface waits, PauseWorker and WaitWithMessages, and the worker's
 * IdleWhilePaused. A SleepFor given to the constructor replaces real sleeping, so the tests count
 * or script each wait step.
 */
#include "session/shared_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "session/headless_main_window.h"

namespace kvx {
namespace {

using std::chrono::milliseconds;

TEST(SharedState, StartsWithNothingRequestedAndNoDevice) {
    SharedState shared;
    EXPECT_EQ(shared.writeRequestMask.load(), 0u);
    EXPECT_EQ(shared.readRequestMask.load(), 0u);
    EXPECT_EQ(shared.currentPollAddress(), -1);
    EXPECT_EQ(shared.workerRunning.load(), 0u);
    EXPECT_FALSE(shared.HasMainWindow());
}

// Each step sets or clears one bit and checks the whole mask: 0 gives 0x1, 15 gives 0x8001, 19
// gives 0x88001. Setting 15 again changes nothing, clearing 0 twice leaves 0x88000 both times, and
// group 31 sets the top bit 0x80000000.
TEST(SharedState, RequestBitsChangeOnlyTheirGroup) {
    struct Step {
        bool write;  // else read
        bool set;    // else clear
        int group;
        std::uint32_t maskAfter;
    };
    const std::vector<Step> steps = {
        {true, true, 0, 0x00001u},     {true, true, 15, 0x08001u},   {true, true, 19, 0x88001u},
        {true, true, 15, 0x88001u},    {true, false, 0, 0x88000u},   {true, false, 0, 0x88000u},
        {true, true, 31, 0x80088000u}, {true, false, 31, 0x88000u},  {false, true, 12, 0x01000u},
        {false, true, 9, 0x01200u},    {false, false, 12, 0x00200u},
    };
    SharedState shared;
    for (const Step& step : steps) {
        if (step.write) {
            step.set ? shared.RequestWrite(step.group) : shared.ClearWriteRequest(step.group);
            EXPECT_EQ(shared.writeRequestMask.load(), step.maskAfter) << "group " << step.group;
            EXPECT_EQ(shared.IsWriteRequested(step.group), step.set);
        } else {
            step.set ? shared.RequestRead(step.group) : shared.ClearReadRequest(step.group);
            EXPECT_EQ(shared.readRequestMask.load(), step.maskAfter) << "group " << step.group;
            EXPECT_EQ(shared.IsReadRequested(step.group), step.set);
        }
    }
    // The read steps used groups 12 and 9 only in the read mask.
    EXPECT_EQ(shared.writeRequestMask.load(), 0x88000u) << "read requests touched the write mask";
}

TEST(SharedState, GroupsOutsideTheMaskAreIgnored) {
    SharedState shared;
    shared.writeRequestMask = 0x5u;
    shared.readRequestMask = 0x5u;
    // -1 and 32 and above lie outside the 32 bits, so requests, clears and queries on them leave
    // both masks at 0x5 and report false.
    for (const int group : {-1, 32, 33, 1000}) {
        shared.RequestWrite(group);
        shared.RequestRead(group);
        EXPECT_FALSE(shared.IsWriteRequested(group));
        EXPECT_FALSE(shared.IsReadRequested(group));
        shared.ClearWriteRequest(group);
        shared.ClearReadRequest(group);
    }
    EXPECT_EQ(shared.writeRequestMask.load(), 0x5u);
    EXPECT_EQ(shared.readRequestMask.load(), 0x5u);
}

TEST(SharedState, ServesTheEngineAsItsHost) {
    SharedState shared;
    HeadlessMainWindow window;
    shared.AttachMainWindow(&window);
    // The engine sees only the EngineHost interface, yet its calls land in the shared counters and
    // poll address.
    EngineHost& host = shared;

    shared.SetCurrentPollAddress(15);
    EXPECT_EQ(host.currentPollAddress(), 15);
    host.countCommand();
    host.countCommand();
    host.countError();
    // Announcing statistics posts EV_STATISTICS with value -1 to the attached window.
    host.announceStatistics();

    EXPECT_EQ(shared.commCount.load(), 2u);
    EXPECT_EQ(shared.errorCount.load(), 1u);
    EXPECT_EQ(window.Events(), (std::vector<WorkerEventRecord>{{-1, EV_STATISTICS}}));
}

TEST(SharedState, WithoutMainWindowTheWindowServicesDoNothing) {
    SharedState shared;
    shared.LogLine("参数读取完成");
    shared.PostWorkerEvent(100, EV_PROGRESS);
    shared.SetPageControlText(0, 1001, ControlMessage::SetText, "x");
    // With no window, announcing statistics leaves commCount unchanged.
    shared.announceStatistics();
    EXPECT_FALSE(shared.PageControlText(0, 1001).has_value());
    EXPECT_FALSE(shared.DispatchPendingMessage());
    EXPECT_EQ(shared.commCount.load(), 0u);
}

TEST(SharedState, ReachesTheWindowOnlyWhileAttached) {
    SharedState shared;
    HeadlessMainWindow window;
    window.AddControl(PageId::BasicSettings, 1001);

    // "before" is dropped because no window is attached yet.
    shared.LogLine("before");
    shared.AttachMainWindow(&window);
    EXPECT_TRUE(shared.HasMainWindow());
    shared.LogLine("正在读取参数...");
    shared.PostWorkerEvent(9, EV_GROUP_READ);
    shared.SetPageControlText(0, 1001, ControlMessage::SetText, "TAG");
    EXPECT_EQ(shared.PageControlText(0, 1001), "TAG");

    // After detaching, nothing more reaches the window, though what it already received stays.
    shared.DetachMainWindow();
    EXPECT_FALSE(shared.HasMainWindow());
    shared.LogLine("after");
    shared.PostWorkerEvent(0, EV_CONNECTION_READY);
    shared.SetPageControlText(0, 1001, ControlMessage::SetText, "LOST");
    EXPECT_FALSE(shared.PageControlText(0, 1001).has_value());

    EXPECT_EQ(window.LogLines(), std::vector<std::string>{"正在读取参数..."});
    EXPECT_EQ(window.Events(), (std::vector<WorkerEventRecord>{{9, EV_GROUP_READ}}));
    EXPECT_EQ(window.Control(PageId::BasicSettings, 1001)->text, "TAG");
}

TEST(SharedState, WorkerLifecycleMarksItsFlags) {
    SharedState shared;
    shared.stopRequested = 1;
    shared.pauseRequested = 1;
    shared.pauseAcknowledged = 1;
    shared.workerFinished = 1;
    shared.SetCurrentPollAddress(3);

    // Starting clears the stop, pause, acknowledgement and finished flags and sets running, but
    // keeps the poll address; finishing resets the address to -1.
    shared.MarkWorkerStarting();
    EXPECT_EQ(shared.stopRequested.load(), 0u);
    EXPECT_EQ(shared.pauseRequested.load(), 0u);
    EXPECT_EQ(shared.pauseAcknowledged.load(), 0u);
    EXPECT_EQ(shared.workerFinished.load(), 0u);
    EXPECT_EQ(shared.workerRunning.load(), 1u);
    EXPECT_EQ(shared.currentPollAddress(), 3);

    shared.MarkWorkerFinished();
    EXPECT_EQ(shared.workerRunning.load(), 0u);
    EXPECT_EQ(shared.workerFinished.load(), 1u);
    EXPECT_EQ(shared.currentPollAddress(), -1);
}

// Counts the waits of the user-interface thread instead of sleeping. After
// 100 of them it runs `escape`, so a wait that would never end fails the test
// instead of hanging it.
struct CountingSleep {
    int calls = 0;
    std::function<void()> escape;
    SleepFor AsSleep() {
        return [this](milliseconds) {
            // From the 100th call on, every further call runs escape again.
            if (++calls >= 100 && escape) {
                escape();
            }
        };
    }
};

TEST(PauseWorker, WithoutARunningWorkerReturnsAtOnce) {
    CountingSleep waits;
    SharedState shared(waits.AsSleep());
    // Escape acknowledges the pause, so a wait that never ended would stop after 100 steps; calls
    // staying at 0 proves no wait happened.
    waits.escape = [&] { shared.pauseAcknowledged = 1; };
    shared.PauseWorker(true);
    EXPECT_EQ(shared.pauseRequested.load(), 1u);
    EXPECT_EQ(waits.calls, 0);

    // The same once a worker has come and gone.
    shared.PauseWorker(false);
    // A start followed by a finish leaves workerRunning at 0, so the next pause again returns
    // without waiting.
    shared.MarkWorkerStarting();
    shared.MarkWorkerFinished();
    shared.PauseWorker(true);
    EXPECT_EQ(waits.calls, 0);
}

TEST(WaitWithMessages, ReturnsTheValueOfAFlagAlreadySet) {
    CountingSleep waits;
    SharedState shared(waits.AsSleep());
    std::atomic<std::uint32_t> flag{1};
    EXPECT_EQ(shared.WaitWithMessages(flag), 1u);
    EXPECT_EQ(waits.calls, 0);
}

TEST(WaitWithMessages, WaitsInTwentyMillisecondStepsUntilTheFlagIsSet) {
    std::vector<milliseconds> steps;
    std::atomic<std::uint32_t> flag{0};
    // The flag is set during the third step, so exactly three 20 ms steps are taken.
    SharedState shared([&](milliseconds step) {
        steps.push_back(step);
        if (steps.size() == 3) {
            flag = 1;
        }
    });
    EXPECT_EQ(shared.WaitWithMessages(flag), 1u);
    EXPECT_EQ(steps, std::vector<milliseconds>(3, milliseconds{20}));
}

TEST(IdleWhilePaused, WithoutARequestGoesOnAtOnce) {
    SharedState shared;
    // A stale acknowledgement with no pause request is cleared, and the worker goes on with no
    // idle step.
    shared.pauseAcknowledged = 1;
    int steps = 0;
    EXPECT_TRUE(shared.IdleWhilePaused([&](milliseconds) { ++steps; }));
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(shared.pauseAcknowledged.load(), 0u);
}

TEST(IdleWhilePaused, AcknowledgesAndIdlesInFiftyMillisecondStepsUntilResumed) {
    SharedState shared;
    shared.pauseRequested = 1;
    std::vector<milliseconds> steps;
    // The acknowledgement is already up at the first 50 ms step; once the request drops after two
    // steps, it is cleared and the worker goes on.
    const bool goOn = shared.IdleWhilePaused([&](milliseconds step) {
        EXPECT_EQ(shared.pauseAcknowledged.load(), 1u) << "idle without acknowledging";
        steps.push_back(step);
        if (steps.size() == 2) {
            shared.pauseRequested = 0;
        }
    });
    EXPECT_TRUE(goOn);
    EXPECT_EQ(steps, std::vector<milliseconds>(2, milliseconds{50}));
    EXPECT_EQ(shared.pauseAcknowledged.load(), 0u);
}

TEST(IdleWhilePaused, AStopWhileIdlingEndsTheWorker) {
    SharedState shared;
    shared.pauseRequested = 1;
    int steps = 0;
    // A stop raised during the first idle step makes the call return false after that one step.
    EXPECT_FALSE(shared.IdleWhilePaused([&](milliseconds) {
        ++steps;
        shared.stopRequested = 1;
    }));
    EXPECT_EQ(steps, 1);
}

}  // namespace
}  // namespace kvx
