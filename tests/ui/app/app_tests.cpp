// The application on simulated gateways: start-up, connect, the worker's
// events on the pages, apply, the actuator control, search and disconnect.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <bit>
#include <thread>

#include "comm/scan_session.h"
#include "model/param_controls.h"
#include "sim/gateway_params.h"
#include "sim/packed_ascii.h"
#include "tests/comm/gateway_world.h"
#include "tests/ui/support/app_fixture.h"
#include "tests/ui/support/ui_test_support.h"
#include "ui/app/qt_prompts.h"
#include "ui/dialogs/poll_list_dialog.h"
#include "ui/dialogs/progress_dialog.h"
#include "ui/pages/base_info_page.h"
#include "ui/pages/config_page.h"
#include "ui/pages/gateway_page.h"
#include "ui/pages/process_page.h"

namespace kvx::test {
namespace {

// Control identifiers that the tests look up on the main window itself. The values are the ones
// the window gives its widgets, so a change there needs the same change here.
constexpr int kPortList = 1003;
constexpr int kAddressList = 1004;
constexpr int kLogList = 1005;
constexpr int kConnectButton = 1007;
constexpr int kSearchButton = 1009;
constexpr int kProgressBar = 1053;

// Basic settings page.
constexpr int kMessage = 1040;
// Looked up on the basic settings page, not on the window. So kBaseApply can share 1007 with
// kConnectButton without the two lookups meeting.
constexpr int kTag = 1044;
constexpr int kDeviceRevision = 1021;
constexpr int kBaseApply = 1007;
constexpr int kControlChoice = 1016;
constexpr int kValvePosition = 1011;
constexpr int kActuatorOutput = 1010;
// Every identifier here must be shown for GroupShown and hidden for GroupHidden. The group takes
// in the control choice, the valve position edit and the actuator output button.
constexpr int kActuatorGroup[] = {1010, 1011, 1016, 1083, 1084, 1085, 1086};

// Process variables page.
constexpr int kPollAddressText = 1073;
// Both statistics texts carry a label, the full-width colon, then the count. CountOf reads the
// part after the colon.
constexpr int kCommandCountText = 1061;
constexpr int kErrorCountText = 1065;

// Command numbers as they appear in the requests that app.Requests collects from the simulated
// link. The digital actuator command carries one data byte; command 79 carries the layout built by
// ValveRequest.
constexpr std::uint8_t kActuatorCommand = 132;
constexpr std::uint8_t kWriteDeviceVariable = 79;

// Reads the device's stored message the way the tool would see it: unpacked from packed ASCII,
// with the trailing space padding cut off. For an all-space message, find_last_not_of gives npos,
// npos + 1 wraps to 0, and the whole text is erased, giving an empty string.
std::string DeviceMessage(sim::Device& device) {
    const auto& packed = device.state().config.message;
    std::string text = sim::unpackAscii(packed.data(), packed.size());
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// The number after the colon of a statistics text.
long CountOf(const QString& text) {
    // Splits at the full-width colon "：", not the ASCII one. For example "通讯次数：1234567" gives
    // 1234567. A text without that colon, or with a non-numeric tail, gives 0 because
    // QString::toLong fails to 0.
    return text.section(QStringLiteral("："), 1).toLong();
}

// True only when all seven controls are shown. GroupShown and GroupHidden are not opposites: a
// partly shown group fails both, which is what the tests need to catch.
bool GroupShown(const BaseInfoPage& page) {
    return std::all_of(std::begin(kActuatorGroup), std::end(kActuatorGroup),
                       [&](int id) { return page.isControlShown(id); });
}

// True only when none of the seven controls is shown.
bool GroupHidden(const BaseInfoPage& page) {
    return std::none_of(std::begin(kActuatorGroup), std::end(kActuatorGroup),
                        [&](int id) { return page.isControlShown(id); });
}

// Gives the IEEE-754 bits of the float, most significant byte first, as a request frame carries
// them. For example 50.0f has bits 0x42480000 and gives {0x42, 0x48, 0x00, 0x00}.
std::vector<std::uint8_t> Float(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
            static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
}

// Command 79 as the valve position sends it: device variable 1, command code
// 0, unit 57 (%), the value, status 0.
std::vector<std::uint8_t> ValveRequest(float percent) {
    // The three leading bytes are the device variable, the command code and the unit, in that
    // order. With the four value bytes and the trailing status byte the request is always 8 bytes
    // long.
    std::vector<std::uint8_t> data = {1, 0, 57};
    const std::vector<std::uint8_t> value = Float(percent);
    data.insert(data.end(), value.begin(), value.end());
    data.push_back(0);
    return data;
}

}  // namespace

// Each slot builds its own AppFixture, so the window, the simulated world, the port and the prompt
// answers start fresh for every test and every data row.
class AppTests : public QObject {
    Q_OBJECT

