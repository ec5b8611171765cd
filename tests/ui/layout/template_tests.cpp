/*
 * Checks that each dialog template builds into Qt widgets that match its rows. everyTemplateBuilds
 * pairs every row with the page's direct child at the same position and compares the widget's
 * class, its geometry after converting dialog units, its hidden and disabled flags, its id, its
 * text and its items. spotChecks and textsAndStylesStayExact pin down chosen rows, captions, item
 * lists and control flags by exact value. The dialog-unit table and the font check test the
 * conversion and the font that every page shares. RunTemplateTests hands argc and argv to
 * QTest::qExec and returns its result.
 */
#include <QAbstractButton>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QtTest>

#include "tests/ui/support/ui_test_support.h"
#include "ui/layout/dialog_units.h"
#include "ui/pages/page.h"

namespace kvx::test {
namespace {

// The widget class each kind of row becomes.
const char* ClassOfKind(ControlKind kind) {
    // The returned strings are compared exactly against metaObject()->className(), which names the
    // most derived class, so a widget subclass would fail even when it derives from the listed
    // class.
    switch (kind) {
        case ControlKind::Static:
        case ControlKind::Icon:
            return "QLabel";
        case ControlKind::Edit:
            return "QLineEdit";
        case ControlKind::ComboList:
        case ControlKind::ComboEdit:
            return "QComboBox";
        case ControlKind::Button:
            return "QPushButton";
        case ControlKind::CheckBox:
            return "QCheckBox";
        case ControlKind::RadioButton:
            return "QRadioButton";
        case ControlKind::GroupBox:
            return "QGroupBox";
        case ControlKind::ListBox:
            return "QListWidget";
        case ControlKind::Table:
            return "QTreeWidget";
        case ControlKind::Progress:
            return "QProgressBar";
        case ControlKind::EtchedHorz:
        case ControlKind::EtchedVert:
        case ControlKind::BlackFrame:
            return "QFrame";
        case ControlKind::Tab:
            return "QTabWidget";
        // A chart row is expected to be a plain QWidget, not a subclass of it.
        case ControlKind::Chart:
            return "QWidget";
    }
    // Reached only for a kind value outside the listed cases; an empty class name matches no
    // widget, so such a row fails the comparison.
    return "";
}

// The kinds whose template text page.text must give back unchanged; edits, drop-downs, lists and
// the other kinds get their content at run time or as items.
bool HasText(ControlKind kind) {
    return kind == ControlKind::Static || kind == ControlKind::Button ||
           kind == ControlKind::CheckBox || kind == ControlKind::RadioButton ||
           kind == ControlKind::GroupBox;
}

// A push button wider than its rectangle, whose text would not fit in it.
bool GrownForItsText(const QWidget& widget, const QRect& expected) {
    // Both tests are needed: a button wider than its rectangle with a short text does not count as
    // grown. For example, with an expected width of 52 px, a text 90 px wide and a button 96 px
    // wide, the button counts as grown.
    const auto* button = qobject_cast<const QPushButton*>(&widget);
    return button != nullptr && button->width() > expected.width() &&
           button->fontMetrics().horizontalAdvance(button->text()) > expected.width();
}

}  // namespace

class TemplateTests : public QObject {
    Q_OBJECT

  private slots:
    // One data row per template, named after it and keyed by its position in AllTemplates().
    void everyTemplateBuilds_data() {
        QTest::addColumn<int>("index");
        for (std::size_t i = 0; i < AllTemplates().size(); ++i) {
            QTest::newRow(AllTemplates()[i].name) << static_cast<int>(i);
        }
    }

