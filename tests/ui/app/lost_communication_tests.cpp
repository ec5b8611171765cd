// The window when the gateway stops answering in the middle of polling: the
// trend breaks where values were not read and the statistics say so.
#include <QGroupBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>
#include <QtTest>
#include <algorithm>
#include <cmath>

#include <mutex>
#include <span>

#include "model/param_table.h"
#include "sim/fault_plan.h"
#include "tests/ui/support/app_fixture.h"
#include "tests/ui/support/ui_test_support.h"
#include "ui/pages/process_page.h"

namespace kvx::test {
namespace {

constexpr int kErrorCountText = 1065;

bool AllRead(const TrendChart::Sample& sample) {
    return std::none_of(sample.values.begin(), sample.values.end(),
                        [](double value) { return std::isnan(value); });
}

bool NoneRead(const TrendChart::Sample& sample) {
    return std::all_of(sample.values.begin(), sample.values.end(),
                       [](double value) { return std::isnan(value); });
}

// The lines of a series that hold points.
int DrawnLines(const TrendChart& chart, int index) {
    const std::vector<QLineSeries*> lines = chart.seriesLines(index);
    return static_cast<int>(std::count_if(
        lines.begin(), lines.end(), [](const QLineSeries* line) { return line->count() > 0; }));
}

QString StatisticsTitle(const ProcessPage& page) {
    for (const QGroupBox* box : page.findChildren<QGroupBox*>()) {
        if (box->title().startsWith(QStringLiteral("统计信息"))) {
            return box->title();
        }
    }
    return {};
}

// The row of the process value a value edit of the page shows.
std::size_t ValueRow(std::uint32_t valueEdit) {
    const std::span<const ParamBinding> rows = ParamRows();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (rows[row].group == kGroupProcessValues && rows[row].ctrlId == valueEdit) {
            return row;
        }
    }
    return rows.size();
}

long CountOf(const QString& text) {
    return text.section(QStringLiteral("："), 1).toLong();
}

}  // namespace

class LostCommunicationTests : public QObject {
    Q_OBJECT

  private slots:
    void aSilentGatewayBreaksTheTrendUntilItAnswersAgain() {
        AppFixture app;
        sim::Device& device = app.AddGateway(0);
        QVERIFY(app.Connect(0));
        ProcessPage& process = app.window.processPage();
        app.window.tabs().setCurrentWidget(&process);
        app.window.show();
        const TrendChart& chart = process.chart();
        QVERIFY(app.WaitFor(
            [&] { return chart.samples().size() >= 3 && AllRead(chart.samples().back()); }));
        QCOMPARE(StatisticsTitle(process), QStringLiteral("统计信息"));

        app.WithWorkerPaused([&] { device.faults().inject(sim::Fault::Silence, 1'000'000); });
        QVERIFY(app.WaitFor([&] { return process.ShowsInterruption(); }));
        // Every refresh since reads nothing: no value carries on as a flat line,
        // nor looks current.
        QVERIFY(NoneRead(chart.samples().back()));
        QVERIFY(process.ShowsStale(1009));
        QCOMPARE(StatisticsTitle(process), QStringLiteral("统计信息：通讯中断"));
        QVERIFY(CountOf(process.text(kErrorCountText)) >= 4);
        QCOMPARE(DrawnLines(chart, 0), 1);
        const qint64 lastRead =
            std::find_if(chart.samples().rbegin(), chart.samples().rend(), AllRead)->timeMs;
        QCOMPARE(static_cast<qint64>(chart.series(0)->points().last().x()), lastRead);
        // The time axis moves on: the gap grows at the right.
        QCOMPARE(chart.timeAxis()->max().toMSecsSinceEpoch(), chart.samples().back().timeMs);

        app.WithWorkerPaused([&] { device.faults().clear(); });
        QVERIFY(app.WaitFor([&] {
            return !process.ShowsInterruption() && chart.samples().size() >= 2 &&
                   AllRead(chart.samples().back()) && AllRead(chart.samples().end()[-2]);
        }));
        QCOMPARE(StatisticsTitle(process), QStringLiteral("统计信息"));
        QVERIFY(!process.ShowsStale(1009));
        QCOMPARE(DrawnLines(chart, 0), 2);
        QCOMPARE(DrawnLines(chart, TrendChart::kCurrentSeries), 2);
    }