  private slots:
    // Checks the window as it stands before any user action. The port list already offers the
    // fixture's port, the address is 0, the first tab is current, and the search button still
    // reads as a search. The progress bar is empty, and apply and the actuator group are off.
    void startUpState() {
        AppFixture app;
        MainWindow& window = app.window;
        QCOMPARE(window.items(kPortList).value(0), QString(AppFixture::kPort));
        QCOMPARE(window.text(kPortList), QString(AppFixture::kPort));
        QCOMPARE(window.text(kAddressList), QString("0"));
        QCOMPARE(window.tabs().currentIndex(), 0);
        QCOMPARE(window.text(kSearchButton), QString("搜索地址"));
        QVERIFY(window.isControlEnabled(kConnectButton));
        QCOMPARE(window.control<QProgressBar>(kProgressBar)->value(), 0);
        QVERIFY(!window.baseInfoPage().isControlEnabled(kBaseApply));
        QVERIFY(GroupHidden(window.baseInfoPage()));
        // Nothing is sent before the user connects.
        QVERIFY(app.link.frames().empty());
        QVERIFY(app.portJournal.empty());
    }

    // Connects to a simulated gateway at poll address 5 and follows what the window shows. The
    // search button turns into the disconnect button and connect goes off. The page texts come
    // from the device's identity and configuration, and the statistics keep rising while the loop
    // runs.
    void connectShowsTheDeviceAndItsMovingStatistics() {
        AppFixture app;
        app.AddGateway(5);
        QVERIFY(app.Connect(5));
        MainWindow& window = app.window;

        // Connecting opens the port exactly once; the journal holds that single entry.
        QCOMPARE(app.portJournal, (std::vector<std::string>{"open /dev/ttyUSB0"}));
        QCOMPARE(window.text(kSearchButton), QString("断开连接"));
        QVERIFY(!window.isControlEnabled(kConnectButton));
        QCOMPARE(window.text(kAddressList), QString("5"));
        QCOMPARE(window.control<QProgressBar>(kProgressBar)->value(), 100);
        QVERIFY(window.items(kLogList).contains("参数读取完成"));

        BaseInfoPage& base = window.baseInfoPage();
        QCOMPARE(base.text(kMessage), QString("KVX-2208 HART TO MODBUS GATEWAY"));
        QCOMPARE(base.text(kTag), QString("KVX2208"));
        QCOMPARE(base.text(kDeviceRevision), QString("2"));
        QVERIFY(base.isControlEnabled(kBaseApply));

        ProcessPage& process = window.processPage();
        QCOMPARE(process.text(kPollAddressText), QString("轮询地址：5"));
        // The process values count as current for 500 ms of the loop's
        // clock, which moves only with the traffic: move it on by hand.
        for (int round = 0; round < 2; ++round) {
            // Each round reads the count before moving the clock. The wait below is then met only
            // by commands sent after the move, not by ones already counted.
            const long before = CountOf(process.text(kCommandCountText));
            // Only moves the link's clock while the worker is paused, so the worker thread never
            // sees the clock change in the middle of a transaction.
            app.WithWorkerPaused([&] { app.link.delayMs(1000); });
            QVERIFY(app.WaitFor([&] { return CountOf(process.text(kCommandCountText)) > before; }));
        }
        QCOMPARE(process.text(kErrorCountText), QString("错误次数：0"));
        // Every refresh of the values feeds the trend.
        QVERIFY(app.WaitFor([&] { return process.chart().samples().size() >= 2; }));
        QVERIFY(app.valuesRefreshed() >= 2);
    }

    // The apply button goes off as soon as it is clicked and a write of group 0 is flagged in the
    // shared state. The button comes back only once the worker reports that group as written.
    void applyWritesTheMessageAndTheButtonComesBack() {
        AppFixture app;
        sim::Device& device = app.AddGateway(0);
        QVERIFY(app.Connect(0));
        BaseInfoPage& base = app.window.baseInfoPage();

        base.setText(kMessage, "NEW MESSAGE FROM THE TOOL");
        base.control<QPushButton>(kBaseApply)->click();
        QVERIFY(!base.isControlEnabled(kBaseApply));
        // The write request is already flagged when click() returns, before the worker has run.
        // The apply button must therefore wait for the written event rather than for the click.
        QVERIFY(app.world.shared().IsWriteRequested(0));

        QVERIFY(app.WaitForEvent(GroupWritten(0)));
        QVERIFY(base.isControlEnabled(kBaseApply));
        QVERIFY(app.window.items(kLogList).contains("参数写入完成"));
        // The device is read under a paused worker so the test does not race the worker thread
        // over the simulated device state.
        app.WithWorkerPaused(
            [&] { QCOMPARE(DeviceMessage(device), std::string("NEW MESSAGE FROM THE TOOL")); });
    }

    // A line of a background thread waits until the window shows it; the
    // list keeps the 50 newest, newest on top.
    void logLinesFromAnotherThread() {
        AppFixture app;
        std::atomic<bool> done{false};
        std::thread sender([&] {
            for (int i = 1; i <= 60; ++i) {
                app.world.shared().LogLine("line " + std::to_string(i));
            }
            done = true;
        });
        // WaitFor keeps the event loop running while the sender posts its lines. Once LogLine has
        // returned for the last line, that line is already in the list.
        QVERIFY(app.WaitFor([&] { return done.load(); }));
        sender.join();
        const QStringList lines = app.window.items(kLogList);
        QCOMPARE(lines.size(), MainWindow::kLogLines);
        QCOMPARE(lines.first(), QString("line 60"));
        QCOMPARE(lines.last(), QString("line 11"));
        // The newest line on top is also the selected one.
        QCOMPARE(app.window.currentIndex(kLogList), 0);
    }

