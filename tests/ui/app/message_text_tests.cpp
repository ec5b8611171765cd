#include <QFileDialog>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

#include "model/status_message.h"
#include "tests/ui/support/ui_test_support.h"
#include "ui/app/application_setup.h"

namespace kvx::test {
namespace {

// A button text as read, without its mnemonic: "是(&Y)" and "&Yes" read "是" and "Yes".
QString Plain(QString text) {
    text.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
    return text.remove(QLatin1Char('&'));
}

QString ButtonText(QMessageBox& box, QMessageBox::StandardButton button) {
    return Plain(box.button(button)->text());
}

}  // namespace

// The texts the user reads besides the application's own: Qt's standard
// buttons and dialogs, and the errors that carry a status.
class MessageTextTests : public QObject {
    Q_OBJECT

  private slots:
    void cleanupTestCase() {
        InstallQtTranslation(*QCoreApplication::instance(), QLocale::system());
    }

    void qtTextsInTheUsersLanguageElseChinese_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("okCancelYesNo");
        QTest::addColumn<QString>("open");  // the file dialog's accept button
        const QStringList chinese{"确定", "取消", "是", "否"};
        QTest::newRow("C (no translation)") << "C" << chinese << "打开";
        QTest::newRow("Swahili (no translation)") << "sw_KE" << chinese << "打开";
        QTest::newRow("English (Qt's own texts)") << "en_US" << chinese << "打开";
        QTest::newRow("Chinese") << "zh_CN" << chinese << "打开";
        QTest::newRow("German") << "de_DE" << QStringList{"OK", "Abbrechen", "Ja", "Nein"}
                                << "Öffnen";
    }

    void qtTextsInTheUsersLanguageElseChinese() {
        QFETCH(QString, locale);
        QFETCH(QStringList, okCancelYesNo);
        QFETCH(QString, open);
        InstallQtTranslation(*QCoreApplication::instance(), QLocale(locale));
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes |
                               QMessageBox::No);
        QCOMPARE(
            (QStringList{ButtonText(box, QMessageBox::Ok), ButtonText(box, QMessageBox::Cancel),
                         ButtonText(box, QMessageBox::Yes), ButtonText(box, QMessageBox::No)}),
            okCancelYesNo);
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        QCOMPARE(Plain(dialog.labelText(QFileDialog::Accept)), open);
    }

    void statusErrorsSayWhatTheCodeMeans_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        // The command's own code, a code it does not list, the engine's
        // failed exchanges, a code of a command without a row.
        QTest::newRow("trim refused") << 45 << 3 << "校准出错，错误代码：3（参数过大）";
        QTest::newRow("code the command does not list")
            << 40 << 9 << "校准出错，错误代码：9（输出不在所需模式）";
        QTest::newRow("code without a meaning") << 40 << 1 << "校准出错，错误代码：1";
        // The engine's table words it in English; the technician reads Chinese.
        QTest::newRow("warning") << 3 << 8 << "校准出错，错误代码：8（警告：更新失败）";
        QTest::newRow("busy") << 43 << 32 << "校准出错，错误代码：32（从机忙！）";
        QTest::newRow("no reply") << 43 << 125 << "校准出错，错误代码：125（从机没有响应！）";
        // Corrupted, short or foreign: the log names which, attempt by attempt.
        QTest::newRow("bad reply") << 195 << 124 << "校准出错，错误代码：124（应答无效！）";
        QTest::newRow("device receive error")
            << 45 << 0x88 << "校准出错，错误代码：136（从机设备接收数据发生错误！）";
        QTest::newRow("command without a row")
            << 195 << 7 << "校准出错，错误代码：7（设备处于写保护状态）";
    }

    void statusErrorsSayWhatTheCodeMeans() {
        QFETCH(int, command);
        QFETCH(int, status);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(FormatStatus("校准出错，错误代码：%d", command,
                                                     static_cast<CommStatus>(status))),
                 text);
    }
};

int RunMessageTextTests(int argc, char** argv) {
    MessageTextTests tests;
    return QTest::qExec(&tests, argc, argv);
}

}  // namespace kvx::test

#include "message_text_tests.moc"
