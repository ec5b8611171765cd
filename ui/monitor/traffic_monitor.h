#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "comm/frame_log.h"
#include "comm/trace_file.h"
#include "model/frame_text.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;

namespace kvx {

class UserPrompts;
class MonitorRows;
class MonitorFilter;

// One frame as the monitor shows it, decoded once when it arrives.
struct MonitorRow {
    std::uint64_t timeMs = 0;
    FrameDirection direction = FrameDirection::Request;
    FrameFailure failure = FrameFailure::None;
    std::uint8_t deviceRevision = 0;
    std::vector<std::uint8_t> bytes;
    FrameDescription description;
};

// What the monitor takes from the window it belongs to.
struct MonitorHost {
    // The port the window's list shows, for a saved trace's header.
    std::function<std::string()> portName;
    // The file name a save proposes: "通讯记录_PT-101_2026-12-13".
    std::function<std::string()> traceName;
    // A line for the window's log list.
    std::function<void(const std::string&)> logLine;
};

// 通讯监视: every frame on the line, live from the session's frame log, one
// row each, decoded; failed and refused rows stand out. Filters by command
// and by failures, pauses, clears, copies rows and saves them as a trace; a
// saved trace opens for reading. Keeps the last FrameLog::kDefaultCapacity
// rows. Non-modal: the worker, a scan, a procedure or a download runs on.
class TrafficMonitor : public QDialog {
  public:
    TrafficMonitor(FrameLog& log, UserPrompts& prompts, MonitorHost host,
                   QWidget* parent = nullptr);
    ~TrafficMonitor() override;

    // Takes what the log was told since the last look (the timer does this
    // while shown and not paused).
    void Refresh();
    // The rows the filters let through, oldest first.
    std::vector<MonitorRow> ShownRows() const;
    std::size_t rowCount() const;

    void SetCommandFilter(const QString& text);
    void SetFailuresOnly(bool on);
    void SetPaused(bool paused);
    void Clear();
    // The rows kept, as a trace file; false with the reason on a refusal.
    bool SaveTrace(const std::string& path, std::string& error) const;
    // Shows a trace file's frames instead of the live ones (pauses).
    bool OpenTrace(const std::string& path, std::string& error);

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void SetColumnWidths();
    void CopySelection();
    void OnSave();
    void OnOpen();
    void UpdateSummary();

    FrameLog& log_;
    UserPrompts& prompts_;
    MonitorHost host_;
    std::uint64_t lastSequence_ = 0;
    // The session's first frame seen: the time column counts from it.
    std::optional<std::uint64_t> originMs_;
    bool paused_ = false;

    MonitorRows* rows_;
    MonitorFilter* filter_;
    QTableView* table_;
    QLineEdit* commandEdit_;
    QCheckBox* failuresOnly_;
    QPushButton* pauseButton_;
    QLabel* summary_;
    QTimer* timer_;
};

}  // namespace kvx
