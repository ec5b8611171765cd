// The commissioning report from the simulated gateway and from a file, read
// back from what was written: the PDF as text (pdftotext), the HTML as Qt
// renders it.
#include <QAction>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/commissioning_report.h"
#include "model/number_text.h"
#include "model/param_list.h"
#include "model/param_table.h"
#include "tests/ui/support/app_fixture.h"
#include "ui/pages/config_page.h"
#include "ui/pages/gateway_page.h"
#include "ui/report/report_writer.h"

namespace kvx::test {
namespace {

constexpr int kReport = 1091;
constexpr int kLogList = 1005;
constexpr int kLoopTest12mA = 1035;  // configuration page
constexpr int kSetLoopCurrent = 1015;
constexpr const char* kReportItem = "生成调试报告(&R)...";

QString WithoutSpace(QString text) {
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The output of a poppler tool on the file; empty when it failed.
QString Poppler(const QString& tool, const QStringList& arguments) {
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished() || process.exitCode() != 0) {
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// What a reader sees of the report.
QString ReportText(const QString& path) {
    if (path.endsWith(".pdf")) {
        return Poppler("pdftotext", {"-enc", "UTF-8", path, "-"});
    }
    QTextDocument document;
    document.setHtml(QString::fromUtf8(ReadAll(path)));
    return document.toPlainText();
}

// Every label and value of the parameters that the report does not find, as
// "label=value". The date's three parts make one line, "日期 2024-06-15".
QStringList Missing(const QString& text, const std::vector<ParamEntry>& entries) {
    const QString found = WithoutSpace(text);
    QStringList missing;
    QStringList date;
    for (const ParamEntry& entry : entries) {
        const QString label = QString::fromUtf8(entry.label.data(), entry.label.size());
        // A float with its own digits, not the page's six decimals.
        const bool isFloat = entry.number && ParamTable[entry.row].type == kTypeFloat;
        const QString value = QString::fromStdString(
            isFloat ? ShownNumber(static_cast<float>(*entry.number)) : entry.text);
        if (entry.key.starts_with("date.")) {
            date << value.rightJustified(2, '0');
            continue;
        }
        if (!found.contains(WithoutSpace(label)) || !found.contains(WithoutSpace(value))) {
            missing << label + "=" + value;
        }
    }
    if (!found.contains("日期" + date.join('-'))) {
        missing << "日期=" + date.join('-');
    }
    return missing;
}

}  // namespace

class ReportTests : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        dir_.emplace();
        QVERIFY(dir_->isValid());
        app_ = std::make_unique<AppFixture>();
        app_->AddGateway(0);
        QVERIFY(app_->Connect(0));
        app_->world.shared().PauseWorker(true);
        entries_ = ListParameters(app_->world.params().blocks, app_->world.params().codec);
        app_->world.shared().PauseWorker(false);
    }

    void cleanup() {
        app_.reset();
        dir_.reset();
    }

    void everyParameterIsInTheReport_data() {
        QTest::addColumn<bool>("fromFile");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fromMenu");
        QTest::addColumn<QString>("source");
        QTest::newRow("gateway, PDF") << false << "report.pdf" << false << "/dev/ttyUSB0";
        QTest::newRow("gateway, HTML, menu") << false << "report.html" << true << "/dev/ttyUSB0";
        QTest::newRow("file, PDF") << true << "report.pdf" << false << "saved.qcf";
        QTest::newRow("file, HTML, menu") << true << "report.html" << true << "saved.qcf";
    }

