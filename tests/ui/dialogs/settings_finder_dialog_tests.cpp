// "查找仪表设置…" against a simulated gateway whose instrument listens at
// slave address 3 with even parity while the gateway polls slave 1 without
// parity: the dialog finds it, and the gateway's settings end as the
// technician decides (恢复 and closing put them back, 保留 keeps them); a
// stopped search puts them back too, and the dialog stays until they are.
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "model/settings_finder.h"
#include "sim/gateway_params.h"
#include "sim/instrument.h"
#include "tests/comm/gateway_world.h"
#include "tests/ui/support/app_fixture.h"
#include "ui/app/application_setup.h"
#include "ui/dialogs/settings_finder_dialog.h"

namespace kvx::test {
namespace {

constexpr std::uint32_t k9600 = 3;
constexpr std::uint32_t kNoParity = 0;
constexpr std::uint32_t kEvenParity = 2;
constexpr InstrumentLine kFactory{1, k9600, kNoParity, 1};
constexpr InstrumentLine kInstruments{3, k9600, kEvenParity, 1};

// The gateway's command that starts a Modbus test, device revision 2.
constexpr std::uint8_t kModbusTestSend = 193;

enum class Decision { Restore, Keep, Close };

}  // namespace
}  // namespace kvx::test

Q_DECLARE_METATYPE(kvx::test::Decision)
Q_DECLARE_METATYPE(kvx::InstrumentLine)

namespace kvx {
// QCOMPARE's message when the settings differ.
char* toString(const InstrumentLine& line) {
    return QTest::toString(QString::fromStdString(InstrumentLineText(line)));
}
}  // namespace kvx

namespace kvx::test {

class SettingsFinderDialogTests : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        app_.emplace();
        device_ = &app_->AddGateway(0);
        sim::InstrumentSetup setup;
        setup.settings.address = static_cast<std::uint8_t>(kInstruments.address);
        setup.settings.serial.parity = sim::Parity::Even;
        sim::placeInstrument(device_->state().modbus, setup);
    }

    void cleanup() { app_.reset(); }

    void findsTheInstrumentAndTheSettingsEndAsDecided_data() {
        QTest::addColumn<Decision>("decision");
        QTest::addColumn<InstrumentLine>("held");
        QTest::addColumn<QString>("said");
        QTest::newRow("恢复") << Decision::Restore << kFactory << QStringLiteral("已恢复原设置");
        QTest::newRow("保留") << Decision::Keep << kInstruments << QStringLiteral("已保留");
        QTest::newRow("关闭") << Decision::Close << kFactory << QStringLiteral("已恢复原设置");
    }

    void findsTheInstrumentAndTheSettingsEndAsDecided() {
        QFETCH(Decision, decision);
        QFETCH(InstrumentLine, held);
        QFETCH(QString, said);
        QVERIFY(app_->Connect(0));
        SettingsFinderDialog dialog(app_->world.params(), app_->prompts, 0);
        dialog.lastAddressBox().setValue(5);
        // Every parity is ticked from the start: 5 addresses, 3 parities.
        dialog.startButton().click();
        QVERIFY(!dialog.startButton().isEnabled());
        QVERIFY(app_->WaitFor([&] { return dialog.keepButton().isEnabled(); }));
        QVERIFY2(dialog.statusText().contains(QStringLiteral("地址 3，9600，偶校验")),
                 qPrintable(dialog.statusText()));
        QVERIFY(dialog.restoreButton().isEnabled());
        // Until the technician decides, the gateway holds what was found.
        // The dialog holds the worker and its search has ended: nothing
        // uses the gateway (a pause of our own would let the worker go).
        QCOMPARE(GatewayHolds(), kInstruments);

        switch (decision) {
            case Decision::Restore:
                dialog.restoreButton().click();
                break;
            case Decision::Keep:
                dialog.keepButton().click();
                break;
            case Decision::Close:
                static_cast<QDialog&>(dialog).reject();
                break;
        }
        QVERIFY(app_->WaitFor([&] { return dialog.done(); }));
        QVERIFY2(QString::fromStdString(dialog.outcome()).contains(said), dialog.outcome().c_str());
        QVERIFY(dialog.touchedSettings());
        QVERIFY(app_->AskedTexts().empty());  // no error box
        // The worker goes on and the gateway holds what was decided.
        app_->WithWorkerPaused([&] { QCOMPARE(GatewayHolds(), held); });
    }

    void aStopEndsTheSearchAndPutsTheSettingsBack() {
        QVERIFY(app_->Connect(0));
        SettingsFinderDialog dialog(app_->world.params(), app_->prompts, 0);
        // Far more settings than run before the stop, none of them the
        // instrument's: no parity only.
        for (QCheckBox* tick : dialog.parityTicks()) {
            tick->setChecked(tick->property("code").toUInt() == kNoParity);
        }
        for (QCheckBox* tick : dialog.baudTicks()) {
            tick->setChecked(true);
        }
        // The search waits in its third try until the stop is pressed.
        std::atomic<bool> inThirdTry{false};
        std::atomic<bool> stopPressed{false};
        int testsSent = 0;
        app_->WithWorkerPaused([&] {
            app_->link.setFrameHook([&](const WireFrame& frame) {
                if (!frame.fromMaster || CommandOf(frame) != kModbusTestSend || ++testsSent != 3) {
                    return;
                }
                inThirdTry.store(true);
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (!stopPressed.load() && std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
        });
        dialog.startButton().click();
        QVERIFY(app_->WaitFor([&] { return inThirdTry.load(); }));
        // Closing while the search runs leaves the dialog where it is.
        static_cast<QDialog&>(dialog).reject();
        QVERIFY(!dialog.done());
        QVERIFY(dialog.stopButton().isEnabled());
        dialog.stopButton().click();
        stopPressed.store(true);
        QVERIFY(app_->WaitFor([&] { return dialog.done(); }));
        app_->WithWorkerPaused([&] { app_->link.setFrameHook(nullptr); });
        const QString outcome = QString::fromStdString(dialog.outcome());
        QVERIFY2(outcome.contains(QStringLiteral("查找已停止")) &&
                     outcome.contains(QStringLiteral("已恢复原设置")),
                 qPrintable(outcome));
        QVERIFY2(outcome.contains(QStringLiteral("已试 3 /")), qPrintable(outcome));
        app_->WithWorkerPaused([&] { QCOMPARE(GatewayHolds(), kFactory); });
    }

  private:
    // What the simulated gateway holds; read only while the worker is paused.
    InstrumentLine GatewayHolds() const {
        const sim::GatewaySettings& s = device_->state().config.settings;
        return {static_cast<std::uint32_t>(s.raw(sim::param::kModbusAddress)),
                static_cast<std::uint32_t>(s.raw(sim::param::kBaudRate)),
                static_cast<std::uint32_t>(s.raw(sim::param::kParity)),
                static_cast<std::uint32_t>(s.raw(sim::param::kStopBits))};
    }

    std::optional<AppFixture> app_;
    sim::Device* device_ = nullptr;
};

}  // namespace kvx::test

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    kvx::SetUpApplication(app);
    kvx::test::SettingsFinderDialogTests tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "settings_finder_dialog_tests.moc"
