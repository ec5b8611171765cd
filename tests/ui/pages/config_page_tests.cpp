// The configuration page's procedures against the simulated gateway, with
// the user's answers from a script.
#include <QAbstractButton>
#include <QPushButton>
#include <QtTest>
#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

#include "model/enum_tables.h"
#include "sim/gateway_params.h"
#include "tests/comm/gateway_world.h"
#include "tests/ui/support/app_fixture.h"
#include "tests/ui/support/ui_test_support.h"
#include "ui/pages/config_page.h"
#include "ui/pages/process_page.h"

namespace kvx::test {
namespace {

// Qt Test cases that drive the configuration page against a simulated gateway at address 0. Each
// test queues the user's answers in app_->prompts before it clicks a control by id. It then checks
// what was sent, by command number, along with the simulated device's state, the prompts asked and
// the report's procedure steps. init builds a fresh AppFixture for every test. ConnectAndShowPage
// connects, pauses the worker and clears the link records, so that only the procedure under test
// appears in them.
constexpr const char* kReadingPrompt = "请输入参考仪表的测量到的电流值：";
// Index of the gateway parameter that fine calibration sets to 2 around each correction and back
// to 0; only command 191 payloads whose first byte equals it are collected.
constexpr std::uint8_t kParam28 = 28;
// Id of the window's log list, whose items the fixed-loop-current tests search for their notices.
constexpr int kLogList = 1005;

// A 32-bit float as it travels, most significant byte first.
std::vector<std::uint8_t> FloatBytes(float value) {
    // bit_cast copies the IEEE bits unchanged, e.g. 4.0f gives 0x40800000, so the bytes are 0x40,
    // 0x80, 0x00, 0x00.
    const auto bits = std::bit_cast<std::uint32_t>(value);
    // Each shift brings the wanted byte to the bottom and the cast drops the rest, giving the
    // highest byte first.
    return {static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
            static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
}

// The question before the page fixes the loop current.
std::string FixingQuestion(double milliamperes) {
    // Three decimals, as the page words it: 4.0 becomes "4.000" and 12.0 "12.000"; the text must
    // match the asked prompt exactly.
    return QString("回路电流将固定在 %1 mA，控制系统将读到这个电流。请先将回路切换到手动。继续吗？")
        .arg(milliamperes, 0, 'f', 3)
        .toStdString();
}

constexpr const char* kLeaveFixedQuestion =
    "设备（地址 0，位号 KVX2208）的回路电流仍固定在 12.000 mA。"
    "是否先退出回路测试，使回路电流恢复正常？\n\n"
    "是：使回路电流恢复正常，然后继续\n否：回路电流保持固定，继续\n取消：返回，保持连接";

void Click(Page& page, int id) {
    // The page looks the control up by its id; click() emits the button's pressed, released and
    // clicked signals as a user's click would.
    page.control<QAbstractButton>(id)->click();
}

std::size_t Count(const std::vector<std::uint8_t>& commands, std::uint8_t command) {
    // Number of times a command number occurs among the sent commands; 0 means it was never sent.
    return static_cast<std::size_t>(std::count(commands.begin(), commands.end(), command));
}

// The values written to gateway parameter 28, in order (command 191,
// "WriteParamEnum1": index, value).
std::vector<std::uint8_t> Param28Writes(const AppFixture& app) {
    std::vector<std::uint8_t> values;
    for (const std::vector<std::uint8_t>& data : app.Requests(191)) {
        // Only two-byte payloads for index 28 count; writes to other parameters are skipped.
        if (data.size() == 2 && data[0] == kParam28) {
            values.push_back(data[1]);
        }
    }
    return values;
}

}  // namespace

// Each private slot is one test that QTest runs with init before it and cleanup after it; a slot
// ending in _data supplies the rows for the slot of the same name.
class ConfigPageTests : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        // Builds a new fixture with one gateway at address 0; device_ and page_ point into it and
        // stay valid only until cleanup.
        app_.emplace();
        device_ = &app_->AddGateway(0);
        page_ = &app_->window.configPage();
    }

    // Destroys the fixture so the next test starts from a new simulated world; the raw pointers
    // are not used again until init resets them.
    void cleanup() { app_.reset(); }

