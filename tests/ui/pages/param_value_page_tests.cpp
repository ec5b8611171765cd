// Parameter values on the real pages: numbers and dates typed into the basic
// settings page, and identity codes the tables do not know.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <mutex>

#include "model/param_controls.h"
#include "model/write_protect.h"
#include "sim/packed_ascii.h"
#include "tests/comm/gateway_world.h"
#include "tests/ui/support/app_fixture.h"
#include "ui/app/application_setup.h"
#include "ui/pages/base_info_page.h"
#include "ui/pages/config_page.h"
#include "ui/pages/gateway_page.h"
#include "ui/pages/process_page.h"

namespace kvx::test {
namespace {

constexpr int kLogList = 1005;
constexpr int kBaseApply = 1007;
constexpr int kManufacturer = 1050;
constexpr int kDeviceType = 1051;
constexpr int kMessageEdit = 1040;
constexpr int kPollAddressList = 1041;
constexpr int kAddressBox = 1004;
constexpr int kPollAddressText = 1073;
constexpr int kPvUnitList = 1048;
constexpr int kSaveFileButton = 1021;  // gateway page, "保存到文件"

}  // namespace

class ParamValuePageTests : public QObject {
    Q_OBJECT

  private slots:
    // A typed value the field cannot take is refused in the log, nothing is
    // sent, and the field shows the device's value again.
    void refusedTypedValues_data() {
        QTest::addColumn<int>("control");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("command");
        QTest::newRow("assembly 12ab") << 1015 << "12ab"
                                       << "装配号：输入的值“12ab”不是数字，未写入"
                                       << "220801" << 19;
        QTest::newRow("year 2200") << 1045 << "2200"
                                   << "年：输入的值“2200”超出范围，未写入"
                                   << "2024" << 18;
        QTest::newRow("day 31 in June") << 1047 << "31"
                                        << "日：输入的值“31”使日期不存在，未写入"
                                        << "15" << 18;
    }

    void refusedTypedValues() {
        QFETCH(int, control);
        QFETCH(QString, typed);
        QFETCH(QString, line);
        QFETCH(QString, shown);
        QFETCH(int, command);
        AppFixture app;
        app.AddGateway(0);
        QVERIFY(app.Connect(0));
        BaseInfoPage& base = app.window.baseInfoPage();

        base.setText(control, typed);
        base.control<QPushButton>(kBaseApply)->click();
        QVERIFY(app.WaitForEvent(GroupWritten(0)));
        QVERIFY(app.window.items(kLogList).contains(line));
        QCOMPARE(base.text(control), shown);
        app.WithWorkerPaused(
            [&] { QVERIFY(app.Requests(static_cast<std::uint8_t>(command)).empty()); });
    }

    // A write-protected device: its fields are read-only, apply says why and
    // writes nothing; after the disconnect the fields are writable again.
    void aWriteProtectedDeviceIsReadOnly() {
        AppFixture app;
        app.AddGateway(0).state().writeProtect = true;
        QVERIFY(app.Connect(0));
        BaseInfoPage& base = app.window.baseInfoPage();
        ConfigPage& config = app.window.configPage();
        QVERIFY(app.WaitFor([&] { return base.control<QLineEdit>(kMessageEdit)->isReadOnly(); }));
        QVERIFY(!config.isControlEnabled(kPvUnitList));
        QVERIFY(app.window.items(kLogList).contains("设备处于写保护状态：参数只能读取，不能写入"));
        // The procedures that write are unavailable too, saying why.
        GatewayPage& gateway = app.window.gatewayPage();
        QVERIFY(app.WaitFor([&] { return gateway.isControlEnabled(kSaveFileButton); }));
        const std::pair<Page*, int> procedures[] = {
            {&base, 1010},   {&config, 1018},  {&config, 1013},  {&config, 1014},
            {&config, 1083}, {&gateway, 1017}, {&gateway, 1018}, {&gateway, 1019}};
        for (const auto& [page, button] : procedures) {
            QVERIFY2(!page->isControlEnabled(button), qPrintable(QString::number(button)));
            QCOMPARE(page->control<QWidget>(button)->toolTip(), QString(kWriteProtectedText));
        }

        base.control<QPushButton>(kBaseApply)->click();
        QCOMPARE(app.AskedTexts(), std::vector<std::string>{
                                       "设备处于写保护状态，参数不能写入。请先解除设备的写保护。"});
        QVERIFY(base.isControlEnabled(kBaseApply));
        app.WithWorkerPaused([&] { QVERIFY(app.Requests(17).empty()); });

        QVERIFY(app.Disconnect());
        QVERIFY(!base.control<QLineEdit>(kMessageEdit)->isReadOnly());
        QVERIFY(config.isControlEnabled(kPvUnitList));
        // Given back to the pages' own rules: the factory functions need a device.
        QVERIFY(config.isControlEnabled(1018));
        QVERIFY(!gateway.isControlEnabled(1017));
        for (const auto& [page, button] : procedures) {
            QVERIFY(page->control<QWidget>(button)->toolTip().isEmpty());
        }
    }

