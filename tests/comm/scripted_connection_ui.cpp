/*
 * Plays the connection dialogs of ScriptedConnectionUi on the calling thread instead of showing
 * windows. The progress and poll-list dialogs each take the next script from their deque, or a
 * default one when none is queued, append a DialogRecord to `dialogs` and drive a ModalLoop. The
 * loop hands over the scan's messages one at a time and dispatches the main window's pending
 * messages through SharedState in between. The download dialog waits on the run's atomic flags in
 * the same way, with an optional stop at a given percent.
 */
#include "tests/comm/scripted_connection_ui.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace kvx::test {
namespace {

// A dialog's modal loop: its scan's messages one at a time, the main
// window's messages dispatched while it waits for the next one.
class ModalLoop {
  public:
    // The deadline is fixed here, so the patience bounds the whole dialog, not each wait for a
    // message.
    ModalLoop(ScanSession& scan, SharedState& shared, std::chrono::seconds patience)
        : scan_(scan), shared_(shared), deadline_(std::chrono::steady_clock::now() + patience) {
        // Setting woken_ under mutex_ before notifying means a wake-up that arrives while Next is
        // between checks is still seen by the wait's predicate and not lost.
        scan_.SetWakeUp([this] {
            std::lock_guard lock(mutex_);
            woken_ = true;
            wake_.notify_one();
        });
    }
    // Clears the callback before the mutex and condition variable it reaches through `this` are
    // destroyed; a wake-up after that would touch dead members.
    ~ModalLoop() { scan_.SetWakeUp(nullptr); }
    ModalLoop(const ModalLoop&) = delete;
    ModalLoop& operator=(const ModalLoop&) = delete;

    // The next message; nothing once the patience is spent.
    std::optional<ScanMessage> Next() {
        // Order of checks: buffered messages first, then a fresh batch from the scan, then one
        // main-window message, and only when all three are empty the deadline and a short wait.
        for (;;) {
            if (!pending_.empty()) {
                ScanMessage message = std::move(pending_.front());
                pending_.pop_front();
                return message;
            }
            // TakeMessages hands over a batch; it is buffered in pending_ so that Next still
            // returns one message per call.
            for (ScanMessage& message : scan_.TakeMessages()) {
                pending_.push_back(std::move(message));
            }
            if (!pending_.empty()) {
                continue;
            }
            // One at a time, so that a scan message posted meanwhile is taken
            // before the scan thread's next log line is let through.
            if (shared_.DispatchPendingMessage()) {
                continue;
            }
            // The deadline is checked only when nothing is waiting, so a scan that keeps posting
            // is never cut off while it does.
            if (std::chrono::steady_clock::now() > deadline_) {
                return std::nullopt;
            }
            std::unique_lock lock(mutex_);
            // Waits at most 2 ms, less if the wake-up callback fires; woken_ is reset afterwards
            // so a stale wake-up does not skip the next wait.
            wake_.wait_for(lock, std::chrono::milliseconds(2), [this] { return woken_; });
            woken_ = false;
        }
    }

  private:
    ScanSession& scan_;
    SharedState& shared_;
    // Messages taken from the scan but not yet returned by Next.
    std::deque<ScanMessage> pending_;
    std::mutex mutex_;
    std::condition_variable wake_;
    // Guarded by mutex_: set by the wake-up callback, cleared after each wait.
    bool woken_ = false;
    const std::chrono::steady_clock::time_point deadline_;
};

// An empty deque yields a value-initialised script, so an unscripted dialog runs with the struct's
// defaults.
template <typename Script>
Script TakeScript(std::deque<Script>& scripts) {
    if (scripts.empty()) {
        return {};
    }
    Script script = scripts.front();
    scripts.pop_front();
    return script;
}

}  // namespace

