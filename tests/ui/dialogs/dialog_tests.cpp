/*
 * Checks the dialogs built from page templates, with no gateway involved. For the coil-set dialog
 * it checks which controls are shown and enabled, the label, the caption and the preselected items
 * for each Modbus function, plus its lookup tables. It also checks the titles and buttons of the
 * progress, poll-list, input and about dialogs, and that SaveScreenshots writes one readable image
 * per tab and dialog. Each slot builds its dialog on the stack and reads it back through page(),
 * which finds controls by numeric id. RunDialogTests hands the class to QTest and returns qExec's
 * result, zero when every test passes.
 */
#include <QDir>
#include <QImage>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "tests/ui/support/ui_test_support.h"
#include "ui/app/main_window.h"
#include "ui/app/screenshots.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/coil_set_dialog.h"
#include "ui/dialogs/input_edit_dialog.h"
#include "ui/dialogs/poll_list_dialog.h"
#include "ui/dialogs/progress_dialog.h"

namespace kvx::test {

// QTest runs the private slots in declaration order, and a slot with a _data twin runs once per
// newRow.
class DialogTests : public QObject {
    Q_OBJECT

  private slots:
    void coilSetLayoutByFunction_data() {
        QTest::addColumn<int>("function");
        QTest::addColumn<QString>("shownEnabled");  // 1012, 1010, 1011, 1008: s/h + e/d
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("dataType");
        QTest::addColumn<int>("coilValue");
        // With "se hd hd sd", id 1012 is shown and enabled, 1010 and 1011 hidden and disabled, and
        // 1008 shown but disabled. A -1 in the last two columns means that list has no selection,
        // and the label's leading spaces are part of the exact text compared.
        QTest::newRow("read coils") << 1 << "se hd hd sd"
                                    << "  线圈长度"
                                    << "读线圈设置" << -1 << -1;
        QTest::newRow("read inputs") << 2 << "se hd hd sd"
                                     << "离散输入长度"
                                     << "读离散输入设置" << -1 << -1;
        // Read holding preselects data type index 0 and leaves the coil value list empty, while
        // write coil does the reverse.
        QTest::newRow("read holding") << 3 << "hd se sd hd"
                                      << "寄存器类型"
                                      << "读保持寄存器设置" << 0 << -1;
        QTest::newRow("write coil") << 5 << "sd hd hd se"
                                    << " 寄存器类型"
                                    << "写单线圈设置" << -1 << 0;
        // Hidden and enabled are independent here, so 1012 is hidden yet still enabled.
        QTest::newRow("write register") << 16 << "hd se se hd"
                                        << "寄存器类型"
                                        << "写寄存器设置" << 0 << -1;
        // Another function takes the first column's controls and the last texts.
        QTest::newRow("unknown") << 7 << "se hd hd sd"
                                 << "寄存器类型"
                                 << "写寄存器设置" << -1 << -1;
    }

    void coilSetLayoutByFunction() {
        QFETCH(int, function);
        QFETCH(QString, shownEnabled);
        QFETCH(QString, label);
        QFETCH(QString, caption);
        QFETCH(int, dataType);
        QFETCH(int, coilValue);
        CoilSetDialog dialog(function);
        const Page& page = dialog.page();
        // Same order as the words of shownEnabled.
        const int ids[] = {1012, 1010, 1011, 1008};
        const QStringList states = shownEnabled.split(' ');
        for (int i = 0; i < 4; ++i) {
            // The first letter of a word gives the shown state and the second gives the enabled
            // state.
            QCOMPARE(page.isControlShown(ids[i]), states[i][0] == 's');
            QCOMPARE(page.isControlEnabled(ids[i]), states[i][1] == 'e');
        }
        QCOMPARE(page.text(1080), label);
        QCOMPARE(dialog.windowTitle(), caption);
        QCOMPARE(page.currentIndex(1010), dataType);
        QCOMPARE(page.currentIndex(1008), coilValue);
        // For every function in the table, list 1012 opens with nothing selected.
        QCOMPARE(page.currentIndex(1012), -1);
    }

    void coilSetTableIsComplete() {
        // The layout has four entries, function 16 maps to column 4, and function 0 falls back to
        // column 0, the same column the "unknown" row expects for function 7.
        QCOMPARE(CoilSetLayout().size(), std::size_t{4});
        QCOMPARE(CoilSetColumn(16), 4);
        QCOMPARE(CoilSetColumn(0), 0);
        QCOMPARE(QByteArray(CoilSetCaption(16).caption), QByteArray("写寄存器设置"));
    }

    void progressDialogRunsAMarqueeAndCancels() {
        ProgressDialog dialog;
        QCOMPARE(dialog.windowTitle(), QString("请稍候..."));
        const auto* bar = dialog.page().control<QProgressBar>(1053);
        // A QProgressBar with maximum 0 (and minimum 0) shows a busy indicator with no end point.
        QCOMPARE(bar->maximum(), 0);
        QVERIFY(!dialog.cancelled());
        dialog.show();
        // Control 1054 both sets cancelled() and rejects the dialog.
        dialog.page().control<QPushButton>(1054)->click();
        QVERIFY(dialog.cancelled());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void pollListStartsScanning() {
        PollListDialog dialog;
        QCOMPARE(dialog.windowTitle(), QString("扫描设备清单"));
        QCOMPARE(dialog.page().control<QProgressBar>(1053)->maximum(), 0);
        // While scanning, buttons 1 and 2 are disabled and 3 stays enabled, yet 1 is still the
        // default button.
        QVERIFY(!dialog.page().isControlEnabled(1));
        QVERIFY(!dialog.page().isControlEnabled(2));
        QVERIFY(dialog.page().isControlEnabled(3));
        QVERIFY(dialog.page().control<QPushButton>(1)->isDefault());
    }

    void inputDialogShowsThePrompt() {
        InputEditDialog dialog;
        QCOMPARE(dialog.windowTitle(), QString("输入"));
        dialog.SetPrompt("请输入参考仪表的测量到的电流值：");
        QCOMPARE(dialog.page().text(1079), QString("请输入参考仪表的测量到的电流值："));
        dialog.show();
        dialog.page().control<QPushButton>(2)->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void aboutBox() {
        AboutDialog about;
        QCOMPARE(about.windowTitle(), QString("关于 KVX-2208配置软件"));
        // The about box takes exactly the size of its page template.
        QCOMPARE(about.size(), about.page().templateSize());
        about.show();
        // Button 1 accepts the dialog.
        about.page().control<QPushButton>(1)->click();
        QCOMPARE(about.result(), int(QDialog::Accepted));
    }

    // Every tab and dialog ends up as a readable PNG of the window's size.
    void screenshotsAreWritten() {
        // The folder and everything written into it are removed when dir goes out of scope.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The shots subfolder does not exist yet when SaveScreenshots is given it.
        const QString folder = QDir(dir.path()).filePath("shots");
        MainWindow window;
        const QStringList written = SaveScreenshots(window, folder);
        // Exactly 13 paths are expected, so adding a tab or dialog to the screenshots changes this
        // count.
        QCOMPARE(written.size(), 13);
        for (const QString& path : written) {
            const QImage image(path);
            QVERIFY2(!image.isNull(), qPrintable(path));
            // A width above 100 rules out an empty or near-empty image.
            QVERIFY(image.width() > 100);
        }
        QVERIFY(written.contains(QDir(folder).filePath("tab3_process_variables.png")));
    }
};

int RunDialogTests(int argc, char** argv) {
    DialogTests tests;
    return QTest::qExec(&tests, argc, argv);
}

}  // namespace kvx::test

#include "dialog_tests.moc"
