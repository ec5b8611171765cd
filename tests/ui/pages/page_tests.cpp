#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QtTest>

#include "tests/ui/support/ui_test_support.h"
#include "ui/pages/page.h"

namespace kvx::test {
namespace {

using enum ControlKind;

constexpr const char* kItems[] = {"b", "a"};

// A small page with one control of each kind the accessors treat differently.
// clang-format off
constexpr TemplateControl kControls[] = {
    {10, Static,    "label",  {0,  0,  40, 8}},
    {11, Edit,      "",       {0,  10, 40, 12}},
    {12, ComboList, "",       {0,  24, 40, 30}, kSorted},
    {13, ComboList, "",       {0,  38, 40, 30}, kNoStyle, kItems},
    {14, ComboEdit, "",       {0,  52, 40, 30}},
    {15, ListBox,   "",       {50, 0,  40, 40}, kSorted},
    {16, CheckBox,  "check",  {50, 44, 40, 10}},
    {17, Button,    "button", {50, 56, 40, 14}},
};
// clang-format on

constexpr DialogTemplate kTestTemplate{1, "test", 100, 80, 10, kControls};

}  // namespace

class PageTests : public QObject {
    Q_OBJECT

  private slots:
    // Sorted boxes order their items as the platform's sorted lists do:
    // alphabetically without regard to case, a new item after equal ones.
    void sortedBoxesKeepOrder() {
        Page page(kTestTemplate);
        for (const char* item : {"b", "A", "c", "a", "B"}) {
            page.addString(12, item);
            page.addString(15, item);
        }
        const QStringList sorted{"A", "a", "b", "B", "c"};
        QCOMPARE(page.items(12), sorted);
        QCOMPARE(page.items(15), sorted);
        QCOMPARE(page.items(13), (QStringList{"b", "a"}));
    }

    // Adding to an empty box selects nothing; a selection survives additions.
    void addingKeepsTheSelection() {
        Page page(kTestTemplate);
        page.addString(12, "m");
        QCOMPARE(page.currentIndex(12), -1);
        QCOMPARE(page.text(12), QString());
        page.setCurrentIndex(12, 0);
        page.addString(12, "a");
        QCOMPARE(page.text(12), QString("m"));
    }

    void selectExactFindsOnlyTheExactText() {
        Page page(kTestTemplate);
        QVERIFY(page.selectExact(13, "a"));
        QCOMPARE(page.currentIndex(13), 1);
        QVERIFY(!page.selectExact(13, "A"));
        QCOMPARE(page.currentIndex(13), -1);
        page.addString(15, "x");
        QVERIFY(page.selectExact(15, "x"));
        QCOMPARE(page.text(15), QString("x"));
        QVERIFY(!page.selectExact(15, "y"));
        QCOMPARE(page.currentIndex(15), -1);
    }

    // Setting the text of a drop-down list picks the item, like the platform's
    // set-text on such a box; an unknown text leaves the selection alone.
    void setTextByKind() {
        Page page(kTestTemplate);
        page.setText(13, "b");
        QCOMPARE(page.currentIndex(13), 0);
        page.setText(13, "z");
        QCOMPARE(page.currentIndex(13), 0);
        page.setText(14, "typed");
        QCOMPARE(page.text(14), QString("typed"));
        page.setText(11, "12.5");
        QCOMPARE(page.text(11), QString("12.5"));
        page.setText(17, "pressed");
        QCOMPARE(page.text(17), QString("pressed"));
        page.resetContent(13);
        QCOMPARE(page.items(13), QStringList());
    }

    // Device texts are shown as they are, never read as markup.
    void labelsShowPlainText() {
        Page page(kTestTemplate);
        const QString tag = "<b>TAG</b>&amp;";
        page.setText(10, tag);
        QCOMPARE(page.control<QLabel>(10)->textFormat(), Qt::PlainText);
        QCOMPARE(page.text(10), tag);
        for (const auto& named : AllTemplates()) {
            Page other(named.get());
            for (QLabel* label : other.findChildren<QLabel*>()) {
                QVERIFY2(label->textFormat() == Qt::PlainText, named.name);
            }
        }
    }

    void checkAndEnableState() {
        Page page(kTestTemplate);
        page.setChecked(16, true);
        QVERIFY(page.isChecked(16));
        page.setChecked(17, true);  // not checkable
        QVERIFY(!page.isChecked(17));
        page.setControlEnabled(11, false);
        QVERIFY(!page.isControlEnabled(11));
        page.setControlShown(11, false);
        QVERIFY(!page.isControlShown(11));
        page.setControlShown(11, true);
        QVERIFY(page.isControlShown(11));
    }

    // A value aimed at a control the page does not have is dropped.
    void missingControlsAreIgnored() {
        Page page(kTestTemplate);
        QVERIFY(!page.hasControl(99));
        QVERIFY(!page.hasControl(kNoId));
        QVERIFY(!page.controlKind(99).has_value());
        page.setText(99, "x");
        page.addString(99, "x");
        page.resetContent(99);
        page.setCurrentIndex(99, 0);
        page.setChecked(99, true);
        page.setControlEnabled(99, false);
        page.setControlShown(99, false);
        QVERIFY(!page.selectExact(99, "x"));
        QCOMPARE(page.text(99), QString());
        QCOMPARE(page.currentIndex(99), -1);
        QVERIFY(!page.isControlEnabled(99));
        QVERIFY(!page.isControlShown(99));
        page.setCurrentIndex(13, 5);  // past the end: no selection
        QCOMPARE(page.currentIndex(13), -1);
    }
};

int RunPageTests(int argc, char** argv) {
    PageTests tests;
    return QTest::qExec(&tests, argc, argv);
}

}  // namespace kvx::test

#include "page_tests.moc"
