// The Modbus test dialog and the number input dialog: per-function checks,
// number checks and what they hand back.
#include <QPushButton>
#include <QtTest>
#include <limits>

#include "model/current_trim.h"
#include "session/scripted_prompts.h"
#include "tests/ui/support/ui_test_support.h"
#include "ui/dialogs/coil_set_dialog.h"
#include "ui/dialogs/input_edit_dialog.h"
#include "ui/layout/number_text.h"

namespace kvx::test {
namespace {

// Refusal text for any register address that is not a whole number from 0 to 65535.
constexpr const char* kAddressRefusal = "请输入一个介于 0 和 65535 之间的整数。";
constexpr const char* kRangeRefusal = "输入超出所选寄存器类型的范围！";

// Builds the dialog's input from the address text, the value text and the three list selections,
// each -1 when nothing is chosen.
CoilSetInput Input(const char* address, const char* value, int dataType, int countItem,
                   int coilValueItem) {
    CoilSetInput input;
    input.registerAddress = address;
    input.registerValue = value;
    input.dataType = dataType;
    input.countItem = countItem;
    input.coilValueItem = coilValueItem;
    return input;
}

}  // namespace

class ProcedureDialogTests : public QObject {
    Q_OBJECT

  private slots:
    void coilSetChecks_data() {
        QTest::addColumn<int>("function");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("dataType");
        QTest::addColumn<int>("countItem");
        QTest::addColumn<int>("coilItem");
        // Refused rows expect the defaults (intValue 0, floatValue 0, count 1, address 0), so a
        // refused check hands back no parsed values.
        QTest::addColumn<QString>("refusal");  // empty: accepted
        QTest::addColumn<qlonglong>("intValue");
        QTest::addColumn<float>("floatValue");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("registerAddress");
        // clang-format off
        QTest::newRow("short min")       << 16 << "10" << "-32768" << 4 << -1 << -1 << "" << -32768LL << 0.0f << 1 << 10;
        QTest::newRow("short max + 1")   << 16 << "10" << "32768" << 4 << -1 << -1 << kRangeRefusal << 0LL << 0.0f << 1 << 0;
        QTest::newRow("uchar -1")        << 16 << "0" << "-1" << 2 << -1 << -1 << kRangeRefusal << 0LL << 0.0f << 1 << 0;
        // The value text is read by its leading integer: "12abc" gives 12 and "abc" gives 0, both
        // accepted, while type 1 refuses "+128" as out of range.
        QTest::newRow("char 12abc")      << 16 << "0" << "12abc" << 0 << -1 << -1 << "" << 12LL << 0.0f << 1 << 0;
        QTest::newRow("char no digits")  << 16 << "0" << "abc" << 1 << -1 << -1 << "" << 0LL << 0.0f << 1 << 0;
        QTest::newRow("char 128")        << 16 << "0" << "+128" << 1 << -1 << -1 << kRangeRefusal << 0LL << 0.0f << 1 << 0;
        QTest::newRow("ushort 65535")    << 16 << "0" << "65535" << 7 << -1 << -1 << "" << 65535LL << 0.0f << 1 << 0;
        QTest::newRow("long min")        << 16 << "0" << "-2147483648" << 11 << -1 << -1 << "" << -2147483648LL << 0.0f << 1 << 0;
        QTest::newRow("ulong max")       << 16 << "0" << "4294967295" << 12 << -1 << -1 << "" << 4294967295LL << 0.0f << 1 << 0;
        QTest::newRow("ulong max + 1")   << 16 << "0" << "4294967296" << 15 << -1 << -1 << kRangeRefusal << 0LL << 0.0f << 1 << 0;
        // A number too long for 64 bits is refused by range rather than wrapping into an accepted
        // value.
        QTest::newRow("huge integer")    << 16 << "0" << "99999999999999999999999" << 12 << -1 << -1 << kRangeRefusal << 0LL << 0.0f << 1 << 0;
        QTest::newRow("float 12.5")      << 16 << "0" << "12.5" << 16 << -1 << -1 << "" << 0LL << 12.5f << 1 << 0;
        // Types 16, 17 and 19 read a float, so " -1e3x" skips the space, stops at "x" and gives
        // -1000, while 1e39 is beyond any float.
        QTest::newRow("float -1e3x")     << 16 << "0" << " -1e3x" << 19 << -1 << -1 << "" << 0LL << -1000.0f << 1 << 0;
        QTest::newRow("float too large") << 16 << "0" << "1e39" << 17 << -1 << -1 << kRangeRefusal << 0LL << 0.0f << 1 << 0;
        // With no data type chosen, the check refuses before looking at the value.
        QTest::newRow("no data type")    << 16 << "0" << "1" << -1 << -1 << -1 << "请选择数据类型！" << 0LL << 0.0f << 1 << 0;
        // Write coil takes no value text: coil item 1 yields 65280 and item 0 yields 0.
        QTest::newRow("coil on")         << 5 << "3" << "" << -1 << -1 << 1 << "" << 65280LL << 0.0f << 1 << 3;
        QTest::newRow("coil off")        << 5 << "3" << "" << -1 << -1 << 0 << "" << 0LL << 0.0f << 1 << 3;
        QTest::newRow("no coil value")   << 5 << "3" << "" << -1 << -1 << -1 << "请选择线圈数据!" << 0LL << 0.0f << 1 << 0;
        // The count is the item index plus one, so item 31 gives 32 coils and item 4 gives 5
        // inputs.
        QTest::newRow("32 coils")        << 1 << "0" << "" << -1 << 31 << -1 << "" << 0LL << 0.0f << 32 << 0;
        QTest::newRow("no coil count")   << 1 << "0" << "" << -1 << -1 << -1 << "请选择线圈数量！" << 0LL << 0.0f << 1 << 0;
        QTest::newRow("5 inputs")        << 2 << "65535" << "" << -1 << 4 << -1 << "" << 0LL << 0.0f << 5 << 65535;
        QTest::newRow("no input count")  << 2 << "0" << "" << -1 << -1 << -1 << "请选择读取的离散输入长度！" << 0LL << 0.0f << 1 << 0;
        // Spaces around the address are allowed, so " 42 " gives 42.
        QTest::newRow("holding char 0")  << 3 << " 42 " << "" << 0 << -1 << -1 << "" << 0LL << 0.0f << 1 << 42;
        QTest::newRow("address abc")     << 3 << "abc" << "" << 0 << -1 << -1 << kAddressRefusal << 0LL << 0.0f << 1 << 0;
        // Unlike the value field, the address must be a whole number in 0 to 65535: trailing
        // letters, a decimal point, empty text, -1 or 65536 are all refused.
        QTest::newRow("address 12abc")   << 3 << "12abc" << "" << 0 << -1 << -1 << kAddressRefusal << 0LL << 0.0f << 1 << 0;
        QTest::newRow("address empty")   << 1 << "" << "" << -1 << 0 << -1 << kAddressRefusal << 0LL << 0.0f << 1 << 0;
        QTest::newRow("address -1")      << 3 << "-1" << "" << 0 << -1 << -1 << kAddressRefusal << 0LL << 0.0f << 1 << 0;
        QTest::newRow("address 65536")   << 3 << "65536" << "" << 0 << -1 << -1 << kAddressRefusal << 0LL << 0.0f << 1 << 0;
        QTest::newRow("address 4.5")     << 3 << "4.5" << "" << 0 << -1 << -1 << kAddressRefusal << 0LL << 0.0f << 1 << 0;
        // clang-format on
    }

