#pragma once

#include "page.h"
#include "trend_chart.h"

namespace kvx {

struct AppContext;

// Process variables page (template 132): live values, the five-minute trend
// and the communication statistics.
class CDlgProcess : public Page {
  public:
    // context is null only for a page shown without a world (layout tests).
    explicit CDlgProcess(AppContext* context = nullptr, QWidget* parent = nullptr);

    TrendChart& chart() { return *chart_; }

    // Appends the values of the value edits to the trend at the current time;
    // an edit whose text is not a number plots 0.
    void UpdateTrend();
    void UpdateTrend(const QDateTime& now);
    void ClearTrend();
    void ResetStatistics(int pollAddress);

  private:
    AppContext* context_;
    TrendChart* chart_;
};

}  // namespace kvx
