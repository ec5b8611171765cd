// "寄存器浏览…" and "字节序查找…" on the gateway page, against a simulated
// gateway whose instrument keeps its floats in the order 2 3 0 1: the
// explorer's rows and their CSV file; the finder naming the order and, once
// written, the variable over HART agreeing with the register, for a variable
// read as holding and as input registers.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

#include "sim/gateway_params.h"
#include "sim/instrument.h"
#include "sim/instrument_map.h"
#include "tests/ui/support/app_fixture.h"
#include "ui/app/application_setup.h"
#include "ui/dialogs/byte_order_dialog.h"
#include "ui/dialogs/register_explorer_dialog.h"

namespace kvx::test {
namespace {

// One value serves four roles below: the instrument's byte order, the offset among the explorer's
// four float columns, the finder's row for that order, and the gateway's float format parameter
// once written.
constexpr std::uint32_t kWordsSwapped = 3;  // "Float 2 3 0 1"

}  // namespace

class ModbusDialogTests : public QObject {
    Q_OBJECT

  private slots:
    // init and cleanup run around every test, so each test gets a fresh fixture with a gateway at
    // poll address 0.
    void init() {
        app_.emplace();
        device_ = &app_->AddGateway(0);
        sim::MapError error;
        sim::InstrumentSetup setup;
        setup.map = sim::parseInstrumentMap(
            "holding 0 float 42.5\ninput 0 float 42.5\nholding 22 float 100\n", error);
        // If the parse fails, map tests false and the test stops here.
        QVERIFY(setup.map);
        setup.settings.byteOrder = kWordsSwapped;
        sim::placeInstrument(device_->state().modbus, setup);
    }

    // Resetting the optional destroys the fixture and its threads before the next init builds
    // another.
    void cleanup() { app_.reset(); }

    void explorerShowsEveryReadingAndSavesThemAsCsv() {
        QVERIFY(app_->Connect(0));
        RegisterExplorerDialog dialog(app_->world.context());
        dialog.startBox().setValue(22);
        // Start 22 with count 3 reads addresses 22, 23 and 24.
        dialog.countBox().setValue(3);
        QCOMPARE(dialog.Start(), ExploreEnd::Complete);
        QTableWidget& rows = dialog.rows();
        QCOMPARE(rows.rowCount(), 3);
        // Address, hex, u16, s16, u32, s32, then the four float orders.
        QCOMPARE(rows.item(0, 0)->text(), QStringLiteral("22"));
        // Six fixed columns come first, so column 9 holds the instrument's own order and reads
        // 100.
        QCOMPARE(rows.item(0, 6 + kWordsSwapped)->text(), QStringLiteral("100"));
        QCOMPARE(rows.item(1, 1)->text(), QStringLiteral("0x42C8"));
        // Address 24 has nothing mapped, so its row carries the error text instead of readings.
        QCOMPARE(rows.item(2, 1)->text(), QStringLiteral("非法地址"));

        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("rows.csv"));
        // ExportCsv asks for a file name through prompts, which answers with this path.
        app_->prompts.AnswerSaveFileName(path.toStdString());
        QVERIFY(dialog.ExportCsv());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray saved = file.readAll();
        QCOMPARE(saved, QByteArray::fromStdString(dialog.CsvText()));
        QVERIFY(saved.startsWith("地址,结果,十六进制"));
        // Rows end in CRLF, and a failed address has only its address and result fields.
        QVERIFY(saved.contains("\r\n24,非法地址\r\n"));
    }

    void aStopEndsTheReadingAfterTheTestThatRuns() {
        QVERIFY(app_->Connect(0));
        RegisterExplorerDialog dialog(app_->world.context());
        dialog.startBox().setValue(0);
        dialog.countBox().setValue(40);
        // The zero-delay timer fires from within Start's event processing, so Stop arrives while
        // the reading is still running.
        QTimer::singleShot(0, &dialog, [&dialog] { dialog.Stop(); });
        QCOMPARE(dialog.Start(), ExploreEnd::Stopped);
        QVERIFY(dialog.rows().rowCount() < 40);
    }

    void finderNamesTheOrderAndTheWriteMakesTheVariableRight() {
        QVERIFY(app_->Connect(0));
        ByteOrderDialog dialog(app_->world.context(), 0);
        QVERIFY(dialog.Find());
        QCOMPARE(dialog.readings().selectedRanges().size(), 1);
        QCOMPARE(dialog.readings().selectedRanges().first().topRow(), int(kWordsSwapped));
        // Row 0's third column marks the format the gateway currently uses.
        QVERIFY(dialog.readings().item(0, 2)->text().contains(QStringLiteral("网关当前格式")));
        QVERIFY(dialog.ApplySelected());
        // The simulated device is read only while the worker leaves the engine alone.
        app_->WithWorkerPaused([this] {
            QCOMPARE(device_->state().config.settings.raw(sim::param::kFloatFormat),
                     kWordsSwapped);
        });
        // Once the order is written, the value read over HART must show the register's 42.5.
        QVERIFY2(dialog.gatewayValue().text().contains(QStringLiteral("：42.5（")),
                 qPrintable(dialog.gatewayValue().text()));
    }

    void inputRegistersAreTriedOnTheGatewayAfterAsking() {
        // Function 4 makes the gateway read the variable from input registers, and it is set
        // before connecting so the connection sees it.
        device_->state().config.settings.setRaw(sim::param::kVariableFunction, 4);
        QVERIFY(app_->Connect(0));
        ByteOrderDialog declined(app_->world.context(), 0);
        // Declining the OK/Cancel question makes Find return false.
        app_->prompts.AnswerOkCancel(false);
        QVERIFY(!declined.Find());

        ByteOrderDialog dialog(app_->world.context(), 0);
        app_->prompts.AnswerOkCancel(true);
        QVERIFY(dialog.Find());
        QCOMPARE(dialog.readings().selectedRanges().first().topRow(), int(kWordsSwapped));
        QCOMPARE(dialog.readings().item(int(kWordsSwapped), 1)->text(), QStringLiteral("42.5"));
        app_->WithWorkerPaused([this] {
            // After Find, the gateway's float format and its fixed current are both 0 again.
            QCOMPARE(device_->state().config.settings.raw(sim::param::kFloatFormat), 0u);
            QCOMPARE(device_->state().analog.fixedMa, 0.0f);
        });
        QVERIFY(dialog.Apply(kWordsSwapped));
        QVERIFY(dialog.gatewayValue().text().contains(QStringLiteral("：42.5（")));
    }

  private:
    std::optional<AppFixture> app_;
    // Points into the fixture's gateway and is valid only between init and cleanup.
    sim::Device* device_ = nullptr;
};

}  // namespace kvx::test

int main(int argc, char** argv) {
    // The QApplication must exist before any widget is created.
    QApplication app(argc, argv);
    kvx::SetUpApplication(app);
    kvx::test::ModbusDialogTests tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "modbus_dialog_tests.moc"
