// The gateway settings page: its device-variable controls, factory
// functions and Modbus tests against the simulated gateway, with the user's
// answers from a script.
#include <QComboBox>
#include <QPushButton>
#include <QtTest>
#include <bit>
#include <functional>
#include <optional>

#include "model/enum_tables.h"
#include "sim/fault_plan.h"
#include "sim/gateway_params.h"
#include "tests/comm/gateway_world.h"
#include "tests/ui/support/app_fixture.h"
#include "tests/ui/support/ui_test_support.h"
#include "ui/pages/config_page.h"
#include "ui/pages/gateway_page.h"
#include "ui/pages/modbus_test_runner.h"

namespace kvx::test {

// What the user does in the test dialog before pressing OK.
struct CoilSetScript {
    // Typed into control 1009 of the dialog; every script sets it, so a cancelled script's "0" is
    // never used.
    QString address = "0";
    int count = -1;      // item of 1012, -1 leaves it
    int dataType = -1;   // item of 1010, -1 leaves it
    int coilValue = -1;  // item of 1008, -1 leaves it
    QString value;       // text of 1011
    // When set, the dialog is rejected before any field is filled in.
    bool cancel = false;
};

}  // namespace kvx::test

// Registers the script as a metatype so QTest::addColumn and QFETCH can carry it through data
// rows; the macro has to stand at global scope, hence the closed namespace around it.
Q_DECLARE_METATYPE(kvx::test::CoilSetScript)

namespace kvx::test {
namespace {

// Sets only the address and the count item; the data type and coil value stay at -1, so those
// combos keep what the dialog chose. In the rows below, count item 15 becomes the count byte 0x10
// (16) and item 7 becomes 0x08.
CoilSetScript ReadBits(const QString& address, int countItem) {
    CoilSetScript script;
    script.address = address;
    script.count = countItem;
    return script;
}

// Sets only the address and the data-type item. In the rows below, the item index appears as the
// last request byte, for example item 17 gives 0x11 and item 6 gives 0x06.
CoilSetScript ReadRegister(const QString& address, int dataType) {
    CoilSetScript script;
    script.address = address;
    script.dataType = dataType;
    return script;
}

// Sets the coil value item; item 1 is what the "write coil on" row expects to go out as FF 00.
CoilSetScript WriteCoil(const QString& address, int coilValueItem) {
    CoilSetScript script;
    script.address = address;
    script.coilValue = coilValueItem;
    return script;
}

// Builds on ReadRegister so address and type are set the same way, then adds the value text for
// control 1011.
CoilSetScript WriteRegister(const QString& address, int dataType, const QString& value) {
    CoilSetScript script = ReadRegister(address, dataType);
    script.value = value;
    return script;
}

// Only the cancel flag matters; the other fields keep their defaults because nothing is filled in.
CoilSetScript Cancel() {
    CoilSetScript script;
    script.cancel = true;
    return script;
}

// The real dialog, filled in as the script says and confirmed with its OK
// handler, without a modal loop. Records the functions it was opened for.
CoilSetDialogRunner ScriptedCoilSet(UserPrompts& prompts, const CoilSetScript& script,
                                    std::vector<int>& openedFor) {
    // Prompts and openedFor are captured by reference and the script by value, so the vector and
    // the prompts must outlive every call the page makes to this runner.
    return [&prompts, script, &openedFor](const CoilSetValues& values) {
        // Recorded before the cancel check, so cancelled dialogs count too;
        // modbusTestButtonsOpenTheirFunction relies on that.
        openedFor.push_back(values.function);
        CoilSetDialog dialog(values, prompts);
        if (script.cancel) {
            dialog.reject();
            return dialog.values();
        }
        // The fields are reached through the dialog's page by control id, as a user would fill
        // them.
        Page& page = dialog.page();
        page.setText(1009, script.address);
        // A negative item leaves the combo at whatever the dialog set up from the values it was
        // opened with.
        if (script.count >= 0) {
            page.setCurrentIndex(1012, script.count);
        }
        if (script.dataType >= 0) {
            page.setCurrentIndex(1010, script.dataType);
        }
        if (script.coilValue >= 0) {
            page.setCurrentIndex(1008, script.coilValue);
        }
        // Always set, so reads send an empty value text.
        page.setText(1011, script.value);
        // Runs the dialog's OK handler directly; its checks and the resulting values are those the
        // page receives.
        dialog.accept();
        return dialog.values();
    };
}

// QComboBox::activated is emitted only for user choices, not for setCurrentIndex, so it is emitted
// here to run the page's user-choice handlers.
void Pick(Page& page, int id, int index) {
    auto* combo = page.control<QComboBox>(id);
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// The list is emptied first so it holds exactly the given texts, in order.
void Fill(Page& page, int id, const QStringList& texts) {
    page.resetContent(id);
    for (const QString& text : texts) {
        page.addString(id, text);
    }
}

// The unit texts offered for a device class, used as the expected content of the unit combos.
QStringList Units(int deviceClass) {
    return EnumTexts(ENUM_UNIT, deviceClass);
}

// IEEE bit pattern of a float, for comparing register contents; 12.5f gives 0x41480000, the bytes
// 41 48 00 00 in the "write float" row.
std::uint32_t FloatBits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

}  // namespace

class GatewayPageTests : public QObject {
    Q_OBJECT