    void coilSetChecks() {
        QFETCH(int, function);
        QFETCH(QString, address);
        QFETCH(QString, value);
        QFETCH(int, dataType);
        QFETCH(int, countItem);
        QFETCH(int, coilItem);
        QFETCH(QString, refusal);
        QFETCH(qlonglong, intValue);
        QFETCH(float, floatValue);
        QFETCH(int, count);
        QFETCH(int, registerAddress);
        // CoilSetValuesFor gives the values the dialog opens with for the function, and the check
        // returns them updated along with any refusal text.
        const CoilSetValues opened = CoilSetValuesFor(function);
        const CoilSetCheck check = CheckCoilSetInput(
            opened, Input(address.toUtf8().constData(), value.toUtf8().constData(), dataType,
                          countItem, coilItem));
        QCOMPARE(QString::fromStdString(check.refusal), refusal);
        // confirmed is set exactly when there is no refusal.
        QCOMPARE(check.values.confirmed, refusal.isEmpty());
        QCOMPARE(check.values.intValue, intValue);
        QCOMPARE(check.values.floatValue, floatValue);
        QCOMPARE(check.values.count, count);
        QCOMPARE(check.values.registerAddress, registerAddress);
        // The function passes through unchanged whether the input is refused or not.
        QCOMPARE(check.values.function, function);
    }