    // A typed change is marked as a loaded file's values are, and closing the
    // window asks to write it first, discard it or stay: 取消 keeps the
    // window and the connection, 是 writes it before the window closes.
    void aTypedChangeIsMarkedAndOfferedOnClose() {
        AppFixture app;
        sim::Device& device = app.AddGateway(0);
        QVERIFY(app.Connect(0));
        app.window.show();
        BaseInfoPage& base = app.window.baseInfoPage();
        QTest::keyClicks(base.control<QLineEdit>(kMessageEdit), "X");
        QVERIFY(!base.control(kMessageEdit)->styleSheet().isEmpty());
        QVERIFY(app.window.tabs().tabText(0).contains('*'));

        app.prompts.AnswerYesNoCancel(YesNoCancel::Cancel);
        QVERIFY(!app.window.close());
        QVERIFY(app.window.isVisible());
        QCOMPARE(app.world.shared().currentPollAddress(), 0);
        QCOMPARE(app.prompts.Asked().back().kind, PromptKind::YesNoCancel);

        app.prompts.AnswerYesNoCancel(YesNoCancel::Yes);
        QVERIFY(app.window.close());
        const auto& message = device.state().config.message;
        QVERIFY(sim::unpackAscii(message.data(), message.size())
                    .starts_with(base.text(kMessageEdit).toStdString()));
    }

    // A new poll address written: the device is followed there, the address
    // box and the statistics show it, and polling goes on.
    void aNewPollAddressIsFollowed() {
        AppFixture app;
        sim::Device& device = app.AddGateway(0);
        QVERIFY(app.Connect(0));
        BaseInfoPage& base = app.window.baseInfoPage();
        QVERIFY(base.selectExact(kPollAddressList, "5"));
        base.control<QPushButton>(kBaseApply)->click();

        QVERIFY(app.WaitForEvent({5, EV_POLL_ADDRESS_CHANGED}));
        QCOMPARE(app.window.text(kAddressBox), QString("5"));
        QCOMPARE(app.window.processPage().text(kPollAddressText), QString("轮询地址：5"));
        QVERIFY(app.window.items(kLogList).contains("轮询地址已改为 5"));
        QCOMPARE(app.world.shared().currentPollAddress(), 5);
        const int refreshed = app.valuesRefreshed();
        QVERIFY(app.WaitFor([&] { return app.valuesRefreshed() > refreshed + 1; }));
        app.WithWorkerPaused([&] { QCOMPARE(int(device.state().pollAddress), 5); });
    }

    // A manufacturer or device type the tables do not know shows as its code
    // on the disabled lists, which have no item for it.
    void unknownIdentityCodesShowAsTheirCode() {
        AppFixture app;
        ParamContext& params = app.world.params();
        {
            std::lock_guard lock(params.blockMutex);
            params.blocks.hart.writeUnsigned(hart_offset::kManufacturer, 2, 0x1234);
            params.blocks.hart.writeUnsigned(hart_offset::kDeviceType, 2, 0xBEEF);
        }
        InitControls(params);
        for (int round = 0; round < 2; ++round) {
            QVERIFY(ShowGroupFromBlocks(params, kGroupDeviceInfo));
            BaseInfoPage& base = app.window.baseInfoPage();
            QCOMPARE(base.text(kManufacturer), QString("未知（0x1234）"));
            QCOMPARE(base.text(kDeviceType), QString("未知（0xBEEF）"));
            QCOMPARE(base.control<QComboBox>(kManufacturer)->count(), 2);
        }
    }
};

}  // namespace kvx::test

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    kvx::SetUpApplication(app);
    kvx::test::ParamValuePageTests tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "param_value_page_tests.moc"
