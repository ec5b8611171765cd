// The gateway page's file buttons: a configuration saved after a complete
// read, opened again without a device, and batch-downloaded into a second
// simulated gateway.
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <bit>
#include <map>
#include <optional>
#include <utility>

#include "comm/config_file.h"
#include "model/param_table.h"
#include "sim/gateway_params.h"
#include "sim/packed_ascii.h"
#include "tests/comm/gateway_world.h"
#include "tests/ui/support/app_fixture.h"
#include "tests/ui/support/ui_test_support.h"
#include "ui/pages/base_info_page.h"
#include "ui/pages/gateway_page.h"

namespace kvx::test {
namespace {

constexpr int kOpenFile = 1020;
constexpr int kSaveFile = 1021;
constexpr int kBatchDownload = 1022;
constexpr int kDeviceVarSelection = 1039;
constexpr int kLogList = 1005;
constexpr int kTagEdit = 1044;            // basic settings
constexpr int kBaseApply = 1007;          // basic settings
constexpr int kModbusAddressEdit = 1028;  // gateway settings
constexpr int kModbusApply = 1031;        // gateway settings

using ControlTexts = std::map<std::pair<int, int>, QString>;  // (group, control) -> text

void Pick(Page& page, int id, int index) {
    auto* combo = page.control<QComboBox>(id);
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// What the pages show for the stored parameters of a group.
ControlTexts ShownTexts(MainWindow& window, int group) {
    ControlTexts texts;
    for (const ParamBinding& row : ParamRows()) {
        if (row.group == group && row.ctrlId != 0 && row.storage.present()) {
            const int id = static_cast<int>(row.ctrlId);
            texts[{group, id}] = window.PageOfGroup(group).text(id);
        }
    }
    return texts;
}

// A gateway configured apart from the simulator's defaults: four valid
// device variables, its own tag, range, damping, Modbus address, register
// and scaling.
void Customise(sim::Device& device) {
    sim::Configuration& config = device.state().config;
    sim::packAscii("SRC-A", config.tag.data(), config.tag.size());
    config.upperRange = 80.0f;
    config.damping = 2.5f;
    sim::GatewaySettings& settings = config.settings;
    settings.setRaw(sim::param::kModbusAddress, 9);
    settings.setRaw(sim::param::kValidVariables, 4);
    settings.setRaw(sim::param::registerOf(2), 77);
    settings.setRaw(sim::param::scalingOf(1), std::bit_cast<std::uint32_t>(3.0f));
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

}  // namespace

class GatewayFileTests : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        dir_.emplace();
        QVERIFY(dir_->isValid());
        path_ = dir_->filePath("gateway.qcf");
    }

    void cleanup() { dir_.reset(); }

    // Saved after the complete read of a connected gateway, the file brings
    // every stored value back onto the pages of an application without a
    // device; choosing a device variable then shows its stored values and
    // asks nothing of the loop.
    void saveThenOpenWithoutADevice() {
        ControlTexts shown;
        ControlTexts deviceVariable2;
        {
            AppFixture source;
            Customise(source.AddGateway(0));
            QVERIFY(SaveFromGateway(source));
            for (const int group : {0, 1, 9, 10}) {
                shown.merge(ShownTexts(source.window, group));
            }
            source.ClearEvents();
            Pick(source.window.gatewayPage(), kDeviceVarSelection, 2);
            QVERIFY(source.WaitForEvent(GroupRead(12)));
            deviceVariable2 = ShownTexts(source.window, 12);
        }
        const QByteArray file = ReadFile(path_);
        QCOMPARE(file.size(), qsizetype{512});
        QVERIFY(file.startsWith(QByteArray("KVX-2208\0\0\0\0\0\0\0\0", 16)));

        AppFixture target;
        GatewayPage& page = target.window.gatewayPage();
        target.prompts.AnswerOpenFileName(path_.toStdString());
        page.control<QPushButton>(kOpenFile)->click();

        QVERIFY(page.fileLoaded());
        ControlTexts loaded;
        for (const int group : {0, 1, 9, 10}) {
            loaded.merge(ShownTexts(target.window, group));
        }
        QCOMPARE(loaded, shown);
        QCOMPARE(target.window.gatewayPage().text(1028), QString("9"));
        QCOMPARE(page.items(kDeviceVarSelection),
                 (QStringList{"设备变量0", "设备变量1", "设备变量2", "设备变量3"}));
        QCOMPARE(page.text(kDeviceVarSelection), QString("设备变量0"));
        QVERIFY(page.isControlEnabled(kBatchDownload));

        Pick(page, kDeviceVarSelection, 2);
        QCOMPARE(ShownTexts(target.window, 12), deviceVariable2);
        QCOMPARE(page.text(1051), QString("77"));
        QCOMPARE(target.world.shared().readRequestMask.load(), 0u);
        QVERIFY(target.link.sentFrames().empty());
        QVERIFY(target.prompts.Asked().size() == 1);  // the open dialog only
    }

