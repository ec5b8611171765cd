#include "trend_chart.h"

#include <QGraphicsLayout>
#include <QList>
#include <QPointF>
#include <QtCharts/QChart>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLegend>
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

void TrendChart::setSeriesVisible(int index, bool visible) {
    if (index < 0 || index >= kSeriesCount) {
        return;
    }
    if (visible && isVisible()) {
        redrawSeries(index);
    }
    series_[index]->setVisible(visible);
    fitValueAxis();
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

void TrendChart::redrawSeries(int index) {
    if (!seriesBehind_[index]) {
        return;
    }
    seriesBehind_[index] = false;
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(samples_.size()));
    for (const Sample& sample : samples_) {
        points.append(QPointF(static_cast<qreal>(sample.timeMs), sample.values[index]));
    }
    series_[index]->replace(points);
}

bool TrendChart::isSeriesVisible(int index) const {
    return index >= 0 && index < kSeriesCount && series_[index]->isVisible();
}

// The left axis follows the visible series of the four variables, as an
// automatic axis does; with nothing to show it keeps its range.
void TrendChart::fitValueAxis() {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    for (int k = 0; k < kSeriesCount; ++k) {
        if (k == kCurrentSeries || !series_[k]->isVisible()) {
            continue;
        }
        for (const Sample& sample : samples_) {
            low = std::min(low, sample.values[k]);
            high = std::max(high, sample.values[k]);
        }
    }
    if (!(low <= high) || !std::isfinite(low) || !std::isfinite(high)) {
        return;
    }
    if (low == high) {
        low -= 1.0;
        high += 1.0;
    }
    valueAxis_->setRange(low, high);
    valueAxis_->applyNiceNumbers();
}

}  // namespace kvx
