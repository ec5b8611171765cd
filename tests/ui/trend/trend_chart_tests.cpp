#include <QCheckBox>
#include <QtCharts/QChart>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <QtTest>

#include <cmath>
#include <limits>

#include "tests/ui/support/ui_test_support.h"
#include "ui/layout/dialog_font.h"
#include "ui/pages/process_page.h"
#include "ui/trend/trend_chart.h"

namespace kvx::test {
namespace {

const QDateTime kStart(QDate(2024, 3, 1), QTime(10, 0, 0));

std::array<double, TrendChart::kSeriesCount> Values(double base) {
    return {base, base + 1, base + 2, base + 3, 4.0 + base / 100};
}

constexpr double kUnread = std::numeric_limits<double>::quiet_NaN();

// What a series draws: the points of each of its lines that holds any.
QList<QList<QPointF>> DrawnRuns(const TrendChart& chart, int index) {
    QList<QList<QPointF>> runs;
    for (const QLineSeries* line : chart.seriesLines(index)) {
        if (line->count() > 0) {
            runs.append(line->points());
        }
    }
    return runs;
}

QStringList LegendLabels(const TrendChart& chart) {
    QStringList labels;
    for (const QLegendMarker* marker : chart.chart()->legend()->markers()) {
        if (marker->isVisible()) {
            labels.append(marker->label());
        }
    }
    return labels;
}

qreal TimeOf(int second) {
    return static_cast<qreal>(kStart.addSecs(second).toMSecsSinceEpoch());
}

}  // namespace

class TrendChartTests : public QObject {
    Q_OBJECT

  private slots:
    void setUp() {
        TrendChart chart(DialogFont(10), kStart);
        QDateTimeAxis* time = chart.timeAxis();
        QCOMPARE(time->format(), QString("HH:mm:ss"));
        QCOMPARE(time->tickCount(), 11);  // every 30 s over five minutes
        QCOMPARE(time->min(), kStart);
        QCOMPARE(time->max(), kStart.addSecs(5 * 60));
        QVERIFY(!chart.valueAxis()->isGridLineVisible());
        QCOMPARE(chart.currentAxis()->min(), 0.0);
        QCOMPARE(chart.currentAxis()->max(), 22.0);
        QCOMPARE(chart.currentAxis()->minorTickCount(), 1);
        QCOMPARE(chart.currentAxis()->tickInterval() / (chart.currentAxis()->minorTickCount() + 1),
                 2.0);
        QVERIFY(chart.chart()->legend()->isVisible());

        const char* names[] = {"第一变量", "第二变量", "第三变量", "第四变量", "电流"};
        const bool visible[] = {true, false, false, false, true};
        for (int k = 0; k < TrendChart::kSeriesCount; ++k) {
            QLineSeries* series = chart.series(k);
            QCOMPARE(series->name(), QString::fromUtf8(names[k]));
            QCOMPARE(series->pen().width(), 2);
            QCOMPARE(series->isVisible(), visible[k]);
            QAbstractAxis* vertical = k == TrendChart::kCurrentSeries
                                          ? static_cast<QAbstractAxis*>(chart.currentAxis())
                                          : static_cast<QAbstractAxis*>(chart.valueAxis());
            QCOMPARE(series->attachedAxes(), (QList<QAbstractAxis*>{chart.timeAxis(), vertical}));
        }
        QCOMPARE(chart.series(5), nullptr);
    }

    // Polled every second for ten minutes, the trend holds the last five
    // minutes only; a series switched on afterwards shows the same points.
    void keepsTheLastFiveMinutes() {
        TrendChart chart(DialogFont(10), kStart);
        chart.show();
        QDateTime now = kStart;
        for (int second = 0; second <= 600; ++second) {
            now = kStart.addSecs(second);
            chart.appendSample(now, Values(second));
        }
        QCOMPARE(chart.samples().size(), std::size_t{301});
        QCOMPARE(chart.samples().front().timeMs, now.addSecs(-300).toMSecsSinceEpoch());
        QCOMPARE(chart.samples().back().values[0], 600.0);
        QCOMPARE(chart.series(0)->count(), 301);
        QCOMPARE(chart.series(TrendChart::kCurrentSeries)->count(), 301);
        QCOMPARE(chart.timeAxis()->min(), now.addSecs(-300));
        QCOMPARE(chart.timeAxis()->max(), now);

        chart.setSeriesVisible(1, true);
        QCOMPARE(chart.series(1)->count(), 301);
        QCOMPARE(chart.series(1)->at(0).y(), 301.0);
        QCOMPARE(chart.series(1)->at(300).y(), 601.0);
    }

