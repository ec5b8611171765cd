#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine_host.h"
#include "session/main_window_link.h"
#include "session/pending_action.h"
#include "session/window_messages.h"

namespace kvx {

// Suspends the calling thread; injected so that tests can watch or shorten
// the waits of the pause handshake.
using SleepFor = std::function<void(std::chrono::milliseconds)>;
void SleepRealTime(std::chrono::milliseconds duration);

// The values shared by the user-interface thread and the background threads
// (communication worker, batch download, address scan), and the services that
// cross between them. The application owns one and passes it by reference.
//
// Masks and flags are atomics. Single request bits are set and cleared only
// with fetch_or / fetch_and (RequestWrite, ClearWriteRequest, ...), so a bit a
// page sets while the worker clears another is never lost. Flags hold 0 or 1.
//
// The main window is reached through an attached MainWindowLink. While none is
// attached, LogLine, PostWorkerEvent, SetPageControlText, SetPageControlItems
// and DispatchPendingMessage do nothing and PageControlText yields nothing, so
// callers never check first.
//
// Worker lifecycle (CommThread and DownloadThread alike):
//  - the starting thread calls MarkWorkerStarting() right before it starts the
//    thread: stopRequested, pauseRequested, pauseAcknowledged and
//    workerFinished are cleared there and workerRunning is set, so a pause
//    asked for right after the start is kept; the thread itself does not
//    clear pauseRequested again;
//  - the communication worker calls IdleWhilePaused() at the start of every
//    cycle and goes back to it whenever it finds pauseRequested set at a test
//    point; the download thread never pauses, so a pause asked for during a
//    download waits until the download has ended;
//  - the thread calls MarkWorkerFinished() as its last act, except that the
//    download then posts EV_CONNECTION_ENDED (and the starting thread calls
//    it when the thread could not be started at all).
class SharedState : public EngineHost {
  public:
    explicit SharedState(SleepFor waitSleep = SleepRealTime);
    SharedState(const SharedState&) = delete;
    SharedState& operator=(const SharedState&) = delete;

    // Bit g: write group g. Set by the pages' apply buttons, cleared by the
    // worker per group served; the scan clears the whole mask.
    std::atomic<std::uint32_t> writeRequestMask{0};
    // Bit g: read group g. Set by the gateway page, cleared by the worker.
    std::atomic<std::uint32_t> readRequestMask{0};
    // Set by PauseWorker(true): the worker must stop using the engine.
    std::atomic<std::uint32_t> pauseRequested{0};
    // Set by the idle worker, cleared when it becomes active again.
    std::atomic<std::uint32_t> pauseAcknowledged{0};
    // Set by the disconnect: the worker or the download ends.
    std::atomic<std::uint32_t> stopRequested{0};
    // Set by the worker or the download thread as it ends.
    std::atomic<std::uint32_t> workerFinished{0};
    // 1 from MarkWorkerStarting until MarkWorkerFinished: a thread that owns
    // the engine runs, so a pause has someone to wait for.
    std::atomic<std::uint32_t> workerRunning{0};
    // Device revision of the gateway found by the last scan.
    std::atomic<std::uint8_t> deviceRevision{0};
    // Communication statistics, reset by connect and search.
    std::atomic<std::uint64_t> commCount{0};
    std::atomic<std::uint64_t> errorCount{0};
    // Set while the batch download runs: writes take their values from the
    // storage blocks.
    std::atomic<std::uint32_t> downloadMode{0};
    // The field device status of the connected device's latest answer;
    // cleared by MarkWorkerStarting.
    std::atomic<std::uint32_t> deviceStatus{0};
    // The loop current (mA) this session's command 40 fixed the output at
    // and has not left since; 0 while it fixed none. Set by whoever holds
    // the engine; cleared by MarkWorkerStarting.
    std::atomic<float> sessionFixedCurrent{0.0f};

    // Follow-up reads, filled by the parameter writes and served by the
    // worker once per cycle. Guarded by actionQueueMutex and nothing else;
    // the block mutex may be taken inside it, never the other way round.
    std::vector<PendingAction> actionQueue;
    std::mutex actionQueueMutex;

    // Request bits; groups outside 0..31 are ignored (and never requested).
    void RequestWrite(int group);
    void ClearWriteRequest(int group);
    bool IsWriteRequested(int group) const;
    void RequestRead(int group);
    void ClearReadRequest(int group);
    bool IsReadRequested(int group) const;

    // The connected device's poll address, -1 while none is connected.
    std::int32_t currentPollAddress() const override;
    void SetCurrentPollAddress(std::int32_t pollAddress);

    // Statistics of the engine's dispatcher.
    void countCommand() override;
    void countError() override;
    // Posts EV_STATISTICS (argument -1) to the main window.
    void announceStatistics() override;
    // Keeps the status; posts EV_LOOP_CURRENT_FIXED when the loop current
    // fixed bit changed.
    void noteDeviceStatus(std::uint8_t status) override;
    bool LoopCurrentFixed() const { return (deviceStatus.load() & kLoopCurrentFixedBit) != 0; }

    // The main window: attached once it exists, detached before it goes away
    // (and only when no background thread can still be talking to it).
    void AttachMainWindow(MainWindowLink* link);
    void DetachMainWindow();
    bool HasMainWindow() const;

    // The main window's services; nothing happens without a main window.
    void LogLine(const std::string& text);
    void PostWorkerEvent(std::int32_t argument, std::int32_t code);
    void SetPageControlText(int group, int controlId, ControlMessage message,
                            const std::string& text);
    void SetPageControlItems(int group, int controlId, std::span<const std::string_view> items);
    std::optional<std::string> PageControlText(int group, int controlId);
    bool DispatchPendingMessage();

    // User-interface thread. true: ask the worker to stop using the engine and
    // return once it is idle, dispatching messages meanwhile; returns at once
    // when no worker runs, and as soon as the worker ends. false: let the
    // worker go on; returns at once.
    void PauseWorker(bool on);
    // User-interface thread. Waits until `flag` is nonzero, dispatching
    // messages in 20 ms steps, and returns its value.
    std::uint32_t WaitWithMessages(const std::atomic<std::uint32_t>& flag);
    // User-interface thread. Waits until the worker has served the write
    // requests of `groups` (a mask of group bits) or has ended, dispatching
    // messages.
    void WaitForWrites(std::uint32_t groups);

    // Worker side of the pause handshake, called at the start of each cycle.
    // While a pause is requested: acknowledges it and idles in 50 ms steps.
    // Returns true when the worker may use the engine again (pauseAcknowledged
    // is then 0), false when stopRequested was found set while idling.
    bool IdleWhilePaused(const SleepFor& sleep = SleepRealTime);

    // See the worker lifecycle above.
    void MarkWorkerStarting();
    // Sets currentPollAddress to -1 and workerRunning to 0, then
    // workerFinished to 1, so whoever sees the thread finished sees the rest.
    void MarkWorkerFinished();

  private:
    void WaitUntil(const std::function<bool()>& done);

    std::atomic<std::int32_t> pollAddress_{-1};
    std::atomic<MainWindowLink*> mainWindow_{nullptr};
    SleepFor waitSleep_;
};

}  // namespace kvx