    // A refusal keeps the dialog open with one message; the corrected input
    // closes it with the values.
    void coilSetDialogRefusesAndStaysOpen() {
        // Every message the dialog would show is recorded by prompts rather than displayed.
        ScriptedPrompts prompts;
        CoilSetDialog dialog(CoilSetValuesFor(1), prompts);
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QString("读线圈设置"));
        QCOMPARE(dialog.values().caption, std::string("读线圈设置"));
        // OK with no count chosen gives the first refusal and leaves the dialog visible.
        dialog.page().control<QPushButton>(1)->click();
        QVERIFY(dialog.isVisible());
        QCOMPARE(prompts.Asked().size(), std::size_t{1});
        QCOMPARE(prompts.Asked()[0].text, std::string("请选择线圈数量！"));
        QVERIFY(!dialog.values().confirmed);

        // With the count now chosen, the address is checked next, and the refused text stays in
        // the field for correction.
        dialog.page().setText(1009, "x1");
        dialog.page().setCurrentIndex(1012, 31);
        dialog.page().control<QPushButton>(1)->click();
        QVERIFY(dialog.isVisible());
        QCOMPARE(prompts.Asked().back().text, std::string(kAddressRefusal));
        QCOMPARE(dialog.page().text(1009), QString("x1"));

        dialog.page().setText(1009, "100");
        dialog.page().control<QPushButton>(1)->click();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(dialog.values().confirmed);
        QCOMPARE(dialog.values().count, 32);
        QCOMPARE(dialog.values().registerAddress, 100);
        // The data type list is hidden and has lost its selection.
        QCOMPARE(dialog.values().dataType, -1);
        // Two refusals in all, since the accepted click asks nothing.
        QCOMPARE(prompts.Asked().size(), std::size_t{2});
    }

    // Read holding register opens on "Char 0"; OK needs nothing more.
    void coilSetDialogReadHoldingNeedsNoChoice() {
        ScriptedPrompts prompts;
        CoilSetDialog dialog(CoilSetValuesFor(3), prompts);
        // It opens with data type "Char 0" and address "0", so the check passes with no further
        // choice.
        QCOMPARE(dialog.page().text(1010), QString("Char 0"));
        QCOMPARE(dialog.page().text(1009), QString("0"));
        // accept() goes through the same check, which leaves the values confirmed.
        dialog.accept();
        QVERIFY(dialog.values().confirmed);
        QCOMPARE(dialog.values().dataType, 0);
        QVERIFY(prompts.Asked().empty());
    }

