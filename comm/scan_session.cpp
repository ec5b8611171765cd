/*
 * Carries one scan's messages from the scan thread to its dialog and turns the shared scan state
 * into list lines. Posting appends under the mutex and then calls the wake-up. TakeMessages moves
 * the whole queue out and empties it, so each message is handed over once. SetWakeUp fires at once
 * if messages are already waiting. StopScan raises the stop flag before it waits on scanFinished.
 */
#include "comm/scan_session.h"

#include <cstdio>
#include <utility>

namespace kvx {

std::string PollListLine(std::int32_t address, const std::string& tag) {
    char number[16];
    // "%02d" pads to two digits: address 3 gives "03" and 12 stays "12"; 16 bytes hold any int.
    std::snprintf(number, sizeof number, "%02d", static_cast<int>(address));
    return std::string("地址：") + number + "    位号：" + tag;
}

void ScanSession::PostText(std::string text) {
    Post({ScanMessage::Kind::Text, std::move(text)});
}

void ScanSession::PostDone() {
    Post({ScanMessage::Kind::Done, {}});
}

// The wake-up runs under the lock, so that once SetWakeUp(nullptr) returns no
// call to the old one is still under way.
void ScanSession::Post(ScanMessage message) {
    std::lock_guard lock(mutex_);
    messages_.push_back(std::move(message));
    if (wakeUp_) {
        wakeUp_();
    }
}

std::vector<ScanMessage> ScanSession::TakeMessages() {
    std::lock_guard lock(mutex_);
    std::vector<ScanMessage> taken(std::make_move_iterator(messages_.begin()),
                                   std::make_move_iterator(messages_.end()));
    messages_.clear();
    return taken;
}

void ScanSession::SetWakeUp(std::function<void()> wakeUp) {
    std::lock_guard lock(mutex_);
    wakeUp_ = std::move(wakeUp);
    if (wakeUp_ && !messages_.empty()) {
        wakeUp_();
    }
}

void ScanSession::StopScan() {
    state_.scanStopRequested.store(1);
    shared_.WaitWithMessages(state_.scanFinished);
}

std::vector<std::string> ScanSession::NewListLines(std::int32_t& lastListed) const {
    std::vector<std::string> lines;
    for (std::int32_t address = 0; address < static_cast<std::int32_t>(kPollAddressCount);
         ++address) {
        // Addresses at or below lastListed are skipped, so repeated refreshes add each device
        // once: with lastListed -1 and finds at 2 and 5, two lines come back and lastListed
        // becomes 5.
        if (state_.IsFound(address) && address > lastListed) {
            lines.push_back(PollListLine(address, state_.TagAt(address)));
            lastListed = address;
        }
    }
    return lines;
}

}  // namespace kvx
