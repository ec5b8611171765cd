#pragma once

#include "page.h"
#include "trend_chart.h"

namespace kvx {

struct AppContext;

// Process variables page (template 132): live values, the five-minute trend
// and the communication statistics.
class CDlgProcess : public Page {
  public:
    // The page needs nothing of the world: the main window and the parameter
    // code fill it. The context is taken as every page takes it.
    explicit CDlgProcess(AppContext* context = nullptr, QWidget* parent = nullptr);

    TrendChart& chart() { return *chart_; }

    // Appends the values of the value edits to the trend at the current time;
    // an edit whose text is not a number plots 0.
    void UpdateTrend();
    void UpdateTrend(const QDateTime& now);
    void ClearTrend();
    void ResetStatistics(int pollAddress);

  private:
    TrendChart* chart_;
};

}  // namespace kvx
