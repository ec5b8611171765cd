// Commissioning gateways one after the other on one loop: a search lists
// them, "下载到当前设备…" writes a file into the connected one with its own
// values, the loop's list switches to the next, the file is remembered.
#include <QApplication>
#include <QDate>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <optional>
#include <string>
#include <vector>

#include "comm/connection.h"
#include "model/param_keys.h"
#include "model/param_storage.h"
#include "model/param_table.h"
#include "sim/packed_ascii.h"
#include "tests/comm/gateway_world.h"
#include "tests/ui/support/app_fixture.h"
#include "tests/ui/support/ui_test_support.h"
#include "ui/app/app_settings.h"
#include "ui/dialogs/device_values_dialog.h"
#include "ui/dialogs/poll_list_dialog.h"
#include "ui/pages/base_info_page.h"
#include "ui/pages/gateway_page.h"

namespace kvx::test {
namespace {

constexpr int kSearchButton = 1009;
constexpr int kLogList = 1005;
constexpr int kLoopDevices = 1100;
constexpr int kSaveFile = 1021;          // gateway settings
constexpr int kDownloadToDevice = 1092;  // gateway settings
constexpr int kReport = 1091;            // gateway settings
constexpr int kTagEdit = 1044;           // basic settings
constexpr int kBaseApply = 1007;         // basic settings
constexpr int kPollList = 1081;          // scan list
constexpr int kPollListConnect = 1;      // scan list
constexpr int kPollListStop = 3;         // scan list

enum Column { kParameter, kFileValue, kDeviceValue, kWrittenValue };

std::size_t Row(std::string_view key) {
    return RowOfKey(key).value();
}

std::string TagOf(sim::Device& device) {
    const auto& packed = device.state().config.tag;
    return sim::unpackAscii(packed.data(), packed.size());
}

QTreeWidgetItem* ListedDevice(MainWindow& window, int pollAddress) {
    auto* list = window.control<QTreeWidget>(kLoopDevices);
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        if (item->text(0) == QString::number(pollAddress)) {
            return item;
        }
    }
    return nullptr;
}

// Blocks as a complete read leaves them: a tag, a date, a poll address and
// the long address of the device they were read from.
StorageBlocks ReadBlocks(const char* tag, const char* longAddress, const char* pollAddress) {
    const AnsiCodec codec("GBK");
    StorageBlocks blocks;
    const std::vector<TypedValue> values = {{Row("tag"), tag},
                                            {Row("date.year"), "2024"},
                                            {Row("date.month"), "5"},
                                            {Row("date.day"), "17"},
                                            {Row("poll_address"), pollAddress}};
    if (StoreTypedValues(values, blocks, codec)) {
        return {};
    }
    StoreToBlock(ParamTable[Row("long_address")], ParamValue{0, longAddress}, blocks, codec);
    return blocks;
}

// Answers the scan list once the scan has been through every address:
// connects the first line.
class ConnectFirstOnceScanned {
  public:
    ConnectFirstOnceScanned() {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
        timer_.start(5);
    }

  private:
    void Answer() {
        auto* dialog = dynamic_cast<PollListDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || dialog->page().isControlEnabled(kPollListStop) ||
            dialog->page().items(kPollList).isEmpty()) {
            return;
        }
        timer_.stop();
        dialog->page().control<QListWidget>(kPollList)->setCurrentRow(0);
        dialog->page().control<QPushButton>(kPollListConnect)->click();
    }

    QTimer timer_;
};

QString Today() {
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

}  // namespace

class CommissioningTests : public QObject {
    Q_OBJECT

