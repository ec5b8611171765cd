#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>

#include "comm/serial_port.h"
#include "tests/ui/support/ui_test_support.h"
#include "ui/app/main_window.h"
#include "ui/pages/actuator_page.h"
#include "ui/pages/base_info_page.h"
#include "ui/pages/config_page.h"
#include "ui/pages/gateway_page.h"
#include "ui/pages/process_page.h"

namespace kvx::test {

class MainWindowTests : public QObject {
    Q_OBJECT

  private slots:
    void startUpState() {
        MainWindow window;
        QVERIFY(window.windowTitle().startsWith("KVX-2208配置软件V2.1"));
        QCOMPARE(window.size(), window.templateSize());
        QCOMPARE(window.text(1004), QString("0"));
        QCOMPARE(window.text(1009), QString("搜索地址"));
        QVERIFY(window.isControlEnabled(1007));
        QCOMPARE(window.items(1005), QStringList());
        const auto* progress = window.control<QProgressBar>(1053);
        QCOMPARE(progress->minimum(), 0);
        QCOMPARE(progress->maximum(), 100);
        QCOMPARE(progress->value(), 0);
    }

    // Four tabs with their blanks, in page order; the actuator page is a
    // hidden child of the tab control that no tab shows.
    void tabsAndPages() {
        MainWindow window;
        QTabWidget& tabs = window.tabs();
        QCOMPARE(&tabs, window.control(1000));
        const QStringList texts{"  基本设置  ", "  组态信息  ", "  过程变量  ", "  网关设置  "};
        QCOMPARE(tabs.count(), texts.size());
        QWidget* pages[] = {&window.baseInfoPage(), &window.configPage(), &window.processPage(),
                            &window.gatewayPage()};
        for (int i = 0; i < tabs.count(); ++i) {
            QCOMPARE(tabs.tabText(i), texts[i]);
            QCOMPARE(tabs.widget(i), pages[i]);
            QVERIFY(tabs.isAncestorOf(pages[i]));
        }
        QCOMPARE(tabs.currentIndex(), 0);
        QCOMPARE(window.actuatorPage().parentWidget(), &tabs);
        QVERIFY(window.actuatorPage().isHidden());
        QCOMPARE(tabs.indexOf(&window.actuatorPage()), -1);
    }

    void pageOfGroup() {
        MainWindow window;
        QCOMPARE(&window.PageOfGroup(0), &window.baseInfoPage());
        QCOMPARE(&window.PageOfGroup(1), &window.configPage());
        QCOMPARE(&window.PageOfGroup(2), &window.processPage());
        for (const int group : {3, 9, 10, 15}) {
            QCOMPARE(&window.PageOfGroup(group), &window.gatewayPage());
        }
    }

    // The log list shows the newest line on top and keeps the 50 newest.
    void logListKeepsFiftyNewest() {
        MainWindow window;
        for (int i = 1; i <= 51; ++i) {
            window.OnLogLine(QString("line %1").arg(i));
        }
        const QStringList items = window.items(1005);
        QCOMPARE(items.size(), MainWindow::kLogLines);
        QCOMPARE(items.first(), QString("line 51"));
        QCOMPARE(items.last(), QString("line 2"));
        QCOMPARE(window.currentIndex(1005), 0);
    }

    // A port this user may not open stays in the list by its name, marked
    // with a sign and the reason as its tooltip; a port they may open is not
    // marked. (Root may open any port there is: the marked one is missing.)
    void portsTheUserCannotOpenAreMarked() {
        MainWindow window;
        QTemporaryDir dir;
        const QString present = dir.filePath("ttyPRESENT");
        QFile file(present);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QString missing = dir.filePath("ttyMISSING");
        window.AddUserPort(present);
        window.AddUserPort(missing);
        const auto* list = window.control<QComboBox>(1003);
        QCOMPARE(window.text(1003), missing);
        const int marked = list->findText(missing);
        const int plain = list->findText(present);
        QCOMPARE(list->itemData(marked, Qt::ToolTipRole).toString(),
                 QString::fromStdString(PortNotOpened(missing.toStdString(), ENOENT).message));
        QVERIFY(!list->itemIcon(marked).isNull());
        QVERIFY(list->itemData(plain, Qt::ToolTipRole).isNull());
        QVERIFY(list->itemIcon(plain).isNull());
    }