    // Opened while a gateway is connected, a file's values are changes the
    // pages show marked and the next apply of each page writes; the device's
    // own values are not touched until then.
    void openWhileConnectedIsWrittenByApply() {
        {
            AppFixture source;
            sim::Device& gateway = source.AddGateway(0);
            sim::packAscii("FILETAG", gateway.state().config.tag.data(), 6);
            gateway.state().config.settings.setRaw(sim::param::kModbusAddress, 33);
            QVERIFY(SaveFromGateway(source));
        }
        AppFixture app;
        sim::Device& gateway = app.AddGateway(0);
        sim::packAscii("PT-102", gateway.state().config.tag.data(), 6);
        gateway.state().config.settings.setRaw(sim::param::kModbusAddress, 17);
        QVERIFY(app.Connect(0));
        BaseInfoPage& base = app.window.baseInfoPage();
        GatewayPage& page = app.window.gatewayPage();
        QCOMPARE(base.text(kTagEdit), QString("PT-102"));

        app.link.clearRecords();
        app.prompts.AnswerOpenFileName(path_.toStdString());
        page.control<QPushButton>(kOpenFile)->click();

        QCOMPARE(base.text(kTagEdit), QString("FILETAG"));
        QCOMPARE(page.text(kModbusAddressEdit), QString("33"));
        QVERIFY(!base.control(kTagEdit)->styleSheet().isEmpty());
        QVERIFY(!page.control(kModbusAddressEdit)->styleSheet().isEmpty());
        QVERIFY(app.window.tabs().tabText(0).contains('*'));
        QVERIFY(app.window.items(kLogList).contains(
            "已打开配置文件“gateway.qcf”（位号 "
            "FILETAG）：文件中的值尚未写入设备，在各页按“应用”写入"));
        QVERIFY(app.Requests(18).empty());
        // The device still holds its own, and a save would say so.
        QCOMPARE(app.world.params().blocks.gateway.readUnsigned(gateway_offset::kModbusAddress, 1),
                 std::uint64_t{17});

        app.ClearEvents();
        base.control<QPushButton>(kBaseApply)->click();
        QVERIFY(app.WaitForEvent(GroupWritten(0)));
        page.control<QPushButton>(kModbusApply)->click();
        QVERIFY(app.WaitForEvent(GroupWritten(9)));

        QCOMPARE(app.Requests(18).size(), std::size_t{1});
        std::array<std::uint8_t, 6> fileTag{};
        sim::packAscii("FILETAG", fileTag.data(), fileTag.size());
        QVERIFY(gateway.state().config.tag == fileTag);
        QCOMPARE(gateway.state().config.settings.raw(sim::param::kModbusAddress), 33u);
        QCOMPARE(base.text(kTagEdit), QString("FILETAG"));
        QVERIFY(base.control(kTagEdit)->styleSheet().isEmpty());
        QVERIFY(page.control(kModbusAddressEdit)->styleSheet().isEmpty());
        QVERIFY(!app.window.tabs().tabText(0).contains('*'));
        QVERIFY(!app.window.tabs().tabText(3).contains('*'));
    }