    // While another page is open the samples are kept but not drawn; the
    // chart catches up with all of them when it is shown.
    void aHiddenChartCatchesUpWhenShown() {
        TrendChart chart(DialogFont(10), kStart);
        for (int second = 0; second < 3; ++second) {
            chart.appendSample(kStart.addSecs(second), Values(second));
        }
        QCOMPARE(chart.series(0)->count(), 0);
        QCOMPARE(chart.timeAxis()->min(), kStart);

        chart.show();
        QCOMPARE(chart.series(0)->count(), 3);
        QCOMPARE(chart.series(0)->at(2).y(), 2.0);
        QCOMPARE(chart.series(1)->count(), 0);  // switched off
        QCOMPARE(chart.timeAxis()->max(), kStart.addSecs(2));
        QVERIFY(chart.valueAxis()->max() >= 2.0);

        chart.hide();
        chart.appendSample(kStart.addSecs(3), Values(3));
        QCOMPARE(chart.series(0)->count(), 3);
        chart.show();
        QCOMPARE(chart.series(0)->count(), 4);
    }

    // A sample exactly five minutes old stays; one a millisecond older goes.
    void trimBoundary() {
        TrendChart chart(DialogFont(10), kStart);
        chart.appendSample(kStart, Values(1));
        chart.appendSample(kStart.addMSecs(1), Values(2));
        chart.appendSample(kStart.addMSecs(TrendChart::kWindowMs), Values(3));
        QCOMPARE(chart.samples().size(), std::size_t{3});
        chart.appendSample(kStart.addMSecs(TrendChart::kWindowMs + 1), Values(4));
        QCOMPARE(chart.samples().size(), std::size_t{3});
        QCOMPARE(chart.samples().front().values[0], 2.0);
    }

    // Clearing forgets the samples; the picture changes only with the next one.
    void clearKeepsThePictureUntilTheNextSample() {
        TrendChart chart(DialogFont(10), kStart);
        chart.show();
        chart.appendSample(kStart, Values(1));
        chart.appendSample(kStart.addSecs(1), Values(2));
        chart.clearSamples();
        QVERIFY(chart.samples().empty());
        QCOMPARE(chart.series(0)->count(), 2);
        chart.appendSample(kStart.addSecs(2), Values(3));
        QCOMPARE(chart.series(0)->count(), 1);
    }

    // The left axis follows the visible variables; the current scale never moves.
    void axesFollowVisibleSeries() {
        TrendChart chart(DialogFont(10), kStart);
        chart.show();
        chart.appendSample(kStart, {10.0, 500.0, 0.0, 0.0, 30.0});
        chart.appendSample(kStart.addSecs(1), {20.0, 600.0, 0.0, 0.0, 30.0});
        QVERIFY(chart.valueAxis()->min() <= 10.0);
        QVERIFY(chart.valueAxis()->max() >= 20.0);
        QVERIFY(chart.valueAxis()->max() < 500.0);
        chart.setSeriesVisible(1, true);
        QVERIFY(chart.valueAxis()->max() >= 600.0);
        chart.setSeriesVisible(TrendChart::kCurrentSeries, false);
        QVERIFY(!chart.isSeriesVisible(TrendChart::kCurrentSeries));
        QCOMPARE(chart.currentAxis()->min(), 0.0);
        QCOMPARE(chart.currentAxis()->max(), 22.0);
    }