    // Each reading is sent with its own command 45; the output stays fixed
    // at 4 mA afterwards.
    void trim4mAAnsweredNoTwiceThenYes() {
        ConnectAndShowPage();
        // Answers are consumed in the order the page asks: OK to the fixing question, then a
        // number and a yes/no for each reading; only the 4.0 reading is confirmed, so exactly
        // three readings are taken.
        app_->prompts.AnswerOkCancel(true);
        for (const double reading : {4.3, 4.1, 4.0}) {
            app_->prompts.AnswerNumber(reading);
            app_->prompts.AnswerYesNo(reading == 4.0);
        }
        Click(*page_, 1013);

        // The procedure lifts the pause when it ends, so a resumed worker shows that it finished.
        QVERIFY(WorkerResumed());
        // Paused again so polling adds nothing while the records are inspected.
        PauseWorker();
        const std::vector<std::uint8_t> sent = SentCommands(app_->link);
        // One command 40 fixing 4 mA comes first, then one 45 per reading.
        QCOMPARE(std::vector<std::uint8_t>(sent.begin(), sent.begin() + 4),
                 (std::vector<std::uint8_t>{40, 45, 45, 45}));
        QCOMPARE(app_->Requests(45), (std::vector<std::vector<std::uint8_t>>{
                                         FloatBytes(4.3f), FloatBytes(4.1f), FloatBytes(4.0f)}));
        // A single command 40: no second one returns the output to normal after the trim.
        QCOMPARE(app_->Requests(40), std::vector<std::vector<std::uint8_t>>{FloatBytes(4.0f)});
        QCOMPARE(device_->state().analog.fixedMa, 4.0f);
        // The same confirmation is asked once for each of the three readings.
        const std::vector<std::string> question(3, "参考仪表显示的电流值是否等于4mA？");
        QCOMPARE(app_->AskedTexts(),
                 (std::vector<std::string>{FixingQuestion(4.0), kReadingPrompt, question[0],
                                           kReadingPrompt, question[1], kReadingPrompt, question[2],
                                           "4mA校准完成！"}));
        // The completion message is shown with the information icon.
        QCOMPARE(app_->prompts.Asked().back().icon, MessageIcon::Information);
        // Every prompt found a scripted answer.
        QCOMPARE(app_->prompts.UnexpectedCount(), std::size_t{0});
        // The report keeps every reading of the reference meter, in order.
        QCOMPARE(Procedures(), std::vector<std::string>{
                                   "4mA校准：4 mA：4.3, 4.1, 4 mA：完成，参考仪表显示与输出一致"});
    }

    // Cancelling the reading prompt of the 20 mA trim: the output is fixed at 20 mA, then returned
    // with command 40 at 0 mA, and no command 46 is sent.
    void cancelled20mATrimLeavesFixedCurrent() {
        ConnectAndShowPage();
        app_->prompts.AnswerOkCancel(true);
        // nullopt stands for cancelling the number prompt.
        app_->prompts.AnswerNumber(std::nullopt);
        Click(*page_, 1014);

        QVERIFY(WorkerResumed());
        PauseWorker();
        QCOMPARE(app_->Requests(40),
                 (std::vector<std::vector<std::uint8_t>>{FloatBytes(20.0f), FloatBytes(0.0f)}));
        QCOMPARE(Count(SentCommands(app_->link), 46), std::size_t{0});
        QCOMPARE(device_->state().analog.fixedMa, 0.0f);
        QCOMPARE(app_->AskedTexts(),
                 (std::vector<std::string>{FixingQuestion(20.0), kReadingPrompt}));
        // Nothing was corrected: nothing for the report.
        QCOMPARE(Procedures(), std::vector<std::string>{});
    }

    // The gateway refuses a reading too far from the point (response 3),
    // though within the band the tool lets through.
    void refusedTrimShowsTheStatus() {
        // A 21.5 mA reading against the 20 mA point: the gateway answers 3, the error is shown and
        // recorded, and the output goes back to 0 mA.
        ConnectAndShowPage();
        app_->prompts.AnswerOkCancel(true);
        app_->prompts.AnswerNumber(21.5);
        Click(*page_, 1014);

        QVERIFY(WorkerResumed());
        PauseWorker();
        QCOMPARE(app_->AskedTexts(),
                 (std::vector<std::string>{FixingQuestion(20.0), kReadingPrompt,
                                           "校准出错，错误代码：3（参数过大）"}));
        // Errors carry no icon, unlike the information icon of a completion.
        QCOMPARE(app_->prompts.Asked().back().icon, MessageIcon::None);
        QCOMPARE(Procedures(), std::vector<std::string>{
                                   "20mA校准：20 mA：21.5 mA：校准出错，错误代码：3（参数过大）"});
        QCOMPARE(app_->Requests(40),
                 (std::vector<std::vector<std::uint8_t>>{FloatBytes(20.0f), FloatBytes(0.0f)}));
        QCOMPARE(device_->state().analog.fixedMa, 0.0f);
    }