  private slots:
    // A file saved from one gateway commissions two others on the loop,
    // each with its own tag: the search's list switches between them, the
    // download asks once, names the device, writes and reads back, and
    // marks the gateway commissioned; the second download starts from the
    // same file without asking for it.
    void gatewaysCommissionedFromOneFileWithTheirOwnTags() {
        QTemporaryDir dir;
        const std::string path = dir.filePath("bench.qcf").toStdString();
        AppFixture app;
        sim::Device& source = app.AddGateway(0);
        sim::packAscii("SRC-A", source.state().config.tag.data(), source.state().config.tag.size());
        source.state().config.damping = 2.5f;
        sim::Device& first = app.AddGateway(1);
        sim::Device& second = app.AddGateway(2);
        {
            const ConnectFirstOnceScanned answer;
            app.window.control<QPushButton>(kSearchButton)->click();
        }
        QVERIFY(app.WaitForEvent(ConnectionReady()));
        QVERIFY(app.SaveConfiguration(path));
        QCOMPARE(app.window.control<QTreeWidget>(kLoopDevices)->topLevelItemCount(), 3);

        std::vector<DeviceValuesInput> asked;
        std::vector<std::string> sharedTagWarnings;
        app.window.gatewayPage().SetDeviceValuesDialog([&](const DeviceValuesInput& input) {
            asked.push_back(input);
            // The source's tag, and the first gateway's new one when the second is asked.
            for (const char* tag : {"SRC-A", "PT-101", "PT-999", ""}) {
                sharedTagWarnings.push_back(input.tagElsewhere(tag));
            }
            // Gateway n at address n, as the dialog offers the device's own address.
            const std::string n = std::to_string(asked.size());
            return DeviceValuesChoice{DeviceValuesChoice::Action::Download,
                                      {{Row("tag"), "PT-10" + n}, {Row("poll_address"), n}}};
        });
        QVERIFY(Commission(app, 1));
        // The first download asks for the file; the second takes it again.
        app.prompts.AnswerOpenFileName(path);
        ClickDownload(app);
        QCOMPARE(app.prompts.UnusedAnswers(), std::size_t{0});
        QVERIFY(Commission(app, 2));
        ClickDownload(app);

        QCOMPARE(asked.size(), std::size_t{2});
        QVERIFY(QString::fromStdString(sharedTagWarnings[0]).contains(QString::fromUtf8("地址 0")));
        QCOMPARE(sharedTagWarnings[1], std::string());
        QCOMPARE(sharedTagWarnings[2], std::string());
        QCOMPARE(sharedTagWarnings[3], std::string());
        QVERIFY(QString::fromStdString(sharedTagWarnings[5]).contains(QString::fromUtf8("地址 1")));
        for (const DeviceValuesInput& input : asked) {
            QCOMPARE(input.filePath, path);
        }
        QCOMPARE(asked[0].deviceLabel, std::string("地址 1，位号 KVX2208"));
        QCOMPARE(asked[1].deviceLabel, std::string("地址 2，位号 KVX2208"));
        QCOMPARE(QString::fromStdString(TagOf(first)), QString("PT-101"));
        QCOMPARE(QString::fromStdString(TagOf(second)), QString("PT-102"));
        QCOMPARE(first.state().config.damping, 2.5f);
        QCOMPARE(second.state().config.damping, 2.5f);
        // The pages show what the device read back.
        QCOMPARE(app.window.baseInfoPage().text(kTagEdit), QString("PT-102"));
        const QStringList log = app.window.items(kLogList);
        QVERIFY2(log.front().startsWith(QString::fromUtf8(
                     "配置文件“bench.qcf”下载到设备（地址 2，位号 PT-102）：参数写入全部成功")),
                 qPrintable(log.mid(0, 5).join(" | ")));
        QCOMPARE(app.world.settings().configFile(), QString::fromStdString(path));
        // Both marked commissioned, the one still connected in bold.
        for (const int address : {1, 2}) {
            QTreeWidgetItem* item = ListedDevice(app.window, address);
            QVERIFY(item != nullptr);
            QVERIFY(item->toolTip(0).contains(QString::fromUtf8("本次已调试")));
            QCOMPARE(item->font(0).bold(), address == 2);
        }
        QVERIFY(!ListedDevice(app.window, 0)->toolTip(0).contains(QString::fromUtf8("本次已调试")));
        // A tag applied on the basic settings page: the list follows.
        app.window.baseInfoPage().setText(kTagEdit, "PT-202");
        app.ClearEvents();
        app.window.baseInfoPage().control<QPushButton>(kBaseApply)->click();
        QVERIFY(app.WaitForEvent(GroupWritten(0)));
        QCOMPARE(ListedDevice(app.window, 2)->text(1), QString("PT-202"));
        // Nothing asked on the way but the file dialogs, nothing refused.
        for (const AskedPrompt& prompt : app.prompts.Asked()) {
            const bool files =
                prompt.kind == PromptKind::OpenFileName || prompt.kind == PromptKind::SaveFileName;
            QVERIFY2(files || prompt.text == "配置保存成功！", prompt.text.c_str());
        }
    }

