#include "ui/trend/trend_chart.h"

#include <QGraphicsLayout>
#include <QList>
#include <QPointF>
#include <QStringList>
#include <QtCharts/QChart>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>

namespace kvx {
namespace {

struct SeriesRow {
    const char* name;
    bool initiallyVisible;
};

// Series order; the check boxes of the page start in the same states.
// clang-format off
constexpr SeriesRow kSeriesRows[TrendChart::kSeriesCount] = {
    {"第一变量", true},   // PV
    {"第二变量", false},  // SV
    {"第三变量", false},  // TV
    {"第四变量", false},  // QV
    {"电流",     true},   // loop current, on the right axis
};
// clang-format on

constexpr int kTickSeconds = 30;
constexpr double kCurrentAxisMaxMa = 22.0;
constexpr double kCurrentTickMa = 2.0;
// A line at the highest or lowest value of the left axis stays this share of
// the values' span off the plot's border.
constexpr double kValueMargin = 0.05;
// A lone value between two breaks is drawn as a dot of this size.
constexpr qreal kLoneValueDot = 5.0;

// The lines of a series' further runs draw as the series and stay out of
// the legend, which names the series once.
void HideFromLegend(QChart& chart, QLineSeries& line) {
    for (QLegendMarker* marker : chart.legend()->markers(&line)) {
        marker->setVisible(false);
    }
}

}  // namespace

TrendChart::TrendChart(const QFont& font, const QDateTime& now, QWidget* parent)
    // The view owns the chart it is built with; one given later would orphan its first.
    : QChartView(new QChart, parent),
      timeAxis_(new QDateTimeAxis),
      valueAxis_(new QValueAxis),
      currentAxis_(new QValueAxis) {
    QChart* chart = this->chart();
    chart->setFont(font);
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(2, 2, 2, 2));
    chart->layout()->setContentsMargins(0, 0, 0, 0);

    timeAxis_->setFormat(QStringLiteral("HH:mm:ss"));
    timeAxis_->setTickCount(static_cast<int>(kWindowMs / 1000 / kTickSeconds) + 1);
    timeAxis_->setRange(now, now.addMSecs(kWindowMs));
    valueAxis_->setGridLineVisible(false);
    currentAxis_->setRange(0.0, kCurrentAxisMaxMa);
    // A tick every 2 mA; the chart drops every label of a vertical axis whose
    // labels do not each get a line of height, so every other tick carries one.
    currentAxis_->setTickType(QValueAxis::TicksDynamic);
    currentAxis_->setTickAnchor(0.0);
    currentAxis_->setTickInterval(2 * kCurrentTickMa);
    currentAxis_->setMinorTickCount(1);
    currentAxis_->setLabelFormat(QStringLiteral("%.0f"));
    // Eleven time labels must fit side by side: the axes use a point less.
    QFont labelsFont = font;
    labelsFont.setPointSize(font.pointSize() - 1);
    for (QAbstractAxis* axis :
         {static_cast<QAbstractAxis*>(timeAxis_), static_cast<QAbstractAxis*>(valueAxis_),
          static_cast<QAbstractAxis*>(currentAxis_)}) {
        axis->setLabelsFont(labelsFont);
        axis->setTitleFont(labelsFont);
    }
    chart->addAxis(timeAxis_, Qt::AlignBottom);
    chart->addAxis(valueAxis_, Qt::AlignLeft);
    chart->addAxis(currentAxis_, Qt::AlignRight);

    for (int i = 0; i < kSeriesCount; ++i) {
        auto* line = new QLineSeries;
        line->setName(QString::fromUtf8(kSeriesRows[i].name));
        chart->addSeries(line);
        // Widen the pen the chart's theme gave the series, keeping its colour.
        QPen pen = line->pen();
        pen.setWidth(2);
        line->setPen(pen);
        line->setMarkerSize(kLoneValueDot);
        line->attachAxis(timeAxis_);
        line->attachAxis(i == kCurrentSeries ? currentAxis_ : valueAxis_);
        line->setVisible(kSeriesRows[i].initiallyVisible);
        series_[i] = line;
    }
    chart->legend()->setFont(font);
    chart->legend()->setContentsMargins(0, 0, 0, 0);
    chart->legend()->setVisible(true);
    setRenderHint(QPainter::Antialiasing);
}

QLineSeries* TrendChart::series(int index) const {
    return index >= 0 && index < kSeriesCount ? series_[index] : nullptr;
}

std::vector<QLineSeries*> TrendChart::seriesLines(int index) const {
    if (index < 0 || index >= kSeriesCount) {
        return {};
    }
    std::vector<QLineSeries*> lines{series_[index]};
    lines.insert(lines.end(), runLines_[index].begin(), runLines_[index].end());
    return lines;
}

void TrendChart::appendSample(const QDateTime& now,
                              const std::array<double, kSeriesCount>& values) {
    const qint64 nowMs = now.toMSecsSinceEpoch();
    const qint64 startMs = nowMs - kWindowMs;
    while (!samples_.empty() && samples_.front().timeMs < startMs) {
        samples_.pop_front();
    }
    samples_.push_back(Sample{nowMs, values});
    seriesBehind_.fill(true);
    if (!isVisible()) {
        redrawPending_ = true;
        return;
    }
    redraw();
}

void TrendChart::clearSamples() {
    samples_.clear();
}