    // Which values a refresh plots, the worker's events driven by hand: a
    // refresh without a poll (a file loaded without a device) plots the edits;
    // one after a poll only the values that poll read, so a poll cut short or
    // failed plots nothing.
    void aRefreshPlotsWhatThePollRead() {
        AppFixture app;
        ProcessPage& process = app.window.processPage();
        const std::uint32_t edits[] = {1009, 1012, 1013, 1014, 1010};  // series order
        for (const std::uint32_t edit : edits) {
            process.setText(static_cast<int>(edit), "7.000000");
        }
        const auto refresh = [&](bool polled, std::initializer_list<std::uint32_t> read) {
            std::int32_t argument = polled ? kRefreshPolled : kRefreshShown;
            for (const std::uint32_t edit : read) {
                // 1011, the percent of range, is the first row of the group.
                argument |= std::int32_t{1} << (ValueRow(edit) - ValueRow(1011));
            }
            app.window.OnWorkerEvent(argument, EV_VALUES_REFRESHED);
            QList<bool> plotted;
            for (const double value : process.chart().samples().back().values) {
                plotted.append(!std::isnan(value));
            }
            return plotted;
        };
        QCOMPARE(refresh(false, {}), (QList<bool>{true, true, true, true, true}));
        QCOMPARE(refresh(true, {1009, 1012, 1013, 1014, 1010}),
                 (QList<bool>{true, true, true, true, true}));
        // Command 2 answered, command 3 did not: the current only. The
        // values it did not read are shown as not current at once, naming
        // when the value shown was read.
        QCOMPARE(refresh(true, {1010}), (QList<bool>{false, false, false, false, true}));
        QVERIFY(!process.ShowsInterruption());
        for (const int edit : {1009, 1012, 1013, 1014, 1011}) {
            QVERIFY(process.ShowsStale(edit));
        }
        QVERIFY(!process.ShowsStale(1010));
        const QLineEdit* pv = process.control<QLineEdit>(1009);
        QVERIFY2(pv->toolTip().startsWith("最近一次通讯未读到新值，显示的是 ") &&
                     pv->toolTip().endsWith(" 读到的值"),
                 qPrintable(pv->toolTip()));
        // Unavailable fields, their text is grey; current values are not.
        const QColor liveText = process.palette().color(QPalette::Active, QPalette::Text);
        QVERIFY(!pv->isEnabled());
        QVERIFY(pv->palette().color(QPalette::Disabled, QPalette::Text) != liveText);
        QCOMPARE(
            process.control<QLineEdit>(1010)->palette().color(QPalette::Disabled, QPalette::Text),
            liveText);
        QCOMPARE(refresh(true, {}), (QList<bool>{false, false, false, false, false}));
        QVERIFY(!process.ShowsInterruption());
        refresh(true, {});
        QVERIFY(process.ShowsInterruption());
        QCOMPARE(refresh(true, {1009}), (QList<bool>{true, false, false, false, false}));
        QVERIFY(!process.ShowsInterruption());
        QVERIFY(!process.ShowsStale(1009));
        QVERIFY(pv->toolTip().isEmpty());
        QCOMPARE(pv->palette().color(QPalette::Disabled, QPalette::Text), liveText);
        refresh(false, {});
        QVERIFY(!process.ShowsStale(1012));
        QCOMPARE(process.chart().samples().back().values[0], 7.0);
    }

    // The mark stays with the statistics after a disconnect, as their
    // counts do, and goes when the next connection resets them.
    void aNewConnectionClearsTheMark() {
        AppFixture app;
        sim::Device& device = app.AddGateway(0);
        QVERIFY(app.Connect(0));
        ProcessPage& process = app.window.processPage();
        app.WithWorkerPaused([&] { device.faults().inject(sim::Fault::Silence, 1'000'000); });
        QVERIFY(app.WaitFor([&] { return process.ShowsInterruption(); }));
        QVERIFY(app.Disconnect());
        device.faults().clear();
        QVERIFY(app.Connect(0));
        QVERIFY(!process.ShowsInterruption());
        QCOMPARE(StatisticsTitle(process), QStringLiteral("统计信息"));
    }
};

int RunLostCommunicationTests(int argc, char** argv) {
    LostCommunicationTests tests;
    return QTest::qExec(&tests, argc, argv);
}

}  // namespace kvx::test

#include "lost_communication_tests.moc"