    // Every row becomes one widget of its kind, at its rectangle (a push
    // button too narrow for its text grown about it), with its text, items and
    // flags; ids reached by the page are unique.
    void everyTemplateBuilds() {
        QFETCH(int, index);
        const DialogTemplate& dialog = AllTemplates()[static_cast<std::size_t>(index)].get();
        Page page(dialog);
        // The page's template size is the dialog's cx and cy converted with the same units used
        // for each row.
        QCOMPARE(page.templateSize(), page.units().ToPixels(dialog.cx, dialog.cy));

        QSet<int> ids;
        const QList<QWidget*> children = page.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        // The pairing below relies on the page making exactly one direct child per row, in row
        // order; a different count would pair rows with the wrong widgets.
        QCOMPARE(children.size(), static_cast<qsizetype>(dialog.controls.size()));
        for (std::size_t row = 0; row < dialog.controls.size(); ++row) {
            const TemplateControl& control = dialog.controls[row];
            QWidget* widget = children[static_cast<qsizetype>(row)];
            QCOMPARE(widget->metaObject()->className(), ClassOfKind(control.kind));
            const QRect expected = page.units().ToPixels(control.rect);
            // A grown button keeps its top edge and must still span its whole original rectangle
            // on both sides; any other widget keeps its exact top-left corner and width. Height is
            // never compared.
            if (GrownForItsText(*widget, expected)) {
                QCOMPARE(widget->geometry().top(), expected.top());
                QVERIFY(widget->geometry().left() <= expected.left());
                QVERIFY(widget->geometry().right() >= expected.right());
            } else {
                QCOMPARE(widget->geometry().topLeft(), expected.topLeft());
                QCOMPARE(widget->geometry().width(), expected.width());
            }
            QCOMPARE(widget->isHidden(), (control.style & kHidden) != 0);
            QCOMPARE(widget->isEnabled(), (control.style & kDisabled) == 0);
            // Rows without an id skip the id checks, so several such rows may share kNoId.
            if (control.id == kNoId) {
                continue;
            }
            // A repeated id fails the test, and the message names that id.
            QVERIFY2(!ids.contains(control.id), qPrintable(QString::number(control.id)));
            ids.insert(control.id);
            QCOMPARE(page.control(control.id), widget);
            QVERIFY(page.controlKind(control.id) == control.kind);
            if (HasText(control.kind)) {
                QCOMPARE(page.text(control.id), QString::fromUtf8(control.text));
            }
            // Id-bearing rows that have no items are expected to report an empty list.
            QCOMPARE(page.items(control.id).size(), static_cast<qsizetype>(control.items.size()));
            // No row starts with a selection.
            QCOMPARE(page.currentIndex(control.id), -1);
        }
    }

    void spotChecks_data() {
        QTest::addColumn<int>("templateIndex");
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("enabled");

        // The kind is stored as an int because the data column is int; spotChecks casts it back
        // before comparing.
        const auto row = [](const char* name, int templateIndex, int id, ControlKind kind,
                            const char* text, bool shown, bool enabled) {
            QTest::newRow(name) << templateIndex << id << static_cast<int>(kind)
                                << QString::fromUtf8(text) << shown << enabled;
        };
        using enum ControlKind;
        // Indexes into AllTemplates().
        constexpr int kMain = 0, kAbout = 1, kBase = 2, kConfig = 3, kProcess = 4, kModbus = 5,
                      kProgress = 6, kInput = 7, kCoil = 8, kPoll = 9, kActuator = 10;
        row("main connect", kMain, 1007, Button, "连接", true, true);
        row("main search", kMain, 1009, Button, "搜索地址", true, true);
        row("main exit", kMain, 2, Button, "退出", true, true);
        row("main log list", kMain, 1005, ComboList, "", true, true);
        row("main progress", kMain, 1053, Progress, "", true, true);
        row("main tab control", kMain, 1000, Tab, "", true, true);
        row("about ok", kAbout, 1, Button, "确定", true, true);
        row("base poll address", kBase, 1041, ComboList, "", true, true);
        row("base write protect", kBase, 1049, ComboEdit, "", true, false);
        row("base manufacturer", kBase, 1050, ComboList, "", true, false);
        row("base apply", kBase, 1007, Button, "应用", true, true);
        row("base hidden ok", kBase, 1, Button, "确定", false, true);
        row("base actuator group", kBase, 1085, GroupBox, "执行器控制", false, true);
        row("base actuator output", kBase, 1010, Button, "控制输出", false, true);
        row("base activate", kBase, 1008, Button, "激活", false, false);
        row("base special", kBase, 1009, Button, "特殊功能", false, false);
        row("config transfer function", kConfig, 1012, ComboList, "", true, false);
        row("config unit label", kConfig, 1056, Static, "℃", true, true);
        row("config fine 12 mA", kConfig, 1083, Button, "12mA校准", false, true);
        row("config other", kConfig, 1038, RadioButton, "其他", true, true);
        row("config other current", kConfig, 1017, Edit, "", true, false);
        row("config leave loop test", kConfig, 1016, Button, "退出回路测试", true, true);
        row("process chart", kProcess, 1032, Chart, "", true, true);
        row("process pv check", kProcess, 1070, CheckBox, "第一变量", true, true);
        row("process pv value", kProcess, 1009, Edit, "", true, false);
        row("process poll address", kProcess, 1073, Static, "轮询地址：0", true, true);
        row("process errors", kProcess, 1065, Static, "错误次数：0", true, true);
        row("modbus factory default", kModbus, 1017, Button, "恢复到出厂默认设置", true, true);
        row("modbus valid dv", kModbus, 1042, ComboList, "", true, true);
        row("modbus apply", kModbus, 1031, Button, "应用", true, false);
        row("modbus hidden cancel", kModbus, 2, Button, "取消", false, false);
        row("progress text", kProgress, 1052, Static, "请稍候...", true, true);
        row("progress cancel", kProgress, 1054, Button, "取消", true, true);
        row("input prompt", kInput, 1079, Static, "请输入电流值：", true, true);
        row("coil row label", kCoil, 1080, Static, "", true, true);
        row("poll list text", kPoll, 1079, Static, "正在扫描地址...", true, true);
        row("poll list lines", kPoll, 1081, ListBox, "", true, true);
        row("poll connect", kPoll, 1, Button, "连接", true, false);
        row("poll cancel", kPoll, 2, Button, "取消", true, false);
        row("poll stop", kPoll, 3, Button, "停止扫描", true, true);
        row("actuator cancel", kActuator, 2, Button, "取消", true, true);
    }

