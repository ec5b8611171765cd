/*
 * Sets up the main window from its template. The constructor creates the four parameter pages as
 * tabs and a hidden actuator page, and wires the exit button and an About action. PageOfGroup maps
 * a group number to its page, and OnLogLine keeps the log drop-down newest first.
 */
#include "main_window.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>

#include "about_dlg.h"
#include "actuator_page.h"
#include "app_icon.h"
#include "base_info_page.h"
#include "config_page.h"
#include "modbus_page.h"
#include "process_page.h"
#include "templates/dialog_templates.h"

namespace kvx {
namespace {

constexpr int kTabControl = 1000;
constexpr int kLogList = 1005;
constexpr int kAddressList = 1004;
constexpr int kExitButton = 2;

// Tab texts, in tab order, with their two blanks on each side.
constexpr const char* kTabTexts[] = {"  基本设置  ", "  组态信息  ", "  过程变量  ",
                                     "  网关设置  "};

// Follows the window's caption.
constexpr const char* kVendorText = " - HART/Modbus 网关";

constexpr const char* kAboutItem = "关于 KVX2208(&A)...";

}  // namespace

// Members initialize in declaration order with tabs_ first, so actuator_ is handed the tab widget
// already looked up by id.
CPRV0486Dlg::CPRV0486Dlg(AppContext* context, QWidget* parent)
    : Page(MainWindowTemplate(), parent),
      tabs_(control<QTabWidget>(kTabControl)),
      baseInfo_(new CDlgBaseInfo(context)),
      config_(new CDlgConfig(context)),
      process_(new CDlgProcess(context)),
      modbus_(new CDlgModbus(context)),
      actuator_(new CDlgActuator(tabs_)) {
    setWindowTitle(QString::fromUtf8(dialogTemplate().caption) + QString::fromUtf8(kVendorText));
    setWindowIcon(AppIcon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(templateSize());

    Page* pages[] = {baseInfo_, config_, process_, modbus_};
    // Four tabs, one for each entry of pages and kTabTexts; the actuator page is not among them.
    for (int i = 0; i < 4; ++i) {
        tabs_->addTab(pages[i], QString::fromUtf8(kTabTexts[i]));
    }
    actuator_->hide();
    tabs_->setCurrentIndex(0);
    setCurrentIndex(kAddressList, 0);

    connect(control<QPushButton>(kExitButton), &QPushButton::clicked, this, &QWidget::close);

    // The About item lives where a window manager without a system menu still
    // offers it: the window's context menu, and F1.
    auto* about = new QAction(QString::fromUtf8(kAboutItem), this);
    about->setShortcut(QKeySequence::HelpContents);
    about->setShortcutContext(Qt::WindowShortcut);
    connect(about, &QAction::triggered, this, &CPRV0486Dlg::ShowAbout);
    addAction(about);
    // Right-clicking the window shows its actions, which include the About item, as a context
    // menu.
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

Page& CPRV0486Dlg::PageOfGroup(int group) {
    switch (group) {
        case 0:
            return *baseInfo_;
        case 1:
            return *config_;
        case 2:
            return *process_;
        default:
            return *modbus_;
    }
}

// With 50 lines kept, a new line makes 51 and the loop removes index 50, the oldest; current index
// 0 then shows the newest line in the closed box.
void CPRV0486Dlg::OnLogLine(const QString& text) {
    auto* log = control<QComboBox>(kLogList);
    log->insertItem(0, text);
    while (log->count() > kLogLines) {
        log->removeItem(kLogLines);
    }
    log->setCurrentIndex(0);
}

// Runs modally and returns once the dialog closes; the dialog lives on this stack frame.
void CPRV0486Dlg::ShowAbout() {
    CAboutDlg about(this);
    about.exec();
}

}  // namespace kvx
