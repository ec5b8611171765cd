#pragma once

#include <QDateTime>
#include <array>
#include <cstdint>

#include "session/window_messages.h"
#include "ui/pages/page.h"
#include "ui/trend/trend_chart.h"

class QGroupBox;

namespace kvx {

struct AppContext;

// Process variables page (template 132): live values, the five-minute trend
// and the communication statistics.
class ProcessPage : public Page {
  public:
    // Polled refreshes in a row that brought no value before the statistics
    // say the communication is interrupted.
    static constexpr int kInterruptedAfter = 2;

    // The page needs nothing of the world: the main window and the parameter
    // code fill it. The context is taken as every page takes it.
    explicit ProcessPage(AppContext* context = nullptr, QWidget* parent = nullptr);

    TrendChart& chart() { return *chart_; }

    // Appends the values of the value edits to the trend at the current time;
    // an edit whose text is not a number plots 0. `refresh` is the argument
    // of EV_VALUES_REFRESHED: after a poll of the worker, a value that poll
    // did not read leaves a gap instead, and polls in a row that read
    // nothing mark the statistics "通讯中断". Each series takes its unit from
    // its label.
    void UpdateTrend(std::int32_t refresh = kRefreshShown);
    void UpdateTrend(const QDateTime& now, std::int32_t refresh = kRefreshShown);
    void ClearTrend();
    void ResetStatistics(int pollAddress);
    // The connected device moved to another poll address; the counts go on.
    void ShowPollAddress(int pollAddress);
    bool ShowsInterruption() const { return silentRefreshes_ >= kInterruptedAfter; }
    // A value edit whose value the last poll did not read: greyed, its
    // tooltip naming the time of the value shown.
    bool ShowsStale(int valueEdit) const;

  private:
    void ShowInterruption();
    // Marks a value edit as current (read now) or as not current.
    void ShowFreshness(std::size_t value, bool read, const QDateTime& now);

    // The value edits a poll refreshes, and when each was last read.
    struct PolledValue {
        int edit;
        QDateTime lastRead;
        bool stale = false;
    };
    std::array<PolledValue, 6> polled_;
    TrendChart* chart_;
    QGroupBox* statistics_;
    int silentRefreshes_ = 0;
};

}  // namespace kvx