    // A value that was not read breaks its line: the runs before and after
    // are drawn apart, and only the series itself shows in the legend.
    void anUnreadValueLeavesAGap() {
        TrendChart chart(DialogFont(10), kStart);
        chart.show();
        const double pv[] = {1, 2, kUnread, kUnread, 5, 6, 7};
        for (int second = 0; second < 7; ++second) {
            chart.appendSample(kStart.addSecs(second), {pv[second], 0, 0, 0, 12.0});
        }
        const QList<QList<QPointF>> runs = DrawnRuns(chart, 0);
        QCOMPARE(runs.size(), 2);
        QCOMPARE(runs[0], (QList<QPointF>{{TimeOf(0), 1}, {TimeOf(1), 2}}));
        QCOMPARE(runs[1], (QList<QPointF>{{TimeOf(4), 5}, {TimeOf(5), 6}, {TimeOf(6), 7}}));
        QCOMPARE(chart.series(0)->points(), runs[0]);
        // The current was read every time: one line.
        QCOMPARE(DrawnRuns(chart, TrendChart::kCurrentSeries).size(), 1);
        // The legend names each shown series once, also after it was switched
        // off and on again.
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        const QStringList legend{QStringLiteral("第一变量"), QStringLiteral("电流")};
        QCOMPARE(LegendLabels(chart), legend);
        chart.setSeriesVisible(0, false);
        chart.setSeriesVisible(0, true);
        QCOMPARE(LegendLabels(chart), legend);
        for (QLineSeries* line : chart.seriesLines(0)) {
            QCOMPARE(line->pen(), chart.series(0)->pen());
            QCOMPARE(line->attachedAxes(), chart.series(0)->attachedAxes());
        }
        // Unread values do not move the axis.
        QVERIFY(chart.valueAxis()->max() >= 7.0);
        QVERIFY(chart.valueAxis()->max() < 20.0);

        // A series switched off hides every line of it.
        chart.setSeriesVisible(0, false);
        for (const QLineSeries* line : chart.seriesLines(0)) {
            QVERIFY(!line->isVisible());
        }
    }

    // A value read alone between two gaps has no line: it shows as a dot.
    // When the gaps leave the window, the lines they needed are emptied.
    void gapsComeAndGo() {
        TrendChart chart(DialogFont(10), kStart);
        chart.show();
        const double pv[] = {1, kUnread, 3, kUnread, 5, 6};
        for (int second = 0; second < 6; ++second) {
            chart.appendSample(kStart.addSecs(second), {pv[second], 0, 0, 0, 12.0});
        }
        const std::vector<QLineSeries*> lines = chart.seriesLines(0);
        QCOMPARE(DrawnRuns(chart, 0).size(), 3);
        QVERIFY(lines[1]->count() == 1 && lines[1]->pointsVisible());
        QVERIFY(!lines[2]->pointsVisible());

        // Five minutes on, only the last samples are left: one run again.
        for (int second = 301; second <= 305; ++second) {
            chart.appendSample(kStart.addSecs(second), {double(second), 0, 0, 0, 12.0});
        }
        QCOMPARE(DrawnRuns(chart, 0).size(), 1);
        QCOMPARE(chart.seriesLines(0).size(), lines.size());
        QCOMPARE(chart.series(0)->count(), 6);
        QCOMPARE(chart.series(0)->at(0).y(), 6.0);
    }

    // The axes name the units of their visible series; a unit change starts
    // that series anew, the others keep their lines.
    void unitsOnTheAxesAndAChangeRestarts() {
        TrendChart chart(DialogFont(10), kStart);
        chart.show();
        chart.setSeriesUnit(0, "kPa");
        chart.setSeriesUnit(1, QStringLiteral("℃"));
        chart.setSeriesUnit(TrendChart::kCurrentSeries, "mA");
        QCOMPARE(chart.valueAxis()->titleText(), QString("kPa"));
        QCOMPARE(chart.currentAxis()->titleText(), QString("mA"));
        chart.setSeriesVisible(1, true);
        QCOMPARE(chart.valueAxis()->titleText(), QStringLiteral("kPa / ℃"));
        chart.setSeriesUnit(1, "kPa");
        QCOMPARE(chart.valueAxis()->titleText(), QString("kPa"));
        chart.setSeriesVisible(1, false);

        chart.appendSample(kStart, {42, 20, 0, 0, 12});
        chart.appendSample(kStart.addSecs(1), {42, 20, 0, 0, 12});
        chart.setSeriesUnit(0, "MPa");
        QCOMPARE(chart.seriesUnit(0), QString("MPa"));
        QCOMPARE(chart.valueAxis()->titleText(), QString("MPa"));
        chart.appendSample(kStart.addSecs(2), {0.042, 20, 0, 0, 12});
        QCOMPARE(chart.series(0)->points(), (QList<QPointF>{{TimeOf(2), 0.042}}));
        QCOMPARE(DrawnRuns(chart, 0).size(), 1);
        QCOMPARE(chart.series(TrendChart::kCurrentSeries)->count(), 3);
        QVERIFY(chart.valueAxis()->max() < 42.0);
        // The same unit again changes nothing.
        chart.setSeriesUnit(0, "MPa");
        chart.appendSample(kStart.addSecs(3), {0.043, 20, 0, 0, 12});
        QCOMPARE(chart.series(0)->count(), 2);
    }

