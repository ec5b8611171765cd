/*
 * Keeps the state that the user-interface thread and the background threads share as lock-free
 * atomics, and forwards the main window's services through a link pointer that may be absent.
 * Request bits are set and cleared one group at a time through GroupBit, so pages and the worker
 * can change different bits of one mask at once. The pause handshake runs between PauseWorker,
 * which raises pauseRequested and waits for pauseAcknowledged, and IdleWhilePaused on the worker,
 * which sets that acknowledgement and idles. User-interface waits go through WaitUntil, which
 * keeps dispatching so that threads sending synchronously can go on.
 */
#include "session/shared_state.h"

#include <thread>
#include <utility>

namespace kvx {
namespace {

constexpr std::chrono::milliseconds kWaitStep{20};
constexpr std::chrono::milliseconds kIdleStep{50};

// The mask bit of a group; 0 for a group the 32-bit masks cannot hold.
std::uint32_t GroupBit(int group) {
    // A 32-bit one shifted by 32 or more is undefined, hence the range test. With bit 0, a request
    // ORs nothing in, a clear ANDs with all ones and a query is false. Example: group 3 gives 0x8,
    // group 40 gives 0.
    if (group < 0 || group >= 32) {
        return 0;
    }
    return std::uint32_t{1} << group;
}

}  // namespace

void SleepRealTime(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

SharedState::SharedState(SleepFor waitSleep) : waitSleep_(std::move(waitSleep)) {}

void SharedState::RequestWrite(int group) {
    writeRequestMask.fetch_or(GroupBit(group));
}

void SharedState::ClearWriteRequest(int group) {
    writeRequestMask.fetch_and(~GroupBit(group));
}

bool SharedState::IsWriteRequested(int group) const {
    return (writeRequestMask.load() & GroupBit(group)) != 0;
}

void SharedState::RequestRead(int group) {
    readRequestMask.fetch_or(GroupBit(group));
}

void SharedState::ClearReadRequest(int group) {
    readRequestMask.fetch_and(~GroupBit(group));
}

bool SharedState::IsReadRequested(int group) const {
    return (readRequestMask.load() & GroupBit(group)) != 0;
}

std::int32_t SharedState::currentPollAddress() const {
    return pollAddress_.load();
}

void SharedState::SetCurrentPollAddress(std::int32_t pollAddress) {
    pollAddress_.store(pollAddress);
}

void SharedState::countCommand() {
    commCount.fetch_add(1);
}

void SharedState::countError() {
    errorCount.fetch_add(1);
}

void SharedState::announceStatistics() {
    PostWorkerEvent(-1, EV_STATISTICS);
}

void SharedState::noteDeviceStatus(std::uint8_t status) {
    // exchange stores the new status and yields the old one in one step, and XOR keeps the bits
    // that changed. Example: 0x00 then 0x08 posts argument 1; 0x08 then 0x0C changes only bit
    // 0x04, so nothing is posted.
    const std::uint32_t before = deviceStatus.exchange(status);
    if (((before ^ status) & kLoopCurrentFixedBit) != 0) {
        PostWorkerEvent((status & kLoopCurrentFixedBit) != 0 ? 1 : 0, EV_LOOP_CURRENT_FIXED);
    }
}

void SharedState::AttachMainWindow(MainWindowLink* link) {
    mainWindow_.store(link);
}

void SharedState::DetachMainWindow() {
    mainWindow_.store(nullptr);
}

bool SharedState::HasMainWindow() const {
    return mainWindow_.load() != nullptr;
}

void SharedState::LogLine(const std::string& text) {
    // The link is loaded once into a local, so the test and the call use the same pointer.
    if (MainWindowLink* link = mainWindow_.load()) {
        link->LogLine(text);
    }
}

void SharedState::PostWorkerEvent(std::int32_t argument, std::int32_t code) {
    if (MainWindowLink* link = mainWindow_.load()) {
        link->PostWorkerEvent(argument, code);
    }
}

void SharedState::SetPageControlText(int group, int controlId, ControlMessage message,
                                     const std::string& text) {
    if (MainWindowLink* link = mainWindow_.load()) {
        link->SetPageControlText(group, controlId, message, text);
    }
}

void SharedState::SetPageControlItems(int group, int controlId,
                                      std::span<const std::string_view> items) {
    if (MainWindowLink* link = mainWindow_.load()) {
        link->SetPageControlItems(group, controlId, items);
    }
}

std::optional<std::string> SharedState::PageControlText(int group, int controlId) {
    if (MainWindowLink* link = mainWindow_.load()) {
        return link->PageControlText(group, controlId);
    }
    return std::nullopt;
}

bool SharedState::DispatchPendingMessage() {
    MainWindowLink* link = mainWindow_.load();
    // This is false without a main window, which ends WaitUntil's dispatch loop.
    return link != nullptr && link->DispatchPendingMessage();
}

void SharedState::PauseWorker(bool on) {
    if (!on) {
        pauseRequested.store(0);
        return;
    }
    // An acknowledgement left from an earlier pause must not count for this
    // one: only the worker idling after this request may set it again.
    pauseAcknowledged.store(0);
    pauseRequested.store(1);
    // MarkWorkerFinished also sets workerRunning to 0, so a worker that ends before it idles still
    // releases this wait.
    WaitUntil([this] { return pauseAcknowledged.load() != 0 || workerRunning.load() == 0; });
}

std::uint32_t SharedState::WaitWithMessages(const std::atomic<std::uint32_t>& flag) {
    WaitUntil([&flag] { return flag.load() != 0; });
    return flag.load();
}

void SharedState::WaitForWrites(std::uint32_t groups) {
    WaitUntil([this, groups] {
        // An empty groups mask ends the wait at once, since the AND is then 0.
        return (writeRequestMask.load() & groups) == 0 || workerFinished.load() != 0;
    });
}

// Background threads send their log lines and control texts synchronously, so
// the user-interface thread must keep dispatching while it waits for them.
void SharedState::WaitUntil(const std::function<bool()>& done) {
    while (!done()) {
        // Each message dispatched is followed by one step's sleep, and the loop leaves once none
        // is pending.
        while (!done() && DispatchPendingMessage()) {
            waitSleep_(kWaitStep);
        }
        // This is tested before sleeping, so a condition met while dispatching costs no extra
        // step.
        if (done()) {
            return;
        }
        waitSleep_(kWaitStep);
    }
}

bool SharedState::IdleWhilePaused(const SleepFor& sleep) {
    for (;;) {
        if (pauseRequested.load() == 0) {
            pauseAcknowledged.store(0);
            // Test again after withdrawing the acknowledgement: a pause raised
            // in between may already have seen it, so the worker stays idle.
            if (pauseRequested.load() == 0) {
                return true;
            }
            continue;
        }
        // This is set again on every idle pass, and it is what PauseWorker waits for.
        pauseAcknowledged.store(1);
        sleep(kIdleStep);
        // A stop is noticed only after a step's sleep, and the acknowledgement is then left set.
        if (stopRequested.load() != 0) {
            return false;
        }
    }
}

void SharedState::MarkWorkerStarting() {
    stopRequested.store(0);
    pauseRequested.store(0);
    pauseAcknowledged.store(0);
    workerFinished.store(0);
    deviceStatus.store(0);
    sessionFixedCurrent.store(0.0f);
    workerRunning.store(1);
}

void SharedState::MarkWorkerFinished() {
    pollAddress_.store(-1);
    workerRunning.store(0);
    workerFinished.store(1);
}

}  // namespace kvx