    // On a line where every fifth reply is busy and every seventh corrupted,
    // the download into the connected gateway retries its way through and
    // is confirmed only by the read-back: the gateway holds the file's
    // values and the typed tag, and the list ticks it.
    void aDownloadThroughAFaultyLineIsConfirmedByItsReadBack() {
        QTemporaryDir dir;
        const std::string path = dir.filePath("bench.qcf").toStdString();
        AppFixture app;
        sim::Device& source = app.AddGateway(0);
        source.state().config.damping = 3.5f;
        sim::Device& target = app.AddGateway(1);
        {
            const ConnectFirstOnceScanned answer;
            app.window.control<QPushButton>(kSearchButton)->click();
        }
        QVERIFY(app.WaitForEvent(ConnectionReady()));
        QVERIFY(app.SaveConfiguration(path));
        QVERIFY(Commission(app, 1));
        app.window.gatewayPage().SetDeviceValuesDialog([](const DeviceValuesInput&) {
            return DeviceValuesChoice{DeviceValuesChoice::Action::Download,
                                      {{Row("tag"), "PT-FAULT"}, {Row("poll_address"), "1"}}};
        });
        int replies = 0;
        app.link.setFrameHook([&](const WireFrame& frame) {
            if (!frame.fromMaster) {
                return;
            }
            ++replies;
            if (replies % 5 == 0) {
                target.faults().inject(sim::Fault::Busy);
            } else if (replies % 7 == 0) {
                target.faults().inject(sim::Fault::BadChecksum);
            }
        });
        app.prompts.AnswerOpenFileName(path);
        ClickDownload(app);
        app.link.setFrameHook(nullptr);

        QCOMPARE(QString::fromStdString(TagOf(target)), QString("PT-FAULT"));
        QCOMPARE(target.state().config.damping, 3.5f);
        const QStringList log = app.window.items(kLogList);
        QVERIFY2(log.front().contains(QString::fromUtf8("参数写入全部成功")),
                 qPrintable(log.mid(0, 5).join(" | ")));
        QVERIFY(ListedDevice(app.window, 1)->toolTip(0).contains(QString::fromUtf8("本次已调试")));
        QVERIFY(replies > 100);
    }

    // On a narrow screen the loop's list is a window of its own: each search
    // that finds gateways brings it back, after the technician closed it.
    void theLoopWindowComesBackAfterEachSearch() {
        AppFixture app;
        app.AddGateway(0);
        app.AddGateway(1);
        app.window.FitToScreenWidth(1024);
        QWidget* loopWindow = app.window.loopDevicesWindow();
        QVERIFY(loopWindow != nullptr);
        QVERIFY(!loopWindow->isVisible());
        for (int search = 0; search < 2; ++search) {
            {
                const ConnectFirstOnceScanned answer;
                app.window.control<QPushButton>(kSearchButton)->click();
            }
            QVERIFY(app.WaitForEvent(ConnectionReady()));
            QVERIFY(loopWindow->isVisible());
            QCOMPARE(app.window.control<QTreeWidget>(kLoopDevices)->topLevelItemCount(), 2);
            loopWindow->close();
            app.prompts.AnswerOkCancel(true);
            app.window.control<QPushButton>(kSearchButton)->click();  // 断开连接
        }
    }

    // The dialog lists the device's own values from the file, the poll
    // address the device's; it warns of the file's tag from another gateway,
    // refuses what cannot be written, and hands back what was typed.
    void deviceValuesDialogWarnsAndRefuses() {
        DeviceValuesInput input{"/bench/gateway.qcf",
                                ReadBlocks("SRC-A", "E6 A1 2B 00 01 ", "0"),
                                ReadBlocks("KVX2208", "E6 A1 2B 00 07 ", "3"),
                                "地址 3，位号 KVX2208",
                                {}};
        const AnsiCodec codec("GBK");
        DeviceValuesDialog dialog(input, codec);
        QTableWidget& table = dialog.table();
        QCOMPARE(table.rowCount(), static_cast<int>(PerDeviceRows().size()));
        QCOMPARE(table.item(0, kParameter)->text(), QString("位号"));
        QCOMPARE(table.item(0, kFileValue)->text(), QString("SRC-A"));
        QCOMPARE(table.item(0, kDeviceValue)->text(), QString("KVX2208"));
        QCOMPARE(table.item(0, kWrittenValue)->text(), QString("SRC-A"));
        const int pollAddress = table.rowCount() - 1;
        QCOMPARE(table.item(pollAddress, kFileValue)->text(), QString("0"));
        QCOMPARE(table.item(pollAddress, kWrittenValue)->text(), QString("3"));
        QVERIFY(dialog.warning().contains("SRC-A"));
        QVERIFY(dialog.downloadButton().isEnabled());

        table.item(0, kWrittenValue)->setText("MUCH-TOO-LONG");
        QVERIFY(dialog.refusal().contains(QString::fromUtf8("太长")));
        QVERIFY(!dialog.downloadButton().isEnabled());

        table.item(0, kWrittenValue)->setText("PT-101");
        QVERIFY(dialog.warning().isEmpty());
        // Another gateway of the loop answers with it.
        input.tagElsewhere = [](std::string_view tag) {
            return tag == "PT-7" ? std::string("回路上地址 7 的设备已使用位号“PT-7”")
                                 : std::string();
        };
        DeviceValuesDialog onTheLoop(input, codec);
        onTheLoop.table().item(0, kWrittenValue)->setText("PT-7");
        QVERIFY(onTheLoop.warning().contains(QString::fromUtf8("地址 7")));
        QVERIFY(onTheLoop.downloadButton().isEnabled());
        QVERIFY(dialog.refusal().isEmpty());
        dialog.downloadButton().click();
        const DeviceValuesChoice choice = dialog.choice();
        QCOMPARE(choice.action, DeviceValuesChoice::Action::Download);
        QCOMPARE(choice.values.size(), PerDeviceRows().size());
        QCOMPARE(choice.values.front().text, std::string("PT-101"));
        QCOMPARE(choice.values.back().text, std::string("3"));
    }

