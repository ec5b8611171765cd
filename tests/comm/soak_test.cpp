// Eight hours of polling on the virtual clock with faults sprinkled in from a
// fixed seed: the worker never stalls, nothing it keeps grows with time, and
// its statistics agree with what went wrong on the wire. A shorter run puts
// the worker on its own thread while the test plays the user-interface
// thread (pauses, requests, messages), for the ThreadSanitizer build.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "comm/comm_worker.h"
#include "sim/fault_plan.h"
#include "tests/comm/gateway_world.h"

namespace kvx::test {
namespace {

constexpr std::uint8_t kPollAddress = 3;
constexpr std::uint64_t kHourMs = 3'600'000;
constexpr int kDampingEdit = 1051;  // configuration, group 1
constexpr int kPvUnitList = 1048;   // configuration, group 1

// Faults that spoil a reply on the wire: each costs exactly one
// communication error.
constexpr std::array kLineFaults = {sim::Fault::Silence, sim::Fault::BadChecksum,
                                    sim::Fault::Truncated};
// A reply a second late: the attempt it belonged to times out, but the reply
// may still arrive in time for the retry, which then succeeds: at most one
// error.
constexpr sim::Fault kLate = sim::Fault::LateReply;
// Faults the line takes in its stride, or that the device answers with a
// response code: no communication error.
constexpr std::array kHarmlessFaults = {sim::Fault::NoiseBefore, sim::Fault::TrailingBytes,
                                        sim::Fault::BurstDelimiter, sim::Fault::Busy};

std::uint32_t Pending(sim::Device& device) {
    std::uint32_t pending = 0;
    for (sim::Fault fault : kLineFaults) {
        pending += device.faults().remaining(fault);
    }
    for (sim::Fault fault : kHarmlessFaults) {
        pending += device.faults().remaining(fault);
    }
    return pending + device.faults().remaining(kLate);
}

// What the soak saw of one hour.
struct HourFigures {
    std::size_t variables = 0;
    std::size_t queued = 0;
    std::size_t journalEntries = 0;
    std::uint64_t commands = 0;
};

// Right after a poll every process value is current for a while: the worker
// waits until one is due instead of cycling in place, so every poll reads
// something and every refresh it posts brings a value from the device.
TEST(CommWorkerSoak, EveryPollWaitsForAValueThatIsDue) {
    GatewayWorld world;
    world.AddGateway(kPollAddress);
    world.Identify(kPollAddress);
    CommWorker worker(world.context, world.link, ShortSleep);
    ASSERT_TRUE(worker.StartUp());
    for (int cycle = 0; cycle < 20; ++cycle) {
        world.ClearRecords();
        ASSERT_TRUE(worker.RunCycle());
        EXPECT_FALSE(world.link.sentFrames().empty()) << "cycle " << cycle;
        EXPECT_EQ(world.Events(), std::vector<WorkerEventRecord>{ValuesRefreshed()});
    }
}

// The engine's clock as the worker sees it, with what the user does the next
// time the worker waits on it.
class ClockWithUser : public LinkIo {
  public:
    explicit ClockWithUser(LinkIo& clock) : clock_(clock) {}
    std::size_t write(const std::uint8_t* bytes, std::size_t count) override {
        return clock_.write(bytes, count);
    }
    std::size_t readAvailable(std::uint8_t (&chunk)[kChunkSize]) override {
        return clock_.readAvailable(chunk);
    }
    void delayMs(std::uint32_t milliseconds) override {
        clock_.delayMs(milliseconds);
        ++waits;
        if (nextWait) {
            std::exchange(nextWait, nullptr)();
        }
    }
    std::uint64_t tickMs() override { return clock_.tickMs(); }
    void reportError(const std::string& text) override { clock_.reportError(text); }

    std::function<void()> nextWait;
    int waits = 0;

