#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "session/main_window_link.h"

namespace kvx {

class MainWindow;

// The main window as the layers below the user interface reach it. Calls from
// a background thread are carried to the user-interface thread: log lines,
// control messages and control reads wait there until done (blocking-queued),
// worker events are posted and return at once. On the user-interface thread
// itself the waiting calls run directly, since a blocking call to one's own
// thread would never return.
class QtMainWindowLink final : public MainWindowLink {
  public:
    explicit QtMainWindowLink(MainWindow& window) : window_(window) {}

    void LogLine(const std::string& text) override;
    void PostWorkerEvent(std::int32_t argument, std::int32_t code) override;
    void SetPageControlText(int group, int controlId, ControlMessage message,
                            const std::string& text) override;
    void SetPageControlItems(int group, int controlId,
                             std::span<const std::string_view> items) override;
    std::optional<std::string> PageControlText(int group, int controlId) override;
    // Runs the user-interface thread's event loop once, without waiting.
    bool DispatchPendingMessage() override;

  private:
    MainWindow& window_;
};

}  // namespace kvx