    // The group is shown only for revision 2 together with actuator support 1. Either one alone
    // leaves it hidden.
    void actuatorGroupFollowsRevisionAndSupport_data() {
        QTest::addColumn<int>("revision");
        QTest::addColumn<int>("support");
        QTest::addColumn<bool>("shown");
        QTest::newRow("revision 1") << 1 << 0 << false;
        QTest::newRow("revision 2 with an actuator") << 2 << 1 << true;
        QTest::newRow("revision 2 without an actuator") << 2 << 0 << false;
    }

    void actuatorGroupFollowsRevisionAndSupport() {
        QFETCH(int, revision);
        QFETCH(int, support);
        QFETCH(bool, shown);
        AppFixture app;
        sim::Device& device = app.AddGateway(0, static_cast<std::uint8_t>(revision));
        // Set on the simulated device before connecting, so the connection reads the raw support
        // value along with the rest of the configuration.
        device.state().config.settings.setRaw(sim::param::kActuatorSupport,
                                              static_cast<std::uint32_t>(support));
        QVERIFY(app.Connect(0));
        BaseInfoPage& base = app.window.baseInfoPage();
        QVERIFY(shown ? GroupShown(base) : GroupHidden(base));
        // Controls 1008 and 1009 stay hidden in every row, whatever the group does.
        QVERIFY(!base.isControlShown(1008));
        QVERIFY(!base.isControlShown(1009));

        QVERIFY(app.Disconnect());
        // Disconnecting hides the group again even in the row where it was shown.
        QVERIFY(GroupHidden(base));
    }

    // A HART device that is no gateway: the gateway page is unavailable,
    // saying why, and comes back for the next gateway and for a download
    // while disconnected.
    void gatewayPageFollowsWhatTheDeviceIs() {
        // With device specific commands off, the simulated device answers as a plain HART device.
        AppFixture app;
        sim::Device& device = app.AddGateway(0);
        device.state().deviceSpecificCommands = false;
        MainWindow& window = app.window;
        // Tab 3 is made current before connecting. The test can then see the window move off the
        // tab it disables: it lands on tab 0.
        window.tabs().setCurrentIndex(3);
        QVERIFY(app.Connect(0));
        QVERIFY(!window.tabs().isTabEnabled(3));
        QCOMPARE(window.tabs().currentIndex(), 0);
        const QString said =
            "该设备不是KVX-2208网关（制造商 0xE6，设备类型 0xE6A1）：只显示通用参数";
        QCOMPARE(window.tabs().tabToolTip(3), said);
        // The same reason given in the tooltip also goes to the log.
        QVERIFY(app.WaitFor([&] { return window.items(kLogList).contains(said); }));

        QVERIFY(app.Disconnect());
        QVERIFY(window.tabs().isTabEnabled(3));
        // The device is switched back to a gateway under a paused worker. ClearEvents then drops
        // the first connection's events, so the next Connect waits on events of the new connection
        // only.
        app.WithWorkerPaused([&] { device.state().deviceSpecificCommands = true; });
        app.ClearEvents();
        QVERIFY(app.Connect(0));
        QVERIFY(window.tabs().isTabEnabled(3));
        QVERIFY(window.tabs().tabToolTip(3).isEmpty());
    }

    // What a report tells of the procedures belongs to the connected device:
    // the next connection starts with none.
    void proceduresBelongToTheirConnection() {
        // Fills the connection record with one step, one change and one download while connected.
        // After a disconnect and a new connect, all three lists must be empty.
        AppFixture app;
        app.AddGateway(0);
        QVERIFY(app.Connect(0));
        app.world.context().params.record.RecordStep("回路测试", "12 mA", {}, "输出已固定");
        app.world.context().params.record.RecordChange(1, "位号", "KVX2208", "PT-101");
        app.world.context().params.record.RecordDownload("a.qcf", "CRC-32 00000000", "完成");
        QVERIFY(app.Disconnect());
        app.ClearEvents();
        QVERIFY(app.Connect(0));
        const ConnectionRecord& record = app.world.context().params.record;
        QVERIFY(record.steps().empty() && record.changes().empty() && record.downloads().empty());
    }

    // The bounds are inclusive: −25 and 125 are sent, while −25.1 and 125.1 are refused with the
    // range message. "5O" ends in the letter O, so it fails as a number rather than as a range.
    void valvePositionBounds_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("message");
        QTest::newRow("-25") << "-25" << true << "设置成功！";
        QTest::newRow("125") << "125" << true << "设置成功！";
        QTest::newRow("50") << "50" << true << "设置成功！";
        QTest::newRow("-25.1") << "-25.1" << false << "阀位在-25%到125%之间！";
        QTest::newRow("125.1") << "125.1" << false << "阀位在-25%到125%之间！";
        QTest::newRow("not a number") << "5O" << false << "请输入一个数字。";
    }

