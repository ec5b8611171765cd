#pragma once

#include <QDateTime>
#include <QString>
#include <QtCharts/QChartView>
#include <array>
#include <deque>
#include <vector>

class QDateTimeAxis;
class QLineSeries;
class QValueAxis;

namespace kvx {

// The trend of the process variables page: PV, SV, TV and QV on an
// automatic left axis, the loop current on a fixed 0 to 22 mA right axis,
// over a date-time axis that shows the last five minutes. Each vertical axis
// names the units of its visible series.
class TrendChart : public QChartView {
  public:
    static constexpr int kSeriesCount = 5;
    static constexpr int kCurrentSeries = 4;  // the loop current, on the right axis
    static constexpr qint64 kWindowMs = 5 * 60 * 1000;

    struct Sample {
        qint64 timeMs;  // milliseconds since the epoch, as the date-time axis counts
        // NaN: the value was not read for this sample.
        std::array<double, kSeriesCount> values;
    };

    // The bottom axis spans the five minutes from now until the first sample.
    TrendChart(const QFont& font, const QDateTime& now, QWidget* parent = nullptr);

    // Drops the samples older than five minutes before now and appends the
    // values (in series order: PV, SV, TV, QV, loop current). A value that
    // is NaN was not read: its line breaks there instead of carrying the
    // last value on. On the screen the bottom axis moves to the five minutes
    // up to now and the visible series are redrawn at once. Redrawing costs
    // more the longer the trend, so a chart that cannot be seen (another page
    // is open) or a series that is switched off catches up only when it is
    // shown.
    void appendSample(const QDateTime& now, const std::array<double, kSeriesCount>& values);
    // Forgets the samples; the picture stays until the next sample.
    void clearSamples();

    // The unit the series' values come in, named on its axis. A series whose
    // unit changes starts anew: its values in the former unit are dropped
    // (42 kPa must not run on as 0.042 MPa in one line).
    void setSeriesUnit(int index, const QString& unit);
    QString seriesUnit(int index) const;

    // A series shown again is first brought up to the samples.
    void setSeriesVisible(int index, bool visible);
    bool isSeriesVisible(int index) const;

    const std::deque<Sample>& samples() const { return samples_; }
    // The series of the legend: it draws the first unbroken run of values.
    QLineSeries* series(int index) const;
    // Every line the series is drawn with, the legend's first: one per
    // unbroken run of values; lines left over from longer breaks are empty.
    std::vector<QLineSeries*> seriesLines(int index) const;
    QDateTimeAxis* timeAxis() const { return timeAxis_; }
    QValueAxis* valueAxis() const { return valueAxis_; }
    QValueAxis* currentAxis() const { return currentAxis_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // The axes and the visible series from the samples.
    void redraw();
    void redrawSeries(int index);
    // A further line for a run of the series, drawn alike and kept out of the legend.
    QLineSeries* addRunLine(int index);
    void fitValueAxis();
    void nameAxes();

    std::deque<Sample> samples_;
    // Samples came while the chart could not be seen.
    bool redrawPending_ = false;
    // The series has not drawn the latest samples.
    std::array<bool, kSeriesCount> seriesBehind_{};
    std::array<QLineSeries*, kSeriesCount> series_{};
    // The lines of the runs after the first, per series.
    std::array<std::vector<QLineSeries*>, kSeriesCount> runLines_{};
    std::array<QString, kSeriesCount> units_{};
    QDateTimeAxis* timeAxis_;
    QValueAxis* valueAxis_;
    QValueAxis* currentAxis_;
};

}  // namespace kvx
