#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "comm/scan_state.h"
#include "session/shared_state.h"

namespace kvx {

// A message of the scan thread to its dialog.
struct ScanMessage {
    enum class Kind {
        Text,  // WM_SCAN_TEXT: a progress text for the dialog's static text
        Done,  // WM_SCAN_DONE: the scan went through all its addresses
    };

    Kind kind = Kind::Text;
    std::string text;  // Text only

    friend bool operator==(const ScanMessage&, const ScanMessage&) = default;
};

// The line of the scan list for a device found: address and tag.
std::string PollListLine(std::int32_t address, const std::string& tag);

// One scan as its dialog sees it. The scan thread posts its messages here;
// they are kept until the dialog takes them, so a scan that ends before the
// dialog's window exists still reaches the dialog with every text and its
// completion, and each text is the dialog's own copy.
class ScanSession {
  public:
    ScanSession(ScanState& state, SharedState& shared) : state_(state), shared_(shared) {}
    ScanSession(const ScanSession&) = delete;
    ScanSession& operator=(const ScanSession&) = delete;

    // Scan thread.
    void PostText(std::string text);
    void PostDone();

    // Dialog, on the user-interface thread.

    // The messages posted since the last call, oldest first.
    std::vector<ScanMessage> TakeMessages();
    // Called on the posting thread after each message, and at once when
    // messages are waiting. It must return at once, never wait for the
    // user-interface thread and never call back into the session: a Qt
    // dialog queues a call to itself. Pass nullptr before the dialog goes
    // away; once that returns it is not called any more.
    void SetWakeUp(std::function<void()> wakeUp);

    std::int32_t firstAddress() const { return state_.scanStart.load(); }
    std::int32_t lastAddress() const { return state_.scanEnd.load(); }
    // The scan thread has ended, by completion or by a stop.
    bool finished() const { return state_.scanFinished.load() != 0; }
    // "停止扫描" (and "连接" while the scan runs): asks the scan to stop before
    // its next address and returns once it has, dispatching messages.
    void StopScan();
    // The scan list refresh: the lines of the devices found above
    // `lastListed`, in address order; `lastListed` moves to the last of them.
    std::vector<std::string> NewListLines(std::int32_t& lastListed) const;

    const ScanState& state() const { return state_; }

  private:
    void Post(ScanMessage message);

    ScanState& state_;
    SharedState& shared_;
    std::mutex mutex_;
    std::deque<ScanMessage> messages_;
    std::function<void()> wakeUp_;
};

}  // namespace kvx