    void coilSetDialogCancelLeavesItUnconfirmed() {
        ScriptedPrompts prompts;
        CoilSetDialog dialog(CoilSetValuesFor(5), prompts);
        dialog.show();
        QCOMPARE(dialog.page().text(1008), QString("0x0000:关"));
        // Button 2 rejects the dialog without running the check.
        dialog.page().control<QPushButton>(2)->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.values().confirmed);
    }

    void inputDialogRefusesANonNumber() {
        ScriptedPrompts prompts;
        InputEditDialog dialog(nullptr, &prompts);
        dialog.SetPrompt("请输入参考仪表的测量到的电流值：");
        dialog.show();
        // Empty, not 0: Enter on the untouched field is refused, no reading sent.
        QCOMPARE(dialog.page().text(1009), QString());
        // Both the empty and the non-numeric text get the same refusal with no icon, and the
        // dialog stays open.
        for (const char* typed : {"", "abc"}) {
            dialog.page().setText(1009, typed);
            dialog.page().control<QPushButton>(1)->click();
            QVERIFY(dialog.isVisible());
        }
        QCOMPARE(prompts.Asked().size(), std::size_t{2});
        for (const AskedPrompt& refusal : prompts.Asked()) {
            QCOMPARE(refusal.text, std::string("请输入一个数字。"));
            QCOMPARE(refusal.icon, MessageIcon::None);
        }
        QVERIFY(!dialog.values().confirmed);

        // Spaces around the number are accepted, so this confirms with 3.8 and keeps the prompt
        // text.
        dialog.page().setText(1009, " 3.8 ");
        dialog.page().control<QPushButton>(1)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(dialog.values().confirmed);
        QCOMPARE(dialog.values().value, 3.8);
        QCOMPARE(dialog.values().prompt, std::string("请输入参考仪表的测量到的电流值："));
    }

    // A reading outside 10 % of the point either side (a misread meter, a
    // wrong range, a typo, a number no float holds) is refused, naming the
    // band, and asked for again; a reading inside is taken.
    void measuredCurrentOutsideItsBandIsAskedAgain_data() {
        QTest::addColumn<double>("point");
        QTest::addColumn<double>("reading");
        QTest::addColumn<bool>("taken");
        // The band is 10 % either side: 3.6 to 4.4 at 4 mA and 18 to 22 at 20 mA, so 17.9 and 22.1
        // fall out while 21.9 is in. 1e300 is refused too, since no float holds it.
        QTest::newRow("0 at 4") << 4.0 << 0.0 << false;
        QTest::newRow("3.59 at 4") << 4.0 << 3.59 << false;
        QTest::newRow("3.61 at 4") << 4.0 << 3.61 << true;
        QTest::newRow("4.39 at 4") << 4.0 << 4.39 << true;
        QTest::newRow("4.41 at 4") << 4.0 << 4.41 << false;
        QTest::newRow("1e300 at 4") << 4.0 << 1e300 << false;
        QTest::newRow("10.9 at 12") << 12.0 << 10.9 << true;
        QTest::newRow("17.9 at 20") << 20.0 << 17.9 << false;
        QTest::newRow("21.9 at 20") << 20.0 << 21.9 << true;
        QTest::newRow("22.1 at 20") << 20.0 << 22.1 << false;
    }

    void measuredCurrentOutsideItsBandIsAskedAgain() {
        QFETCH(double, point);
        QFETCH(double, reading);
        QFETCH(bool, taken);
        ScriptedPrompts prompts;
        // The scripted answers are the reading first, then no number at all.
        prompts.AnswerNumber(reading);
        prompts.AnswerNumber(std::nullopt);
        const std::optional<double> asked =
            AskMeasuredCurrent(prompts, kMeasuredCurrentPrompt, point);

        QCOMPARE(asked, taken ? std::optional(reading) : std::nullopt);
        // A taken reading costs one question. A refused one gives three entries: the question, the
        // refusal, then the repeat question, whose nullopt answer ends with no reading.
        QCOMPARE(prompts.Asked().size(), std::size_t{taken ? 1u : 3u});
        if (!taken) {
            QCOMPARE(prompts.Asked()[1].text, MeasuredCurrentRefusal(reading, point));
        }
    }

    void theRefusalNamesTheBand() {
        // For point 4 the message names the band 3.6–4.4 and prints the numbers without trailing
        // zeros.
        QCOMPARE(MeasuredCurrentRefusal(0.0, 4.0),
                 std::string("读数 0 mA 不在 3.6–4.4 mA 之内（输出固定在 4 mA），未发送。"
                             "请检查参考仪表的接线和量程，再输入一次。"));
    }

    void numberTexts() {
        // LeadingInteger skips leading spaces, takes an optional sign directly followed by digits
        // and stops at the first non-digit; with no digits it gives 0, and it clamps at the int64
        // limits instead of overflowing.
        QCOMPARE(LeadingInteger("  -12abc"), std::int64_t{-12});
        QCOMPARE(LeadingInteger("+7"), std::int64_t{7});
        QCOMPARE(LeadingInteger("x7"), std::int64_t{0});
        QCOMPARE(LeadingInteger("- 7"), std::int64_t{0});
        QCOMPARE(LeadingInteger("99999999999999999999"), std::numeric_limits<std::int64_t>::max());
        QCOMPARE(LeadingInteger("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
        QCOMPARE(LeadingInteger("-99999999999999999999"), std::numeric_limits<std::int64_t>::min());
        // LeadingDecimal takes the longest numeric prefix: "-2e2e" gives -200 and "5e" gives 5
        // because the exponent has no digits. "." and the words inf and nan give 0, an exponent
        // too large gives infinity, and a tiny or zero mantissa gives 0.
        QCOMPARE(LeadingDecimal("3.25mA"), 3.25);
        QCOMPARE(LeadingDecimal(".5"), 0.5);
        QCOMPARE(LeadingDecimal("-2e2e"), -200.0);
        QCOMPARE(LeadingDecimal("5e"), 5.0);
        QCOMPARE(LeadingDecimal("."), 0.0);
        QCOMPARE(LeadingDecimal("inf"), 0.0);
        QCOMPARE(LeadingDecimal("nan"), 0.0);
        QCOMPARE(LeadingDecimal("1e999"), std::numeric_limits<double>::infinity());
        QCOMPARE(LeadingDecimal("0.0001e-999"), 0.0);
        QCOMPARE(LeadingDecimal("0.000e999"), 0.0);
        // StrictInteger needs the whole trimmed text to be one integer within the bounds;
        // otherwise, or for a lone sign, it returns empty.
        QCOMPARE(StrictInteger(" 12 ", 0, 20), std::optional<std::int64_t>(12));
        QCOMPARE(StrictInteger("21", 0, 20), std::optional<std::int64_t>());
        QCOMPARE(StrictInteger("1 2", 0, 20), std::optional<std::int64_t>());
        QCOMPARE(StrictInteger("+", 0, 20), std::optional<std::int64_t>());
        // StrictNumber needs the whole text to be a number that fits a float, so "4." and "-.5e1"
        // pass while a comma, 1e39, nan and empty text are refused.
        QCOMPARE(StrictNumber("25"), std::optional(25.0));
        QCOMPARE(StrictNumber("-.5e1"), std::optional(-5.0));
        QCOMPARE(StrictNumber("3,8"), std::optional<double>());
        QCOMPARE(StrictNumber("1e39"), std::optional<double>());
        QCOMPARE(StrictNumber("nan"), std::optional<double>());
        QCOMPARE(StrictNumber(""), std::optional<double>());
        QCOMPARE(StrictNumber("4."), std::optional(4.0));
    }
};

// Runs the class under QTest and returns qExec's result.
int RunProcedureDialogTests(int argc, char** argv) {
    ProcedureDialogTests tests;
    return QTest::qExec(&tests, argc, argv);
}

}  // namespace kvx::test

#include "procedure_dialog_tests.moc"