    void spotChecks() {
        QFETCH(int, templateIndex);
        QFETCH(int, id);
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(bool, shown);
        QFETCH(bool, enabled);
        Page page(AllTemplates()[static_cast<std::size_t>(templateIndex)].get());
        // hasControl is checked first, so dereferencing controlKind below only happens for an id
        // the page holds.
        QVERIFY(page.hasControl(id));
        QCOMPARE(static_cast<int>(*page.controlKind(id)), kind);
        QCOMPARE(page.text(id), text);
        QCOMPARE(page.isControlShown(id), shown);
        QCOMPARE(page.isControlEnabled(id), enabled);
    }

    // The texts that carry blanks and the flags that change how a control behaves.
    void textsAndStylesStayExact() {
        // The match is an exact byte comparison, so the leading blank of " 动态变量" and the embedded
        // newline in the gateway note must be kept exactly.
        const auto rowWithText = [](const DialogTemplate& dialog, const char* text) {
            for (const TemplateControl& control : dialog.controls) {
                if (QByteArray(control.text) == text) {
                    return true;
                }
            }
            return false;
        };
        QVERIFY(rowWithText(ProcessTemplate(), " 动态变量"));
        QVERIFY(rowWithText(GatewayTemplate(),
                            "注：尽量将设备变量寄存器设置为连\n续的地址(以2递增)以提高读取速度。"));
        QCOMPARE(QByteArray(MainWindowTemplate().caption), QByteArray("KVX-2208配置软件V2.1"));
        QCOMPARE(QByteArray(CoilSetTemplate().caption), QByteArray("读取线圈设置"));
        QCOMPARE(QByteArray(PollListTemplate().caption), QByteArray("扫描设备清单"));
        QCOMPARE(QByteArray(InputEditTemplate().caption), QByteArray("输入"));

        Page base(BaseInfoTemplate());
        // Read-only, editable and default-button state come from row flags, so these checks catch
        // a flag that is lost in the build.
        QVERIFY(base.control<QLineEdit>(1018)->isReadOnly());
        QVERIFY(base.control<QComboBox>(1049)->isEditable());
        QVERIFY(!base.control<QComboBox>(1048)->isEditable());
        QCOMPARE(base.items(1016), (QStringList{"停止", "全关", "全开", "输入阀位"}));

        Page coil(CoilSetTemplate());
        QVERIFY(coil.control<QPushButton>(1)->isDefault());
        QVERIFY(!coil.control<QPushButton>(2)->isDefault());
        // The coil-set data type list holds 20 entries, from "Char 0" to "Float 2 3 0 1", and its
        // count list runs from 1 to 32.
        QCOMPARE(coil.items(1010).size(), 20);
        QCOMPARE(coil.items(1010).first(), QString("Char 0"));
        QCOMPARE(coil.items(1010).last(), QString("Float 2 3 0 1"));
        QCOMPARE(coil.items(1012).size(), 32);
        QCOMPARE(coil.items(1012).last(), QString("32"));
        QCOMPARE(coil.items(1008), (QStringList{"0x0000:关", "0xFF00:开"}));

        Page main(MainWindowTemplate());
        // The main window's address list holds the 16 addresses 0 to 15 as text.
        QCOMPARE(main.items(1004).size(), 16);
        QCOMPARE(main.items(1004).first(), QString("0"));
        QCOMPARE(main.items(1004).last(), QString("15"));
        QCOMPARE(main.control<QProgressBar>(1053)->maximum(), 100);
    }