    void pagesStartAsTheirMembersSay() {
        MainWindow window;
        ConfigPage& config = window.configPage();
        QVERIFY(config.isChecked(1033));
        QCOMPARE(config.text(1017), QString("4"));
        QVERIFY(!config.isControlEnabled(1017));

        BaseInfoPage& base = window.baseInfoPage();
        QCOMPARE(base.text(1016), QString("停止"));
        QCOMPARE(base.text(1011), QString("50"));

        GatewayPage& modbus = window.gatewayPage();
        QVERIFY(!modbus.fileLoaded());
        for (const int id : {1020, 1022}) {
            QVERIFY(modbus.isControlEnabled(id));
        }
        for (const int id : {1021, 1077, 1076, 1078, 1075, 1074, 1017, 1019, 1018}) {
            QVERIFY(!modbus.isControlEnabled(id));
        }
    }

    void modbusButtonsFollowDeviceData() {
        GatewayPage modbus;
        modbus.EnableDeviceButtons();
        // A file opened with a device connected becomes changes to apply.
        QVERIFY(modbus.isControlEnabled(1020));
        QVERIFY(!modbus.isControlEnabled(1022));
        for (const int id : {1021, 1077, 1076, 1078, 1075, 1074, 1017, 1019, 1018}) {
            QVERIFY(modbus.isControlEnabled(id));
        }
        modbus.ResetButtons();
        QVERIFY(modbus.isControlEnabled(1020));
        QVERIFY(!modbus.isControlEnabled(1018));
        QVERIFY(!modbus.isControlEnabled(1031));  // apply stays as the template has it
    }

    // Ctrl+Tab and Ctrl+Shift+Tab turn the pages round from anywhere in the
    // window; Ctrl+Return clicks the shown page's 应用 while it is available;
    // the buttons' tooltips name their keys.
    void keysTurnPagesAndPressButtons() {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.control<QWidget>(1004)->setFocus();  // the poll address list
        QList<int> pages;
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(&window, Qt::Key_Tab, Qt::ControlModifier);
            pages.append(window.tabs().currentIndex());
        }
        QCOMPARE(pages, (QList<int>{1, 2, 3, 0, 1}));
        QTest::keyClick(&window, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(window.tabs().currentIndex(), 0);

        auto* apply = window.baseInfoPage().control<QPushButton>(1007);
        QSignalSpy clicks(apply, &QAbstractButton::clicked);
        apply->setEnabled(false);
        QTest::keyClick(&window, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(clicks.count(), 0);
        apply->setEnabled(true);
        QTest::keyClick(&window, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(clicks.count(), 1);
        // In the keys' names of the user's language.
        const auto named = [](const char* action, const QKeySequence& key) {
            return QString("%1（%2）").arg(action, key.toString(QKeySequence::NativeText));
        };
        QCOMPARE(apply->toolTip(), named("应用", QKeySequence(Qt::CTRL | Qt::Key_Return)));
        QCOMPARE(window.control<QWidget>(1007)->toolTip(), named("连接", QKeySequence(Qt::Key_F5)));
        QCOMPARE(window.gatewayPage().control<QWidget>(1021)->toolTip(),
                 named("保存到文件", QKeySequence::Save));
    }

    // Tab stops on what can be typed into or chosen, not on read-only boxes;
    // a click still selects their text to copy.
    void tabGoesPastReadOnlyFields() {
        MainWindow window;
        int readOnly = 0;
        for (const QLineEdit* edit : window.findChildren<QLineEdit*>()) {
            if (edit->isReadOnly()) {
                ++readOnly;
                QCOMPARE(edit->focusPolicy(), Qt::ClickFocus);
            }
        }
        QVERIFY(readOnly >= 6);
    }

    // The actuator group shows and hides as one; the two dead buttons stay hidden.
    void actuatorGroupShowsAsOne() {
        BaseInfoPage base;
        const int group[] = {1010, 1011, 1016, 1083, 1084, 1085, 1086};
        base.ShowActuatorGroup(true);
        for (const int id : group) {
            QVERIFY(base.isControlShown(id));
        }
        QVERIFY(!base.isControlShown(1008));
        QVERIFY(!base.isControlShown(1009));
        base.ShowActuatorGroup(false);
        for (const int id : group) {
            QVERIFY(!base.isControlShown(id));
        }
    }
};

int RunMainWindowTests(int argc, char** argv) {
    MainWindowTests tests;
    return QTest::qExec(&tests, argc, argv);
}

}  // namespace kvx::test

#include "main_window_tests.moc"