    // A file of another program changes nothing.
    void refusedHeader() {
        QByteArray bytes(512, '\0');
        bytes.replace(0, 8, "KVX-2209");
        QFile file(path_);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        AppFixture app;
        GatewayPage& page = app.window.gatewayPage();
        app.prompts.AnswerOpenFileName(path_.toStdString());
        page.control<QPushButton>(kOpenFile)->click();

        QCOMPARE(app.AskedTexts().back(), std::string("文件格式错误：这不是本软件的配置文件！"));
        QVERIFY(!page.fileLoaded());
        QVERIFY(page.items(kDeviceVarSelection).isEmpty());
        QCOMPARE(app.world.params().blocks.gateway.readUnsigned(gateway_offset::kModbusAddress, 1),
                 std::uint64_t{0});
    }

    // Saving needs a complete read.
    void saveBeforeTheReadIsRefused() {
        AppFixture app;
        app.window.gatewayPage().OnSaveFile();
        QCOMPARE(app.AskedTexts(), std::vector<std::string>{"参数还没有读取完成！"});
        QVERIFY(!QFile::exists(path_));
    }

    // The file goes into a second gateway, which then reads back the same
    // configuration.
    void batchDownloadIntoASecondGateway() {
        sim::Configuration sourceConfig;
        {
            AppFixture source;
            sim::Device& gateway = source.AddGateway(0);
            Customise(gateway);
            QVERIFY(SaveFromGateway(source));
            source.world.shared().PauseWorker(true);
            sourceConfig = gateway.state().config;
        }
        const QByteArray file = ReadFile(path_);

        AppFixture target;
        sim::Device& gateway = target.AddGateway(0);
        QVERIFY(!(gateway.state().config == sourceConfig));
        GatewayPage& page = target.window.gatewayPage();
        target.prompts.AnswerOpenFileName(path_.toStdString());
        page.control<QPushButton>(kOpenFile)->click();
        QVERIFY(page.fileLoaded());

        {
            const ConnectFirstListedDevice answer;
            target.prompts.AnswerYesNo(true);  // overwrite the chosen gateway
            page.control<QPushButton>(kBatchDownload)->click();
        }
        // The window offers 连接 again once it has heard the download end.
        QVERIFY(target.WaitForEvent({0, EV_CONNECTION_ENDED}));
        QVERIFY(target.window.items(kLogList).contains("参数下载全部成功！"));
        QVERIFY(gateway.state().config == sourceConfig);

        QVERIFY(target.Connect(0));
        target.world.shared().PauseWorker(true);
        const StorageBlocks& blocks = target.world.params().blocks;
        const auto gatewayBytes = blocks.gateway.bytes();
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(gatewayBytes.data()),
                            static_cast<qsizetype>(gatewayBytes.size())),
                 file.mid(kConfigGatewayOffset, GatewayBlock::kSize));
        // Everything up to the identity, which is the gateway's own.
        const auto hartBytes = blocks.hart.bytes();
        QCOMPARE(
            QByteArray(reinterpret_cast<const char*>(hartBytes.data()), hart_offset::kManufacturer),
            file.mid(kConfigHartOffset, hart_offset::kManufacturer));
    }

  private:
    // Connects, waits for the read of device variable 0 that brings the
    // device buttons, and saves through "保存到文件".
    bool SaveFromGateway(AppFixture& app) {
        if (!app.Connect(0)) {
            return false;
        }
        GatewayPage& page = app.window.gatewayPage();
        app.ClearEvents();
        Pick(page, kDeviceVarSelection, 0);
        if (!app.WaitForEvent(GroupRead(10)) || !page.isControlEnabled(kSaveFile)) {
            return false;
        }
        return app.SaveConfiguration(path_.toStdString());
    }

    std::optional<QTemporaryDir> dir_;
    QString path_;
};

int RunGatewayFileTests(int argc, char** argv) {
    GatewayFileTests tests;
    return QTest::qExec(&tests, argc, argv);
}

}  // namespace kvx::test

#include "gateway_file_tests.moc"
