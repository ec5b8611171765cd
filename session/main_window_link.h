#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "session/window_messages.h"

namespace kvx {

// The four tab pages of the main window that show parameter groups.
enum class PageId : int {
    BasicSettings = 0,
    Configuration = 1,
    ProcessVariables = 2,
    GatewaySettings = 3,
};
inline constexpr int kPageCount = 4;

// The page that owns a parameter group: 0, 1 and 2 have pages of their own;
// the gateway's Modbus settings (9), its device variables (10..15) and any
// other group belong to the gateway settings page.
constexpr PageId PageOfGroup(int group) {
    switch (group) {
        case 0:
            return PageId::BasicSettings;
        case 1:
            return PageId::Configuration;
        case 2:
            return PageId::ProcessVariables;
        default:
            return PageId::GatewaySettings;
    }
}

// Everything the layers below the user interface say to the main window.
// The Qt main window implements it, HeadlessMainWindow serves the tests and
// the command line. Background threads call it; the implementation delivers
// to the user-interface thread. Callers normally go through SharedState,
// which does nothing while no main window is attached.
class MainWindowLink {
  public:
    virtual ~MainWindowLink() = default;

    // Adds a line to the log list and returns once it is shown. From a
    // background thread this waits for the user-interface thread, which
    // therefore waits for background threads only while dispatching messages.
    virtual void LogLine(const std::string& text) = 0;
    // Posts WM_WORKER_EVENT (wParam argument, lParam code) and returns at once.
    virtual void PostWorkerEvent(std::int32_t argument, std::int32_t code) = 0;
    // Applies a control message to the control `controlId` of the page owning
    // `group` (PageOfGroup). Nothing happens when the page or control does not
    // exist. SelectExact selects the first item whose text equals `text`
    // exactly and clears the selection when no item does; the others use
    // `text` as their message says (ResetContent ignores it). Waits for the
    // user-interface thread like LogLine.
    virtual void SetPageControlText(int group, int controlId, ControlMessage message,
                                    const std::string& text) = 0;
    // Gives the list of that control exactly these items, with nothing
    // selected, as ResetContent and an AddString for each item would, in one
    // delivery: a unit list has up to a few hundred items, and each message
    // from a background thread waits for the user-interface thread.
    virtual void SetPageControlItems(int group, int controlId,
                                     std::span<const std::string_view> items) = 0;
    // The text of a page control (what the user typed or selected);
    // nullopt when the page or the control does not exist.
    virtual std::optional<std::string> PageControlText(int group, int controlId) = 0;
    // Dispatches one pending message of the calling thread; false when none
    // was pending. Only the user-interface thread has messages to dispatch.
    // An implementation that shows a wait cursor keeps showing it.
    virtual bool DispatchPendingMessage() = 0;
};

}  // namespace kvx
