/*
 * Main window that hosts the four parameter pages in a tab control, beside the port, address, log
 * and loop-device controls, and turns the user's clicks into calls on the connection held in the
 * AppContext. The worker's notifications come back through OnWorkerEvent, which sends each event
 * code to a handler that turns apply buttons back on, refreshes unit lists and labels, and redraws
 * the state shown. The window also marks the values the user has typed but the device does not
 * hold yet: MarkPendingValues clears every mark and then marks the rows that PendingRows reports
 * for the shown groups, on the control and on its tab. With a null context the window still
 * builds, but every action that needs the connection returns early. The constructor hands a
 * QtMainWindowLink and a pending-groups callback to the shared state and the connection, and the
 * destructor stops the connection before taking both back.
 */
#include "ui/app/main_window.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <mutex>

#include "comm/config_file_name.h"
#include "comm/connection.h"
#include "comm/local_time.h"
#include "comm/loop_devices.h"
#include "comm/port_list.h"
#include "comm/serial_port.h"
#include "model/device_kind.h"
#include "model/enum_tables.h"
#include "model/param_context.h"
#include "model/pending_values.h"
#include "model/write_protect.h"
#include "ui/app/app_context.h"
#include "ui/app/app_icon.h"
#include "ui/app/app_settings.h"
#include "ui/app/log_list.h"
#include "ui/app/qt_main_window_link.h"
#include "ui/app/window_keys.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/layout/dialog_templates.h"
#include "ui/layout/screen_fit.h"
#include "ui/monitor/traffic_monitor.h"
#include "ui/pages/actuator_page.h"
#include "ui/pages/base_info_page.h"
#include "ui/pages/config_page.h"
#include "ui/pages/gateway_page.h"
#include "ui/pages/process_page.h"

