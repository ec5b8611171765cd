/*
 * Renders the main window's tabs and the program's dialogs to PNG files. Save shows a widget, lets
 * the event loop lay it out, grabs it, and appends the path to a shared list only when the file
 * was written. SaveScreenshots runs four groups in order: the tabs, the standalone dialogs, the
 * gateway comparison with its report page, and the traffic monitor. The tab switches in
 * SaveMainWindow and SaveStateScreenshot return to the tab shown before.
 */
#include "ui/app/screenshots.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPixmap>
#include <QTabWidget>
#include <QWidget>

#include "ui/app/app_context.h"
#include "ui/app/main_window.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/coil_set_dialog.h"
#include "ui/dialogs/input_edit_dialog.h"
#include "ui/dialogs/poll_list_dialog.h"
#include "ui/dialogs/progress_dialog.h"
#include "ui/monitor/traffic_monitor.h"
#include "ui/pages/gateway_page.h"
#include "ui/report/compare_dialog.h"
#include "ui/report/configuration_source.h"
#include "ui/report/report_maker.h"
#include "ui/report/report_writer.h"

namespace kvx {
namespace {

// The file for tab i is kTabFiles[i], in tab order.
constexpr const char* kTabFiles[] = {"tab1_basic_settings.png", "tab2_configuration.png",
                                     "tab3_process_variables.png", "tab4_gateway_settings.png"};

bool Save(QWidget& widget, const QDir& dir, const QString& name, QStringList& written) {
    // Showing first and then processing events lets a widget that was never shown get its real
    // size before grab renders it.
    widget.show();
    QApplication::processEvents();
    const QString path = dir.filePath(name);
    if (!widget.grab().save(path, "PNG")) {
        return false;
    }
    written.append(path);
    return true;
}

bool SaveMainWindow(MainWindow& window, const QDir& dir, QStringList& written) {
    const int shownTab = window.tabs().currentIndex();
    for (int i = 0; i < window.tabs().count(); ++i) {
        window.tabs().setCurrentIndex(i);
        if (!Save(window, dir, QString::fromUtf8(kTabFiles[i]), written)) {
            return false;
        }
    }
    window.tabs().setCurrentIndex(shownTab);
    return true;
}

bool SaveDialogs(const QDir& dir, QStringList& written) {
    ProgressDialog progress;
    PollListDialog pollList;
    InputEditDialog input;
    input.SetPrompt(QStringLiteral("请输入参考仪表的测量到的电流值："));
    AboutDialog about;
    bool ok = Save(progress, dir, QStringLiteral("dialog_progress.png"), written) &&
              Save(pollList, dir, QStringLiteral("dialog_poll_list.png"), written) &&
              Save(input, dir, QStringLiteral("dialog_input_edit.png"), written) &&
              Save(about, dir, QStringLiteral("dialog_about.png"), written);
    // One coil-set dialog per function number, each named after it, for example
    // dialog_coil_set_16.png. Once ok is false, the && skips the remaining saves.
    for (const int function : {1, 2, 3, 5, 16}) {
        CoilSetDialog coilSet(function);
        ok = ok &&
             Save(coilSet, dir, QStringLiteral("dialog_coil_set_%1.png").arg(function), written);
    }
    return ok;
}

// Control id of the main window's port list (1003 in its template). Its text is the port given to
// the report and to the monitor.
constexpr int kPortList = 1003;  // main window
constexpr int kReportDotsPerInch = 80;
constexpr std::size_t kTagBytes = 8;

// A configuration the technician changed in three places since the gateway
// was read: tag, damping and Modbus address.
ChosenFile ChangedConfiguration(AppContext& context) {
    // Starts from the gateway's current blocks, so the file differs from the gateway only in the
    // three fields written below.
    ChosenFile file{"PT-101.qcf", GatewayBlocks(context)};
    file.blocks.hart.writeText(hart_offset::kTag, kTagBytes, "PT-101");
    file.blocks.hart.writeFloat(hart_offset::kPvDamping, 2.0f);
    // The Modbus address is written as one unsigned byte holding 17.
    file.blocks.gateway.writeUnsigned(gateway_offset::kModbusAddress, 1, 17);
    return file;
}

// The comparison of that configuration with the gateway, all rows and only
// the differences; the report's first page as its PDF lays it out.
bool SaveGatewayViews(MainWindow& window, const QDir& dir, QStringList& written) {
    AppContext* context = window.gatewayPage().context();
    // Without a context or a served gateway there is nothing to compare, and that counts as
    // success so the remaining groups still run.
    if (context == nullptr || !GatewayServed(*context)) {
        return true;
    }
    CompareDialog compare(*context, {});
    compare.CompareWithGateway(ChangedConfiguration(*context));
    bool ok = Save(compare, dir, QStringLiteral("dialog_compare.png"), written);
    // The second shot is taken with only the differences ticked, so it shows just the rows changed
    // above.
    compare.onlyDifferences().setChecked(true);
    ok = ok && Save(compare, dir, QStringLiteral("dialog_compare_differences.png"), written);
    const std::optional<ReportSource> source =
        GatewayReportSource(*context, window.text(kPortList).toStdString());
    // A failed comparison shot or a missing report source ends this group before the report page
    // is rendered.
    if (!ok || !source) {
        return false;
    }
    const QString path = dir.filePath(QStringLiteral("report_page1.png"));
    // The report's first page is rendered at 80 dots per inch.
    if (!ReportFirstPage(CommissioningReportHtml(*source), kReportDotsPerInch).save(path, "PNG")) {
        return false;
    }
    written.append(path);
    return true;
}

// 通讯监视 with the frames of the connection so far.
bool SaveTrafficMonitor(MainWindow& window, const QDir& dir, QStringList& written) {
    AppContext* context = window.gatewayPage().context();
    if (context == nullptr) {
        return true;
    }
    // The monitor gets the port list's text from its host, and the host's other two members are
    // left empty. The Qt::Window flag set next makes this child of the main window a top-level
    // window, so it is grabbed as a window of its own.
    TrafficMonitor monitor(
        context->frames, context->prompts,
        MonitorHost{[&window] { return window.text(kPortList).toStdString(); }, {}, {}}, &window);
    monitor.setWindowFlag(Qt::Window);
    return Save(monitor, dir, QStringLiteral("dialog_traffic_monitor.png"), written);
}

}  // namespace

QString SaveStateScreenshot(MainWindow& window, int tab, const QString& directory,
                            const QString& name) {
    const QDir dir(directory);
    const int shownTab = window.tabs().currentIndex();
    // The requested tab is shown only for the grab, and the earlier tab comes back whether or not
    // the save worked.
    window.tabs().setCurrentIndex(tab);
    QStringList written;
    const bool saved = Save(window, dir, name, written);
    window.tabs().setCurrentIndex(shownTab);
    // When saved, written holds exactly this one path.
    return saved ? written.front() : QString();
}

QStringList SaveScreenshots(MainWindow& window, const QString& directory) {
    const QDir dir(directory);
    // mkpath creates the directory and any missing parents, and it succeeds when they already
    // exist.
    if (!dir.mkpath(QStringLiteral("."))) {
        return {};
    }
    QStringList written;
    // The || chain stops at the first group that fails. An empty list is then returned, even
    // though earlier files were already written.
    if (!SaveMainWindow(window, dir, written) || !SaveDialogs(dir, written) ||
        !SaveGatewayViews(window, dir, written) || !SaveTrafficMonitor(window, dir, written)) {
        return {};
    }
    return written;
}

}  // namespace kvx