    // The save dialogs propose the tag and the date: a bench saves many
    // gateways' files and reports on one day.
    void savesProposeTheTagAndTheDate() {
        AppFixture app;
        app.AddGateway(0);
        QVERIFY(app.Connect(0));
        app.prompts.AnswerSaveFileName(std::nullopt);
        app.window.gatewayPage().control<QPushButton>(kSaveFile)->click();
        app.prompts.AnswerSaveFileName(std::nullopt);
        app.window.gatewayPage().control<QPushButton>(kReport)->click();
        const std::vector<AskedPrompt>& asked = app.prompts.Asked();
        QCOMPARE(asked.size(), std::size_t{2});
        QCOMPARE(QString::fromStdString(asked[0].proposedName), "KVX2208_" + Today());
        QCOMPARE(QString::fromStdString(asked[1].proposedName), "调试报告_KVX2208_" + Today());
    }

    // The port, the folders, the file and the technician outlive the
    // program; a world made for a test keeps them to itself.
    void settingsAreKeptBetweenRuns() {
        QTemporaryDir dir;
        const QString file = dir.filePath("kvxcfg.ini");
        {
            AppSettings settings(std::make_unique<QSettings>(file, QSettings::IniFormat));
            settings.SetPort("/dev/ttyUSB1");
            settings.SetFolder("qcf", "/bench/files");
            settings.SetConfigFile("/bench/files/pump.qcf");
            settings.SetTechnician("张工");
        }
        AppSettings again(std::make_unique<QSettings>(file, QSettings::IniFormat));
        QCOMPARE(again.port(), QString("/dev/ttyUSB1"));
        QCOMPARE(again.folder("qcf"), QString("/bench/files"));
        QCOMPARE(again.folder("pdf"), QString());
        QCOMPARE(again.configFile(), QString("/bench/files/pump.qcf"));
        QCOMPARE(again.technician(), QString("张工"));

        AppSettings memory;
        memory.SetPort("/dev/ttyUSB1");
        QCOMPARE(memory.port(), QString("/dev/ttyUSB1"));
        QCOMPARE(AppSettings().port(), QString());
    }

  private:
    // Switches to the gateway at the address from the loop's list.
    static bool Commission(AppFixture& app, int pollAddress) {
        QTreeWidgetItem* item = ListedDevice(app.window, pollAddress);
        if (item == nullptr) {
            return false;
        }
        app.ClearEvents();
        auto* list = app.window.control<QTreeWidget>(kLoopDevices);
        list->setCurrentItem(item);
        emit list->itemActivated(item, 0);
        return app.WaitForEvent(ConnectionReady()) &&
               app.world.shared().currentPollAddress() == pollAddress;
    }

    static void ClickDownload(AppFixture& app) {
        app.window.gatewayPage().control<QPushButton>(kDownloadToDevice)->click();
    }
};

int RunCommissioningTests(int argc, char** argv) {
    CommissioningTests tests;
    return QTest::qExec(&tests, argc, argv);
}

}  // namespace kvx::test

#include "commissioning_tests.moc"
