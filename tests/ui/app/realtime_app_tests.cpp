// The application in real time on the machine's serial path: the Qt main
// window, its world on the production port and clock, and a simulated
// gateway served on a pseudo-terminal. A probe on the user-interface thread
// measures how long its event loop stalls during the initial read, a batch
// download, faults on the wire and an unplugged modem.
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "comm/serial_port.h"
#include "tests/comm/gateway_world.h"
#include "tests/comm/plugged_gateway.h"
#include "tests/ui/support/app_fixture.h"
#include "tests/ui/support/stall_probe.h"
#include "ui/app/application_setup.h"
#include "ui/pages/gateway_page.h"

namespace kvx::test {
namespace {

using std::chrono::milliseconds;

constexpr int kAddressList = 1004;
constexpr int kLogList = 1005;
constexpr int kConnectButton = 1007;
constexpr int kOpenFile = 1020;
constexpr int kBatchDownload = 1022;

constexpr std::uint8_t kReadMessage = 12;
constexpr const char* kNoReplyText = "从机没有响应！";
constexpr const char* kNotReadText = "参数还没有读取完成！";
constexpr const char* kSavedText = "配置保存成功！";

// The longest the event loop may be kept busy while the background threads
// talk to the device, and the longest it may be held up at all: a wait on the
// thread for a HART transaction takes several hundred milliseconds, while
// the machine's own hold-ups that escape the probe's split stay well below
// the bound. The sanitizers slow every handler several times over; there the
// figures are only reported.
#ifdef KVX_SANITIZED_BUILD
constexpr bool kStallBudgetApplies = false;
#else
constexpr bool kStallBudgetApplies = true;
#endif
constexpr milliseconds kBusyBudget{50};
constexpr milliseconds kHeldBudget{250};

// A burst of one fault on the next four replies: more than the retries of one
// transaction.
struct Storm {
    sim::Fault fault;
    std::uint32_t amount;
    bool countsAsError;  // a busy device answered; a little noise is read past
};

// Phases of the probe that run no procedure on the user-interface thread.
constexpr const char* kInitialRead = "initial read";
constexpr const char* kBatchDownloadPhase = "batch download";
constexpr const char* kUnderFaults = "initial read and polling under faults";
constexpr const char* kUnplugged = "polling an unplugged modem";

void ExpectWithinBudget(const StallProbe& probe, const char* phase) {
    if (!kStallBudgetApplies) {
        return;
    }
    const StallProbe::Phase figures = probe.Figures(phase);
    const auto ms = [](StallProbe::Clock::duration d) {
        return QString::number(std::chrono::duration_cast<milliseconds>(d).count());
    };
    const QString what =
        QString("%1: held %2 ms, busy %3 ms").arg(phase, ms(figures.held), ms(figures.busy));
    QVERIFY2(figures.busy < kBusyBudget, qPrintable(what));
    QVERIFY2(figures.held < kHeldBudget, qPrintable(what));
}

}  // namespace

class RealTimeAppTests : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        dir_.emplace();
        QVERIFY(dir_->isValid());
        path_ = dir_->filePath("gateway.qcf");
    }

    void cleanup() { dir_.reset(); }

    // The file kvxctl saves from a gateway is the one the window saves from
    // it, byte for byte.
    void kvxctlSavesTheWindowsFile() {
        const ModemName modem("files");
        PluggedGateway gateway(modem, 0, 6);
        QVERIFY(gateway.ok());
        const QString port = QString::fromStdString(modem.path().string());
        {
            AppFixture app(AppFixture::RealTime{port});
            app.window.setCurrentIndex(kAddressList, 0);
            app.window.control<QPushButton>(kConnectButton)->click();
            QVERIFY(app.WaitForEvent(ConnectionReady()));
            app.prompts.AnswerSaveFileName(path_.toStdString());
            app.window.gatewayPage().OnSaveFile();
            QCOMPARE(app.AskedTexts().back(), std::string(kSavedText));
        }  // the window lets the port go
        const QString cliPath = dir_->filePath("kvxctl.qcf");
        QProcess kvxctl;
        kvxctl.start(QStringLiteral(KVXCTL_PROGRAM),
                     {"read", "--port", port, "-o", cliPath, "--quiet"});
        QVERIFY(kvxctl.waitForFinished(120'000));
        QCOMPARE(kvxctl.exitCode(), 0);
        QFile window(path_);
        QFile cli(cliPath);
        QVERIFY(window.open(QIODevice::ReadOnly) && cli.open(QIODevice::ReadOnly));
        const QByteArray windowBytes = window.readAll();
        QCOMPARE(windowBytes.size(), 512);
        QCOMPARE(cli.readAll(), windowBytes);
    }

    // Six valid device variables, the longest initial read: the loop keeps
    // its timers through it, through the save, and through a batch download
    // of the saved file back into the gateway.
    void eventLoopStallsDuringInitialReadAndBatchDownload() {
        const ModemName modem("stalls");
        PluggedGateway gateway(modem, 0, 6);
        QVERIFY(gateway.ok());
        AppFixture app(AppFixture::RealTime{QString::fromStdString(modem.path().string())});
        app.window.setCurrentIndex(kAddressList, 0);

        StallProbe probe("connect: port and scan dialog");
        app.window.control<QPushButton>(kConnectButton)->click();
        probe.BeginPhase(kInitialRead);
        QVERIFY(app.WaitForEvent(ConnectionReady()));
        probe.BeginPhase("save (a procedure on this thread)");
        app.prompts.AnswerSaveFileName(path_.toStdString());
        app.window.gatewayPage().OnSaveFile();
        QCOMPARE(app.AskedTexts().back(), std::string(kSavedText));
        probe.BeginPhase("disconnect (a procedure on this thread)");
        QVERIFY(app.Disconnect());

        GatewayPage& page = app.window.gatewayPage();
        app.prompts.AnswerOpenFileName(path_.toStdString());
        page.control<QPushButton>(kOpenFile)->click();
        QVERIFY(page.fileLoaded());
        probe.BeginPhase("batch download: port and scan list");
        {
            const ConnectFirstListedDevice answer;
            app.prompts.AnswerYesNo(true);  // overwrite the chosen gateway
            page.control<QPushButton>(kBatchDownload)->click();
        }
        probe.BeginPhase(kBatchDownloadPhase);
        QVERIFY(app.WaitFor([&] {
            return app.world.shared().workerFinished.load() == 1 &&
                   app.world.shared().workerRunning.load() == 0;
        }));
        probe.Stop();

        QVERIFY(app.window.items(kLogList).contains("参数下载全部成功！"));
        qInfo("Event loop of the user-interface thread:\n%s", probe.Report().c_str());
        ExpectWithinBudget(probe, kInitialRead);
        ExpectWithinBudget(probe, kBatchDownloadPhase);
    }

    // Silence in the middle of the initial read, fault storms while polling,
    // then the modem unplugged: the window says what went wrong, keeps its
    // event loop going, refuses to save an incomplete read, and disconnects
    // and connects again once the modem is back.
    void wireFaultsAndAnUnpluggedModem() {
        const ModemName modem("faults");
        const QString port = QString::fromStdString(modem.path().string());
        auto gateway = std::make_unique<PluggedGateway>(modem, 0, 1);
        QVERIFY(gateway->ok());
        // From the message read on, longer than every retry.
        gateway->WithLoop([](sim::Loop& loop) {
            loop.setTrafficHook([&loop, injected = false](const sim::FrameRecord& record) mutable {
                const WireFrame frame{record.atMs, record.device < 0, record.bytes};
                if (!injected && frame.fromMaster && CommandOf(frame) == kReadMessage) {
                    injected = true;
                    loop.device(0).faults().inject(sim::Fault::Silence, 12);
                }
            });
        });
        AppFixture app(AppFixture::RealTime{port});

        StallProbe probe("connect: port and scan dialog");
        app.window.setCurrentIndex(kAddressList, 0);
        app.window.control<QPushButton>(kConnectButton)->click();
        probe.BeginPhase(kUnderFaults);
        QVERIFY(app.WaitForEvent(ConnectionReady()));
        // A line repeated in a row is one item, "text ×N".
        QVERIFY(!app.window.items(kLogList).filter(QString(kNoReplyText)).isEmpty());
        app.window.gatewayPage().OnSaveFile();
        QCOMPARE(app.AskedTexts().back(), std::string(kNotReadText));
        QVERIFY(!QFile::exists(path_));

        // The device is back; then storms on the replies of the poll.
        QVERIFY(WaitForFreshValues(app));
        for (const Storm storm :
             {Storm{sim::Fault::BadChecksum, 0, true}, Storm{sim::Fault::Truncated, 0, true},
              Storm{sim::Fault::NoiseBefore, 40, false}, Storm{sim::Fault::Busy, 0, false}}) {
            const std::uint32_t errorsBefore = app.world.shared().errorCount.load();
            gateway->WithLoop([storm](sim::Loop& loop) {
                loop.device(0).faults().inject(storm.fault, 4, storm.amount);
            });
            QVERIFY(app.WaitFor([&] { return FaultsUsedUp(*gateway, storm.fault); }));
            QVERIFY(WaitForFreshValues(app));
            QVERIFY(!storm.countsAsError || app.world.shared().errorCount.load() > errorsBefore);
        }

        // Unplugged: every transaction fails and says so.
        probe.BeginPhase(kUnplugged);
        gateway.reset();
        const std::uint32_t errorsAtUnplug = app.world.shared().errorCount.load();
        QVERIFY(app.WaitFor(
            [&] { return app.world.shared().errorCount.load() >= errorsAtUnplug + 2; }));
        QVERIFY(app.window.items(kLogList).front().startsWith(QString(kNoReplyText)));
        probe.BeginPhase("disconnect (a procedure on this thread)");
        const auto disconnectStart = StallProbe::Clock::now();
        QVERIFY(app.Disconnect());
        QVERIFY(StallProbe::Clock::now() - disconnectStart < std::chrono::seconds(5));
        probe.Stop();
        qInfo("Event loop of the user-interface thread:\n%s", probe.Report().c_str());
        ExpectWithinBudget(probe, kUnderFaults);
        ExpectWithinBudget(probe, kUnplugged);

        // Still unplugged: a connect says the port is missing.
        app.window.setCurrentIndex(kAddressList, 0);
        app.window.control<QPushButton>(kConnectButton)->click();
        const std::vector<std::string> asked = app.AskedTexts();
        QVERIFY(asked.size() >= 2);
        QCOMPARE(asked[asked.size() - 2], port.toStdString() + kPortMissingOrBusyText);
        QCOMPARE(asked.back(), std::string("端口打开错误！"));
        QCOMPARE(app.world.shared().currentPollAddress(), -1);

        // Plugged in again: a clean connection whose read can be saved.
        gateway = std::make_unique<PluggedGateway>(modem, 0, 1);
        QVERIFY(gateway->ok());
        app.ClearEvents();
        QVERIFY(app.Connect(0));
        app.prompts.AnswerSaveFileName(path_.toStdString());
        app.window.gatewayPage().OnSaveFile();
        QCOMPARE(app.AskedTexts().back(), std::string(kSavedText));
        QCOMPARE(QFile(path_).size(), qint64{512});
        QVERIFY(app.Disconnect());
    }

  private:
    static bool FaultsUsedUp(PluggedGateway& gateway, sim::Fault fault) {
        std::uint32_t left = 1;
        gateway.WithLoop([&](sim::Loop& loop) { left = loop.device(0).faults().remaining(fault); });
        return left == 0;
    }

    // Two refreshes of the process values after now: the poll reads again.
    static bool WaitForFreshValues(AppFixture& app) {
        const int before = app.valuesRefreshed();
        return app.WaitFor([&] { return app.valuesRefreshed() >= before + 2; });
    }

    std::optional<QTemporaryDir> dir_;
    QString path_;
};

}  // namespace kvx::test

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    kvx::SetUpApplication(app);
    kvx::test::RealTimeAppTests tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "realtime_app_tests.moc"