void TrendChart::setSeriesUnit(int index, const QString& unit) {
    if (index < 0 || index >= kSeriesCount || units_[index] == unit) {
        return;
    }
    units_[index] = unit;
    for (Sample& sample : samples_) {
        sample.values[index] = std::numeric_limits<double>::quiet_NaN();
    }
    seriesBehind_[index] = true;
    nameAxes();
}

QString TrendChart::seriesUnit(int index) const {
    return index >= 0 && index < kSeriesCount ? units_[index] : QString();
}

void TrendChart::setSeriesVisible(int index, bool visible) {
    if (index < 0 || index >= kSeriesCount) {
        return;
    }
    if (visible && isVisible()) {
        redrawSeries(index);
    }
    for (QLineSeries* line : seriesLines(index)) {
        line->setVisible(visible);
    }
    // The legend shows a series' marker whenever the series is shown again.
    for (QLineSeries* line : runLines_[index]) {
        HideFromLegend(*chart(), *line);
    }
    fitValueAxis();
    nameAxes();
}

void TrendChart::showEvent(QShowEvent* event) {
    QChartView::showEvent(event);
    if (redrawPending_) {
        redrawPending_ = false;
        redraw();
    }
}

void TrendChart::redraw() {
    if (samples_.empty()) {
        return;
    }
    const qint64 nowMs = samples_.back().timeMs;
    timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(nowMs - kWindowMs),
                        QDateTime::fromMSecsSinceEpoch(nowMs));
    for (int k = 0; k < kSeriesCount; ++k) {
        if (series_[k]->isVisible()) {
            redrawSeries(k);
        }
    }
    fitValueAxis();
}

// Each unbroken run of values gets a line of its own, so that a value not
// read leaves a gap: the series' own line takes the first run, further lines
// the others, and lines left over from earlier breaks are emptied.
void TrendChart::redrawSeries(int index) {
    if (!seriesBehind_[index]) {
        return;
    }
    seriesBehind_[index] = false;
    std::size_t runs = 0;
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(samples_.size()));
    const auto drawRun = [&] {
        if (points.isEmpty()) {
            return;
        }
        QLineSeries* line = runs == 0                         ? series_[index]
                            : runs <= runLines_[index].size() ? runLines_[index][runs - 1]
                                                              : addRunLine(index);
        // A lone value has no line to show it.
        line->setPointsVisible(points.size() == 1);
        line->replace(points);
        points.clear();
        ++runs;
    };
    for (const Sample& sample : samples_) {
        const double value = sample.values[index];
        if (std::isnan(value)) {
            drawRun();
        } else {
            points.append(QPointF(static_cast<qreal>(sample.timeMs), value));
        }
    }
    drawRun();
    if (runs == 0 && series_[index]->count() > 0) {
        series_[index]->clear();
    }
    for (std::size_t i = runs == 0 ? 0 : runs - 1; i < runLines_[index].size(); ++i) {
        if (runLines_[index][i]->count() > 0) {
            runLines_[index][i]->clear();
        }
    }
}

QLineSeries* TrendChart::addRunLine(int index) {
    QLineSeries* first = series_[index];
    auto* line = new QLineSeries;
    chart()->addSeries(line);
    line->setPen(first->pen());
    line->setMarkerSize(first->markerSize());
    line->attachAxis(timeAxis_);
    line->attachAxis(index == kCurrentSeries ? currentAxis_ : valueAxis_);
    line->setVisible(first->isVisible());
    HideFromLegend(*chart(), *line);
    runLines_[index].push_back(line);
    return line;
}

bool TrendChart::isSeriesVisible(int index) const {
    return index >= 0 && index < kSeriesCount && series_[index]->isVisible();
}

// The left axis follows the visible series of the four variables, as an
// automatic axis does, with a margin so that no line runs along the plot's
// border; with nothing to show it keeps its range.
void TrendChart::fitValueAxis() {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    for (int k = 0; k < kSeriesCount; ++k) {
        if (k == kCurrentSeries || !series_[k]->isVisible()) {
            continue;
        }
        for (const Sample& sample : samples_) {
            const double value = sample.values[k];
            if (!std::isnan(value)) {
                low = std::min(low, value);
                high = std::max(high, value);
            }
        }
    }
    if (!(low <= high) || !std::isfinite(low) || !std::isfinite(high)) {
        return;
    }
    const double margin = low == high ? 1.0 : (high - low) * kValueMargin;
    valueAxis_->setRange(low - margin, high + margin);
    valueAxis_->applyNiceNumbers();
}

// Each vertical axis names the units of its visible series; an axis with no
// series shown keeps its title, as it keeps its range.
void TrendChart::nameAxes() {
    for (QValueAxis* axis : {valueAxis_, currentAxis_}) {
        QStringList units;
        for (int k = 0; k < kSeriesCount; ++k) {
            const bool onAxis = (k == kCurrentSeries) == (axis == currentAxis_);
            if (onAxis && series_[k]->isVisible() && !units_[k].isEmpty() &&
                !units.contains(units_[k])) {
                units.append(units_[k]);
            }
        }
        const QString title = units.join(QStringLiteral(" / "));
        if (!title.isEmpty() && axis->titleText() != title) {
            axis->setTitleText(title);
        }
    }
}

}  // namespace kvx
