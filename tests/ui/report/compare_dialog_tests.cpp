// "比较…" on the simulated gateway: a saved configuration file beside the
// gateway as last read, or beside a second file, and "下载差异".
#include <QCheckBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/param_read_write.h"
#include "model/param_table.h"
#include "sim/gateway_params.h"
#include "sim/packed_ascii.h"
#include "tests/comm/gateway_world.h"
#include "tests/ui/support/app_fixture.h"
#include "ui/pages/base_info_page.h"
#include "ui/pages/gateway_page.h"
#include "ui/report/compare_dialog.h"

namespace kvx::test {
namespace {

constexpr int kCompare = 1090;
constexpr int kReport = 1091;
constexpr int kTagEdit = 1044;            // basic settings
constexpr int kModbusAddressEdit = 1028;  // gateway settings
constexpr int kLogList = 1005;
constexpr std::uint8_t kDeviceRevision = 2;

const std::vector<std::string> kChangedKeys = {"tag", "pv.damping", "modbus.address"};

// The gateway changed in three parameters since the file was saved.
void ChangeThreeParameters(sim::Device& device) {
    sim::Configuration& config = device.state().config;
    sim::packAscii("OTHER", config.tag.data(), config.tag.size());
    config.damping = 7.5f;
    config.settings.setRaw(sim::param::kModbusAddress, 99);
}

std::vector<std::string> DifferingKeys(const CompareDialog& dialog) {
    std::vector<std::string> keys;
    for (const ParamComparison& comparison : dialog.comparisons()) {
        if (comparison.differs) {
            keys.push_back(comparison.key);
        }
    }
    return keys;
}

std::size_t GroupCount(const CompareDialog& dialog) {
    std::set<std::int32_t> groups;
    for (const ParamComparison& comparison : dialog.comparisons()) {
        groups.insert(comparison.group);
    }
    return groups.size();
}

// The table's rows as shown: each shown row's first two cells' texts.
QStringList ShownRows(QTableWidget& table) {
    QStringList rows;
    for (int row = 0; row < table.rowCount(); ++row) {
        if (!table.isRowHidden(row)) {
            const QTableWidgetItem* value = table.item(row, 1);
            rows << table.item(row, 0)->text() + (value != nullptr ? "=" + value->text() : "");
        }
    }
    return rows;
}

// The parameter rows (not the titles, which span the table) whose every cell
// is bold on a coloured ground.
int RowsStandingOut(QTableWidget& table) {
    int rows = 0;
    for (int row = 0; row < table.rowCount(); ++row) {
        bool standsOut = table.columnSpan(row, 0) == 1;
        for (int column = 0; column < table.columnCount() && standsOut; ++column) {
            const QTableWidgetItem& cell = *table.item(row, column);
            standsOut = cell.font().bold() && cell.background().style() != Qt::NoBrush;
        }
        rows += standsOut ? 1 : 0;
    }
    return rows;
}

// The HART commands any writable parameter is written with.
std::set<std::uint8_t> WriteCommands() {
    std::set<std::uint8_t> commands;
    for (const ParamBinding& row : ParamRows()) {
        const std::int32_t command = RowCommandNumber(row.writeCmd, kDeviceRevision);
        if (!row.readOnly && command > 0 && command < 255) {
            commands.insert(static_cast<std::uint8_t>(command));
        }
    }
    return commands;
}

}  // namespace

class CompareDialogTests : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        dir_.emplace();
        QVERIFY(dir_->isValid());
        app_ = std::make_unique<AppFixture>();
        device_ = &app_->AddGateway(0, kDeviceRevision);
        QVERIFY(app_->Connect(0));
        QVERIFY(app_->SaveConfiguration(Path("saved.qcf")));
    }

    void cleanup() {
        app_.reset();
        dir_.reset();
    }

    // The file holds what the gateway holds: every parameter under its
    // group's title, none marked, nothing to download.
    void aFileSavedFromTheGatewayShowsNoDifference() {
        const std::unique_ptr<CompareDialog> dialog = CompareWith({"saved.qcf"});
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->summary(), QString("0 项不同"));
        QTableWidget& table = dialog->table();
        QCOMPARE(static_cast<std::size_t>(table.rowCount()),
                 dialog->comparisons().size() + GroupCount(*dialog));
        QCOMPARE(ShownRows(table).size(), table.rowCount());
        QCOMPARE(table.item(0, 0)->text(), QString("基本设置"));
        QCOMPARE(table.horizontalHeaderItem(2)->text(), QString("设备"));
        QVERIFY(dialog->downloadButton().isVisibleTo(dialog.get()));
        QVERIFY(!dialog->downloadButton().isEnabled());
        QCOMPARE(RowsStandingOut(table), 0);
        dialog->onlyDifferences().setChecked(true);
        QVERIFY(ShownRows(table).isEmpty());
    }

    // Exactly the three changes stand out; downloading them sends exactly
    // their writes, the pages show the file's values again and the
    // comparison is then empty.
    void threeChangesAreShownAndDownloadedAlone() {
        ReconnectChanged();
        const std::unique_ptr<CompareDialog> dialog = CompareWith({"saved.qcf"});
        QVERIFY(dialog != nullptr);
        QCOMPARE(DifferingKeys(*dialog), kChangedKeys);
        QCOMPARE(dialog->summary(), QString("3 项不同"));
        dialog->onlyDifferences().setChecked(true);
        QCOMPARE(ShownRows(dialog->table()),
                 (QStringList{"基本设置", "位号=KVX2208", "组态信息", "阻尼=0.500000 s", "网关设置",
                              "Modbus地址=1"}));
        QCOMPARE(RowsStandingOut(dialog->table()), 3);
        QVERIFY(dialog->downloadButton().isEnabled());

        app_->WithWorkerPaused([&] { app_->link.clearRecords(); });
        const std::size_t askedBefore = app_->prompts.Asked().size();
        app_->prompts.AnswerYesNo(true);
        dialog->downloadButton().click();

        QCOMPARE(app_->prompts.Asked().size(), askedBefore + 1);
        QVERIFY(QString::fromStdString(app_->prompts.Asked().back().text)
                    .contains("3 项不同的参数写入设备（地址 0，位号 OTHER）"));
        QCOMPARE(WritesSent(), (std::vector<std::uint8_t>{191, 34, 18}));
        QCOMPARE(device_->state().config.settings.raw(sim::param::kModbusAddress), 1u);
        QCOMPARE(dialog->summary(), QString("0 项不同"));
        // The gateway is named as it is now, not as it was before the download.
        QVERIFY(dialog->sources().contains("位号 KVX2208"));
        QVERIFY(!dialog->downloadButton().isEnabled());
        QVERIFY(ShownRows(dialog->table()).isEmpty());
        QCOMPARE(RowsStandingOut(dialog->table()), 0);
        QCOMPARE(app_->window.baseInfoPage().text(kTagEdit), QString("KVX2208"));
        QCOMPARE(app_->window.gatewayPage().text(kModbusAddressEdit), QString("1"));
        QCOMPARE(app_->window.items(kLogList).front(),
                 QString("已写入 3 项不同的参数，已回读确认"));
    }

    // Without a gateway two files are compared; nothing can be downloaded.
    void twoFilesWithoutAGateway() {
        ReconnectChanged();
        QVERIFY(app_->SaveConfiguration(Path("changed.qcf")));
        QVERIFY(app_->Disconnect());
        const std::unique_ptr<CompareDialog> dialog = CompareWith({"saved.qcf", "changed.qcf"});
        QVERIFY(dialog != nullptr);
        QCOMPARE(DifferingKeys(*dialog), kChangedKeys);
        QCOMPARE(dialog->table().horizontalHeaderItem(2)->text(), QString("文件2"));
        QVERIFY(!dialog->downloadButton().isVisibleTo(dialog.get()));
        QCOMPARE(app_->prompts.UnusedAnswers(), std::size_t{0});
    }

    // Usable on the gateway's data once read, or on files without a
    // gateway; not while a connection's read is still coming in.
    void buttonsFollowTheGatewaysData() {
        GatewayPage& page = app_->window.gatewayPage();
        const auto usable = [&] {
            return page.isControlEnabled(kCompare) && page.isControlEnabled(kReport);
        };
        QVERIFY(usable());
        page.ResetButtons();  // as at a new connection
        QVERIFY(!page.isControlEnabled(kCompare));
        QVERIFY(!page.isControlEnabled(kReport));
        QVERIFY(app_->Disconnect());
        QVERIFY(usable());
    }

  private:
    std::string Path(const char* name) const { return dir_->filePath(name).toStdString(); }

    void ReconnectChanged() {
        QVERIFY(app_->Disconnect());
        ChangeThreeParameters(*device_);
        app_->ClearEvents();  // the first connection's are no news
        QVERIFY(app_->Connect(0));
    }

    // The page's dialog on the files, as "比较…" opens it; null when it did
    // not compare.
    std::unique_ptr<CompareDialog> CompareWith(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            app_->prompts.AnswerOpenFileName(Path(name));
        }
        std::unique_ptr<CompareDialog> dialog = app_->window.gatewayPage().NewCompareDialog();
        if (!dialog->ChooseAndCompare()) {
            return nullptr;
        }
        dialog->show();
        return dialog;
    }

    // The write commands sent since the records were cleared.
    std::vector<std::uint8_t> WritesSent() {
        std::vector<std::uint8_t> writes;
        const std::set<std::uint8_t> writeCommands = WriteCommands();
        app_->WithWorkerPaused([&] {
            for (const std::uint8_t command : SentCommands(app_->link)) {
                if (writeCommands.contains(command)) {
                    writes.push_back(command);
                }
            }
        });
        return writes;
    }

    std::optional<QTemporaryDir> dir_;
    std::unique_ptr<AppFixture> app_;
    sim::Device* device_ = nullptr;
};

int RunCompareDialogTests(int argc, char** argv) {
    CompareDialogTests tests;
    return QTest::qExec(&tests, argc, argv);
}

}  // namespace kvx::test

#include "compare_dialog_tests.moc"