    // A failed command 40 at the start ends the trim silently.
    void trimEndsSilentlyWhenTheOutputCannotBeFixed() {
        ConnectAndShowPage();
        device_->state().loopCurrentEnabled = false;  // multidrop: command 40 is refused
        app_->prompts.AnswerOkCancel(true);
        Click(*page_, 1013);

        QVERIFY(WorkerResumed());
        // Only the fixing question is asked: no reading prompt and no error message follow the
        // refused command 40.
        QCOMPARE(app_->AskedTexts(), std::vector<std::string>{FixingQuestion(4.0)});
    }

    // Parameter 28 is 2 around each correction and 0 after it, whichever
    // way the calibration ends.
    void fineCalibrationSetsParameter28AndClearsIt_data() {
        // Point index given to OnFineCalibration; the rows show 0 for 8 mA, 1 for 12 mA and 2 for
        // 16 mA.
        QTest::addColumn<int>("point");
        QTest::addColumn<QList<double>>("readings");  // NaN: cancelled
        QTest::addColumn<QList<bool>>("answers");
        // Expected values written to parameter 28 in order, one 2,0 pair per reading asked.
        QTest::addColumn<QByteArray>("param28");
        QTest::addColumn<QString>("lastText");
        // Fixed current left at the end; 0 where the calibration ended by cancel or refusal.
        QTest::addColumn<float>("output");
        // Expected number of command 195 corrections.
        QTest::addColumn<int>("corrections");
        // NaN marks a cancelled reading, since the list holds plain doubles; it is turned into
        // nullopt when the answers are queued.
        const double cancel = std::nan("");
        // One reading confirmed at 12 mA: one correction, and the output stays fixed at 12 mA.
        QTest::newRow("yes") << 1 << QList<double>{12.2} << QList<bool>{true}
                             << QByteArray("\x02\x00", 2) << "12mA校准完成！" << 12.0f << 1;
        QTest::newRow("no, then yes")
            << 0 << QList<double>{8.4, 8.1} << QList<bool>{false, true}
            << QByteArray("\x02\x00\x02\x00", 4) << "8mA校准完成！" << 8.0f << 2;
        // 2 is still written although the reading is cancelled and no correction is sent, so the
        // parameter is set before the reading is asked.
        QTest::newRow("cancelled") << 2 << QList<double>{cancel} << QList<bool>{}
                                   << QByteArray("\x02\x00", 2) << kReadingPrompt << 0.0f << 0;
        // Two 2,0 pairs but only one correction: the second pair belongs to the reading that was
        // then cancelled.
        QTest::newRow("no, then cancelled")
            << 2 << QList<double>{16.3, cancel} << QList<bool>{false}
            << QByteArray("\x02\x00\x02\x00", 4) << kReadingPrompt << 0.0f << 1;
        // The gateway refuses a reading 1.5 mA off (response 3).
        QTest::newRow("refused") << 2 << QList<double>{17.5} << QList<bool>{}
                                 << QByteArray("\x02\x00", 2) << "校准出错，错误代码：3（参数过大）"
                                 << 0.0f << 1;
    }