    void valvePositionBounds() {
        QFETCH(QString, typed);
        QFETCH(bool, sent);
        QFETCH(QString, message);
        AppFixture app;
        app.AddGateway(0);
        QVERIFY(app.Connect(0));
        BaseInfoPage& base = app.window.baseInfoPage();
        QVERIFY(GroupShown(base));

        auto* choice = base.control<QComboBox>(kControlChoice);
        // QComboBox::setCurrentIndex does not emit activated, so the signal is emitted by hand.
        // This acts out a user choosing index 3, the one that enables the valve position edit.
        choice->setCurrentIndex(3);
        emit choice->activated(3);
        QVERIFY(base.isControlEnabled(kValvePosition));
        base.setText(kValvePosition, typed);
        base.control<QPushButton>(kActuatorOutput)->click();

        // Exactly one box is asked for each typed value. Success uses the information icon; both
        // refusals use none.
        QCOMPARE(app.AskedTexts(), std::vector<std::string>{message.toStdString()});
        QCOMPARE(app.prompts.Asked().back().icon,
                 sent ? MessageIcon::Information : MessageIcon::None);
        app.WithWorkerPaused([&] {
            const auto requests = app.Requests(kWriteDeviceVariable);
            if (!sent) {
                QVERIFY(requests.empty());
                return;
            }
            QCOMPARE(requests.size(), std::size_t{1});
            // The request is compared byte for byte with one built from the same typed float. For
            // "50" that is {1, 0, 57, 0x42, 0x48, 0, 0, 0}.
            QCOMPARE(requests[0], ValveRequest(typed.toFloat()));
        });
        // The worker goes on after the box.
        QVERIFY(app.world.shared().pauseRequested.load() == 0);
    }

    // Choices 0, 1 and 2 map to the data bytes 0x21, 0x22 and 0x24. A code of −1 marks a row where
    // nothing may be sent.
    void actuatorDigitalChoices_data() {
        QTest::addColumn<int>("revision");
        QTest::addColumn<int>("choice");
        QTest::addColumn<int>("code");
        QTest::newRow("停止") << 2 << 0 << 0x21;
        QTest::newRow("全关") << 2 << 1 << 0x22;
        QTest::newRow("全开") << 2 << 2 << 0x24;
        QTest::newRow("全开, revision 1") << 1 << 2 << -1;
    }

    // The digital actuator command exists from device revision 2 on; below
    // it nothing is sent and the user is told it failed.
    void actuatorDigitalChoices() {
        QFETCH(int, revision);
        QFETCH(int, choice);
        QFETCH(int, code);
        AppFixture app;
        app.AddGateway(0, static_cast<std::uint8_t>(revision));
        QVERIFY(app.Connect(0));
        BaseInfoPage& base = app.window.baseInfoPage();
        // The page's own setCurrentIndex is enough here: the click reads the current choice.
        base.setCurrentIndex(kControlChoice, choice);
        base.control<QPushButton>(kActuatorOutput)->click();

        const bool sent = code >= 0;
        QCOMPARE(app.AskedTexts(), std::vector<std::string>{sent ? "设置成功！" : "设置错误！"});
        app.WithWorkerPaused([&] {
            const auto requests = app.Requests(kActuatorCommand);
            if (!sent) {
                QVERIFY(requests.empty());
                return;
            }
            QCOMPARE(requests,
                     (std::vector<std::vector<std::uint8_t>>{{static_cast<std::uint8_t>(code)}}));
        });
    }

    // Without a connection the click only tells the user to connect first; the link sees no frame
    // at all.
    void actuatorOutputNeedsADevice() {
        AppFixture app;
        BaseInfoPage& base = app.window.baseInfoPage();
        base.control<QPushButton>(kActuatorOutput)->click();
        QCOMPARE(app.AskedTexts(), std::vector<std::string>{"请先连接设备！"});
        QVERIFY(app.link.frames().empty());
    }

    // The valve position edit follows the choice the user makes, not the
    // choice the page starts with.
    void valvePositionEnabledByTheChoice() {
        // The edit starts enabled, even though only index 3 of the choice enables it.
        AppFixture app;
        BaseInfoPage& base = app.window.baseInfoPage();
        QVERIFY(base.isControlEnabled(kValvePosition));
        auto* choice = base.control<QComboBox>(kControlChoice);
        // The order 1, 3, 0 first disables the edit, then enables it, then disables it again. Each
        // turn therefore proves a change caused by that choice.
        for (const int index : {1, 3, 0}) {
            choice->setCurrentIndex(index);
            emit choice->activated(index);
            QCOMPARE(base.isControlEnabled(kValvePosition), index == 3);
            QCOMPARE(base.isControlEnabled(1084), index == 3);
        }
    }

    // Disconnect answers the single confirmation box. Afterwards the poll address is −1, which is
    // what currentPollAddress reports when no device is polled.
    void disconnectRestoresTheButtons() {
        AppFixture app;
        app.AddGateway(0);
        QVERIFY(app.Connect(0));
        QVERIFY(app.Disconnect());
        MainWindow& window = app.window;
        QCOMPARE(app.AskedTexts(), std::vector<std::string>{"确认断开连接？"});
        QCOMPARE(app.world.shared().currentPollAddress(), -1);
        QCOMPARE(window.text(kSearchButton), QString("搜索地址"));
        QVERIFY(window.isControlEnabled(kConnectButton));
        QVERIFY(!window.baseInfoPage().isControlEnabled(kBaseApply));
        // The port stays open until the next connect.
        QCOMPARE(app.portJournal, (std::vector<std::string>{"open /dev/ttyUSB0"}));
        QVERIFY(app.port.isOpen());
    }

