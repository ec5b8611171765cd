#pragma once

#include <cstdint>

namespace kvx {

// Message numbers of the window protocol between the background threads and
// the windows of the user-interface thread. The numbers stay those of the
// original message protocol so that traces and the Qt side read alike.

// A text for the main window's log list; the sender waits until it is shown.
inline constexpr std::uint32_t WM_LOG_LINE = 1124;  // WM_USER + 100
// Posted to the main window: wParam the argument, lParam one of the EV_ codes.
inline constexpr std::uint32_t WM_WORKER_EVENT = 2027;  // WM_USER + 1003
// Posted by the scan thread to its dialog: the scan has ended.
inline constexpr std::uint32_t WM_SCAN_DONE = 2025;  // WM_USER + 1001
// Posted by the scan thread to its dialog: a progress text.
inline constexpr std::uint32_t WM_SCAN_TEXT = 2026;  // WM_USER + 1002

// Event codes of WM_WORKER_EVENT, with the argument each one carries.
inline constexpr std::int32_t EV_GROUP_WRITTEN = 1;          // the group written
inline constexpr std::int32_t EV_STATISTICS = 2;             // -1, ignored
inline constexpr std::int32_t EV_VALUES_REFRESHED = 3;       // kRefreshShown or a poll's
inline constexpr std::int32_t EV_GROUP_READ = 4;             // the group read
inline constexpr std::int32_t EV_PROGRESS = 5;               // position 0..100
inline constexpr std::int32_t EV_FOLLOW_UP_READ = 6;         // the follow-up's action code
inline constexpr std::int32_t EV_CONNECTION_READY = 7;       // 0
inline constexpr std::int32_t EV_CONNECTION_ENDED = 8;       // 0, once the download has finished
inline constexpr std::int32_t EV_LOOP_CURRENT_FIXED = 9;     // 1 fixed, 0 back to normal
inline constexpr std::int32_t EV_POLL_ADDRESS_CHANGED = 10;  // the connected device's new address

// The field device status bit that says the device drives a fixed loop
// current instead of following its PV.
inline constexpr std::uint8_t kLoopCurrentFixedBit = 0x08;

// EV_VALUES_REFRESHED's argument. A loaded file refreshes the controls as
// shown: kRefreshShown. A poll of the worker sends kRefreshPolled with bit n
// set for the n-th row of the process values' group (in table order) that
// this poll read; the others show what an earlier poll read.
inline constexpr std::int32_t kRefreshShown = 1;
inline constexpr std::int32_t kRefreshPolled = std::int32_t{1} << 30;

// What SetPageControlText asks of a page control. The values are the window
// messages of the controls; SelectExact is the application's own message.
enum class ControlMessage : std::uint32_t {
    SetText = 0x000C,       // replace the control's text
    AddString = 0x0143,     // append an item to the control's list
    ResetContent = 0x014B,  // empty the list, the selection and the text
    SelectExact = 1225,     // WM_USER + 201: select the item whose text is exactly the text
};

}  // namespace kvx
