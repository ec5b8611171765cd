/*
 * Tests AddLogLine on a bare QComboBox: each case adds lines in order, then reads every item back,
 * newest at index 0. Repeats of the newest line collapse into one item ending " ×N", and the list
 * is capped at kMaxLines, with a run of repeats filling only one place.
 */
#include <QComboBox>
#include <QtTest>

#include "tests/ui/support/ui_test_support.h"
#include "ui/app/log_list.h"

namespace kvx::test {
namespace {

// The cap passed to every AddLogLine call; the expected texts in repeatsTakeNoPlace depend on it
// being 50.
constexpr int kMaxLines = 50;

// Reads the item texts in index order, so the list compares newest first.
QStringList Items(const QComboBox& log) {
    QStringList items;
    for (int i = 0; i < log.count(); ++i) {
        items.append(log.itemText(i));
    }
    return items;
}

}  // namespace

class LogListTests : public QObject {
    Q_OBJECT

  private slots:
    void repeatsCollapse_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("items");  // newest first
        const QString silent = QStringLiteral("从机没有响应！");
        QTest::newRow("one line") << QStringList{"A"} << QStringList{"A"};
        QTest::newRow("a repeat") << QStringList{silent, silent}
                                  << QStringList{QStringLiteral("从机没有响应！ ×2")};
        QTest::newRow("a run") << QStringList(12, silent)
                               << QStringList{QStringLiteral("从机没有响应！ ×12")};
        QTest::newRow("a different line starts anew")
            << QStringList{"A", "A", "B", "A"} << QStringList{"A", "B", "A ×2"};
        QTest::newRow("only the newest line collapses")
            << QStringList{"A", "B", "A"} << QStringList{"A", "B", "A"};
        // The count is kept beside the text: a line that looks counted is a line.
        QTest::newRow("a line ending like a count")
            << QStringList{"A ×2", "A", "A"} << QStringList{"A ×2", "A ×2"};
        // The count is appended to the text as it stands, so "A ×2" twice reads "A ×2 ×2", not "A
        // ×4".
        QTest::newRow("a counted-looking line repeated")
            << QStringList{"A ×2", "A ×2"} << QStringList{"A ×2 ×2"};
    }

    void repeatsCollapse() {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, items);
        QComboBox log;
        for (const QString& line : lines) {
            AddLogLine(log, line, kMaxLines);
        }
        QCOMPARE(Items(log), items);
        // Each add leaves the newest item selected, so the box shows the latest line.
        QCOMPARE(log.currentIndex(), 0);
        QCOMPARE(log.currentText(), items.first());
    }

    // The list keeps the newest 50 lines; a repeat takes no place of its own,
    // so a silent device cannot push the other lines out.
    void repeatsTakeNoPlace() {
        QComboBox log;
        for (int i = 1; i <= 60; ++i) {
            AddLogLine(log, QStringLiteral("line %1").arg(i), kMaxLines);
        }
        QCOMPARE(log.count(), kMaxLines);
        QCOMPARE(log.itemText(kMaxLines - 1), QString("line 11"));
        for (int i = 0; i < 100; ++i) {
            AddLogLine(log, QStringLiteral("从机没有响应！"), kMaxLines);
        }
        QCOMPARE(log.count(), kMaxLines);
        QCOMPARE(log.itemText(0), QStringLiteral("从机没有响应！ ×100"));
        QCOMPARE(log.itemText(1), QString("line 60"));
        QCOMPARE(log.itemText(kMaxLines - 1), QString("line 12"));
    }
};

// Runs every slot of LogListTests and returns the QTest result, where 0 means all passed.
int RunLogListTests(int argc, char** argv) {
    LogListTests tests;
    return QTest::qExec(&tests, argc, argv);
}

}  // namespace kvx::test

#include "log_list_tests.moc"