    // A search lists the loop in address order; the second line connects
    // to address 15.
    void searchConnectsTheChosenLine() {
        // The gateways are added at 15 and then at 3, yet the list must show 3 first. The scan
        // lists by address, with the address written with two digits.
        AppFixture app;
        app.AddGateway(15);
        app.AddGateway(3);
        QStringList lines;
        QTimer driver;
        // The search click runs the modal scan dialog in a nested event loop and does not return
        // until that dialog closes. This timer, firing every 5 ms inside that loop, plays the
        // user.
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* dialog = dynamic_cast<PollListDialog*>(QApplication::activeModalWidget());
            // While control 3 is enabled the scan is still running. The timer only acts once the
            // scan has ended.
            if (dialog == nullptr || dialog->page().isControlEnabled(3)) {
                return;  // the scan still runs
            }
            driver.stop();
            lines = dialog->page().items(1081);
            // Row 1 is the second line, the device at address 15. Control 1 then connects to it,
            // and the dialog closes.
            dialog->page().control<QListWidget>(1081)->setCurrentRow(1);
            dialog->page().control<QPushButton>(1)->click();
        });
        driver.start(5);
        app.window.control<QPushButton>(kSearchButton)->click();

        QCOMPARE(lines, QStringList({"地址：03    位号：KVX2208", "地址：15    位号：KVX2208"}));
        // The connection completes after the dialog closes, so the test waits for the ready event
        // before reading the poll address.
        QVERIFY(app.WaitForEvent(ConnectionReady()));
        QCOMPARE(app.world.shared().currentPollAddress(), 15);
        QCOMPARE(app.window.text(kAddressList), QString("15"));
        QCOMPARE(app.window.processPage().text(kPollAddressText), QString("轮询地址：15"));
    }

    // "取消" with devices listed asks first; No keeps the list open.
    void cancellingTheScanListAsksFirst() {
        AppFixture app;
        app.AddGateway(2);
        // Answers are queued in order: the first confirmation gets No and keeps the list open, the
        // second gets Yes and closes it. This is why the cancel button is clicked exactly twice.
        app.prompts.AnswerYesNo(false);
        app.prompts.AnswerYesNo(true);
        int cancels = 0;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* dialog = dynamic_cast<PollListDialog*>(QApplication::activeModalWidget());
            // Control 2 stays disabled while the scan runs, so the timer only clicks once the scan
            // is over and the device has been listed.
            if (dialog == nullptr || !dialog->page().isControlEnabled(2)) {
                return;
            }
            ++cancels;
            dialog->page().control<QPushButton>(2)->click();
        });
        driver.start(5);
        app.window.control<QPushButton>(kSearchButton)->click();
        driver.stop();

        QCOMPARE(cancels, 2);
        QCOMPARE(app.AskedTexts(), (std::vector<std::string>{"确定取消连接？", "确定取消连接？"}));
        QCOMPARE(app.prompts.Asked().front().icon, MessageIcon::Question);
        QCOMPARE(app.world.shared().currentPollAddress(), -1);
        // Cancelling leaves no poll address and no running worker.
        QCOMPARE(app.world.shared().workerRunning.load(), 0u);
    }

    // The worker's events as the window turns them into page states, driven
    // by hand on a world without a device.
    void workerEventsOnThePages() {
        AppFixture app;
        MainWindow& window = app.window;
        SharedState& shared = app.world.shared();
        GatewayPage& modbus = window.gatewayPage();
        ConfigPage& config = window.configPage();
        // InitControls gives the parameter controls their starting state, so the page rules below
        // have something to act on.
        InitControls(app.world.params());

        // The first argument of OnWorkerEvent is the event's value: a percentage for progress, a
        // group number for group events.
        window.OnWorkerEvent(42, EV_PROGRESS);
        QCOMPARE(window.control<QProgressBar>(kProgressBar)->value(), 42);

        // The statistics event ignores its value and reads both counters from the shared state.
        shared.commCount = 1234567;
        shared.errorCount = 89;
        window.OnWorkerEvent(-1, EV_STATISTICS);
        QCOMPARE(window.processPage().text(kCommandCountText), QString("通讯次数：1234567"));
        QCOMPARE(window.processPage().text(kErrorCountText), QString("错误次数：89"));

        // The gateway page's apply comes back once no write of its groups is
        // pending.
        modbus.setControlEnabled(1031, false);
        // Group 12 has a pending write, so an event for group 9 leaves apply off. After the
        // request is cleared, the event for group 12 turns it back on.
        shared.RequestWrite(12);
        window.OnWorkerEvent(9, EV_GROUP_WRITTEN);
        QVERIFY(!modbus.isControlEnabled(1031));
        shared.ClearWriteRequest(12);
        window.OnWorkerEvent(12, EV_GROUP_WRITTEN);
        QVERIFY(modbus.isControlEnabled(1031));

        // The range rule: remote source, read-only remote operation.
        modbus.setCurrentIndex(1034, 1);
        modbus.setCurrentIndex(1035, 0);
        window.OnWorkerEvent(9, EV_GROUP_WRITTEN);
        QVERIFY(!config.isControlEnabled(1049));
        QVERIFY(!config.isControlEnabled(1050));
        modbus.setCurrentIndex(1035, 1);
        // A group read applies the same rule as a group write.
        window.OnWorkerEvent(9, EV_GROUP_READ);
        QVERIFY(config.isControlEnabled(1049));
        QVERIFY(config.isControlEnabled(1050));
        QVERIFY(modbus.isControlEnabled(1037));
        // Setting 1034 back to index 0 disables 1037 but leaves 1049 enabled.
        modbus.setCurrentIndex(1034, 0);
        window.OnWorkerEvent(9, EV_GROUP_READ);
        QVERIFY(config.isControlEnabled(1049));
        QVERIFY(!modbus.isControlEnabled(1037));

        // The PV unit labels take the stored unit's text.
        {
            // The gateway block is written under its mutex, as the worker writes it. The value 12
            // is expected to come back as the text "kPa".
            std::lock_guard lock(app.world.params().blockMutex);
            app.world.params().blocks.gateway.writeUnsigned(gateway_offset::kPvUnit, 1, 12);
        }
        window.OnWorkerEvent(1, EV_VALUES_REFRESHED);
        QCOMPARE(config.text(1056), QString("kPa"));
        QCOMPARE(config.text(1057), QString("kPa"));
        // That single refresh gives the chart exactly one sample.
        QCOMPARE(window.processPage().chart().samples().size(), std::size_t{1});

        // A device variable read while its write is pending leaves apply off.
        modbus.setControlEnabled(1031, false);
        // A read of group 11 while its own write is pending leaves apply off. The read would
        // otherwise re-enable apply while the user's write is still pending.
        shared.RequestWrite(11);
        window.OnWorkerEvent(11, EV_GROUP_READ);
        QVERIFY(!modbus.isControlEnabled(1031));
        shared.ClearWriteRequest(11);
        window.OnWorkerEvent(11, EV_GROUP_READ);
        QVERIFY(modbus.isControlEnabled(1031));

        // Group 10 read switches the gateway page to its device buttons and
        // enables the three apply buttons; the ready event switches back.
        window.baseInfoPage().setControlEnabled(kBaseApply, false);
        window.OnWorkerEvent(10, EV_GROUP_READ);
        QVERIFY(modbus.isControlEnabled(1077));
        QVERIFY(window.baseInfoPage().isControlEnabled(kBaseApply));
        QVERIFY(config.isControlEnabled(1055));
        window.OnWorkerEvent(0, EV_CONNECTION_READY);
        QVERIFY(!modbus.isControlEnabled(1077));

        // Codes the window does not know change nothing.
        window.OnWorkerEvent(7, 99);
        QCOMPARE(window.control<QProgressBar>(kProgressBar)->value(), 42);
    }

    // Texts from a device are never read as markup: every label of the
    // window and its pages shows its text as it is.
    void labelsShowPlainText() {
        // The size check keeps the loop from passing over an empty list. Each label must be in
        // plain text before any device text arrives.
        AppFixture app;
        const QList<QLabel*> labels = app.window.findChildren<QLabel*>();
        QVERIFY(labels.size() > 50);
        for (const QLabel* label : labels) {
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
        // The markup text set through a control message must come back with its tags as literal
        // characters.
        app.window.ApplyControlMessage(2, 1059, ControlMessage::SetText, "<b>kPa</b>");
        QCOMPARE(app.window.processPage().text(1059), QString("<b>kPa</b>"));
    }

    // Enter in an edit box never closes the main window.
    void enterKeepsTheWindowOpen() {
        AppFixture app;
        app.window.show();
        // The window must be exposed so the key clicks reach real widgets.
        QVERIFY(QTest::qWaitForWindowExposed(&app.window));
        auto* edit = app.window.baseInfoPage().control<QLineEdit>(kMessage);
        edit->setFocus();
        // Return goes to the message edit and Enter goes to the window. Neither may close the
        // window.
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(&app.window, Qt::Key_Enter);
        QVERIFY(app.window.isVisible());
    }

    // Closing the window while connected stops the worker first.
    void closingStopsTheWorker() {
        AppFixture app;
        app.AddGateway(0);
        QVERIFY(app.Connect(0));
        app.window.show();
        // close() must return true, and by then the worker must have finished exactly once and no
        // longer be running.
        QVERIFY(app.window.close());
        QCOMPARE(app.world.shared().workerFinished.load(), 1u);
        QCOMPARE(app.world.shared().workerRunning.load(), 0u);
    }
};