namespace kvx {
namespace {

// Ids of the controls in MainWindowTemplate, found with control<T>(id); each must match an id of
// that template.
constexpr int kTabControl = 1000;
constexpr int kPortList = 1003;
constexpr int kAddressList = 1004;
constexpr int kLogList = 1005;
constexpr int kConnectButton = 1007;
constexpr int kSearchButton = 1009;
constexpr int kExitButton = 2;
constexpr int kProgressBar = 1053;
constexpr int kLoopDevices = 1100;
constexpr int kSwitchButton = 1101;
constexpr int kLoopGroup = 1102;

// Controls of the pages that the worker's events touch.
constexpr int kBaseApply = 1007;
// Each of these is looked up in its own page, so an id equal to a main-window id names a different
// control: kBaseApply and kConnectButton are both 1007.
constexpr int kConfigApply = 1055;
constexpr int kConfigUpperRange = 1049;
constexpr int kConfigLowerRange = 1050;
// OnValuesRefreshed writes the PV unit text into both of these labels.
constexpr int kConfigUnitLabels[] = {1056, 1057};
constexpr int kModbusApply = 1031;
constexpr int kPvRangeSource = 1034;
constexpr int kPvRemoteOperation = 1035;
constexpr int kProcessCommandCount = 1061;
constexpr int kProcessErrorCount = 1065;

// ApplyRangeRule compares the two lists' current indices with these values, and locks the range
// edits only when both match.
constexpr int kRemotePvSource = 1;          // 1034: "远程"
constexpr int kRemoteReadOnly = 0;          // 1035: the range is only read from the slave
constexpr std::int32_t kModbusGroup = 9;    // the gateway's Modbus settings
// Group g is bit 1u << g of the write request mask, and device variable n is group 10 + n.
// kGatewayWriteBits is ~((1u << 9) - 1u) = 0xFFFFFE00, every bit from the Modbus group up, so
// device variable 2 (bit 12) is covered too.
constexpr std::int32_t kFirstDvGroup = 10;  // device variable 0
// Write bits of the gateway page: the Modbus settings and the device variables.
constexpr std::uint32_t kGatewayWriteBits = ~((1u << kModbusGroup) - 1u);

// Tab texts, in tab order, with their two blanks on each side.
constexpr const char* kTabTexts[] = {"  基本设置  ", "  组态信息  ", "  过程变量  ",
                                     "  网关设置  "};

// Follows the window's caption.
constexpr const char* kVendorText = " - HART/Modbus 网关";

// In these action texts "&" marks the letter that acts as the item's mnemonic in the context menu.
constexpr const char* kAboutItem = "关于 KVX2208(&A)...";
constexpr const char* kReportItem = "生成调试报告(&R)...";
constexpr const char* kMonitorItem = "通讯监视(&M)...";
constexpr const char* kLoopDevicesItem = "回路设备(&L)...";

// A fixed loop current does not follow the PV: the plant's signal is frozen.
constexpr const char* kLoopFixedTitle = "  【回路电流已固定】";
// The first two are logged when EV_LOOP_CURRENT_FIXED arrives while connected. The third is logged
// when write protection is shown after not being shown.
constexpr const char* kLoopFixedLog = "注意：设备的回路电流已固定，不随主变量变化";
constexpr const char* kLoopNormalLog = "设备的回路电流已恢复正常";
constexpr const char* kWriteProtectedLog = "设备处于写保护状态：参数只能读取，不能写入";

// A saved trace is named "通讯记录_PT-101_2026-12-13".
constexpr const char* kTraceName = "通讯记录";
// The tag is at most 8 characters at HartBlock offset 0.
constexpr std::size_t kTagBytes = 8;

// The loop's list: its columns, and how it marks the devices.
constexpr const char* kLoopColumns[] = {"地址", "位号", "长地址", "设备ID"};
// Tooltip of the whole loop list; each row carries its own tooltip too.
constexpr const char* kLoopListTip =
    "搜索地址后，找到的设备列在这里。双击一台设备（或选中后按“切换到所选设备”），"
    "即断开当前连接并连接该设备，不再重新搜索。";
// ShowLoopDevices joins whichever of these apply to a row with "；" and sets the result as the
// tooltip of every column of that row.
constexpr const char* kConnectedTip = "当前连接的设备";
constexpr const char* kCommissionedTip = "本次已调试：配置已下载并逐项回读确认";
// QColor parses this hex name for the background of commissioned rows.
constexpr const char* kCommissionedBackground = "#d8f0d0";

// A value on a page that the connected device does not hold yet.
constexpr const char* kPendingStyle = "background-color: #ffe8a0;";
// SetPendingMark sets the tip on the control and puts the tab mark after the tab's name, before
// its trailing blanks.
constexpr const char* kPendingTip = "尚未写入设备：按“应用”写入";
constexpr const char* kPendingTabMark = " *";

// A port this user may not open (a serial port outside their groups) keeps
// its name, which is what a connect opens, and is marked: a warning sign,
// greyed, and the reason with what to do as its tooltip.
void MarkIfNotPermitted(QComboBox& list, int index, const PortOpenResult& permission) {
    // A permitted port gets no extra data. FillPortList empties the list before it refills it, so
    // no mark is left over from an earlier fill.
    if (permission.ok()) {
        return;
    }
    // Only display roles are set: the item is not disabled and can still be chosen, greyed by the
    // disabled text colour of the box's own palette.
    list.setItemData(index, list.style()->standardIcon(QStyle::SP_MessageBoxWarning),
                     Qt::DecorationRole);
    list.setItemData(index, list.palette().color(QPalette::Disabled, QPalette::Text),
                     Qt::ForegroundRole);
    list.setItemData(index, QString::fromStdString(permission.message), Qt::ToolTipRole);
}

}  // namespace

// The pages are created without a parent; addTab reparents them into tabs_. The actuator page is a
// child of tabs_ but never becomes a tab.
MainWindow::MainWindow(AppContext* context, QWidget* parent)
    : Page(MainWindowTemplate(), parent),
      context_(context),
      tabs_(control<QTabWidget>(kTabControl)),
      baseInfo_(new BaseInfoPage(context)),
      config_(new ConfigPage(context)),
      process_(new ProcessPage(context)),
      gateway_(new GatewayPage(context)),
      actuator_(new ActuatorPage(tabs_)) {
    // Sets the caption from the template's caption plus the vendor text. It also reaches config_,
    // which exists once the initializer list is done.
    ShowLoopCurrentFixed(false);
    setWindowIcon(AppIcon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // Fixed to the template's size; FitToScreenWidth may narrow it later.
    setFixedSize(templateSize());

    // Tab i shows kTabTexts[i]. SetPendingMark indexes kTabTexts by tab index, so this order and
    // the text array must stay the same.
    Page* pages[] = {baseInfo_, config_, process_, gateway_};
    for (int i = 0; i < 4; ++i) {
        tabs_->addTab(pages[i], QString::fromUtf8(kTabTexts[i]));
    }
    actuator_->hide();
    tabs_->setCurrentIndex(0);
    setCurrentIndex(kAddressList, 0);
    // The list is filled first because SelectRememberedPort searches the remembered name among its
    // items.
    FillPortList(EnumerateComPorts());
    SelectRememberedPort();
    // The gateway page reads the port name through this callback, so it gets the name selected at
    // the moment it asks.
    gateway_->SetPortNameSource([this] { return text(kPortList).toStdString(); });
    // The gateway page calls this hook so the pending marks are redrawn.
    gateway_->SetPendingShownHook([this] { MarkPendingValues(); });

    // The main window is a plain window, not a dialog: Enter in an edit box
    // must never end the session, so only "退出" and the close box close it.
    // On a small screen the window is held by a scrolling frame: close that.
    connect(control<QPushButton>(kExitButton), &QPushButton::clicked, this,
            [this] { window()->close(); });
    connect(control<QPushButton>(kConnectButton), &QPushButton::clicked, this,
            &MainWindow::OnConnect);
    connect(control<QPushButton>(kSearchButton), &QPushButton::clicked, this,
            &MainWindow::OnSearchOrDisconnect);
    // After the gateway page's download, the loop list is redrawn from the connection's current
    // loop devices and their marks.
    SetUpLoopDeviceList();
    gateway_->SetDownloadedHook([this] { ShowLoopDevices(); });

    // The About item lives where a window manager without a system menu still
    // offers it: the window's context menu, and F1. The report is made there
    // too, whichever page is shown.
    auto* about = new QAction(QString::fromUtf8(kAboutItem), this);
    // WindowShortcut keeps the key active wherever the focus is inside this window, but not in
    // other top-level windows such as the monitor.
    about->setShortcut(QKeySequence::HelpContents);
    about->setShortcutContext(Qt::WindowShortcut);
    connect(about, &QAction::triggered, this, &MainWindow::ShowAbout);
    addAction(about);
    auto* report = new QAction(QString::fromUtf8(kReportItem), this);
    // The report action goes straight to the gateway page's slot.
    connect(report, &QAction::triggered, gateway_, &GatewayPage::OnReport);
    addAction(report);
    auto* monitor = new QAction(QString::fromUtf8(kMonitorItem), this);
    monitor->setShortcut(QKeySequence(Qt::Key_F8));
    monitor->setShortcutContext(Qt::WindowShortcut);
    connect(monitor, &QAction::triggered, this, &MainWindow::ShowTrafficMonitor);
    addAction(monitor);
    // Right-clicking the window shows the actions added to it; FitToScreenWidth may add one more.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    InstallWindowKeys(*this);
    // This must come after the pages are built: it connects only the edit boxes and lists that
    // exist at this point.
    MarkTypedChanges();

    // The shared state gets a raw pointer into link_, so the destructor detaches it before link_
    // is destroyed.
    if (context_ != nullptr) {
        link_ = std::make_unique<QtMainWindowLink>(*this);
        context_->params.shared.AttachMainWindow(link_.get());
        // The callback captures this; the destructor clears it.
        context_->connection.SetPendingGroups([this] { return PendingGroups(); });
    }
    // With a null context this shows the disconnected state: the poll address is taken as -1.
    UpdateConnectionState();
}

MainWindow::~MainWindow() {
    // With a null context nothing was attached, so there is nothing to undo.
    if (context_ == nullptr) {
        return;
    }
    // No background thread may still be talking to the window when it goes.
    context_->connection.Shutdown();
    // The callback captures this, so it is removed before the window goes.
    context_->connection.SetPendingGroups({});
    context_->params.shared.DetachMainWindow();
}

// Groups 0, 1 and 2 are the first three pages. Every other number falls to the gateway page: the
// Modbus group 9, each device variable from 10 up, and also negative numbers.
Page& MainWindow::PageOfGroup(int group) {
    switch (group) {
        case 0:
            return *baseInfo_;
        case 1:
            return *config_;
        case 2:
            return *process_;
        default:
            return *gateway_;
    }
}

// Rebuilds the list from scratch: it adds each name and marks it, tracks the widest name in
// pixels, and selects the first item.
void MainWindow::FillPortList(const std::vector<std::string>& ports) {
    resetContent(kPortList);
    int widest = 0;
    auto* list = control<QComboBox>(kPortList);
    for (const std::string& port : ports) {
        const QString name = QString::fromStdString(port);
        addString(kPortList, name);
        widest = std::max(widest, list->fontMetrics().horizontalAdvance(name));
        // count() - 1 is the item that addString has just appended.
        MarkIfNotPermitted(*list, list->count() - 1, PortPermission(port));
    }
    // An empty list has no selection, so text(kPortList) is empty and RememberPort stores nothing.
    if (!ports.empty()) {
        setCurrentIndex(kPortList, 0);
    }
    // Device paths are longer than the box, which was made for "COM3": the
    // open list shows them whole.
    list->view()->setMinimumWidth(widest + list->fontMetrics().averageCharWidth() * 4);
}

// Collects the names already listed, lets the free function add the port to them, and refills the
// list. The refill then selects the first item, whichever entry the free function put there.
void MainWindow::AddUserPort(const QString& port) {
    std::vector<std::string> ports;
    for (const QString& item : items(kPortList)) {
        ports.push_back(item.toStdString());
    }
    // The qualified name calls the namespace function; inside the class, the unqualified name
    // would find this member.
    kvx::AddUserPort(ports, port.toStdString());
    FillPortList(ports);
}

// Equal lines in a row share the top item with a count, so a line that repeats at every poll does
// not push older lines out of the kLogLines kept.
void MainWindow::OnLogLine(const QString& text) {
    AddLogLine(*control<QComboBox>(kLogList), text, kLogLines);
}

void MainWindow::ShowAbout() {
    AboutDialog about(this);
    about.exec();
}

// The monitor is created once, on first use, with this window as parent, so it is deleted with the
// window. Qt::Window makes it a top-level window all the same. Later calls only bring it back to
// the front.
void MainWindow::ShowTrafficMonitor() {
    if (context_ == nullptr) {
        return;
    }
    if (monitor_ == nullptr) {
        monitor_ = new TrafficMonitor(
            context_->frames, context_->prompts,
            {[this] { return text(kPortList).toStdString(); }, [this] { return TraceFileName(); },
             [this](const std::string& line) { context_->params.shared.LogLine(line); }},
            this);
        monitor_->setWindowFlag(Qt::Window);
    }
    monitor_->show();
    monitor_->raise();
    monitor_->activateWindow();
}

// The tag is read only while connected, under blockMutex, because the worker writes the blocks.
// When disconnected the tag stays empty, and ProposedFileName gets only the name and the date.
std::string MainWindow::TraceFileName() const {
    std::string tag;
    if (IsConnected()) {
        std::lock_guard lock(context_->params.blockMutex);
        tag = context_->params.codec.fromAnsi(
            context_->params.blocks.hart.readText(hart_offset::kTag, kTagBytes));
    }
    return ProposedFileName({kTraceName, tag, LocalDate()});
}

// The port is remembered before the connect, so it is stored whether or not the connect succeeds.
// RememberPort dereferences context_, hence the null check around it.
void MainWindow::OnConnect() {
    if (context_ != nullptr) {
        RememberPort();
        context_->connection.Connect(text(kPortList).toStdString(),
                                     text(kAddressList).toStdString());
    }
}

// One button serves both jobs; UpdateConnectionState sets its label from the connection state.
void MainWindow::OnSearchOrDisconnect() {
    if (context_ != nullptr) {
        RememberPort();
        context_->connection.SearchOrDisconnect(text(kPortList).toStdString());
    }
}

// An address of -1 means that no row is selected.
void MainWindow::OnSwitchToListed() {
    const std::int32_t address = SelectedLoopAddress();
    if (context_ == nullptr || address < 0) {
        return;
    }
    RememberPort();
    context_->connection.SwitchTo(text(kPortList).toStdString(), address);
}

// The caller must have checked that context_ is not null. An empty name is not stored, so the
// earlier choice is kept.
void MainWindow::RememberPort() {
    if (const QString port = text(kPortList); !port.isEmpty()) {
        context_->settings.SetPort(port);
    }
}

// A port named by the user (a modem's fixed link, a simulator's terminal)
// is not among the serial devices found, and is offered again while it is
// there; a port that is gone since keeps the list's own first choice.
void MainWindow::SelectRememberedPort() {
    if (context_ == nullptr) {
        return;
    }
    const QString port = context_->settings.port();
    // indexOf gives -1 for a name that is not in the list, and only then is the file checked.
    const int index = items(kPortList).indexOf(port);
    if (index >= 0) {
        setCurrentIndex(kPortList, index);
    } else if (!port.isEmpty() && QFileInfo::exists(port)) {
        AddUserPort(port);
    }
}

// itemActivated fires on a double-click or on Enter; a change of selection re-evaluates the switch
// button.
void MainWindow::SetUpLoopDeviceList() {
    auto* list = control<QTreeWidget>(kLoopDevices);
    QStringList columns;
    for (const char* column : kLoopColumns) {
        columns << QString::fromUtf8(column);
    }
    list->setHeaderLabels(columns);
    list->setToolTip(QString::fromUtf8(kLoopListTip));
    connect(list, &QTreeWidget::itemActivated, this, [this] { OnSwitchToListed(); });
    connect(list, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateSwitchButton(); });
    connect(control<QPushButton>(kSwitchButton), &QPushButton::clicked, this,
            &MainWindow::OnSwitchToListed);
    UpdateSwitchButton();
}

// Gives the poll address stored in column 0 of the row. It gives -1 when there is no current item,
// or when the current item is not selected: clearing the selection can leave a current item.
std::int32_t MainWindow::SelectedLoopAddress() const {
    const QTreeWidgetItem* item = control<QTreeWidget>(kLoopDevices)->currentItem();
    return item != nullptr && item->isSelected() ? item->data(0, Qt::UserRole).toInt() : -1;
}

void MainWindow::UpdateSwitchButton() {
    const std::int32_t address = SelectedLoopAddress();
    // The && stops before context_ is read when there is no connection. For example, a device
    // served at address 3 with row 3 selected disables the button.
    const bool served = IsConnected() && address == context_->params.shared.currentPollAddress();
    setControlEnabled(kSwitchButton, address >= 0 && !served);
}

// The connection is told first, so the redrawn list already reflects the change.
void MainWindow::ShowServedDevice() {
    context_->connection.NoteServedDevice();
    ShowLoopDevices();
}

// Runs at most once, and only when the template is wider than the screen. The loop list and its
// button move into a tool window, the group is hidden, and the window is narrowed to the group's
// left edge: a 900 px template with the group at x = 640 becomes 640 px wide.
void MainWindow::FitToScreenWidth(int availableWidth) {
    QWidget* group = control(kLoopGroup);
    if (loopWindow_ != nullptr || group == nullptr || templateSize().width() <= availableWidth) {
        return;
    }
    loopWindow_ = new QWidget(this, Qt::Tool);
    loopWindow_->setWindowTitle(text(kLoopGroup));
    auto* layout = new QVBoxLayout(loopWindow_);
    layout->addWidget(control(kLoopDevices));
    layout->addWidget(control(kSwitchButton));
    loopWindow_->resize(group->size());
    group->hide();
    setFixedSize(group->x(), templateSize().height());

    // This action is added only here, so ShowLoopDevicesWindow runs only once loopWindow_ exists;
    // ShowLoopDevices checks for it as well.
    auto* show = new QAction(QString::fromUtf8(kLoopDevicesItem), this);
    connect(show, &QAction::triggered, this, &MainWindow::ShowLoopDevicesWindow);
    addAction(show);
}

void MainWindow::ShowLoopDevicesWindow() {
    // The position is computed only while the tool window is hidden, so a tool window the user has
    // moved stays where it is.
    if (!loopWindow_->isVisible()) {
        // Beside the window where the screen has room, else at the screen's
        // right edge, over as little of the pages as it can.
        const QRect screen = AvailableArea(*this);
        const QRect frame = window()->frameGeometry();
        // For example, a screen right edge of 1365, a frame right edge of 1000 and a tool window
        // 400 px wide give min(1001, 966) = 966, and the max then keeps it on the screen.
        const int x = std::min(frame.right() + 1, screen.right() + 1 - loopWindow_->width());
        loopWindow_->move(std::max(x, screen.left()), frame.top());
    }
    loopWindow_->show();
    loopWindow_->raise();
}

// Rebuilds every row from the connection's loop devices, and keeps the selection by poll address.
void MainWindow::ShowLoopDevices() {
    if (context_ == nullptr) {
        return;
    }
    auto* list = control<QTreeWidget>(kLoopDevices);
    // The selection is read before clear() deletes the items.
    const std::int32_t selected = SelectedLoopAddress();
    const std::int32_t connected = context_->params.shared.currentPollAddress();
    const LoopDevices& loop = context_->connection.loopDevices();
    list->clear();
    for (const LoopDevice& device : loop.devices()) {
        auto* item = new QTreeWidgetItem(
            list, {QString::number(device.pollAddress), QString::fromStdString(device.tag),
                   QString::fromStdString(device.LongAddressText()),
                   QString::fromStdString(device.DeviceIdText())});
        item->setData(0, Qt::UserRole, device.pollAddress);
        QStringList marks;
        if (device.pollAddress == connected) {
            QFont bold = item->font(0);
            bold.setBold(true);
            for (int column = 0; column < item->columnCount(); ++column) {
                item->setFont(column, bold);
            }
            // A commissioned device's icon is set below and replaces this one; the bold font
            // stays.
            item->setIcon(0, style()->standardIcon(QStyle::SP_MediaPlay));
            marks << QString::fromUtf8(kConnectedTip);
        }
        if (loop.IsCommissioned(device)) {
            for (int column = 0; column < item->columnCount(); ++column) {
                item->setBackground(column, QColor(QString::fromLatin1(kCommissionedBackground)));
            }
            item->setIcon(0, style()->standardIcon(QStyle::SP_DialogApplyButton));
            marks << QString::fromUtf8(kCommissionedTip);
        }
        for (int column = 0; column < item->columnCount(); ++column) {
            item->setToolTip(column, marks.join(QStringLiteral("；")));
        }
        // If the selected device is no longer listed, nothing is selected and the switch button
        // goes off.
        if (device.pollAddress == selected) {
            list->setCurrentItem(item);
        }
    }
    for (int column = 0; column < list->columnCount(); ++column) {
        list->resizeColumnToContents(column);
    }
    UpdateSwitchButton();
    // The tool window pops up only after a new scan that found devices. The scan count is stored
    // on every redraw, so later redraws after the same scan do not reopen it.
    if (loopWindow_ != nullptr && loop.scans() != loopScansShown_ && !loop.devices().empty()) {
        ShowLoopDevicesWindow();
    }
    loopScansShown_ = loop.scans();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A second close while the threads are being stopped waits for the first.
    if (closing_) {
        // Ignoring the event keeps the window open.
        event->ignore();
        return;
    }
    if (context_ != nullptr) {
        closing_ = true;
        // If either offer gives false, the window stays open; closing_ is cleared so that a later
        // close asks again.
        if (!context_->connection.OfferToApplyPendingChanges() ||
            !context_->connection.OfferToLeaveFixedCurrent()) {
            closing_ = false;
            event->ignore();
            return;
        }
        // The threads are stopped before the close is accepted; the destructor calls Shutdown too.
        context_->connection.Shutdown();
        closing_ = false;
    }
    event->accept();
}

bool MainWindow::ActuatorSupported() const {
    std::lock_guard lock(context_->params.blockMutex);
    // One byte of the gateway block, read under blockMutex; any value above zero counts as
    // supported. It requires a non-null context_.
    return context_->params.blocks.gateway.readUnsigned(gateway_offset::kActuatorSupport, 1) > 0;
}

std::uint32_t MainWindow::WriteRequests() const {
    // Bit g is set while a write of group g is requested.
    return context_->params.shared.writeRequestMask.load();
}

bool MainWindow::IsConnected() const {
    // Any negative poll address means that no device is served.
    return context_ != nullptr && context_->params.shared.currentPollAddress() >= 0;
}

// Derives every control's state from the poll address and the download. For example, with a device
// connected and a batch download started, the search button reads as disconnect, the base apply
// button is off, and the gateway buttons are left as they are.
void MainWindow::UpdateConnectionState() {
    const std::int32_t pollAddress =
        context_ == nullptr ? -1 : context_->params.shared.currentPollAddress();
    const bool connected = pollAddress >= 0;
    // A batch download owns the device too, and the disconnect stops it; but
    // only the worker serves the pages' writes and the actuator controls.
    const bool download = context_ != nullptr && context_->connection.DownloadStarted();
    const bool worker = connected && !download;
    setText(kSearchButton, QString::fromUtf8(connected ? "断开连接" : "搜索地址"));
    setControlEnabled(kConnectButton, !connected);
    baseInfo_->setControlEnabled(kBaseApply, worker);
    // The gateway page keeps the configuration it downloads, for the next gateway.
    if (!download) {
        gateway_->ResetButtons();
    }
    if (connected) {
        // The address list's item index is taken as the poll address itself.
        setCurrentIndex(kAddressList, pollAddress);
    } else {
        // When disconnected, the pending marks and the fixed-current caption mark go away.
        ClearPendingMarks();
        ShowLoopCurrentFixed(false);
    }
    // The short-circuit reads the gateway block only when the worker serves a device of revision 2
    // or higher.
    baseInfo_->ShowActuatorGroup(worker && context_->params.deviceRevision() >= 2 &&
                                 ActuatorSupported());
    UpdateWriteProtect();
    ShowDeviceKind();
    ShowLoopDevices();
}

void MainWindow::ShowDeviceKind() {
    // The gateway's own page means nothing to a HART device that is no
    // gateway; while disconnected it holds what a batch download writes.
    const bool gateway = context_ == nullptr || DeviceIsGateway(context_->params);
    const int tab = tabs_->indexOf(gateway_);
    // The view moves to the first tab before the current tab is disabled.
    if (!gateway && tabs_->currentIndex() == tab) {
        tabs_->setCurrentIndex(0);
    }
    tabs_->setTabEnabled(tab, gateway);
    tabs_->setTabToolTip(
        tab, gateway ? QString() : QString::fromStdString(NotGatewayText(context_->params)));
}

void MainWindow::UpdateWriteProtect() {
    if (context_ == nullptr) {
        return;
    }
    const bool writeProtected = DeviceWriteProtected(context_->params);
    // The log line is written only when protection changes from not shown to shown.
    if (writeProtected && !writeProtect_.shown()) {
        OnLogLine(QString::fromUtf8(kWriteProtectedLog));
    }
    const bool givenBack = writeProtect_.Show(
        writeProtected, [this](std::int32_t group) -> Page& { return PageOfGroup(group); });
    // When Show reports that the controls were given back, the range, PV source and button rules
    // run again, so each control ends in the state those rules give it.
    if (givenBack) {
        ApplyRangeRule();
        gateway_->ApplyPvSourceRule();
        gateway_->ApplyButtonRule();
    }
}

void MainWindow::ApplyRangeRule() {
    // For example, a source index of 1 together with an operation index of 0 disables both range
    // edits; every other pair enables them.
    const bool locked = gateway_->currentIndex(kPvRangeSource) == kRemotePvSource &&
                        gateway_->currentIndex(kPvRemoteOperation) == kRemoteReadOnly;
    config_->setControlEnabled(kConfigUpperRange, !locked);
    config_->setControlEnabled(kConfigLowerRange, !locked);
}

void MainWindow::OnWorkerEvent(std::int32_t argument, std::int32_t code) {
    if (context_ == nullptr) {
        return;
    }
    HandleWorkerEvent(argument, code);
    // The hook runs after the handling, so it sees the updated window.
    if (eventHook_) {
        eventHook_(argument, code);
    }
}

void MainWindow::HandleWorkerEvent(std::int32_t argument, std::int32_t code) {
    // Codes not listed here are ignored.
    switch (code) {
        case EV_GROUP_WRITTEN:
            OnGroupWritten(argument);
            return;
        case EV_STATISTICS:
            OnStatistics();
            return;
        case EV_VALUES_REFRESHED:
            OnValuesRefreshed(argument);
            return;
        case EV_GROUP_READ:
            OnGroupRead(argument);
            // A read group may carry a change of the write protection.
            UpdateWriteProtect();
            return;
        case EV_PROGRESS:
            // The value is clamped to 0..100: 130 shows as 100 and -5 as 0.
            control<QProgressBar>(kProgressBar)->setValue(std::clamp(argument, 0, 100));
            return;
        case EV_FOLLOW_UP_READ:
            OnFollowUpRead(argument);
            return;
        case EV_CONNECTION_READY:
            UpdateConnectionState();
            // The initial read is over: the device's functions are there
            // whichever device variable the page shows.
            if (context_->params.shared.currentPollAddress() >= 0) {
                gateway_->EnableDeviceButtons();
                UpdateWriteProtect();
            }
            return;
        case EV_CONNECTION_ENDED:
            // The connection updates its own state first, so the window then reads the ended
            // state.
            context_->connection.OnConnectionEnded();
            UpdateConnectionState();
            return;
        case EV_POLL_ADDRESS_CHANGED:
            setCurrentIndex(kAddressList, argument);
            process_->ShowPollAddress(argument);
            ShowServedDevice();
            return;
        case EV_LOOP_CURRENT_FIXED:
            // While disconnected the event is dropped, so it marks neither the caption nor the
            // log.
            if (context_->params.shared.currentPollAddress() >= 0) {
                ShowLoopCurrentFixed(argument != 0);
                OnLogLine(QString::fromUtf8(argument != 0 ? kLoopFixedLog : kLoopNormalLog));
            }
            return;
        default:
            return;
    }
}

void MainWindow::OnGroupWritten(std::int32_t group) {
    // The marks are redrawn only when some are already shown.
    if (pendingMarked_) {
        MarkPendingValues();
    }
    if (group == 0) {
        baseInfo_->setControlEnabled(kBaseApply, true);
        ShowServedDevice();
        return;
    }
    if (group == 1) {
        config_->RefreshPvUnitList();
        config_->setControlEnabled(kConfigApply, true);
        return;
    }
    // Groups 2 to 8 need nothing here.
    if (group < kModbusGroup) {
        return;
    }
    // The PV's device variable may have changed its class.
    if (group == kFirstDvGroup) {
        config_->RefreshPvUnitList();
    }
    // Apply writes the Modbus settings and one device variable: the button
    // comes back once both are written.
    if ((WriteRequests() & kGatewayWriteBits) == 0) {
        gateway_->setControlEnabled(kModbusApply, true);
    }
    ApplyRangeRule();
}

void MainWindow::OnGroupRead(std::int32_t group) {
    if (pendingMarked_) {
        MarkPendingValues();
    }
    // After the Modbus settings are read, the device variable list is rebuilt and the rules that
    // depend on those settings run again.
    if (group == kModbusGroup) {
        gateway_->RebuildDeviceVarList();
        ApplyRangeRule();
        gateway_->ApplyPvSourceRule();
        return;
    }
    // Other groups below the device variables need nothing here.
    if (group < kFirstDvGroup) {
        return;
    }
    // While a write of the device variable is pending, apply stays off.
    if (!context_->params.shared.IsWriteRequested(group)) {
        gateway_->RefreshUnitLists(-1);
        gateway_->setControlEnabled(kModbusApply, true);
    }
    // Device variable 0 is the last group of a complete read.
    if (group == kFirstDvGroup) {
        gateway_->EnableDeviceButtons();
        gateway_->setControlEnabled(kModbusApply, true);
        baseInfo_->setControlEnabled(kBaseApply, true);
        config_->setControlEnabled(kConfigApply, true);
    }
}

void MainWindow::OnStatistics() {
    const SharedState& shared = context_->params.shared;
    // Both counters are atomics, loaded without blockMutex.
    process_->setText(kProcessCommandCount,
                      QStringLiteral("通讯次数：%1").arg(shared.commCount.load()));
    process_->setText(kProcessErrorCount,
                      QStringLiteral("错误次数：%1").arg(shared.errorCount.load()));
}

void MainWindow::OnValuesRefreshed(std::int32_t refresh) {
    std::uint64_t unitCode = 0;
    {
        // The unit code is one byte, read under blockMutex and turned into text through the unit
        // enum table after the lock is released.
        std::lock_guard lock(context_->params.blockMutex);
        unitCode = context_->params.blocks.gateway.readUnsigned(gateway_offset::kPvUnit, 1);
    }
    const QString unit =
        QString::fromStdString(EnumToText(static_cast<std::uint32_t>(unitCode), ENUM_UNIT));
    for (const int id : kConfigUnitLabels) {
        // Each label is set only when its text differs, so an unchanged unit is not written again
        // at every refresh.
        if (config_->text(id) != unit) {
            config_->setText(id, unit);
        }
    }
    process_->UpdateTrend(refresh);
}

void MainWindow::OnFollowUpRead(std::int32_t action) {
    // Only the follow-up read of device variable 0's group, and only while the page shows device
    // variable 0.
    if (action == kFirstDvGroup && gateway_->selectedDeviceVar() == 0) {
        gateway_->RefreshUnitLists(-1);
    }
}

void MainWindow::ApplyControlMessage(int group, int controlId, ControlMessage message,
                                     const QString& text) {
    // The target page is chosen by group as in PageOfGroup, so any group above 2 goes to the
    // gateway page.
    Page& page = PageOfGroup(group);
    switch (message) {
        case ControlMessage::SetText:
            page.setText(controlId, text);
            return;
        case ControlMessage::AddString:
            page.addString(controlId, text);
            return;
        case ControlMessage::ResetContent:
            page.resetContent(controlId);
            return;
        case ControlMessage::SelectExact:
            page.selectExact(controlId, text);
            return;
    }
}

std::optional<QString> MainWindow::PageControlText(int group, int controlId) {
    const Page& page = PageOfGroup(group);
    // nullopt tells a control that is not on that page apart from one whose text is empty.
    if (!page.hasControl(controlId)) {
        return std::nullopt;
    }
    return page.text(controlId);
}

void MainWindow::ShowLoopCurrentFixed(bool fixed) {
    // The caption is rebuilt from the template each time, so repeated calls never stack the
    // fixed-current mark.
    QString title = QString::fromUtf8(dialogTemplate().caption) + QString::fromUtf8(kVendorText);
    if (fixed) {
        title += QString::fromUtf8(kLoopFixedTitle);
    }
    setWindowTitle(title);
    config_->ShowLoopCurrentFixed(fixed);
}

// Gives the groups whose values the pages show: device info, PV configuration, the Modbus
// settings, and the device variable selected on the gateway page. A group is left out while a read
// of it is still requested.
std::vector<std::int32_t> MainWindow::ShownGroups() const {
    std::vector<std::int32_t> shown;
    for (const std::int32_t group : {kGroupDeviceInfo, kGroupPvConfig, kModbusGroup,
                                     kFirstDvGroup + gateway_->selectedDeviceVar()}) {
        // A device variable just chosen shows the last one's values until
        // its read is in: they are nobody's changes.
        if (!context_->params.shared.IsReadRequested(group)) {
            shown.push_back(group);
        }
    }
    return shown;
}

// Clears every mark and then marks each pending row of the shown groups; nothing is marked while
// disconnected.
void MainWindow::MarkPendingValues() {
    ClearPendingMarks();
    ParamContext& params = context_->params;
    if (params.shared.currentPollAddress() < 0) {
        return;
    }
    for (const std::int32_t group : ShownGroups()) {
        for (const std::size_t row : PendingRows(params, group)) {
            SetPendingMark(group, static_cast<int>(ParamTable[row].ctrlId), true);
        }
    }
}

// One bit per shown group that has pending rows. For example, changes in group 1 and in device
// variable 2 (group 12) give 0x2 | 0x1000 = 0x1002.
std::uint32_t MainWindow::PendingGroups() {
    std::uint32_t groups = 0;
    for (const std::int32_t group : ShownGroups()) {
        if (!PendingRows(context_->params, group).empty()) {
            groups |= std::uint32_t{1} << group;
        }
    }
    return groups;
}

void MainWindow::MarkTypedChanges() {
    // textEdited and activated fire only on the user's own edits, not on setText or
    // setCurrentIndex, so values filled in by the worker never trigger a redraw of the marks.
    const auto mark = [this] {
        if (IsConnected()) {
            MarkPendingValues();
        }
    };
    // The process page's controls are not connected.
    for (Page* page : {static_cast<Page*>(baseInfo_), static_cast<Page*>(config_),
                       static_cast<Page*>(gateway_)}) {
        for (QLineEdit* edit : page->findChildren<QLineEdit*>()) {
            connect(edit, &QLineEdit::textEdited, this, mark);
        }
        for (QComboBox* list : page->findChildren<QComboBox*>()) {
            connect(list, &QComboBox::activated, this, mark);
        }
    }
}

void MainWindow::ClearPendingMarks() {
    // Does nothing while no mark is shown.
    if (!pendingMarked_) {
        return;
    }
    // Cleared first, because SetPendingMark with false never sets it again.
    pendingMarked_ = false;
    for (const ParamBinding& binding : ParamRows()) {
        // Every binding that has a control, in groups up to kFirstDvGroup, is unmarked whether or
        // not it was marked.
        if (binding.ctrlId != 0 && binding.group <= kFirstDvGroup) {
            SetPendingMark(binding.group, static_cast<int>(binding.ctrlId), false);
        }
    }
}

void MainWindow::SetPendingMark(int group, int controlId, bool pending) {
    Page& page = PageOfGroup(group);
    QWidget* widget = page.control(controlId);
    // A control that is not on the page is skipped silently.
    if (widget == nullptr) {
        return;
    }
    widget->setStyleSheet(pending ? QString::fromUtf8(kPendingStyle) : QString());
    widget->setToolTip(pending ? QString::fromUtf8(kPendingTip) : QString());
    const int tab = tabs_->indexOf(&page);
    // A page that is not a tab gets only the widget's style and tip.
    if (tab < 0) {
        return;
    }
    if (pending) {
        pendingMarked_ = true;
        // The name is trimmed and padded again around the mark: "  网关设置  " becomes "  网关设置 *  ".
        const QString name = QString::fromUtf8(kTabTexts[tab]).trimmed();
        tabs_->setTabText(tab,
                          QStringLiteral("  %1%2  ").arg(name, QString::fromUtf8(kPendingTabMark)));
        return;
    }
    // This restores the plain tab text even while other controls of the page stay marked.
    // MarkPendingValues clears every mark before it marks, so any mark that follows sets the tab
    // mark again.
    tabs_->setTabText(tab, QString::fromUtf8(kTabTexts[tab]));
}

}  // namespace kvx