  private slots:
    // A fresh application and simulated gateway at address 0 for every test; spoiled_ is reset so
    // the frame hook in failedResultRead fires once per run.
    void init() {
        app_.emplace();
        device_ = &app_->AddGateway(0);
        page_ = &app_->window.gatewayPage();
        spoiled_ = false;
    }

    // Destroying the fixture also ends the gateway and page that device_ and page_ point to; init
    // sets them again.
    void cleanup() { app_.reset(); }

    // Each test button opens the dialog for its function; what the dialog
    // accepted reaches the gateway, and the page shows the outcome.
    void modbusTests_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<CoilSetScript>("script");
        QTest::addColumn<QByteArray>("request");  // of the send command, function byte first
        // The single byte sent with command 194: 31 for bit reads, 32 for writes, and the
        // data-type item for register reads.
        QTest::addColumn<int>("resultSelector");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("icon");
        const int info = int(MessageIcon::Information);
        // Function 1, address 100 as 00 64, count 16; modbusTests sets coils 100 and 102, so bits
        // 0 and 2 give 0x5.
        QTest::newRow("read 16 coils from 100")
            << 1077 << ReadBits("100", 15) << QByteArray("\x01\x00\x64\x10", 4) << 31
            << "执行成功，读取的数据为：0x5" << info;
        // Reads the simulated discrete inputs, which modbusTests does not change.
        QTest::newRow("read 8 inputs from 0")
            << 1078 << ReadBits("0", 7) << QByteArray("\x02\x00\x00\x08", 4) << 31
            << "执行成功，读取的数据为：0xA3" << info;
        // modbusTests stores 0xFFFF at register 120; read unsigned it is 65535, read as short in
        // the next row it is -1.
        QTest::newRow("read unsigned short")
            << 1075 << ReadRegister("120", 6) << QByteArray("\x03\x00\x78\x06", 4) << 6
            << "执行成功，读取的数据为：65535" << info;
        QTest::newRow("read short")
            << 1075 << ReadRegister("120", 4) << QByteArray("\x03\x00\x78\x04", 4) << 4
            << "执行成功，读取的数据为：-1" << info;
        // Address 130 is 00 82; modbusTests writes -123456 there with type 8.
        QTest::newRow("read long")
            << 1075 << ReadRegister("130", 8) << QByteArray("\x03\x00\x82\x08", 4) << 8
            << "执行成功，读取的数据为：-123456" << info;
        // Address 140 is 00 8C and type 17 is 0x11; modbusTests writes 12.5 there with the same
        // type, so the value reads back unchanged.
        QTest::newRow("read float 3 2 1 0")
            << 1075 << ReadRegister("140", 17) << QByteArray("\x03\x00\x8C\x11", 4) << 17
            << "执行成功，读取的数据为：12.500000" << info;
        // Function 5 at coil 7 with FF 00 for "on"; writes are followed by result selector 32 and
        // a plain success text.
        QTest::newRow("write coil on")
            << 1076 << WriteCoil("7", 1) << QByteArray("\x05\x00\x07\xFF\x00", 5) << 32
            << "执行成功！" << info;
        // Function 0x10 at 150 (00 96), type 4, then the value as four bytes: -2 is FF FF FF FE.
        QTest::newRow("write short")
            << 1074 << WriteRegister("150", 4, "-2")
            << QByteArray("\x10\x00\x96\x04\xFF\xFF\xFF\xFE", 8) << 32 << "执行成功！" << info;
        QTest::newRow("write float")
            << 1074 << WriteRegister("150", 16, "12.5")
            << QByteArray("\x10\x00\x96\x10\x41\x48\x00\x00", 8) << 32 << "执行成功！" << info;
        // Outside the slave's registers: the gateway reports a data error.
        QTest::newRow("data error")
            << 1075 << ReadRegister("300", 0) << QByteArray("\x03\x01\x2C\x00", 4) << 0
            << "错误:Modbus数据错误！" << int(MessageIcon::None);
    }

