#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "comm/connection_ui.h"
#include "session/shared_state.h"

namespace kvx::test {

// The scan dialogs and the main window's connection state, played from a
// script on the test's thread. A dialog's modal loop takes the session's
// messages, dispatches the main window's pending messages and acts when its
// script says so; it gives up after a while so that a broken scan fails the
// test instead of hanging it.
class ScriptedConnectionUi : public ConnectionUi {
  public:
    struct ProgressScript {
        enum class Close {
            OnDone,  // by the scan's completion
            Cancel,  // "取消" once `afterTexts` texts have come
            Escape,  // Esc (no cancel flag) once `afterTexts` texts have come
        };
        Close close = Close::OnDone;
        std::size_t afterTexts = 1;
        // The dialog's window appears only after the scan thread has ended.
        bool openAfterScanEnds = false;
    };

    struct PollListScript {
        // 0: wait for the end of the scan; n: act once n texts have come,
        // "停止扫描" (or Esc with closeWhileScanning).
        std::size_t actAfterTexts = 0;
        bool closeWhileScanning = false;
        bool connect = true;  // "连接", else "取消"
        std::int32_t line = 0;
    };

    // What one dialog saw and how it ended.
    struct DialogRecord {
        bool pollList = false;
        std::vector<std::string> texts;
        std::vector<std::string> listLines;
        bool sawDone = false;
        bool scanFinishedAtClose = false;
        bool timedOut = false;
    };

    // A dialog gives up after `patience`.
    explicit ScriptedConnectionUi(SharedState& shared,
                                  std::chrono::seconds patience = std::chrono::seconds(10))
        : shared_(shared), patience_(patience) {}

    // Scripts for the next dialogs; without one a dialog waits for the end of
    // the scan and connects to the first line.
    void ScriptProgress(ProgressScript script) { progressScripts_.push_back(script); }
    void ScriptPollList(PollListScript script) { pollListScripts_.push_back(script); }
    // Runs once inside the next dialog, after its first text: what the user
    // could do in the main window meanwhile.
    void DuringNextDialog(std::function<void()> action) { duringDialog_ = std::move(action); }

    // The next download dialog presses "停止" once the run's progress has
    // reached `percent`; without it a download dialog waits for the end.
    void ScriptDownloadStop(std::int32_t percent) { downloadStopAt_ = percent; }

    bool RunProgressDialog(ScanSession& scan) override;
    void RunDownloadDialog(DownloadRun& run, const std::string& device) override;
    PollListChoice RunPollListDialog(ScanSession& scan) override;
    void SetWaitCursor(bool on) override { waitCursor.push_back(on); }
    void UpdateConnectionState() override { ++connectionStateUpdates; }
    void ShowNewConnection(std::int32_t pollAddress) override {
        shownAddresses.push_back(pollAddress);
    }

    std::vector<DialogRecord> dialogs;
    std::vector<bool> waitCursor;
    int connectionStateUpdates = 0;
    std::vector<std::int32_t> shownAddresses;
    // The device each download dialog named.
    std::vector<std::string> downloadDevices;

  private:
    SharedState& shared_;
    const std::chrono::seconds patience_;
    std::deque<ProgressScript> progressScripts_;
    std::deque<PollListScript> pollListScripts_;
    std::function<void()> duringDialog_;
    std::optional<std::int32_t> downloadStopAt_;
};

}  // namespace kvx::test