    // From the gateway with this session's loop test, or from a file the
    // user picks: the source, every parameter's label and value, the Chinese
    // ones included, and the PDF's text in the CJK font it embeds.
    void everyParameterIsInTheReport() {
        QFETCH(bool, fromFile);
        QFETCH(QString, name);
        QFETCH(bool, fromMenu);
        QFETCH(QString, source);
        const QString path = dir_->filePath(name);
        const bool pdf = name.endsWith(".pdf");
        if (pdf && QStandardPaths::findExecutable("pdftotext").isEmpty()) {
            QSKIP("pdftotext (poppler-utils) is not installed: the PDF cannot be read back");
        }
        app_->reportParties = ReportParties{"二号泵站", "华东水务", "王工", "SN-4471"};
        if (fromFile) {
            QVERIFY(app_->SaveConfiguration(dir_->filePath("saved.qcf").toStdString()));
            QVERIFY(app_->Disconnect());
            app_->prompts.AnswerOpenFileName(dir_->filePath("saved.qcf").toStdString());
        } else {
            ConfigPage& config = app_->window.configPage();
            config.setChecked(kLoopTest12mA, true);
            app_->prompts.AnswerOkCancel(true);  // the loop is in manual
            config.control<QPushButton>(kSetLoopCurrent)->click();
        }
        app_->prompts.AnswerSaveFileName(path.toStdString());
        if (fromMenu) {
            ReportAction().trigger();
        } else {
            app_->window.gatewayPage().control<QPushButton>(kReport)->click();
        }

        QCOMPARE(app_->prompts.UnusedAnswers(), std::size_t{0});
        QCOMPARE(app_->window.items(kLogList).front(), "调试报告已保存：" + path);
        QCOMPARE(ReadAll(path).left(4), pdf ? QByteArray("%PDF") : QByteArray("<!DO"));
        const QString text = ReportText(path);
        QVERIFY(text.contains("KVX-2208 调试报告"));
        QVERIFY(text.contains(source));
        const QStringList missing = Missing(text, entries_);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(" | ")));
        // The loop test's row: the HTML's cells in order; the PDF's text
        // layer orders a wide table's cells by its own reading.
        const QString flat = WithoutSpace(text);
        const bool loopTestRow = pdf ? flat.contains("回路测试与校准") && flat.contains("12mA") &&
                                           flat.contains("输出已固定")
                                     : flat.contains("回路测试12mA输出已固定");
        QCOMPARE(loopTestRow, !fromFile);
        QVERIFY(!text.contains(".000000"));
        // Who it is for, and the technician on the signature line.
        for (const char* given : {"二号泵站", "华东水务", "SN-4471", "调试人员：王工"}) {
            QVERIFY2(WithoutSpace(text).contains(QString::fromUtf8(given)), given);
        }
        // A device's report tells the process values at its time; a file's has none.
        QCOMPARE(text.contains(QString::fromUtf8("报告时的读数")), !fromFile);
        QCOMPARE(text.contains(QString::fromUtf8("环路电流")), !fromFile);
        if (pdf) {
            QVERIFY(Poppler("pdffonts", {path}).contains("WenQuanYi"));
            // A parameter table that runs onto the next page takes its header
            // along: no page starts with a parameter's row.
            const QStringList pages = text.split('\f', Qt::SkipEmptyParts);
            QVERIFY(pages.size() > 1);
            for (const QString& page : pages.mid(1)) {
                const QString first = page.trimmed().section('\n', 0, 0).trimmed();
                for (const ParamEntry& entry : entries_) {
                    QVERIFY2(first != QString::fromUtf8(entry.label.data(), entry.label.size()),
                             qPrintable("a page starts with the row of " + first));
                }
            }
        }
    }

    // The site, customer and technician are asked with what was given last;
    // the instrument serial only for the device it was given for, so the
    // next gateway's report never carries the last one's.
    void partiesAreAskedWithWhatWasGivenLast() {
        const ReportParties given{"二号泵站", "华东水务", "王工", "SN-4471"};
        app_->reportParties = given;
        app_->prompts.AnswerSaveFileName(dir_->filePath("first.html").toStdString());
        app_->window.gatewayPage().OnReport();
        app_->reportParties.reset();
        app_->prompts.AnswerSaveFileName(dir_->filePath("again.html").toStdString());
        app_->window.gatewayPage().OnReport();
        QVERIFY(app_->SaveConfiguration(dir_->filePath("saved.qcf").toStdString()));
        QVERIFY(app_->Disconnect());
        app_->prompts.AnswerOpenFileName(dir_->filePath("saved.qcf").toStdString());
        app_->prompts.AnswerSaveFileName(dir_->filePath("file.html").toStdString());
        app_->window.gatewayPage().OnReport();

        QCOMPARE(app_->prompts.UnusedAnswers(), std::size_t{0});
        const std::vector<ReportParties>& asked = app_->reportPartiesAsked;
        QCOMPARE(asked.size(), std::size_t{3});
        QCOMPARE(asked[0].technician, std::string());
        QCOMPARE(
            asked[1].site + asked[1].customer + asked[1].technician + asked[1].instrumentSerial,
            std::string("二号泵站华东水务王工SN-4471"));
        QCOMPARE(asked[2].technician, std::string("王工"));
        QCOMPARE(asked[2].instrumentSerial, std::string());
        QVERIFY(ReportText(dir_->filePath("again.html")).contains("SN-4471"));
    }

    // A cancelled question writes nothing.
    void cancelledPartiesWriteNoReport() {
        app_->window.gatewayPage().SetReportPartiesDialog(
            [](const ReportParties&) { return std::optional<ReportParties>(); });
        app_->window.gatewayPage().OnReport();
        QCOMPARE(app_->prompts.Asked().size(), std::size_t{0});
    }

    // A file that cannot be written is named, and nothing is logged.
    void unwritableFileIsRefused() {
        const std::string path = dir_->filePath("missing/report.pdf").toStdString();
        app_->prompts.AnswerSaveFileName(path);
        app_->window.gatewayPage().OnReport();

        const std::string shown = app_->AskedTexts().back();
        QVERIFY(QString::fromStdString(shown).startsWith(
            QString::fromStdString("调试报告“" + path + "”无法保存：")));
        QVERIFY(!app_->window.items(kLogList).front().startsWith("调试报告已保存"));
    }

    // The first page as the PDF lays it out: an A4 page at the resolution
    // asked for, with ink on it.
    void firstPagePicture() {
        const QImage page = ReportFirstPage("<h1>调试报告</h1><p>位号 PT-102</p>", 80);
        // 210 x 297 mm.
        QVERIFY(qAbs(page.width() - 661) <= 1 && qAbs(page.height() - 935) <= 1);
        QVERIFY(page.pixelColor(0, 0) == Qt::white);
        bool ink = false;
        for (int y = 0; y < page.height() / 4 && !ink; ++y) {
            for (int x = 0; x < page.width() && !ink; ++x) {
                ink = qGray(page.pixel(x, y)) < 128;
            }
        }
        QVERIFY(ink);
    }

    // Every sign a PDF reader shows, not only what its text layer holds: a
    // page with each sign alone, printed large, has ink.
    void pdfShowsEverySign_data() {
        QTest::addColumn<QString>("sign");
        QTest::newRow("degree Celsius") << QString::fromUtf8("℃");
        QTest::newRow("degree") << QString::fromUtf8("°");
        QTest::newRow("Chinese") << QString::fromUtf8("温");
        QTest::newRow("micro") << QString::fromUtf8("µ");
    }

    void pdfShowsEverySign() {
        QFETCH(QString, sign);
        if (QStandardPaths::findExecutable("pdftoppm").isEmpty()) {
            QSKIP("pdftoppm (poppler-utils) is not installed: the PDF cannot be looked at");
        }
        const QString path = dir_->filePath("sign.pdf");
        const std::string html = "<p style=\"font-size:72pt\">" + sign.toStdString() + "</p>";
        QVERIFY(WriteReport(html, path).written);
        const QString picture = dir_->filePath("sign");
        QProcess render;
        render.start("pdftoppm", {"-r", "40", "-png", "-singlefile", path, picture});
        QVERIFY(render.waitForFinished() && render.exitCode() == 0);
        const QImage page(picture + ".png");
        QVERIFY(!page.isNull());
        int ink = 0;
        for (int y = 0; y < page.height(); ++y) {
            for (int x = 0; x < page.width(); ++x) {
                ink += qGray(page.pixel(x, y)) < 128 ? 1 : 0;
            }
        }
        QVERIFY2(ink > 20, qPrintable(QString("%1 dark pixels").arg(ink)));
    }

    // A heading stays with its table's first row: whatever room the page
    // has left under what comes before, the heading never ends a page
    // alone or with the table's header row. The lines that fill the first
    // page are counted from the PDF itself, so the sweep ends at its foot.
    void headingIsNotLeftAtThePageFoot() {
        if (QStandardPaths::findExecutable("pdftotext").isEmpty()) {
            QSKIP("pdftotext (poppler-utils) is not installed: the PDF cannot be read back");
        }
        const int firstPageLines = PagesOf(FillerLines(200)).front().count("行");
        QVERIFY(firstPageLines > 10);
        for (int lines = firstPageLines - 8; lines <= firstPageLines; ++lines) {
            const std::string table =
                "<h2>设备变量5</h2><table border=\"1\"><thead><tr><th>参数</th><th>值</th></tr>"
                "</thead><tr><td>类型</td><td>电流</td></tr><tr><td>单位</td><td>mA</td></tr>"
                "</table>";
            const QStringList pages = PagesOf(FillerLines(lines) + table);
            const auto pageOf = [&pages](const char* text) {
                for (int page = 0; page < pages.size(); ++page) {
                    if (WithoutSpace(pages[page]).contains(QString::fromUtf8(text))) {
                        return page;
                    }
                }
                return -1;
            };
            QVERIFY2(pageOf("设备变量5") == pageOf("类型电流"),
                     qPrintable(QString("after %1 lines").arg(lines)));
        }
    }

  private:
    static std::string FillerLines(int count) {
        std::string html;
        for (int line = 1; line <= count; ++line) {
            html += "<p>第" + std::to_string(line) + "行</p>";
        }
        return html;
    }

    // The text of each page of the HTML written as a PDF.
    QStringList PagesOf(const std::string& html) {
        const QString path = dir_->filePath("pages.pdf");
        if (!WriteReport(html, path).written) {
            return {};
        }
        return ReportText(path).split('\f', Qt::SkipEmptyParts);
    }

    QAction& ReportAction() {
        for (QAction* action : app_->window.actions()) {
            if (action->text() == kReportItem) {
                return *action;
            }
        }
        qFatal("no report item in the window's menu");
    }

    std::optional<QTemporaryDir> dir_;
    std::unique_ptr<AppFixture> app_;
    std::vector<ParamEntry> entries_;
};

int RunReportTests(int argc, char** argv) {
    ReportTests tests;
    return QTest::qExec(&tests, argc, argv);
}

}  // namespace kvx::test

#include "report_tests.moc"
