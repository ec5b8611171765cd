/*
 * Qt Test cases for TrendChart and for the process page that feeds it. Each case builds its own
 * chart with a 10-point DialogFont starting at kStart, feeds timestamped five-value samples
 * through appendSample, then checks the kept samples, the drawn line series and the time, value
 * and current axes. The hidden-chart case shows that series are filled only while the chart is
 * shown, so most cases call show() first. The process-page cases drive CDlgProcess through its
 * control IDs and check that its check boxes, edits and statistics labels reach the chart.
 */
#include <QCheckBox>
#include <QtCharts/QChart>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <QtTest>

#include "dialog_font.h"
#include "process_page.h"
#include "trend_chart.h"
#include "ui_test_support.h"

namespace kvx::test {
namespace {

// A fixed start, so that axis limits and sample timestamps compare exactly; every case passes it
// as the chart's initial time.
const QDateTime kStart(QDate(2024, 3, 1), QTime(10, 0, 0));

// One value per series. Series k below 4 gets base+k, so the series can be told apart. The last
// value stays small; for example, base 300 gives {300, 301, 302, 303, 7}.
std::array<double, TrendChart::kSeriesCount> Values(double base) {
    return {base, base + 1, base + 2, base + 3, 4.0 + base / 100};
}

}  // namespace

class TrendChartTests : public QObject {
    Q_OBJECT

  private slots:
    // Despite its name, this is an ordinary test slot and not a per-test fixture, since Qt Test
    // calls init() for that. It checks the defaults of a fresh chart.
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
        // The tick interval divided by (minor ticks + 1) is the minor-tick spacing: with 1 minor
        // tick and a spacing of 2.0, major ticks fall every 4.0.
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
            // The current series is attached to the current axis and every other series to the
            // shared value axis; each is also attached to the time axis, which is listed first.
            QAbstractAxis* vertical = k == TrendChart::kCurrentSeries
                                          ? static_cast<QAbstractAxis*>(chart.currentAxis())
                                          : static_cast<QAbstractAxis*>(chart.valueAxis());
            QCOMPARE(series->attachedAxes(), (QList<QAbstractAxis*>{chart.timeAxis(), vertical}));
        }
        // An index past the last series yields null.
        QCOMPARE(chart.series(5), nullptr);
    }

    // Polled every second for ten minutes, the trend holds the last five
    // minutes only; a series switched on afterwards shows the same points.
    void keepsTheLastFiveMinutes() {
        TrendChart chart(DialogFont(10), kStart);
        chart.show();
        QDateTime now = kStart;
        // This gives 601 samples for seconds 0 through 600. With a five-minute window, seconds 300
        // to 600 remain, which is 301 samples.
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

        // Series 1 was hidden while the samples arrived. Switching it on rebuilds it from the kept
        // samples, so its first point is Values(300)[1] = 301 and its last is Values(600)[1] =
        // 601.
        chart.setSeriesVisible(1, true);
        QCOMPARE(chart.series(1)->count(), 301);
        QCOMPARE(chart.series(1)->at(0).y(), 301.0);
        QCOMPARE(chart.series(1)->at(300).y(), 601.0);
    }

    // While another page is open the samples are kept but not drawn; the
    // chart catches up with all of them when it is shown.
    void aHiddenChartCatchesUpWhenShown() {
        TrendChart chart(DialogFont(10), kStart);
        // The chart is never shown here, so samples are stored but the series stay empty and the
        // time axis keeps its initial range.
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

        // Once hidden again, the fourth sample is only stored; it is drawn at the next show().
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
        // This sample is exactly one window after the first, so all 3 stay. The next append at
        // kWindowMs+1 drops the sample at kStart, leaving values 2, 3 and 4, with 2 at the front.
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
        // Clearing empties the store but leaves the drawn points. The next append redraws from the
        // single new sample, so the count falls from 2 to 1.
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
        // Series 1 (500, 600) lies far above series 0 (10, 20); a value-axis maximum below 500
        // shows that only visible series set the scale.
        chart.appendSample(kStart, {10.0, 500.0, 0.0, 0.0, 30.0});
        chart.appendSample(kStart.addSecs(1), {20.0, 600.0, 0.0, 0.0, 30.0});
        QVERIFY(chart.valueAxis()->min() <= 10.0);
        QVERIFY(chart.valueAxis()->max() >= 20.0);
        QVERIFY(chart.valueAxis()->max() < 500.0);
        chart.setSeriesVisible(1, true);
        QVERIFY(chart.valueAxis()->max() >= 600.0);
        // Hiding the current series leaves its axis fixed at 0 to 22.
        chart.setSeriesVisible(TrendChart::kCurrentSeries, false);
        QVERIFY(!chart.isSeriesVisible(TrendChart::kCurrentSeries));
        QCOMPARE(chart.currentAxis()->min(), 0.0);
        QCOMPARE(chart.currentAxis()->max(), 22.0);
    }

    void processPageCheckBoxesDriveTheSeries() {
        // Control 1070 drives series 0, controls 1067 to 1069 drive series 1 to 3, and 1071 drives
        // the current series; their initial check states match the chart's initial visibility.
        CDlgProcess page;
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
        // The chart widget's parent is control 1032.
        QCOMPARE(page.chart().parentWidget(), page.control(1032));
    }

    // The value edits are read as numbers; what is not a number plots 0.
    void processPageTrendsItsEdits() {
        CDlgProcess page;
        // Edits 1009, 1012, 1013 and 1014 feed series 0 to 3, and 1010 feeds the current series.
        // "abc" and an empty text give 0, " 7.25x" gives 7.25 despite the space and trailing
        // letter, and "+4.2" gives 4.2.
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
        // ClearTrend empties the chart's samples.
        page.ClearTrend();
        QVERIFY(page.chart().samples().empty());
    }

    void processPageStatistics() {
        CDlgProcess page;
        // The earlier count of 17 must be replaced: ResetStatistics(3) writes the poll address
        // into 1073 and zeroes the counters in 1061 and 1065.
        page.setText(1061, "通讯次数：17");
        page.ResetStatistics(3);
        QCOMPARE(page.text(1073), QString("轮询地址：3"));
        QCOMPARE(page.text(1061), QString("通讯次数：0"));
        QCOMPARE(page.text(1065), QString("错误次数：0"));
    }
};

// Called from main. qExec runs every private slot of the class and returns the number that failed.
int RunTrendChartTests(int argc, char** argv) {
    TrendChartTests tests;
    return QTest::qExec(&tests, argc, argv);
}

}  // namespace kvx::test

#include "trend_chart_tests.moc"
