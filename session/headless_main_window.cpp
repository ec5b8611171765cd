/*
 * Keeps a screenless main window: one std::map of controls per page, indexed by PageId, and one
 * journal of log lines and worker events in arrival order. Window-like calls (LogLine, control
 * text and items) go through Deliver, which either runs at once or queues the action for the owner
 * thread and blocks until DispatchPendingMessage runs it. Test-side calls (AddControl, TypeText,
 * SelectItem, Control, the journal readers) lock the mutex directly and never queue.
 */
#include "session/headless_main_window.h"

#include <algorithm>
#include <cstddef>

namespace kvx {

HeadlessMainWindow::HeadlessMainWindow(Delivery delivery)
    : delivery_(delivery), owner_(std::this_thread::get_id()) {}

// Only the owner thread drains the queue, one action per call. Tickets follow queue order, so
// raising deliveredCount_ to N releases the caller holding ticket N.
bool HeadlessMainWindow::DispatchPendingMessage() {
    if (std::this_thread::get_id() != owner_) {
        return false;
    }
    std::lock_guard lock(mutex_);
    if (pending_.empty()) {
        return false;
    }
    // The action runs under the mutex, so it must not call back into the window.
    pending_.front()();
    pending_.pop_front();
    ++deliveredCount_;
    delivered_.notify_all();
    return true;
}

void HeadlessMainWindow::LogLine(const std::string& text) {
    Deliver([&] { journal_.push_back({JournalEntry::Kind::LogLine, text, {}}); });
}

void HeadlessMainWindow::PostWorkerEvent(std::int32_t argument, std::int32_t code) {
    // Bypasses Deliver, so a worker posting an event never waits for the owner thread; the entry
    // still keeps its place in the journal.
    std::lock_guard lock(mutex_);
    journal_.push_back({JournalEntry::Kind::WorkerEvent, {}, {argument, code}});
}

void HeadlessMainWindow::SetPageControlText(int group, int controlId, ControlMessage message,
                                            const std::string& text) {
    Deliver([&] {
        // PageOfGroup sends groups 9..15 to the gateway page; an unknown control id makes the call
        // a no-op.
        if (ControlState* control = Find(PageOfGroup(group), controlId)) {
            Apply(*control, message, text);
        }
    });
}

void HeadlessMainWindow::SetPageControlItems(int group, int controlId,
                                             std::span<const std::string_view> items) {
    Deliver([&] {
        if (ControlState* control = Find(PageOfGroup(group), controlId)) {
            Apply(*control, ControlMessage::ResetContent, {});
            control->items.assign(items.begin(), items.end());
        }
    });
}

std::optional<std::string> HeadlessMainWindow::PageControlText(int group, int controlId) {
    std::optional<std::string> text;
    // Also goes through Deliver, so a queued read sees the writes queued before it; text stays
    // nullopt for a missing control.
    Deliver([&] {
        if (const ControlState* control = Find(PageOfGroup(group), controlId)) {
            text = control->text;
        }
    });
    return text;
}

void HeadlessMainWindow::Apply(ControlState& control, ControlMessage message,
                               const std::string& text) {
    switch (message) {
        case ControlMessage::SetText:
            control.text = text;
            return;
        case ControlMessage::AddString:
            control.items.push_back(text);
            return;
        case ControlMessage::ResetContent:
            control.items.clear();
            control.selected = -1;
            control.text.clear();
            return;
        // The first exactly equal item wins: with items {"mA","V"}, "V" selects index 1 and sets
        // the text to "V", while "v" clears both.
        case ControlMessage::SelectExact: {
            const auto found = std::find(control.items.begin(), control.items.end(), text);
            const bool match = found != control.items.end();
            control.selected = match ? static_cast<int>(found - control.items.begin()) : -1;
            control.text = match ? *found : std::string();
            return;
        }
    }
}

void HeadlessMainWindow::AddControl(PageId page, int controlId) {
    std::lock_guard lock(mutex_);
    if (Controls* controls = PageControls(page)) {
        // try_emplace keeps an existing control's text, items and selection.
        controls->try_emplace(controlId);
    }
}

bool HeadlessMainWindow::TypeText(PageId page, int controlId, const std::string& text) {
    std::lock_guard lock(mutex_);
    ControlState* control = Find(page, controlId);
    if (control == nullptr) {
        return false;
    }
    // Only the text changes; items and selection are kept.
    control->text = text;
    return true;
}

bool HeadlessMainWindow::SelectItem(PageId page, int controlId, int index) {
    std::lock_guard lock(mutex_);
    ControlState* control = Find(page, controlId);
    // -1 clears the selection; an index past the last item leaves the control unchanged.
    if (control == nullptr || index < -1 || index >= static_cast<int>(control->items.size())) {
        return false;
    }
    control->selected = index;
    control->text = index < 0 ? std::string() : control->items[static_cast<std::size_t>(index)];
    return true;
}

std::optional<ControlState> HeadlessMainWindow::Control(PageId page, int controlId) const {
    std::lock_guard lock(mutex_);
    if (const ControlState* control = Find(page, controlId)) {
        return *control;
    }
    return std::nullopt;
}

HeadlessMainWindow::Controls* HeadlessMainWindow::PageControls(PageId page) {
    // An int outside PageId's range gives nullptr rather than indexing past pages_.
    const auto index = static_cast<std::size_t>(page);
    return index < pages_.size() ? &pages_[index] : nullptr;
}

ControlState* HeadlessMainWindow::Find(PageId page, int controlId) {
    Controls* controls = PageControls(page);
    if (controls == nullptr) {
        return nullptr;
    }
    const auto found = controls->find(controlId);
    return found == controls->end() ? nullptr : &found->second;
}

const ControlState* HeadlessMainWindow::Find(PageId page, int controlId) const {
    return const_cast<HeadlessMainWindow*>(this)->Find(page, controlId);
}

// The controls stay, only their content goes; the journal is untouched.
void HeadlessMainWindow::ClearControls() {
    std::lock_guard lock(mutex_);
    for (Controls& controls : pages_) {
        for (auto& [controlId, control] : controls) {
            Apply(control, ControlMessage::ResetContent, {});
        }
    }
}

std::vector<std::string> HeadlessMainWindow::LogLines() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> lines;
    for (const JournalEntry& entry : journal_) {
        if (entry.kind == JournalEntry::Kind::LogLine) {
            lines.push_back(entry.text);
        }
    }
    return lines;
}

std::vector<WorkerEventRecord> HeadlessMainWindow::Events() const {
    std::lock_guard lock(mutex_);
    std::vector<WorkerEventRecord> events;
    for (const JournalEntry& entry : journal_) {
        if (entry.kind == JournalEntry::Kind::WorkerEvent) {
            events.push_back(entry.event);
        }
    }
    return events;
}

// Returns a copy taken under the lock, which the caller can read while other threads keep
// appending.
std::vector<JournalEntry> HeadlessMainWindow::Journal() const {
    std::lock_guard lock(mutex_);
    return journal_;
}

void HeadlessMainWindow::ClearJournal() {
    std::lock_guard lock(mutex_);
    journal_.clear();
}

}  // namespace kvx
