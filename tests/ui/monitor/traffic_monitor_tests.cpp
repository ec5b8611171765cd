// 通讯监视 on the simulated gateway: the frames of a connection, a refused
// command and a silent device, the filters, the bound on the rows, and a
// saved trace opened again.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/fault_plan.h"
#include "tests/ui/support/app_fixture.h"
#include "ui/app/application_setup.h"
#include "ui/monitor/traffic_monitor.h"

namespace kvx::test {
namespace {

constexpr std::uint8_t kReadPrimaryVariable = 1;

// The process's resident memory (Linux), 0 where it cannot be read.
long ResidentKilobytes() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').front().toLong();
        }
    }
    return 0;
}

class TrafficMonitorTests : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        app_ = std::make_unique<AppFixture>();
        device_ = &app_->AddGateway(0);
        QVERIFY(app_->Connect(0));
        monitor_ = std::make_unique<TrafficMonitor>(
            app_->world.frames(), app_->prompts,
            MonitorHost{[] { return std::string("/dev/ttyUSB0"); },
                        [] { return std::string("通讯记录_PT-101_2026-12-13"); },
                        [this](const std::string& line) { logged_.push_back(line); }});
    }
    void cleanup() {
        monitor_.reset();
        app_.reset();
    }

    // The connection's frames: requests and replies in turn, decoded.
    void showsTheConnectionsFrames() {
        monitor_->Refresh();
        const std::vector<MonitorRow> rows = monitor_->ShownRows();
        QVERIFY(rows.size() > 20);
        QCOMPARE(rows[0].direction, FrameDirection::Request);
        QCOMPARE(rows[0].description.command, std::optional<std::uint8_t>(0));
        QCOMPARE(rows[0].description.address, std::string("0"));
        QCOMPARE(rows[1].direction, FrameDirection::Reply);
        QCOMPARE(rows[1].failure, FrameFailure::None);
        QCOMPARE(rows[1].description.responseCode, std::optional<std::uint8_t>(0));

        monitor_->SetCommandFilter("13");
        const std::vector<MonitorRow> tagRows = monitor_->ShownRows();
        QVERIFY(!tagRows.empty());
        for (const MonitorRow& row : tagRows) {
            QCOMPARE(row.description.command, std::optional<std::uint8_t>(13));
            QCOMPARE(row.description.commandName, std::string("读位号、描述、日期"));
        }
    }

    // Enter in the command box filters and presses no button (it paused
    // the monitor once).
    void enterInTheCommandBoxOnlyFilters() {
        monitor_->show();
        auto* edit = monitor_->findChild<QLineEdit*>();
        QVERIFY(edit != nullptr);
        QTest::keyClicks(edit, "13");
        QTest::keyClick(edit, Qt::Key_Return);

        QVERIFY(monitor_->isVisible());
        for (QPushButton* button : monitor_->findChildren<QPushButton*>()) {
            QVERIFY(!button->isChecked());
        }
        monitor_->Refresh();
        QVERIFY(!monitor_->ShownRows().empty());
        for (const MonitorRow& row : monitor_->ShownRows()) {
            QCOMPARE(row.description.command, std::optional<std::uint8_t>(13));
        }
    }

    // A refused command and a device gone silent stand out and pass the
    // failures-only filter; the rest does not.
    void failuresAndRefusalsPassTheFailureFilter() {
        monitor_->Clear();
        app_->WithWorkerPaused([&] {
            device_->faults().inject(sim::Fault::ResponseCode, 1, 7);
            app_->world.params().engine.ExecuteOnCurrentDevice(kReadPrimaryVariable);
            device_->faults().inject(sim::Fault::Silence);
            app_->world.params().engine.ExecuteOnCurrentDevice(kReadPrimaryVariable);
        });
        monitor_->Refresh();
        monitor_->SetFailuresOnly(true);
        const std::vector<MonitorRow> rows = monitor_->ShownRows();
        QCOMPARE(rows.size(), std::size_t{2});
        QVERIFY(rows[0].description.refused);
        QVERIFY(rows[0].description.response.find("响应码 7") != std::string::npos);
        QCOMPARE(rows[1].failure, FrameFailure::NoReply);
        QCOMPARE(rows[1].description.failure, std::string("无响应"));
    }

    // An all-day session keeps the newest rows only.
    void keepsTheNewestRowsWithinTheBound() {
        monitor_->Clear();
        const std::uint8_t bytes[] = {0x86, 0x26, 0xA1, 0x2B, 0x00, 0x01, 0x01, 0x02, 0x00, 0x00};
        const std::uint64_t frames = FrameLog::kDefaultCapacity + 50;
        long grown = 0;
        // Taken in while the worker waits, so that no polled frame comes
        // between them.
        app_->WithWorkerPaused([&] {
            for (std::uint64_t t = 0; t < frames; ++t) {
                app_->world.frames().OnFrame(
                    {1'000'000 + t, FrameDirection::Reply, FrameFailure::None, bytes});
            }
            // The log's room was taken when the world was built; the rows
            // are the monitor's own.
            const long before = ResidentKilobytes();
            monitor_->Refresh();
            grown = ResidentKilobytes() - before;
        });
        QCOMPARE(monitor_->rowCount(), FrameLog::kDefaultCapacity);
        qInfo("monitor rows for %zu frames: %ld kB", FrameLog::kDefaultCapacity, grown);
        QVERIFY(grown < 20 * 1024);
        const std::vector<MonitorRow> rows = monitor_->ShownRows();
        QCOMPARE(rows.back().timeMs - rows.front().timeMs,
                 std::uint64_t{FrameLog::kDefaultCapacity - 1});
    }

    // Saved, then opened again: the same frames.
    void aSavedTraceOpensWithTheSameFrames() {
        monitor_->Refresh();
        const std::vector<MonitorRow> before = monitor_->ShownRows();
        QTemporaryDir dir;
        const std::string path = dir.filePath("session.trace").toStdString();
        std::string error;
        QVERIFY2(monitor_->SaveTrace(path, error), error.c_str());
        QVERIFY2(monitor_->OpenTrace(path, error), error.c_str());
        const std::vector<MonitorRow> after = monitor_->ShownRows();
        QCOMPARE(after.size(), before.size());
        for (std::size_t i = 0; i < before.size(); ++i) {
            QCOMPARE(after[i].bytes, before[i].bytes);
            QCOMPARE(after[i].failure, before[i].failure);
            QCOMPARE(after[i].timeMs, before[i].timeMs - before[0].timeMs);
        }
    }

    // "保存…" proposes the window's name for the trace (tag and date) and
    // leaves the path in the log.
    void saveProposesTheTraceNameAndLogsThePath() {
        monitor_->Refresh();
        QTemporaryDir dir;
        const std::string path = dir.filePath("bench.trace").toStdString();
        app_->prompts.AnswerSaveFileName(path);
        QPushButton* save = nullptr;
        for (QPushButton* button : monitor_->findChildren<QPushButton*>()) {
            if (button->text() == QString::fromUtf8("保存…")) {
                save = button;
            }
        }
        QVERIFY(save != nullptr);
        save->click();
        const std::vector<AskedPrompt> asked = app_->prompts.Asked();
        QVERIFY(!asked.empty());
        QCOMPARE(asked.back().kind, PromptKind::SaveFileName);
        QCOMPARE(asked.back().proposedName, std::string("通讯记录_PT-101_2026-12-13"));
        QCOMPARE(logged_, std::vector<std::string>{"通讯记录已保存：" + path});
        QVERIFY(QFileInfo(QString::fromStdString(path)).size() > 0);
    }

  private:
    std::unique_ptr<AppFixture> app_;
    sim::Device* device_ = nullptr;
    std::unique_ptr<TrafficMonitor> monitor_;
    std::vector<std::string> logged_;
};

}  // namespace
}  // namespace kvx::test

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    kvx::SetUpApplication(app);
    kvx::test::TrafficMonitorTests tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "traffic_monitor_tests.moc"
