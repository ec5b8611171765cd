#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "session/main_window_link.h"

namespace kvx {

// One control of a page as the headless window keeps it.
struct ControlState {
    std::string text;
    std::vector<std::string> items;
    int selected = -1;  // index into items, -1: no selection

    friend bool operator==(const ControlState&, const ControlState&) = default;
};

struct WorkerEventRecord {
    std::int32_t argument = 0;
    std::int32_t code = 0;

    friend bool operator==(const WorkerEventRecord&, const WorkerEventRecord&) = default;
};

// What reached the window, in the order it arrived.
struct JournalEntry {
    enum class Kind { LogLine, WorkerEvent };

    Kind kind = Kind::LogLine;
    std::string text;         // LogLine
    WorkerEventRecord event;  // WorkerEvent

    friend bool operator==(const JournalEntry&, const JournalEntry&) = default;
};

// A main window without a screen: an in-memory table of controls per page, a
// record of log lines and worker events. Tests type into it and read from it;
// a command-line front end can print what it records. Every member may be
// called from any thread.
//
// Delivery decides how calls from threads other than the one that built the
// window (its owner, the user-interface thread) are handled:
//  - Immediate: every call takes effect at once;
//  - OnOwnerThread: LogLine, SetPageControlText and PageControlText from
//    another thread wait, as with a real window, until the owner thread runs
//    DispatchPendingMessage. Tests use it to prove that a waiting
//    user-interface thread keeps dispatching. Posted events take effect at
//    once in both modes. The window must outlive every thread that may
//    still be waiting on it.
class HeadlessMainWindow : public MainWindowLink {
  public:
    enum class Delivery { Immediate, OnOwnerThread };

    explicit HeadlessMainWindow(Delivery delivery = Delivery::Immediate);

    void LogLine(const std::string& text) override;
    void PostWorkerEvent(std::int32_t argument, std::int32_t code) override;
    void SetPageControlText(int group, int controlId, ControlMessage message,
                            const std::string& text) override;
    void SetPageControlItems(int group, int controlId,
                             std::span<const std::string_view> items) override;
    std::optional<std::string> PageControlText(int group, int controlId) override;
    bool DispatchPendingMessage() override;

    // Creates an empty control (no text, no items, no selection) unless the
    // page has one with that id already.
    void AddControl(PageId page, int controlId);
    // As the user typing into an edit box: replaces the text. false when the
    // control does not exist.
    bool TypeText(PageId page, int controlId, const std::string& text);
    // As the user picking an item (-1: none); the text becomes the item's.
    // false when the control does not exist or has no such item.
    bool SelectItem(PageId page, int controlId, int index);
    std::optional<ControlState> Control(PageId page, int controlId) const;
    // Empties every control as ResetContent does, leaving it as AddControl
    // made it: a test world is put back as built between runs.
    void ClearControls();

    std::vector<std::string> LogLines() const;
    std::vector<WorkerEventRecord> Events() const;
    std::vector<JournalEntry> Journal() const;
    void ClearJournal();

  private:
    using Controls = std::map<int, ControlState>;

    // Runs `action` under the lock, on the owner thread when delivery asks.
    // A template: the immediate path, taken for nearly every call, builds no
    // std::function; a queued action's references stay valid, since the
    // caller waits until it ran.
    template <typename Action>
    void Deliver(Action&& action) {
        std::unique_lock lock(mutex_);
        if (delivery_ == Delivery::Immediate || std::this_thread::get_id() == owner_) {
            action();
            return;
        }
        pending_.emplace_back(std::forward<Action>(action));
        const std::uint64_t ticket = ++queuedCount_;
        delivered_.wait(lock, [&] { return deliveredCount_ >= ticket; });
    }
    Controls* PageControls(PageId page);  // nullptr for a value outside PageId
    ControlState* Find(PageId page, int controlId);
    const ControlState* Find(PageId page, int controlId) const;
    static void Apply(ControlState& control, ControlMessage message, const std::string& text);

    const Delivery delivery_;
    const std::thread::id owner_;

    mutable std::mutex mutex_;
    std::condition_variable delivered_;
    std::deque<std::function<void()>> pending_;
    std::uint64_t queuedCount_ = 0;
    std::uint64_t deliveredCount_ = 0;

    std::array<Controls, kPageCount> pages_;
    std::vector<JournalEntry> journal_;
};

}  // namespace kvx