    void dialogUnitsToPixels_data() {
        QTest::addColumn<int>("averageCharWidth");
        QTest::addColumn<int>("charHeight");
        QTest::addColumn<QRect>("units");
        QTest::addColumn<QRect>("pixels");
        // Each coordinate is scaled and rounded on its own, halves away from zero.
        QTest::newRow("log list, 7 x 16")
            << 7 << 16 << QRect(7, 243, 122, 30) << QRect(12, 486, 214, 60);
        QTest::newRow("tab control, 7 x 16")
            << 7 << 16 << QRect(7, 7, 369, 227) << QRect(12, 14, 646, 454);
        // With 8 x 15, y 260 gives 260 * 15 / 8 = 487.5, which rounds up to 488, and height 6
        // gives 11.25, which rounds to 11.
        QTest::newRow("progress, 8 x 15")
            << 8 << 15 << QRect(7, 260, 369, 6) << QRect(14, 488, 738, 11);
        // With 6 x 13, the units (1, 1, 3, 4) give 1.5, 1.625, 4.5 and 6.5, which round to 2, 2, 5
        // and 7.
        QTest::newRow("half up, 6 x 13") << 6 << 13 << QRect(1, 1, 3, 4) << QRect(2, 2, 5, 7);
        // With 7 x 16, x = -2 gives -3.5, which rounds away from zero to -4, not to -3.
        QTest::newRow("negative, 7 x 16") << 7 << 16 << QRect(-2, -1, 0, 0) << QRect(-4, -2, 0, 0);
    }

    void dialogUnitsToPixels() {
        QFETCH(int, averageCharWidth);
        QFETCH(int, charHeight);
        QFETCH(QRect, units);
        QFETCH(QRect, pixels);
        // The converter is built from the two metrics directly, so the expected pixels do not
        // depend on the fonts installed on the machine.
        const DialogUnits converter(averageCharWidth, charHeight);
        const DialogRect rect{units.x(), units.y(), units.width(), units.height()};
        QCOMPARE(converter.ToPixels(rect), pixels);
    }

    // The dialog font keeps the templates' 10 points and has a family with
    // Chinese glyphs among its fallbacks, so that no text shows as boxes.
    void dialogFontHasChineseGlyphs() {
        // The font of an About page is taken as the dialog font that every page shares.
        const QFont font = Page(AboutTemplate()).font();
        QCOMPARE(font.pointSize(), 10);
        const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
        bool found = false;
        // Any family in the font's fallback list counts, not only the first one.
        for (const QString& family : font.families()) {
            found = found || chinese.contains(family);
        }
        QVERIFY2(found, qPrintable(font.families().join(", ")));
    }
};

int RunTemplateTests(int argc, char** argv) {
    // The return value is nonzero when any test fails.
    TemplateTests tests;
    return QTest::qExec(&tests, argc, argv);
}

}  // namespace kvx::test

#include "template_tests.moc"