    // The left axis leaves room above the highest and below the lowest value,
    // so that no line runs along the plot's border.
    void valuesKeepOffTheBorder_data() {
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::newRow("0 to 100") << 0.0 << 100.0;
        QTest::newRow("a constant") << 50.0 << 50.0;
        QTest::newRow("negative") << -20.0 << -10.0;
        QTest::newRow("a small span") << 99.9 << 100.0;
    }

    void valuesKeepOffTheBorder() {
        QFETCH(double, low);
        QFETCH(double, high);
        TrendChart chart(DialogFont(10), kStart);
        chart.show();
        chart.appendSample(kStart, {low, 0, 0, 0, 12});
        chart.appendSample(kStart.addSecs(1), {high, 0, 0, 0, 12});
        const double margin = (high - low) * 0.04;
        QVERIFY2(chart.valueAxis()->max() > high + margin,
                 qPrintable(QString::number(chart.valueAxis()->max())));
        QVERIFY2(chart.valueAxis()->min() < low - margin,
                 qPrintable(QString::number(chart.valueAxis()->min())));
    }

    void processPageCheckBoxesDriveTheSeries() {
        ProcessPage page;
        const int checkBoxes[] = {1070, 1067, 1068, 1069, 1071};
        const bool checked[] = {true, false, false, false, true};
        for (int k = 0; k < TrendChart::kSeriesCount; ++k) {
            QCOMPARE(page.isChecked(checkBoxes[k]), checked[k]);
            QCOMPARE(page.chart().isSeriesVisible(k), checked[k]);
        }
        page.control<QCheckBox>(1067)->click();
        QVERIFY(page.chart().isSeriesVisible(1));
        page.control<QCheckBox>(1071)->click();
        QVERIFY(!page.chart().isSeriesVisible(TrendChart::kCurrentSeries));
        QCOMPARE(page.chart().parentWidget(), page.control(1032));
    }

    // The value edits are read as numbers; what is not a number plots 0.
    void processPageTrendsItsEdits() {
        ProcessPage page;
        page.setText(1009, "12.500000");
        page.setText(1012, "abc");
        page.setText(1013, "");
        page.setText(1014, " 7.25x");
        page.setText(1010, "+4.2");
        page.UpdateTrend(kStart);
        QCOMPARE(page.chart().samples().size(), std::size_t{1});
        const auto& values = page.chart().samples().front().values;
        QCOMPARE(values[0], 12.5);
        QCOMPARE(values[1], 0.0);
        QCOMPARE(values[2], 0.0);
        QCOMPARE(values[3], 7.25);
        QCOMPARE(values[4], 4.2);
        page.ClearTrend();
        QVERIFY(page.chart().samples().empty());
    }

    // Each series takes the unit of its label; a unit that changed restarts it.
    void processPageTakesTheUnitsOfItsLabels() {
        ProcessPage page;
        page.setText(1009, "42.000000");
        page.setText(1059, "kPa");
        page.UpdateTrend(kStart);
        QCOMPARE(page.chart().seriesUnit(0), QString("kPa"));
        QCOMPARE(page.chart().seriesUnit(TrendChart::kCurrentSeries), QString("mA"));
        page.setText(1009, "0.042000");
        page.setText(1059, "MPa");
        page.UpdateTrend(kStart.addSecs(1));
        QVERIFY(std::isnan(page.chart().samples().front().values[0]));
        QCOMPARE(page.chart().samples().back().values[0], 0.042);
        QCOMPARE(page.chart().valueAxis()->titleText(), QString("MPa"));
    }

    void processPageStatistics() {
        ProcessPage page;
        page.setText(1061, "通讯次数：17");
        page.ResetStatistics(3);
        QCOMPARE(page.text(1073), QString("轮询地址：3"));
        QCOMPARE(page.text(1061), QString("通讯次数：0"));
        QCOMPARE(page.text(1065), QString("错误次数：0"));
    }
};

int RunTrendChartTests(int argc, char** argv) {
    TrendChartTests tests;
    return QTest::qExec(&tests, argc, argv);
}

}  // namespace kvx::test

#include "trend_chart_tests.moc"