// The please-wait and scan list dialogs on a scan session fed by hand.
class ScanDialogTests : public QObject {
    Q_OBJECT

  private slots:
    // A text posted before the dialog exists is shown; the scan's end closes
    // the dialog.
    void progressDialogShowsTextsAndClosesAtTheEnd() {
        // Each test here builds its own scan state and session with no worker. The test plays the
        // scan itself through PostText, MarkFound and PostDone.
        ScanState state;
        SharedState shared;
        ScanSession session(state, shared);
        // Posted before the dialog exists. RunScan must still show it, so the session has to keep
        // the text for a reader that comes later.
        session.PostText("正在查找设备，地址：7");
        ProgressDialog dialog;
        QString shown;
        // Fires inside RunScan's modal loop. It reads control 1052 first, then ends the scan, so
        // the read sees the early text and not a later state.
        QTimer::singleShot(20, [&] {
            shown = dialog.page().text(1052);
            session.PostDone();
        });
        // RunScan returns false when the scan ended on its own. The next test shows true for a
        // user cancel.
        QVERIFY(!dialog.RunScan(session));
        QCOMPARE(shown, QString("正在查找设备，地址：7"));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void progressDialogCancel() {
        ScanState state;
        SharedState shared;
        ScanSession session(state, shared);
        ProgressDialog dialog;
        // Clicking control 1054 cancels: RunScan returns true and the dialog is rejected.
        QTimer::singleShot(20, [&] { dialog.page().control<QPushButton>(1054)->click(); });
        QVERIFY(dialog.RunScan(session));
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    // Each text refreshes the list with the devices found since; at the end
    // the text says so with the count found, the marquee stops, "停止扫描"
    // goes off and "取消" on.
    void pollListInAddressOrder() {
        ScanState state;
        SharedState shared;
        ScanSession session(state, shared);
        PollListDialog dialog;
        Page& page = dialog.page();
        // Before any scan text, the connect (1) and cancel (2) buttons are both off.
        QVERIFY(!page.isControlEnabled(1));
        QVERIFY(!page.isControlEnabled(2));
        // Found before the first text, so that text's refresh already lists it.
        state.MarkFound(3, "PT-3");
        session.PostText("正在查找设备，地址：4");
        QStringList listedEarly;
        QStringList listed;
        QString text;
        bool stopEnabled = true;
        bool cancelEnabled = false;
        int barMaximum = 0;
        bool connectEnabled = false;
        // The second timer is nested inside the first. The texts and the done posted by the first
        // then have an event-loop turn to reach the page before the second reads it.
        QTimer::singleShot(20, [&] {
            listedEarly = page.items(1081);
            state.MarkFound(15, "FT-15");
            session.PostText("正在查找设备，地址：15");
            session.PostDone();
            QTimer::singleShot(20, [&] {
                listed = page.items(1081);
                text = page.text(1079);
                stopEnabled = page.isControlEnabled(3);
                cancelEnabled = page.isControlEnabled(2);
                // A progress bar with maximum 0 shows Qt's busy marquee. A maximum of 100 after
                // the end shows that the marquee has stopped.
                barMaximum = page.control<QProgressBar>(1053)->maximum();
                // Connect (1) becomes enabled only once a row is selected. Clicking it ends
                // RunScan with that row as the choice.
                page.control<QListWidget>(1081)->setCurrentRow(1);
                connectEnabled = page.isControlEnabled(1);
                page.control<QPushButton>(1)->click();
            });
        });
        const PollListChoice choice = dialog.RunScan(session);
        QCOMPARE(listedEarly, QStringList({"地址：03    位号：PT-3"}));
        QCOMPARE(listed, QStringList({"地址：03    位号：PT-3", "地址：15    位号：FT-15"}));
        QCOMPARE(text, QString("查找结束，找到 2 台设备"));
        QVERIFY(!stopEnabled);
        QVERIFY(cancelEnabled);
        QCOMPARE(barMaximum, 100);
        QVERIFY(connectEnabled);
        QCOMPARE(choice.selectedLine, 1);
        QVERIFY(choice.connect);
    }

    // "停止扫描" waits for the scan to stop and lists what it found.
    void pollListStop() {
        ScanState state;
        // scanFinished is set to 0 so the session sees a scan running, until the thread below ends
        // it.
        state.scanFinished = 0;
        SharedState shared;
        ScanSession session(state, shared);
        // Stands in for the scan loop: it waits for the stop request, then records one device with
        // an empty tag and marks the scan finished.
        std::thread scan([&] {
            while (state.scanStopRequested.load() == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            state.MarkFound(6, "");
            state.scanFinished = 1;
        });
        PollListDialog dialog;
        Page& page = dialog.page();
        QStringList listed;
        QString text;
        bool stopEnabled = true;
        bool cancelEnabled = false;
        QTimer::singleShot(20, [&] {
            // The list is read right after the stop click returns, and it already holds address 6.
            // The click therefore waited for the thread to finish the scan.
            page.control<QPushButton>(3)->click();
            listed = page.items(1081);
            text = page.text(1079);
            stopEnabled = page.isControlEnabled(3);
            cancelEnabled = page.isControlEnabled(2);
            // Cancel here closes with no confirmation: no connection follows and the dialog is
            // rejected.
            page.control<QPushButton>(2)->click();
        });
        const PollListChoice choice = dialog.RunScan(session);
        scan.join();
        QCOMPARE(listed, QStringList({"地址：06    位号："}));
        QCOMPARE(text, QString("查找结束，找到 1 台设备"));
        QVERIFY(!stopEnabled);
        QVERIFY(cancelEnabled);
        QVERIFY(!choice.connect);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
};

// The Qt prompts: message boxes with the asked buttons and icon, texts as
// they are.
class QtPromptsTests : public QObject {
    Q_OBJECT

  private slots:
    // Yes/No is asked with the question icon and OK/Cancel with none. Yes and OK answer true, No
    // and Cancel answer false.
    void questionBoxes_data() {
        QTest::addColumn<bool>("yesNo");
        QTest::addColumn<int>("press");
        QTest::addColumn<bool>("answer");
        QTest::newRow("Yes") << true << int(QMessageBox::Yes) << true;
        QTest::newRow("No") << true << int(QMessageBox::No) << false;
        QTest::newRow("OK") << false << int(QMessageBox::Ok) << true;
        QTest::newRow("Cancel") << false << int(QMessageBox::Cancel) << false;
    }

    void questionBoxes() {
        QFETCH(bool, yesNo);
        QFETCH(int, press);
        QFETCH(bool, answer);
        QtPrompts prompts;
        QMessageBox::StandardButtons buttons;
        // Starts at the values the box must not have, rich text and no icon. The comparisons then
        // only pass if they were read from the box.
        Qt::TextFormat format = Qt::RichText;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QTimer::singleShot(20, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box != nullptr);
            buttons = box->standardButtons();
            format = box->textFormat();
            text = box->text();
            icon = box->icon();
            // Clicks the standard button named by the row. This also shows that the box offers
            // that button.
            box->button(static_cast<QMessageBox::StandardButton>(press))->click();
        });
        // Markup in the question must reach the box as plain characters, tags and all.
        const std::string asked = "<b>TAG</b> 确定取消连接？";
        const bool result = yesNo ? prompts.AskYesNo(asked, MessageIcon::Question)
                                  : prompts.AskOkCancel(asked, MessageIcon::None);
        QCOMPARE(result, answer);
        QCOMPARE(buttons, yesNo ? (QMessageBox::Yes | QMessageBox::No)
                                : (QMessageBox::Ok | QMessageBox::Cancel));
        QCOMPARE(format, Qt::PlainText);
        QCOMPARE(text, QString::fromStdString(asked));
        QCOMPARE(icon, yesNo ? QMessageBox::Question : QMessageBox::NoIcon);
    }

    // Enter presses the default button; Esc and the close box decline, or
    // cancel a three-way question (never its No: that one lets go of a
    // fixed loop current).
    void questionKeys_data() {
        // Enter presses the default button, which is Accept unless the row asks for Decline. Esc
        // answers No or Cancel, and a three-way question answers Cancel to Esc and to the close
        // box.
        QTest::addColumn<QString>("question");  // "yes/no", "ok/cancel", "yes/no/cancel"
        QTest::addColumn<bool>("declineByDefault");
        QTest::addColumn<QString>("key");  // "enter", "esc", "close"
        QTest::addColumn<QString>("answer");
        QTest::newRow("yes/no enter") << "yes/no" << false << "enter"
                                      << "yes";
        QTest::newRow("yes/no enter, no by default") << "yes/no" << true << "enter"
                                                     << "no";
        QTest::newRow("yes/no esc") << "yes/no" << false << "esc"
                                    << "no";
        QTest::newRow("ok/cancel enter, cancel by default") << "ok/cancel" << true << "enter"
                                                            << "cancel";
        QTest::newRow("ok/cancel esc") << "ok/cancel" << false << "esc"
                                       << "cancel";
        QTest::newRow("three-way enter") << "yes/no/cancel" << false << "enter"
                                         << "yes";
        QTest::newRow("three-way esc") << "yes/no/cancel" << false << "esc"
                                       << "cancel";
        QTest::newRow("three-way close box") << "yes/no/cancel" << false << "close"
                                             << "cancel";
    }

    void questionKeys() {
        QFETCH(QString, question);
        QFETCH(bool, declineByDefault);
        QFETCH(QString, key);
        QFETCH(QString, answer);
        QtPrompts prompts;
        QTimer::singleShot(20, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box != nullptr);
            // The close box is reached through QWidget::close, not through a key.
            if (key == "close") {
                box->close();
            } else {
                QTest::keyClick(box, key == "enter" ? Qt::Key_Return : Qt::Key_Escape);
            }
        });
        const DefaultButton defaultButton =
            declineByDefault ? DefaultButton::Decline : DefaultButton::Accept;
        QString given;
        if (question == "yes/no") {
            given = prompts.AskYesNo("?", MessageIcon::Question, defaultButton) ? "yes" : "no";
        } else if (question == "ok/cancel") {
            given = prompts.AskOkCancel("?", MessageIcon::Warning, defaultButton) ? "ok" : "cancel";
        } else {
            // The three-way question takes no default argument here; Enter answers Yes.
            const YesNoCancel three = prompts.AskYesNoCancel("?", MessageIcon::Question);
            given = three == YesNoCancel::Yes ? "yes" : three == YesNoCancel::No ? "no" : "cancel";
        }
        QCOMPARE(given, answer);
    }

    void fileFilters() {
        // Converts a bar-separated filter of description and pattern pairs, ended by "||", to Qt's
        // form. Semicolons between patterns become spaces, each description gets its patterns in
        // parentheses, and pairs are joined by ";;". In the first case the description already
        // carries its patterns and gets none added.
        QCOMPARE(QtFileFilter("KVX-2208配置文件 (*.qcf)|*.qcf||"),
                 QString("KVX-2208配置文件 (*.qcf)"));
        QCOMPARE(QtFileFilter("Files|*.a;*.b|All|*.*||"), QString("Files (*.a *.b);;All (*.*)"));
    }
};

// QTest::qExec returns the number of failed tests, so the sum is zero only when every test in all
// three classes passed. Each run gets the same arguments.
int RunAppTests(int argc, char** argv) {
    AppTests tests;
    ScanDialogTests dialogs;
    QtPromptsTests prompts;
    return QTest::qExec(&tests, argc, argv) + QTest::qExec(&dialogs, argc, argv) +
           QTest::qExec(&prompts, argc, argv);
}

}  // namespace kvx::test

#include "app_tests.moc"