  private:
    LinkIo& clock_;
};

// A request made while the worker waits for the poll ends the wait: it is
// served by the next cycle at once.
TEST(CommWorkerSoak, ARequestEndsTheWaitForThePoll) {
    GatewayWorld world;
    world.AddGateway(kPollAddress);
    world.Identify(kPollAddress);
    ClockWithUser clock(world.link);
    CommWorker worker(world.context, clock, ShortSleep);
    ASSERT_TRUE(worker.StartUp());
    clock.waits = 0;
    clock.nextWait = [&] { world.shared.RequestRead(10); };
    // The poll reads whichever value has aged; sooner or later both are
    // current and the worker waits.
    for (int cycle = 0; cycle < 10 && clock.waits == 0; ++cycle) {
        world.ClearRecords();
        ASSERT_TRUE(worker.RunCycle());
    }

    ASSERT_EQ(clock.waits, 1);
    // The cycle that waited ended without its poll.
    EXPECT_TRUE(world.link.sentFrames().empty());
    EXPECT_TRUE(world.Events().empty());
    world.ClearRecords();
    ASSERT_TRUE(worker.RunCycle());
    EXPECT_EQ(world.Events().at(1), GroupRead(10));
    EXPECT_EQ(world.shared.readRequestMask.load(), 0u);
}

TEST(CommWorkerSoak, EightHoursOfPollingWithFaultsStayFlatAndConsistent) {
    GatewayWorld world;
    sim::Device& device = world.AddGateway(kPollAddress);
    world.Identify(kPollAddress);
    CommWorker worker(world.context, world.link, ShortSleep);
    ASSERT_TRUE(worker.StartUp());
    world.ClearRecords();
    world.shared.commCount.store(0);
    world.shared.errorCount.store(0);

    std::mt19937 random(20240607);
    const auto chance = [&](int percent) {
        return std::uniform_int_distribution<int>(0, 99)(random) < percent;
    };
    const auto pick = [&](int below) {
        return std::uniform_int_distribution<int>(0, below - 1)(random);
    };
    std::uint64_t lineFaultReplies = 0;
    std::uint64_t lateReplies = 0;
    std::uint64_t longestCycleMs = 0;
    std::uint64_t cycles = 0;
    std::vector<HourFigures> hours;
    std::size_t journalThisHour = 0;
    const std::uint64_t start = world.link.tickMs();
    std::uint64_t hourEnds = start + kHourMs;
    const std::array<const char*, 3> units = {"kPa", "bar", "psi"};

    while (world.link.tickMs() - start < 8 * kHourMs) {
        if (Pending(device) == 0 && chance(4)) {
            const auto replies = static_cast<std::uint32_t>(1 + pick(5));
            if (chance(50)) {
                device.faults().inject(kLineFaults[pick(kLineFaults.size())], replies);
                lineFaultReplies += replies;
            } else if (chance(20)) {
                device.faults().inject(kLate, replies);
                lateReplies += replies;
            } else {
                device.faults().inject(kHarmlessFaults[pick(kHarmlessFaults.size())], replies);
            }
        }
        // The user now and then: a device variable's group read, a damping or
        // a unit written (which queues the follow-up reads).
        if (chance(1)) {
            world.shared.RequestRead(9 + pick(7));
        }
        if (chance(1)) {
            world.window.TypeText(PageId::Configuration, kDampingEdit,
                                  std::to_string(1 + pick(9)) + ".0");
            world.window.TypeText(PageId::Configuration, kPvUnitList, units[pick(3)]);
            world.shared.RequestWrite(1);
        }

        const std::uint64_t before = world.link.tickMs();
        ASSERT_TRUE(worker.RunCycle());
        ++cycles;
        const std::uint64_t took = world.link.tickMs() - before;
        // Every cycle takes time on the line or waits: none spins in place.
        ASSERT_GT(took, 0u) << "cycle " << cycles;
        longestCycleMs = std::max(longestCycleMs, took);

        // Only what the test keeps grows; it is counted and dropped.
        journalThisHour += world.window.Journal().size();
        world.ClearRecords();
        if (world.link.tickMs() >= hourEnds) {
            hours.push_back({world.engine.store().variables().size(),
                             world.shared.actionQueue.size(), journalThisHour,
                             world.shared.commCount.load()});
            journalThisHour = 0;
            hourEnds += kHourMs;
        }
    }
    // Faults still planned were never sent.
    std::uint64_t unsent = 0;
    for (sim::Fault fault : kLineFaults) {
        unsent += device.faults().remaining(fault);
    }

    ASSERT_EQ(hours.size(), 8u);
    // A cycle is at most a few groups of four failed attempts each.
    EXPECT_LT(longestCycleMs, 60'000u);
    // The store and the queue do not grow, the window's traffic is steady.
    for (const HourFigures& hour : hours) {
        EXPECT_EQ(hour.variables, hours.front().variables);
        EXPECT_LE(hour.queued, 3u);
        EXPECT_LT(hour.journalEntries, hours.front().journalEntries * 2);
        EXPECT_GT(hour.journalEntries, hours.front().journalEntries / 2);
    }
    const std::uint64_t lateUnsent = device.faults().remaining(kLate);
    // Every spoiled reply is one communication error, a late one at most
    // one, and nothing else is an error.
    const std::uint64_t commands = world.shared.commCount.load();
    const std::uint64_t errors = world.shared.errorCount.load();
    EXPECT_GE(commands, errors);
    EXPECT_GE(errors, lineFaultReplies - unsent);
    EXPECT_LE(errors, lineFaultReplies - unsent + lateReplies - lateUnsent);
    EXPECT_GT(lineFaultReplies, 100u) << "the soak must see faults";
    EXPECT_GT(lateReplies, 10u) << "the soak must see late replies";
    // The poll keeps its pace: about two process-value reads a second.
    EXPECT_GT(commands, 8 * 3600 * 3 / 2u);
    RecordProperty("cycles", std::to_string(cycles));
    RecordProperty("commands", std::to_string(commands));
    RecordProperty("errors", std::to_string(errors));
    RecordProperty("spoiled", std::to_string(lineFaultReplies));
    RecordProperty("late", std::to_string(lateReplies));
}

// The worker on its own thread, the test as the user-interface thread:
// pauses, requests and messages while faults come and go. Short, for the
// ThreadSanitizer build.
TEST(CommWorkerSoakThreads, TheWorkerAndTheWindowTakeTurnsUnderFaults) {
    GatewayWorld world(HeadlessMainWindow::Delivery::OnOwnerThread);
    sim::Device& device = world.AddGateway(kPollAddress);
    world.Identify(kPollAddress);
    // Faults come from the wire's side, on the worker's thread.
    std::mt19937 random(7);
    world.link.setFrameHook([&](const WireFrame& frame) {
        if (frame.fromMaster && Pending(device) == 0 &&
            std::uniform_int_distribution<int>(0, 99)(random) < 5) {
            device.faults().inject(kLineFaults[frame.bytes.size() % kLineFaults.size()], 2);
        }
    });
    world.shared.MarkWorkerStarting();
    std::thread thread([&world] { CommThread(world.context, world.link, ShortSleep); });

    std::mt19937 user(11);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int pauses = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        while (world.shared.DispatchPendingMessage()) {
        }
        switch (std::uniform_int_distribution<int>(0, 9)(user)) {
            case 0:
                world.shared.PauseWorker(true);
                ++pauses;
                EXPECT_EQ(world.shared.pauseAcknowledged.load(), 1u);
                world.shared.PauseWorker(false);
                break;
            case 1:
                world.shared.RequestRead(10);
                break;
            case 2:
                world.window.TypeText(PageId::Configuration, kDampingEdit, "3.0");
                world.shared.RequestWrite(1);
                break;
            default:
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                break;
        }
    }
    world.shared.stopRequested.store(1);
    world.shared.WaitWithMessages(world.shared.workerFinished);
    thread.join();
    world.link.setFrameHook(nullptr);

    EXPECT_GT(pauses, 0);
    EXPECT_GE(world.shared.commCount.load(), world.shared.errorCount.load());
    EXPECT_GT(world.shared.commCount.load(), 0u);
    EXPECT_EQ(world.shared.currentPollAddress(), -1);
}

}  // namespace
}  // namespace kvx::test