    // Connects with the worker paused, seeds the simulated registers, installs the scripted dialog
    // and clicks the button; the click's procedure is expected to release the pause.
    void modbusTests() {
        QFETCH(int, button);
        QFETCH(CoilSetScript, script);
        QFETCH(QByteArray, request);
        QFETCH(int, resultSelector);
        QFETCH(QString, message);
        QFETCH(int, icon);
        ConnectAndClear();
        sim::ModbusImage& image = device_->state().modbus.image;
        image.coils[100] = true;
        image.coils[102] = true;
        image.holding[120] = 0xFFFF;
        // The cast keeps the two's-complement bits of -123456 for writeValue.
        image.writeValue(130, 8, static_cast<std::uint32_t>(-123456));
        image.writeValue(140, 17, FloatBits(12.5f));
        std::vector<int> openedFor;
        page_->SetCoilSetDialog(ScriptedCoilSet(app_->prompts, script, openedFor));
        // The test buttons are disabled without device data (see buttonStates), so they are
        // enabled before the click.
        page_->EnableDeviceButtons();
        page_->control<QPushButton>(button)->click();

        // pauseRequested back at 0 shows the procedure ran; the worker is paused again so the
        // records and image stay still while they are checked.
        QVERIFY(WorkerResumed());
        PauseWorker();
        QCOMPARE(openedFor.size(), std::size_t{1});
        // Exactly one send command (193), whose payload must equal the row's request bytes.
        const std::vector<std::vector<std::uint8_t>> sends = app_->Requests(193);
        QCOMPARE(sends.size(), std::size_t{1});
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(sends[0].data()),
                            static_cast<qsizetype>(sends[0].size())),
                 request);
        // Exactly one result command (194), carrying only the result selector byte.
        QCOMPARE(app_->Requests(194),
                 std::vector<std::vector<std::uint8_t>>{
                     std::vector<std::uint8_t>{static_cast<std::uint8_t>(resultSelector)}});
        // The outcome is the only prompt: the row's message with its icon.
        QCOMPARE(app_->prompts.Asked().size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(app_->prompts.Asked()[0].text), message);
        QCOMPARE(int(app_->prompts.Asked()[0].icon), icon);
    }

    void modbusTestButtonsOpenTheirFunction() {
        ConnectAndClear();
        std::vector<int> openedFor;
        page_->SetCoilSetDialog(ScriptedCoilSet(app_->prompts, Cancel(), openedFor));
        page_->EnableDeviceButtons();
        // Each click records its function; the expected order maps 1077→1, 1078→2, 1075→3, 1076→5
        // and 1074→16.
        for (const int button : {1077, 1078, 1075, 1076, 1074}) {
            page_->control<QPushButton>(button)->click();
        }
        QCOMPARE(openedFor, (std::vector<int>{1, 2, 3, 5, 16}));
        // Cancelled: nothing sent, nothing shown.
        QVERIFY(app_->link.sentFrames().empty());
        QVERIFY(app_->prompts.Asked().empty());
    }

    // Calls OnModbusTest directly, so no buttons need enabling; the second SetCoilSetDialog
    // replaces the first runner, and both record into the same vector.
    void writesReachTheSlave() {
        ConnectAndClear();
        std::vector<int> openedFor;
        page_->SetCoilSetDialog(ScriptedCoilSet(app_->prompts, WriteCoil("7", 1), openedFor));
        page_->OnModbusTest(5);
        page_->SetCoilSetDialog(
            ScriptedCoilSet(app_->prompts, WriteRegister("150", 16, "12.5"), openedFor));
        page_->OnModbusTest(16);

        // Paused before the image is read so the simulated gateway cannot change it during the
        // checks.
        PauseWorker();
        const sim::ModbusImage& image = device_->state().modbus.image;
        QVERIFY(image.coils[7]);
        std::uint32_t bits = 0;
        QVERIFY(image.readValue(150, 16, bits));
        QCOMPARE(bits, FloatBits(12.5f));
    }

    // The gateway's statuses other than success end the test with their text.
    void testStatuses_data() {
        QTest::addColumn<bool>("slaveOnline");
        QTest::addColumn<double>("latencyFactor");  // of the time between the two commands
        QTest::addColumn<QString>("message");
        // An offline slave gives the time-out text; a latency of 10 times the measured
        // send-to-result interval gives "waiting", 1.5 times gives "unfinished".
        QTest::newRow("time-out") << false << 0.0 << "错误：Modbus通讯超时！";
        QTest::newRow("waiting") << true << 10.0 << "错误：等待发送至modbus！";
        QTest::newRow("unfinished") << true << 1.5 << "错误：Modbus未完成通讯！";
    }

    void testStatuses() {
        QFETCH(bool, slaveOnline);
        QFETCH(double, latencyFactor);
        QFETCH(QString, message);
        ConnectAndClear();
        std::vector<int> openedFor;
        page_->SetCoilSetDialog(ScriptedCoilSet(app_->prompts, ReadBits("1", 0), openedFor));
        // A first test measures the virtual time from the send to the result.
        page_->OnModbusTest(1);
        PauseWorker();
        // Must be above zero, or every latency factor below would give a latency of 0.
        const std::uint64_t between = SendToResultMs();
        QVERIFY(between > 0);
        // Records and prompts start empty so only the second run is checked.
        app_->link.clearRecords();
        app_->prompts = ScriptedPrompts();
        sim::ModbusSide& modbus = device_->state().modbus;
        // A fresh test state, so the second run does not see the measuring test's finished status.
        modbus.test = sim::ModbusTest{};  // the measuring test is long over
        modbus.slaveOnline = slaveOnline;
        // For example a measured 40 ms with factor 1.5 gives a latency of 60 ms; the cast
        // truncates any fraction.
        modbus.latencyMs = static_cast<std::uint32_t>(latencyFactor * static_cast<double>(between));
        page_->OnModbusTest(1);

        PauseWorker();
        QCOMPARE(app_->AskedTexts(), std::vector<std::string>{message.toStdString()});
        QCOMPARE(app_->prompts.Asked()[0].icon, MessageIcon::None);
        // The status is read once and reported; no second result command follows.
        QCOMPARE(app_->Requests(194).size(), std::size_t{1});
    }

    // Every status has its text; 3 counts as success like 0, for reads too.
    void statusTexts_data() {
        QTest::addColumn<int>("function");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("icon");
        const int info = int(MessageIcon::Information);
        const int plain = int(MessageIcon::None);
        // Statuses 0 and 3 are success, 1, 2, 4 and 5 have their own texts, and any other value,
        // such as 6, is an unknown error.
        QTest::newRow("write 0") << 16 << 0 << "执行成功！" << info;
        QTest::newRow("write 1") << 16 << 1 << "错误：等待发送至modbus！" << plain;
        QTest::newRow("write 2") << 5 << 2 << "错误：Modbus未完成通讯！" << plain;
        QTest::newRow("write 3") << 5 << 3 << "执行成功！" << info;
        QTest::newRow("write 4") << 16 << 4 << "错误：Modbus通讯超时！" << plain;
        QTest::newRow("write 5") << 16 << 5 << "错误:Modbus数据错误！" << plain;
        QTest::newRow("write 6") << 16 << 6 << "错误: 未知错误！" << plain;
        // With value -1, a bit read shows all 32 bits as 0xFFFFFFFF while a register read shows
        // -1.
        QTest::newRow("read coils 3") << 1 << 3 << "执行成功，读取的数据为：0xFFFFFFFF" << info;
        QTest::newRow("read register 3") << 3 << 3 << "执行成功，读取的数据为：-1" << info;
        QTest::newRow("read register 2") << 3 << 2 << "错误：Modbus未完成通讯！" << plain;
    }

    void statusTexts() {
        QFETCH(int, function);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(int, icon);
        // Calls the outcome display directly with its own prompts; no device or connection is
        // involved.
        ScriptedPrompts prompts;
        ModbusTestOutcome outcome;
        outcome.value = -1;
        outcome.testStatus = static_cast<std::uint8_t>(status);
        ShowModbusTestOutcome(prompts, function, outcome);
        QCOMPARE(prompts.Asked().size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(prompts.Asked()[0].text), message);
        QCOMPARE(int(prompts.Asked()[0].icon), icon);
    }

    void failedSendIsNotReadBack() {
        ConnectAndClear();
        std::vector<int> openedFor;
        page_->SetCoilSetDialog(ScriptedCoilSet(app_->prompts, ReadBits("1", 0), openedFor));
        // A response-code fault on the gateway's reply makes the send command fail.
        device_->faults().inject(sim::Fault::ResponseCode, 1, 16);
        page_->OnModbusTest(1);

        QVERIFY(WorkerResumed());
        PauseWorker();
        QCOMPARE(app_->AskedTexts(), std::vector<std::string>{"发送命令错误！"});
        // The send was tried once and no result command followed it.
        QCOMPARE(app_->Requests(193).size(), std::size_t{1});
        QVERIFY(app_->Requests(194).empty());
    }

    void failedResultRead() {
        ConnectAndClear();
        std::vector<int> openedFor;
        page_->SetCoilSetDialog(ScriptedCoilSet(app_->prompts, ReadBits("1", 0), openedFor));
        // The reply to the send command goes through; the next one is refused.
        app_->link.setFrameHook([this](const WireFrame& frame) {
            if (!frame.fromMaster && CommandOf(frame) == std::nullopt && !spoiled_) {
                spoiled_ = true;
                device_->faults().inject(sim::Fault::ResponseCode, 4, 16);
            }
        });
        page_->OnModbusTest(1);

        QVERIFY(WorkerResumed());
        PauseWorker();
        // Removed before the checks because the hook captures this and would act on any later
        // traffic.
        app_->link.setFrameHook(nullptr);
        QCOMPARE(app_->AskedTexts(), std::vector<std::string>{"获取执行状态错误！"});
        QCOMPARE(app_->Requests(194).size(), std::size_t{1});
    }

    void factoryFunctions_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("done");
        QTest::addColumn<int>("icon");
        // Each button sends its own code after a Yes: 1017 sends 2, 1018 sends 3, 1019 sends 1.
        QTest::newRow("restore defaults")
            << 1017 << 2 << "恢复出厂默认设置将在模块中删除所有参数，恢复为默认的设置！\n是否继续？"
            << "恢复到出厂默认设置完成！\n请重新连接以更新参数！" << int(MessageIcon::Information);
        QTest::newRow("save factory settings")
            << 1018 << 3 << "保存到厂设置将在模块中覆盖现有的出厂设置参数！\n是否继续？"
            << "保存到出厂设置完成！" << int(MessageIcon::None);
        QTest::newRow("restore factory settings")
            << 1019 << 1 << "恢复到出厂设置将在模块中覆盖现有的参数！\n是否继续？"
            << "恢复到出厂设置完成！\n请重新连接以更新参数！" << int(MessageIcon::Information);
    }

    // The question first; Yes sends the guard bytes and the code.
    void factoryFunctions() {
        QFETCH(int, button);
        QFETCH(int, code);
        QFETCH(QString, question);
        QFETCH(QString, done);
        QFETCH(int, icon);
        ConnectAndClear();
        page_->EnableDeviceButtons();
        // Declined first: the answer No must send nothing.
        app_->prompts.AnswerYesNo(false);
        page_->control<QPushButton>(button)->click();
        QVERIFY(app_->link.sentFrames().empty());

        app_->prompts.AnswerYesNo(true);
        page_->control<QPushButton>(button)->click();

        QVERIFY(WorkerResumed());
        PauseWorker();
        const std::vector<AskedPrompt>& asked = app_->prompts.Asked();
        // Three prompts: the declined question, the accepted question and the completion message.
        QCOMPARE(asked.size(), std::size_t{3});
        QCOMPARE(QString::fromStdString(asked[0].text), question);
        QCOMPARE(asked[0].kind, PromptKind::YesNo);
        QCOMPARE(asked[0].icon, MessageIcon::Question);
        QCOMPARE(QString::fromStdString(asked[2].text), done);
        QCOMPARE(int(asked[2].icon), icon);
        // One command 192: four guard bytes, then the function's code.
        QCOMPARE(app_->Requests(192),
                 (std::vector<std::vector<std::uint8_t>>{
                     {0x5A, 0xA5, 0x3C, 0xC3, static_cast<std::uint8_t>(code)}}));
    }

    void factoryFunctionEffectOnTheGateway() {
        ConnectAndClear();
        device_->state().config.damping = 7.0f;
        app_->prompts.AnswerYesNo(true);
        // Saving to the factory settings copies the gateway's current damping into its factory
        // set.
        page_->OnFactoryFunction(1018);  // save to the factory settings
        PauseWorker();
        QCOMPARE(device_->state().factory.damping, 7.0f);
    }

    void factoryFunctionRefused() {
        ConnectAndClear();
        device_->faults().inject(sim::Fault::ResponseCode, 1, 16);
        app_->prompts.AnswerYesNo(true);
        page_->OnFactoryFunction(1019);

        QVERIFY(WorkerResumed());
        // The refusal shows the fault's code 16 with no icon.
        QCOMPARE(app_->prompts.Asked().back().text, std::string("命令执行错误，错误代码：16"));
        QCOMPARE(app_->prompts.Asked().back().icon, MessageIcon::None);
    }

    void factoryFunctionsNeedADevice() {
        // Without a connection each function asks for one and never asks its question or sends.
        for (const int button : {1017, 1018, 1019}) {
            page_->OnFactoryFunction(button);
        }
        QCOMPARE(app_->AskedTexts(), std::vector<std::string>(3, "请先连接设备！"));
        QVERIFY(app_->link.sentFrames().empty());
    }

    // Without device data only the file and download buttons work; a file
    // can be opened either way.
    void buttonStates() {
        // Only the batch download works without device data; open (1020) works in both states.
        const int noDevice[] = {1022};
        const int device[] = {1021, 1077, 1076, 1078, 1075, 1074, 1017, 1019, 1018};
        const auto check = [&](bool deviceData) {
            for (const int id : noDevice) {
                QCOMPARE(page_->isControlEnabled(id), !deviceData);
            }
            for (const int id : device) {
                QCOMPARE(page_->isControlEnabled(id), deviceData);
            }
            QVERIFY(page_->isControlEnabled(1020));
        };
        check(false);
        page_->EnableDeviceButtons();
        check(true);
        page_->ResetButtons();
        check(false);
        // Apply is not among the buttons ResetButtons leaves enabled.
        QVERIFY(!page_->isControlEnabled(1031));
    }

    // "3" valid device variables list three; a user's choice asks the worker
    // for the group and holds apply back until it is read.
    void deviceVariableSelection() {
        // Item 2 of the count list is "3", so three device variables are listed, the selection
        // goes back to 0, nothing is read and apply stays enabled.
        Fill(*page_, 1042, {"1", "2", "3", "4", "5", "6"});
        page_->setControlEnabled(1031, true);
        Pick(*page_, 1042, 2);
        QCOMPARE(page_->items(1039), (QStringList{"设备变量0", "设备变量1", "设备变量2"}));
        QCOMPARE(page_->currentIndex(1039), 0);
        QCOMPARE(page_->selectedDeviceVar(), 0);
        QCOMPARE(app_->world.shared().readRequestMask.load(), 0u);
        QVERIFY(page_->isControlEnabled(1031));

        // Device variable n is read as group 10 + n, so variable 2 sets bit 12 of the read mask
        // and holds apply back until it is in.
        Pick(*page_, 1039, 2);
        QCOMPARE(page_->selectedDeviceVar(), 2);
        QCOMPARE(app_->world.shared().readRequestMask.load(), 1u << 12);
        QVERIFY(!page_->isControlEnabled(1031));
    }

    // A fresh page has no valid-count text, so rebuilding keeps the two items and the selection on
    // item 1.
    void noValidCountLeavesTheListAlone() {
        Fill(*page_, 1039, {"设备变量0", "设备变量1"});
        page_->setCurrentIndex(1039, 1);
        page_->RebuildDeviceVarList();
        QCOMPARE(page_->items(1039).size(), qsizetype{2});
        QCOMPARE(page_->currentIndex(1039), 1);
    }

    // A class change offers the new class's units with its first one
    // chosen; the stored class brings back the stored units.
    void classChangeRefillsTheUnitLists() {
        StoreDeviceVariable(0, 65, 7, 12);  // pressure, bar, kPa
        Fill(*page_, 1040, EnumTexts(ENUM_DV_CLASS));
        // Both unit combos are filled from the stored class and select the stored units.
        page_->RefreshUnitLists(-1);
        QCOMPARE(page_->items(1041), Units(65));
        QCOMPARE(page_->text(1041), QString("bar"));
        QCOMPARE(page_->text(1047), QString("kPa"));

        // A new class selects its first unit in both combos.
        Pick(*page_, 1040, page_->items(1040).indexOf("温度"));
        QCOMPARE(page_->items(1041), (QStringList{"℃", "℉", "ºR", "K"}));
        QCOMPARE(page_->items(1047), page_->items(1041));
        QCOMPARE(page_->text(1041), QString("℃"));
        QCOMPARE(page_->text(1047), QString("℃"));

        // Back on the stored class, the stored unit and default unit are chosen again.
        Pick(*page_, 1040, page_->items(1040).indexOf("压力"));
        QCOMPARE(page_->text(1041), QString("bar"));
        QCOMPARE(page_->text(1047), QString("kPa"));
    }

    // A stored default unit of another class has no item to select.
    void defaultUnitOfAnotherClass() {
        // Unit 32 is in class 64's list and shows as ℃, but default unit 7, bar in the pressure
        // test above, is not, so 1047 has no current item.
        StoreDeviceVariable(0, 64, 32, 7);
        page_->RefreshUnitLists(-1);
        QCOMPARE(page_->text(1041), QString("℃"));
        QCOMPARE(page_->currentIndex(1047), -1);
    }

    // Count item 5 is "6", so variable 4 can be chosen; apply requests group 9 and group 14 (10 +
    // 4) and disables itself.
    void applyWritesTheSettingsAndTheShownVariable() {
        Fill(*page_, 1042, {"1", "2", "3", "4", "5", "6"});
        Pick(*page_, 1042, 5);
        Pick(*page_, 1039, 4);
        page_->setControlEnabled(1031, true);
        page_->control<QPushButton>(1031)->click();
        QVERIFY(!page_->isControlEnabled(1031));
        QCOMPARE(app_->world.shared().writeRequestMask.load(), (1u << 9) | (1u << 14));
    }

    void pvRangeSourceRule() {
        Fill(*page_, 1034, EnumTexts(ENUM_PV_SOURCE));
        const int remote[] = {1035, 1037, 1038};
        // Local PV range source disables the remote controls; remote enables them again.
        Pick(*page_, 1034, page_->items(1034).indexOf("本地"));
        for (const int id : remote) {
            QVERIFY(!page_->isControlEnabled(id));
        }
        Pick(*page_, 1034, page_->items(1034).indexOf("远程"));
        for (const int id : remote) {
            QVERIFY(page_->isControlEnabled(id));
        }
    }

    // Connected, the batch download (which scans for its device) is
    // unavailable and says why, from the connection's first moment on.
    void batchDownloadIsUnavailableWhileConnected() {
        QVERIFY(app_->Connect(0));
        for (const bool deviceData : {false, true}) {
            // Both button states are tried, since the download must stay unavailable whichever one
            // the connection leaves.
            deviceData ? page_->EnableDeviceButtons() : page_->ResetButtons();
            QVERIFY(!page_->isControlEnabled(1022));
            QCOMPARE(page_->control<QWidget>(1022)->toolTip(),
                     QString("批量下载写入搜索后选中的设备：请先断开当前连接"));
        }
        // Disconnecting makes the download available again and clears the explanation.
        QVERIFY(app_->Disconnect());
        QVERIFY(page_->isControlEnabled(1022));
        QVERIFY(page_->control<QWidget>(1022)->toolTip().isEmpty());
    }

    void batchDownloadWhileConnectedDoesNothing() {
        QVERIFY(app_->Connect(0));
        const std::vector<std::string> journal = app_->portJournal;
        // Forced on and clicked: no port is opened, polling stays at address 0 and the worker
        // keeps running.
        page_->setControlEnabled(1022, true);
        page_->control<QPushButton>(1022)->click();
        QCOMPARE(app_->portJournal, journal);
        QCOMPARE(app_->world.shared().currentPollAddress(), 0);
        QCOMPARE(app_->world.shared().workerRunning.load(), 1u);
    }

    // After the initial read the page lists the gateway's six device
    // variables; "3" lists three, and choosing the third reads group 12,
    // with apply held back until it is in.
    void deviceVariablesOfAConnectedGateway() {
        QVERIFY(app_->Connect(0));
        // The initial read fills the valid count with "6" and lists six device variables, the
        // first one selected.
        QCOMPARE(page_->text(1042), QString("6"));
        QCOMPARE(page_->items(1039).size(), qsizetype{6});
        QCOMPARE(page_->text(1039), QString("设备变量0"));
        Pick(*page_, 1042, 2);
        QCOMPARE(page_->items(1039), (QStringList{"设备变量0", "设备变量1", "设备变量2"}));
        app_->ClearEvents();
        // Forced on so the test can see the pick disable it.
        page_->setControlEnabled(1031, true);
        Pick(*page_, 1039, 2);
        QVERIFY(!page_->isControlEnabled(1031));

        QVERIFY(app_->WaitForEvent(GroupRead(12)));
        QVERIFY(page_->isControlEnabled(1031));
        QCOMPARE(page_->selectedDeviceVar(), 2);
        PauseWorker();
        const sim::GatewaySettings& settings = device_->state().config.settings;
        // After the read the page shows variable 2's class, register and units from the gateway's
        // settings.
        QCOMPARE(page_->text(1040), QString::fromStdString(EnumToText(
                                        settings.raw(sim::param::classOf(2)), ENUM_DV_CLASS)));
        QCOMPARE(page_->text(1051), QString::number(settings.raw(sim::param::registerOf(2))));
        QCOMPARE(page_->items(1041), Units(static_cast<int>(settings.raw(sim::param::classOf(2)))));
        QVERIFY(page_->currentIndex(1041) >= 0);
    }

    // A gateway that takes its PV range from the remote side, read-only:
    // after the read the remote controls are open and the configuration
    // page's range edits are locked; back to local, both rules undo it.
    void pvRangeSourceOfAConnectedGateway() {
        // PV source 1 is remote; the connected page shows it as 远程 with its read-only mode.
        device_->state().config.settings.setRaw(sim::param::kPvSource, 1);
        QVERIFY(app_->Connect(0));
        ConfigPage& config = app_->window.configPage();
        QCOMPARE(page_->text(1034), QString("远程"));
        QCOMPARE(page_->text(1035), QString("只读"));
        for (const int id : {1035, 1037, 1038}) {
            QVERIFY(page_->isControlEnabled(id));
        }
        QVERIFY(!config.isControlEnabled(1049));
        QVERIFY(!config.isControlEnabled(1050));

        // Item 0 is local, which disables the remote controls at once; the configuration page
        // waits until group 9 is written.
        Pick(*page_, 1034, 0);
        QVERIFY(!page_->isControlEnabled(1035));
        app_->ClearEvents();
        PauseWorker();
        // The worker is paused while apply is clicked so the write request is queued before the
        // worker resumes.
        page_->control<QPushButton>(1031)->setEnabled(true);
        page_->control<QPushButton>(1031)->click();
        app_->world.shared().PauseWorker(false);
        QVERIFY(app_->WaitForEvent(GroupWritten(9)));
        QVERIFY(config.isControlEnabled(1049));
        QVERIFY(config.isControlEnabled(1050));
    }

    // Apply writes the settings and the shown device variable; the button
    // comes back once both groups are written.
    void applyOfAConnectedGateway() {
        QVERIFY(app_->Connect(0));
        app_->ClearEvents();
        Pick(*page_, 1039, 4);
        // Variable 4 is read as group 14, so its scaling can then be edited in 1052.
        QVERIFY(app_->WaitForEvent(GroupRead(14)));
        page_->setText(1052, "2.5");
        PauseWorker();
        page_->control<QPushButton>(1031)->click();
        // The worker is still paused, so both write bits are still pending when checked.
        QCOMPARE(app_->world.shared().writeRequestMask.load(), (1u << 9) | (1u << 14));
        QVERIFY(!page_->isControlEnabled(1031));
        app_->world.shared().PauseWorker(false);

        // Apply comes back only after both groups are written.
        QVERIFY(app_->WaitFor([this] { return page_->isControlEnabled(1031); }));
        QVERIFY(app_->SawEvent(GroupWritten(14)));
        PauseWorker();
        QCOMPARE(device_->state().config.settings.raw(sim::param::scalingOf(4)), FloatBits(2.5f));
    }

  private:
    // Connected, with the worker paused and nothing recorded yet, so that the
    // procedure under test is the only one to use the engine.
    void ConnectAndClear() {
        QVERIFY(app_->Connect(0));
        PauseWorker();
        // Cleared after the pause, so the records start empty for the procedure under test.
        app_->link.clearRecords();
    }

    void PauseWorker() { app_->world.shared().PauseWorker(true); }
    // Zero means the last pause was released.
    bool WorkerResumed() { return app_->world.shared().pauseRequested.load() == 0; }

    // Device variable n's class, unit and default unit as a read leaves them.
    void StoreDeviceVariable(std::size_t n, int deviceClass, int unit, int defaultUnit) {
        // Writes one-byte fields straight into the storage blocks, as a completed read would leave
        // them, without any traffic.
        StorageBlocks& blocks = app_->world.params().blocks;
        blocks.gateway.writeUnsigned(gateway_offset::Class(n), 1,
                                     static_cast<std::uint64_t>(deviceClass));
        blocks.hart.writeUnsigned(hart_offset::Unit(n), 1, static_cast<std::uint64_t>(unit));
        blocks.gateway.writeUnsigned(gateway_offset::DefaultUnit(n), 1,
                                     static_cast<std::uint64_t>(defaultUnit));
    }

    // Virtual milliseconds from the last send command to its result command.
    std::uint64_t SendToResultMs() const {
        std::uint64_t sent = 0;
        std::uint64_t result = 0;
        // Keeps the times of the last 193 and the last 194 frames sent.
        for (const WireFrame& frame : app_->link.sentFrames()) {
            if (CommandOf(frame) == 193) {
                sent = frame.atMs;
            }
            if (CommandOf(frame) == 194) {
                result = frame.atMs;
            }
        }
        // Zero when either command is missing or the result is not after the send; testStatuses
        // requires more than zero.
        return result > sent ? result - sent : 0;
    }

    // Optional so init and cleanup can build and destroy a whole application per test; device_ and
    // page_ point into it.
    std::optional<AppFixture> app_;
    sim::Device* device_ = nullptr;
    GatewayPage* page_ = nullptr;
    // Set by the frame hook in failedResultRead after its single injection.
    bool spoiled_ = false;
};

// Runs every private slot with the given command line; qExec returns 0 when all tests pass.
int RunGatewayPageTests(int argc, char** argv) {
    GatewayPageTests tests;
    return QTest::qExec(&tests, argc, argv);
}

}  // namespace kvx::test

#include "gateway_page_tests.moc"