    void fineCalibrationSetsParameter28AndClearsIt() {
        QFETCH(int, point);
        QFETCH(QList<double>, readings);
        QFETCH(QList<bool>, answers);
        QFETCH(QByteArray, param28);
        QFETCH(QString, lastText);
        QFETCH(float, output);
        QFETCH(int, corrections);
        ConnectAndShowPage();
        app_->prompts.AnswerOkCancel(true);
        // A yes/no is queued only for readings that reach the confirmation; cancelled and refused
        // rows have fewer answers than readings.
        for (qsizetype i = 0; i < readings.size(); ++i) {
            app_->prompts.AnswerNumber(std::isnan(readings[i]) ? std::nullopt
                                                               : std::optional(readings[i]));
            if (i < answers.size()) {
                app_->prompts.AnswerYesNo(answers[i]);
            }
        }
        // Calls the handler directly with the point index rather than clicking a button.
        page_->OnFineCalibration(point);

        QVERIFY(WorkerResumed());
        PauseWorker();
        const std::vector<std::uint8_t> writes = Param28Writes(*app_);
        // Converted to a QByteArray so that it compares with the row's byte literal.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(writes.data()),
                            static_cast<qsizetype>(writes.size())),
                 param28);
        // Whichever way the calibration ends, the calibration state parameter is left at 0.
        QCOMPARE(device_->state().config.settings.raw(sim::param::kCalibrationState), 0u);
        QCOMPARE(device_->state().analog.fixedMa, output);
        QCOMPARE(QString::fromStdString(app_->prompts.Asked().back().text), lastText);
        QCOMPARE(app_->Requests(195).size(), static_cast<std::size_t>(corrections));
        // No queued answer is left over, so the procedure asked exactly the scripted prompts.
        QCOMPARE(app_->prompts.UnusedAnswers(), std::size_t{0});
    }

    // The command 195 payload is the point byte followed by the reading as a big-endian float:
    // 16.25 gives {2, 0x41, 0x82, 0x00, 0x00}.
    void fineCalibrationCorrectionCarriesPointAndReading() {
        ConnectAndShowPage();
        app_->prompts.AnswerOkCancel(true);
        app_->prompts.AnswerNumber(16.25);
        app_->prompts.AnswerYesNo(true);
        page_->OnFineCalibration(2);

        PauseWorker();
        std::vector<std::uint8_t> expected{2};
        const std::vector<std::uint8_t> reading = FloatBytes(16.25f);
        expected.insert(expected.end(), reading.begin(), reading.end());
        QCOMPARE(app_->Requests(195), std::vector<std::vector<std::uint8_t>>{expected});
        QCOMPARE(app_->Requests(40), std::vector<std::vector<std::uint8_t>>{FloatBytes(16.0f)});
        // The third prompt, after the fixing question and the reading prompt, is the confirmation
        // for the 16 mA point.
        QCOMPARE(app_->AskedTexts()[2], std::string("参考仪表显示的电流值是否等于16mA？"));
    }

    // The radio choice picks the current; "其他" takes the edit box as it
    // stands, without a range check.
    void loopTestCurrentByChoice_data() {
        // Radio ids run from 1033 for 4 mA to 1038 for the edit box.
        QTest::addColumn<int>("radio");
        QTest::addColumn<QString>("other");
        QTest::addColumn<float>("current");
        QTest::addColumn<bool>("accepted");  // by the simulated gateway
        QTest::newRow("4mA") << 1033 << "4" << 4.0f << true;
        QTest::newRow("8mA") << 1034 << "4" << 8.0f << true;
        QTest::newRow("12mA") << 1035 << "4" << 12.0f << true;
        QTest::newRow("16mA") << 1036 << "4" << 16.0f << true;
        QTest::newRow("20mA") << 1037 << "4" << 20.0f << true;
        // 3.8 passes below 4 mA, and " 25 " is read despite its spaces; the gateway accepts 3.8
        // but refuses 25 with code 3.
        QTest::newRow("other 3.8") << 1038 << "3.8" << 3.8f << true;
        QTest::newRow("other 25") << 1038 << " 25 " << 25.0f << false;
    }

    void loopTestCurrentByChoice() {
        QFETCH(int, radio);
        QFETCH(QString, other);
        QFETCH(float, current);
        QFETCH(bool, accepted);
        ConnectAndShowPage();
        Click(*page_, radio);
        // The edit text is set in every row but only matters when 1038 is chosen.
        page_->setText(1017, other);
        app_->prompts.AnswerOkCancel(true);
        Click(*page_, 1015);

        QVERIFY(WorkerResumed());
        PauseWorker();
        QCOMPARE(app_->Requests(40), std::vector<std::vector<std::uint8_t>>{FloatBytes(current)});
        // The stored choice is the radio's offset from 1033, e.g. 1036 gives 3.
        QCOMPARE(page_->loopTestChoice(), radio - 1033);
        // A refusal says why.
        const std::string shown =
            accepted ? "设置固定电流完成！" : "设置固定电流出错，错误代码：3（参数过大）";
        QCOMPARE(app_->AskedTexts(), (std::vector<std::string>{FixingQuestion(current), shown}));
        QCOMPARE(device_->state().analog.fixedMa, accepted ? current : 0.0f);
        // The report's record of the loop test: the point, and what came of it.
        const std::string point = QString::number(current).toStdString() + " mA";
        QCOMPARE(Procedures(), std::vector<std::string>{"回路测试：" + point + "：：" +
                                                        (accepted ? "输出已固定" : shown)});
    }

    // The device's fixed loop current is shown in the title and on the page
    // while the device reports it, and closing the window offers to return
    // the loop to normal first.
    void aFixedLoopCurrentIsShownAndLeftOnClose() {
        ConnectAndShowPage();
        // The worker must run so that polling reports the fixed current to the page and the title.
        app_->world.shared().PauseWorker(false);
        FixAt12mA();
        QVERIFY(app_->window.windowTitle().endsWith("【回路电流已固定】"));
        QVERIFY(
            app_->window.items(kLogList).contains("注意：设备的回路电流已固定，不随主变量变化"));

        app_->prompts.AnswerYesNoCancel(YesNoCancel::Yes);
        // With Yes, closing sends command 40 at 0 mA before the window goes.
        app_->window.close();

        QCOMPARE(app_->prompts.Asked().back().kind, PromptKind::YesNoCancel);
        QCOMPARE(app_->prompts.Asked().back().text, std::string(kLeaveFixedQuestion));
        QCOMPARE(app_->Requests(40),
                 (std::vector<std::vector<std::uint8_t>>{FloatBytes(12.0f), FloatBytes(0.0f)}));
        QCOMPARE(device_->state().analog.fixedMa, 0.0f);
    }

    // 否 closes with the loop left fixed; 取消 (Esc, the question's close box)
    // keeps the window open and the device connected, the loop fixed.
    void closingWithAFixedLoopCurrent_data() {
        // The enum is stored as an int and cast back when the answer is queued.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closed");
        QTest::newRow("no") << int(YesNoCancel::No) << true;
        QTest::newRow("cancel") << int(YesNoCancel::Cancel) << false;
    }

    void closingWithAFixedLoopCurrent() {
        QFETCH(int, answer);
        QFETCH(bool, closed);
        // FixAt12mA connects the device; the window is shown so that close() acts on a visible
        // window.
        app_->window.show();
        FixAt12mA();

        app_->prompts.AnswerYesNoCancel(static_cast<YesNoCancel>(answer));
        // close() returns false when the close is refused, here for Cancel.
        QCOMPARE(app_->window.close(), closed);

        QCOMPARE(app_->window.isVisible(), !closed);
        // A poll address of 0 or more means a device is still being polled, i.e. the connection
        // was kept.
        QCOMPARE(app_->world.shared().currentPollAddress() >= 0, !closed);
        // Neither answer sends a second command 40, so the loop stays at 12 mA.
        QCOMPARE(app_->Requests(40), std::vector<std::vector<std::uint8_t>>{FloatBytes(12.0f)});
        QCOMPARE(device_->state().analog.fixedMa, 12.0f);
    }

    // Before the page fixes the loop current it asks, Cancel by default;
    // declined, nothing is sent. Once the device drives a fixed current the
    // loop is in manual already, and a new current is not asked again.
    void fixingTheLoopCurrentAsksFirst_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<double>("current");
        QTest::newRow("loop test") << 1015 << 4.0;
        QTest::newRow("4mA trim") << 1013 << 4.0;
        QTest::newRow("20mA trim") << 1014 << 20.0;
        QTest::newRow("12mA fine calibration") << 1083 << 12.0;
    }

    void fixingTheLoopCurrentAsksFirst() {
        QFETCH(int, button);
        QFETCH(double, current);
        ConnectAndShowPage();
        app_->prompts.AnswerOkCancel(false);
        page_->control<QPushButton>(button)->setVisible(true);
        Click(*page_, button);

        QCOMPARE(app_->prompts.Asked().size(), std::size_t{1});
        const AskedPrompt& asked = app_->prompts.Asked().front();
        QCOMPARE(asked.kind, PromptKind::OkCancel);
        QCOMPARE(asked.text, FixingQuestion(current));
        QCOMPARE(asked.icon, MessageIcon::Warning);
        QCOMPARE(asked.defaultButton, DefaultButton::Decline);
        // Declining sends no frame at all, not just no command 40.
        QVERIFY(app_->link.sentFrames().empty());
    }

    // After FixAt12mA, a second loop test at 16 mA is sent without a second fixing question; each
    // of the two tests shows its completion.
    void aFixedLoopCurrentMovesWithoutAskingAgain() {
        FixAt12mA();
        Click(*page_, 1036);  // 16 mA
        Click(*page_, 1015);

        QVERIFY(WorkerResumed());
        PauseWorker();
        QCOMPARE(app_->AskedTexts(),
                 (std::vector<std::string>{FixingQuestion(12.0), "设置固定电流完成！",
                                           "设置固定电流完成！"}));
        QCOMPARE(device_->state().analog.fixedMa, 16.0f);
    }

    // Fixed by another master: shown as well, and cleared once the device
    // follows its PV again.
    void aLoopCurrentFixedElsewhereIsShownToo() {
        ConnectAndShowPage();
        // Set directly in the simulated device, bypassing the page, as another master would.
        device_->state().analog.fixedMa = 8.0f;
        app_->world.shared().PauseWorker(false);
        // Waits until polling has reported the fixed current to the page.
        QVERIFY(app_->WaitFor([&] { return page_->ShowsLoopCurrentFixed(); }));
        PauseWorker();
        // Changed while the worker is paused, then picked up by polling once it resumes.
        device_->state().analog.fixedMa = 0.0f;
        app_->world.shared().PauseWorker(false);
        QVERIFY(app_->WaitFor([&] { return !page_->ShowsLoopCurrentFixed(); }));
        QVERIFY(!app_->window.windowTitle().contains("回路电流已固定"));
        // The log list's first item is the notice that the loop current is normal again.
        QCOMPARE(app_->window.items(kLogList).front(), QString("设备的回路电流已恢复正常"));
    }

    // The edit box is a number or nothing is sent; the page keeps what it had.
    void loopTestRefusesANonNumber() {
        ConnectAndShowPage();
        Click(*page_, 1038);
        // A decimal comma is not accepted as a number.
        page_->setText(1017, "3,8");
        Click(*page_, 1015);

        QCOMPARE(app_->AskedTexts(), std::vector<std::string>{"请输入一个数字。"});
        // Choice 0 and 4 mA are kept from before, and the typed text is left as it was.
        QCOMPARE(page_->loopTestChoice(), 0);
        QCOMPARE(page_->loopTestCurrent(), 4.0f);
        QCOMPARE(page_->text(1017), QString("3,8"));
        QVERIFY(app_->Requests(40).empty());
    }

    void otherCurrentEditFollowsTheRadioButtons() {
        ConfigPage& page = *page_;
        // By default the 4 mA radio is checked and the edit box is disabled, holding "4".
        QVERIFY(page.isChecked(1033));
        QVERIFY(!page.isControlEnabled(1017));
        QCOMPARE(page.text(1017), QString("4"));
        Click(page, 1038);
        QVERIFY(page.isControlEnabled(1017));
        Click(page, 1036);
        QVERIFY(!page.isControlEnabled(1017));
        QVERIFY(page.isChecked(1036));
    }

    void leaveLoopTest() {
        ConnectAndShowPage();
        Click(*page_, 1016);

        QVERIFY(WorkerResumed());
        PauseWorker();
        QCOMPARE(app_->Requests(40), std::vector<std::vector<std::uint8_t>>{FloatBytes(0.0f)});
        QCOMPARE(app_->AskedTexts(), std::vector<std::string>{"已退出固定电流模式！"});
        QCOMPARE(app_->prompts.Asked().back().icon, MessageIcon::Information);
        QCOMPARE(Procedures(), std::vector<std::string>{"回路测试：：：已退出，回路电流恢复正常"});
    }

    void zeroPv_data() {
        QTest::addColumn<bool>("writeProtected");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("recorded");  // for the report
        QTest::newRow("done") << false << "主变量调零完成！" << int(MessageIcon::Information)
                              << "完成";
        QTest::newRow("refused") << true << "主变量调零出错，错误代码：7（设备处于写保护状态）"
                                 << int(MessageIcon::None)
                                 << "主变量调零出错，错误代码：7（设备处于写保护状态）";
    }

    void zeroPv() {
        QFETCH(bool, writeProtected);
        QFETCH(QString, text);
        QFETCH(int, icon);
        QFETCH(QString, recorded);
        ConnectAndShowPage();
        device_->state().writeProtect = writeProtected;
        app_->prompts.AnswerYesNo(true);
        Click(*page_, 1018);

        QVERIFY(WorkerResumed());
        PauseWorker();
        QCOMPARE(app_->Requests(43).size(), std::size_t{1});
        QCOMPARE(app_->prompts.Asked().size(), std::size_t{2});
        QCOMPARE(QString::fromStdString(app_->prompts.Asked()[1].text), text);
        QCOMPARE(int(app_->prompts.Asked()[1].icon), icon);
        QCOMPARE(Procedures(),
                 std::vector<std::string>{"主变量调零：：：" + recorded.toStdString()});
    }

    // The zero moves the live PV: asked first, naming the device; no sends
    // nothing.
    void zeroPvAsksFirst() {
        ConnectAndShowPage();
        app_->prompts.AnswerYesNo(false);
        Click(*page_, 1018);

        QVERIFY(app_->Requests(43).empty());
        QCOMPARE(app_->prompts.Asked().size(), std::size_t{1});
        const AskedPrompt& asked = app_->prompts.Asked()[0];
        QCOMPARE(asked.kind, PromptKind::YesNo);
        QCOMPARE(asked.defaultButton, DefaultButton::Decline);
        const QString text = QString::fromStdString(asked.text);
        QVERIFY(text.contains("（地址 0，位号 "));
        // The PV the zero removes, as the process page shows it.
        ProcessPage& process = app_->window.processPage();
        QVERIFY(!process.text(1009).isEmpty());
        QVERIFY2(
            text.contains("（当前主变量 " + process.text(1009) + " " + process.text(1059) + "）"),
            qPrintable(text));
    }

    // Every device procedure needs a connected device; nothing is sent.
    void proceduresWithoutADevice() {
        ConfigPage& page = *page_;
        // A non-number in the edit box shows that the connection check comes first: each click
        // reports the missing device, not a bad number.
        page.setText(1017, "abc");
        for (const int button : {1015, 1016, 1018, 1013, 1014, 1082, 1083, 1084}) {
            page.control<QPushButton>(button)->setVisible(true);
            Click(page, button);
        }
        QCOMPARE(app_->AskedTexts(), std::vector<std::string>(8, "未连接设备！"));
        QVERIFY(app_->link.sentFrames().empty());
        // Refused procedures do not leave the worker paused.
        QVERIFY(WorkerResumed());
    }

    void applyRequestsTheGroupWrite() {
        ConfigPage& page = *page_;
        // The apply button disables itself and requests a write for group 1, so the mask is
        // exactly 2.
        Click(page, 1055);
        QVERIFY(!page.isControlEnabled(1055));
        QVERIFY(app_->world.shared().IsWriteRequested(1));
        QCOMPARE(app_->world.shared().writeRequestMask.load(), 1u << 1);
    }

    void pvUnitListFollowsTheMappedVariable_data() {
        QTest::addColumn<int>("pvVariable");
        QTest::addColumn<int>("deviceClass");
        QTest::addColumn<int>("pvUnit");
        QTest::addColumn<QString>("selected");  // empty: no selection
        QTest::addColumn<QString>("labels");
        // Each row stores a PV variable, its class and a unit code, then checks the unit list, the
        // selection and both labels.
        QTest::newRow("temperature") << 2 << 64 << 33 << "℉"
                                     << "℉";
        QTest::newRow("pressure") << 0 << 65 << 7 << "bar"
                                  << "bar";
        // A unit of another class: the labels show the code, the list nothing.
        QTest::newRow("other class") << 0 << 64 << 7 << ""
                                     << "未知（0x7，不属于此类型）";
    }

    void pvUnitListFollowsTheMappedVariable() {
        QFETCH(int, pvVariable);
        QFETCH(int, deviceClass);
        QFETCH(int, pvUnit);
        QFETCH(QString, selected);
        QFETCH(QString, labels);
        ConfigPage& page = *page_;
        // The mapping is written to the storage blocks, and RefreshPvUnitList reads it back from
        // there.
        StorePvMapping(pvVariable, deviceClass, pvUnit);
        page.RefreshPvUnitList();

        QCOMPARE(page.items(1048), EnumTexts(ENUM_UNIT, deviceClass));
        QCOMPARE(page.text(1048), selected);
        // currentIndex is negative exactly when nothing is selected.
        QCOMPARE(page.currentIndex(1048) >= 0, !selected.isEmpty());
        QCOMPARE(page.text(1056), labels);
        QCOMPARE(page.text(1057), labels);
    }

    // A mapping only a device can report (6 or more) changes nothing.
    void pvUnitListIgnoresAnUnknownMapping() {
        ConfigPage& page = *page_;
        // The first mapping selects ℃ from a list of four units; the second has variable 6, so no
        // class is written and the refresh leaves the page as it was.
        StorePvMapping(0, 64, 32);
        page.RefreshPvUnitList();
        StorePvMapping(6, 65, 7);
        page.RefreshPvUnitList();
        QCOMPARE(page.text(1048), QString("℃"));
        QCOMPARE(page.text(1056), QString("℃"));
        QCOMPARE(page.items(1048).size(), qsizetype{4});
    }

  private:
    // Connected, with the worker paused and nothing recorded yet, so that the
    // procedure under test is the only one to use the engine.
    void ConnectAndShowPage() {
        // A failing QVERIFY only returns from this helper; QTest records the failure, but the
        // calling test carries on.
        QVERIFY(app_->Connect(0));
        PauseWorker();
        app_->link.clearRecords();
    }

    // While paused, the engine runs nothing, so the procedure under test is the only one to use it
    // once it resumes the worker.
    void PauseWorker() { app_->world.shared().PauseWorker(true); }
    // The loop test at 12 mA, answered, until the page shows it fixed.
    void FixAt12mA() {
        ConnectAndShowPage();
        app_->world.shared().PauseWorker(false);
        Click(*page_, 1035);  // 12 mA
        app_->prompts.AnswerOkCancel(true);
        Click(*page_, 1015);
        // WaitFor keeps checking until the page shows the fixed state.
        QVERIFY(app_->WaitFor([&] { return page_->ShowsLoopCurrentFixed(); }));
    }
    // This connection's procedures as the report lists them,
    // "name：point：readings：outcome", each with its time.
    std::vector<std::string> Procedures() {
        std::vector<std::string> lines;
        for (const ProcedureStep& each : app_->world.params().record.steps()) {
            // A time whose length differs from the sample timestamp adds a "no time" line, so the
            // comparison fails.
            if (each.time.size() != std::string_view("2026-12-13 09:40:12").size()) {
                lines.push_back("no time: " + each.time);
            }
            lines.push_back(each.procedure + "：" + each.point + "：" + each.readings + "：" +
                            each.outcome);
        }
        return lines;
    }
    // A pause count of 0 means no pause is pending, i.e. the last procedure resumed the worker.
    bool WorkerResumed() { return app_->world.shared().pauseRequested.load() == 0; }

    void StorePvMapping(int pvVariable, int deviceClass, int pvUnit) {
        StorageBlocks& blocks = app_->world.params().blocks;
        blocks.hart.writeUnsigned(hart_offset::kPvCode, 1, static_cast<std::uint64_t>(pvVariable));
        // Classes are stored only for variables 0 to 5; a higher variable has no class slot, so
        // only the PV code and the unit are written.
        if (pvVariable < 6) {
            blocks.gateway.writeUnsigned(
                gateway_offset::Class(static_cast<std::size_t>(pvVariable)), 1,
                static_cast<std::uint64_t>(deviceClass));
        }
        blocks.gateway.writeUnsigned(gateway_offset::kPvUnit, 1,
                                     static_cast<std::uint64_t>(pvUnit));
    }

    // Optional, so that init and cleanup can build and destroy a whole fixture for every test.
    std::optional<AppFixture> app_;
    sim::Device* device_ = nullptr;
    ConfigPage* page_ = nullptr;
};

int RunConfigPageTests(int argc, char** argv) {
    ConfigPageTests tests;
    // qExec runs every test slot, reading QTest's options from argc and argv, and returns the
    // number of failures.
    return QTest::qExec(&tests, argc, argv);
}

}  // namespace kvx::test

#include "config_page_tests.moc"