// Returns true only when the script's close is Cancel and afterTexts texts have arrived; OnDone,
// Escape, a Done message or a timeout all return false. Example: with Cancel and afterTexts 2, the
// first text is recorded, the second brings the count to 2 and the dialog returns true without
// waiting for Done.
bool ScriptedConnectionUi::RunProgressDialog(ScanSession& scan) {
    using Close = ProgressScript::Close;
    const ProgressScript script = TakeScript(progressScripts_);
    // Indexed, not held by reference: a reference into `dialogs` would dangle if the vector grew
    // while this dialog runs, the index stays valid.
    const std::size_t index = dialogs.size();
    dialogs.emplace_back();
    // The late-opening case waits, bounded by patience_, for the scan to finish before taking any
    // message.
    if (script.openAfterScanEnds) {
        const auto deadline = std::chrono::steady_clock::now() + patience_;
        while (!scan.finished() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Built after that wait, so the loop gets a full patience of its own and a late-opening dialog
    // can take up to twice patience_ in all.
    ModalLoop loop(scan, shared_, patience_);
    bool cancelled = false;
    for (;;) {
        const std::optional<ScanMessage> message = loop.Next();
        if (!message) {
            dialogs[index].timedOut = true;
            break;
        }
        // Done ends the dialog before any text is recorded for it and before a scripted close is
        // considered.
        if (message->kind == ScanMessage::Kind::Done) {
            dialogs[index].sawDone = true;
            break;
        }
        dialogs[index].texts.push_back(message->text);
        // std::exchange clears the action before calling it, so it runs once; a DuringNextDialog
        // call made by the action itself is kept and runs after a later text.
        if (duringDialog_) {
            std::exchange(duringDialog_, nullptr)();
        }
        // afterTexts counts recorded texts, so 0 and 1 both act on the first text.
        if (script.close != Close::OnDone && dialogs[index].texts.size() >= script.afterTexts) {
            cancelled = script.close == Close::Cancel;
            break;
        }
    }
    // Tells a close during the scan from one after the scan thread had ended.
    dialogs[index].scanFinishedAtClose = scan.finished();
    return cancelled;
}

// Returns the script's line and connect choice, or a default PollListChoice when the script closes
// while scanning or the dialog times out.
PollListChoice ScriptedConnectionUi::RunPollListDialog(ScanSession& scan) {
    const PollListScript script = TakeScript(pollListScripts_);
    const std::size_t index = dialogs.size();
    dialogs.emplace_back();
    dialogs[index].pollList = true;
    // Kept across every refresh and handed to NewListLines each time, starting at -1.
    std::int32_t lastListed = -1;
    auto refresh = [&] {
        for (std::string& line : scan.NewListLines(lastListed)) {
            dialogs[index].listLines.push_back(std::move(line));
        }
    };
    ModalLoop loop(scan, shared_, patience_);
    for (;;) {
        const std::optional<ScanMessage> message = loop.Next();
        if (!message) {
            dialogs[index].timedOut = true;
            break;
        }
        // Unlike the progress dialog, Done does not end the loop at once: the list is refreshed
        // and the pending action runs before the script acts.
        if (message->kind == ScanMessage::Kind::Done) {
            dialogs[index].sawDone = true;
        } else {
            dialogs[index].texts.push_back(message->text);
        }
        refresh();
        if (duringDialog_) {
            std::exchange(duringDialog_, nullptr)();
        }
        // actAfterTexts 0 means act only on Done; with 3, the third recorded text triggers the
        // action even while the scan runs.
        const bool act =
            dialogs[index].sawDone ||
            (script.actAfterTexts > 0 && dialogs[index].texts.size() >= script.actAfterTexts);
        if (!act) {
            continue;
        }
        dialogs[index].scanFinishedAtClose = scan.finished();
        // Returns no choice without calling StopScan.
        if (script.closeWhileScanning) {
            return {};
        }
        // The stop is pressed only if Done has not come, and the list is refreshed once more to
        // take any lines that arrived meanwhile.
        if (!dialogs[index].sawDone) {
            scan.StopScan();
            refresh();
        }
        return {script.line, script.connect};
    }
    // Reached only when the loop timed out.
    dialogs[index].scanFinishedAtClose = scan.finished();
    return {};
}

// Waits until the run finishes or patience_ runs out, dispatching main-window messages meanwhile.
// With a scripted stop at 50, stopRequested is set once percent reads 50 or more, and again on
// every pass until the run ends.
void ScriptedConnectionUi::RunDownloadDialog(DownloadRun& run, const std::string& device) {
    downloadDevices.push_back(device);
    // Taken with exchange so the stop applies to this download only; later ones wait for the end.
    const std::optional<std::int32_t> stopAt = std::exchange(downloadStopAt_, std::nullopt);
    const auto deadline = std::chrono::steady_clock::now() + patience_;
    while (run.finished.load() == 0 && std::chrono::steady_clock::now() < deadline) {
        if (stopAt && run.percent.load() >= *stopAt) {
            run.stopRequested.store(1);
        }
        // Sleeps only when nothing was dispatched, so a backlog of main-window messages is drained
        // without pauses.
        if (!shared_.DispatchPendingMessage()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

}  // namespace kvx::test
