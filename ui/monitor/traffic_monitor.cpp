/*
 * Shows logged frames in a non-modal table. Refresh takes the frames newer than lastSequence_ from
 * the FrameLog, decodes each once into a MonitorRow, and appends them to MonitorRows, a bounded
 * deque model that drops its oldest rows. MonitorFilter sits between that model and the QTableView
 * and hides rows by command and by failure, so a view index must be mapped to a source row before
 * a row is read. A timer drives Refresh only while the dialog is shown. Pausing makes Refresh
 * return early, clearing skips past what the log holds, and opening a trace replaces the rows and
 * pauses.
 */
#include "ui/monitor/traffic_monitor.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <sstream>

#include "comm/file_replace.h"
#include "comm/file_system.h"
#include "comm/local_time.h"
#include "session/user_prompts.h"
#include "ui/layout/screen_fit.h"

namespace kvx {
namespace {

constexpr const char* kTitle = "通讯监视";
// A poll cycle takes about a second at 1200 baud; repainting the rows and
// their scroll bar is most of the monitor's cost, so it comes every two.
constexpr int kRefreshMs = 2000;
// Passed unchanged to both the save and the open file prompts.
constexpr std::string_view kTraceFilter = "通讯记录 (*.trace *.txt)|*.trace;*.txt||";

// Values double as column indices; their order must match kHeaders and the switch in
// MonitorRows::Text.
enum Column { kTime, kDirection, kAddress, kCommand, kBytes, kResponse, kStatus, kData, kFailure };
constexpr std::array<const char*, 9> kHeaders = {"时间(ms)", "方向",     "地址", "命令", "字节数",
                                                 "响应码",   "设备状态", "数据", "失败"};

constexpr std::uint8_t kTraceRevision = 2;

const QColor kFailedColour(255, 205, 205);
const QColor kRefusedColour(255, 232, 170);

// Copies the bytes into the row, so it stays valid after the span's source is gone, and decodes
// the frame here once so repaints only read stored strings.
MonitorRow RowOf(std::uint64_t timeMs, FrameDirection direction, FrameFailure failure,
                 std::uint8_t revision, std::span<const std::uint8_t> bytes) {
    return {timeMs,
            direction,
            failure,
            revision,
            std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
            DescribeFrame(direction, failure, bytes, revision)};
}

// Empty when the frame has no command; otherwise the number, followed by a space and the name when
// one is known, so a nameless command 3 reads "3".
QString CommandText(const FrameDescription& d) {
    if (!d.command) {
        return {};
    }
    return QString::number(*d.command) +
           (d.commandName.empty() ? QString() : " " + QString::fromStdString(d.commandName));
}

}  // namespace

// The kept rows, oldest first, bounded.
class MonitorRows : public QAbstractTableModel {
  public:
    explicit MonitorRows(QObject* parent) : QAbstractTableModel(parent) {}

    // A flat table: any valid parent has no children.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(kHeaders.size());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
            section >= static_cast<int>(kHeaders.size())) {
            return {};
        }
        return QString::fromUtf8(kHeaders[static_cast<std::size_t>(section)]);
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) {
            return {};
        }
        const MonitorRow& row = rows_[static_cast<std::size_t>(index.row())];
        if (role == Qt::BackgroundRole) {
            // kFailedColour wins over kRefusedColour; other rows keep the view's default
            // background.
            if (row.failure != FrameFailure::None) {
                return kFailedColour;
            }
            return row.description.refused ? QVariant(kRefusedColour) : QVariant();
        }
        // A cut cell shows whole as its tooltip.
        return role == Qt::DisplayRole || role == Qt::ToolTipRole ? Text(row, index.column())
                                                                  : QVariant();
    }

    void Append(std::vector<MonitorRow> rows) {
        // An empty batch returns before any notification, since an insert range whose last row
        // precedes its first is not allowed.
        if (rows.empty()) {
            return;
        }
        // Old rows go first, at most all of them, and what the batch alone overflows is cut from
        // its front: with capacity C, C rows kept and 2C+5 arriving, dropped is C and skip is C+5,
        // leaving the newest C.
        const std::size_t excess =
            rows_.size() + rows.size() > kCapacity ? rows_.size() + rows.size() - kCapacity : 0;
        const std::size_t dropped = std::min(excess, rows_.size());
        if (dropped > 0) {
            beginRemoveRows({}, 0, static_cast<int>(dropped) - 1);
            rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(dropped));
            endRemoveRows();
        }
        // More new rows than the bound: only the newest fit.
        const std::size_t skip = rows.size() > kCapacity ? rows.size() - kCapacity : 0;
        const int first = static_cast<int>(rows_.size());
        // The insert starts after the rows that survived, so the view's indices match the deque's.
        beginInsertRows({}, first, first + static_cast<int>(rows.size() - skip) - 1);
        std::move(rows.begin() + static_cast<std::ptrdiff_t>(skip), rows.end(),
                  std::back_inserter(rows_));
        endInsertRows();
    }
    void Clear() {
        // A reset rather than a removal, as every row goes at once.
        beginResetModel();
        rows_.clear();
        endResetModel();
    }
    // Takes a source row; a view row must first go through the filter's mapToSource.
    const MonitorRow& at(int row) const { return rows_[static_cast<std::size_t>(row)]; }
    const std::deque<MonitorRow>& all() const { return rows_; }

    // Shared by display, tooltips and copying, so the clipboard holds the same text the cells
    // show.
    static QString Text(const MonitorRow& row, int column) {
        const FrameDescription& d = row.description;
        switch (column) {
            case kTime:
                return QString::number(row.timeMs);
            case kDirection:
                return row.direction == FrameDirection::Request ? "→ 请求" : "← 回复";
            case kAddress:
                return QString::fromStdString(d.address);
            case kCommand:
                return CommandText(d);
            case kBytes:
                return QString::number(row.bytes.size());
            case kResponse:
                return QString::fromStdString(d.response);
            case kStatus:
                return QString::fromStdString(d.deviceStatus);
            case kData:
                return QString::fromStdString(d.data);
            case kFailure:
                return QString::fromStdString(d.failure);
            default:
                return {};
        }
    }

  private:
    // Bounded by the same number as the frame log's default capacity.
    static constexpr std::size_t kCapacity = FrameLog::kDefaultCapacity;
    std::deque<MonitorRow> rows_;
};

// The command and failures-only filters.
class MonitorFilter : public QSortFilterProxyModel {
  public:
    explicit MonitorFilter(QObject* parent) : QSortFilterProxyModel(parent) {}

    // Sets both filters together; invalidateFilter then runs filterAcceptsRow again over every
    // source row.
    void Set(std::optional<int> command, bool failuresOnly) {
        command_ = command;
        failuresOnly_ = failuresOnly;
        invalidateFilter();
    }

  protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& /*parent*/) const override {
        // The cast holds because the monitor's constructor makes a MonitorRows the source model.
        const MonitorRow& row = static_cast<const MonitorRows*>(sourceModel())->at(sourceRow);
        // Failures-only keeps refused frames as well as failed ones.
        if (failuresOnly_ && row.failure == FrameFailure::None && !row.description.refused) {
            return false;
        }
        // With a command set, a frame that has no command never passes.
        return !command_ || (row.description.command && *row.description.command == *command_);
    }

  private:
    std::optional<int> command_;
    bool failuresOnly_ = false;
};

// Every widget and model gets this dialog as Qt parent, which deletes them with it.
TrafficMonitor::TrafficMonitor(FrameLog& log, UserPrompts& prompts, MonitorHost host,
                               QWidget* parent)
    : QDialog(parent),
      log_(log),
      prompts_(prompts),
      host_(std::move(host)),
      rows_(new MonitorRows(this)),
      filter_(new MonitorFilter(this)),
      table_(new QTableView(this)),
      commandEdit_(new QLineEdit(this)),
      failuresOnly_(new QCheckBox(QString::fromUtf8("只显示失败"), this)),
      pauseButton_(new QPushButton(QString::fromUtf8("暂停"), this)),
      summary_(new QLabel(this)),
      timer_(new QTimer(this)) {
    setWindowTitle(QString::fromUtf8(kTitle));
    setModal(false);
    // Data flows from rows_ through filter_ to table_, so the view's indices are filter indices.
    filter_->setSourceModel(rows_);
    table_->setModel(filter_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    // Rows of one height: a new row lays out nothing above it.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Each row is the font's height plus four pixels.
    table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    table_->setWordWrap(false);
    // Long cells are cut, not shortened with an ellipsis: eliding shapes
    // every cut text again at each repaint, the monitor's main cost.
    table_->setTextElideMode(Qt::ElideNone);
    SetColumnWidths();

    commandEdit_->setPlaceholderText(QString::fromUtf8("全部"));
    // Wide enough for eight zeros, ample for a number up to 255.
    commandEdit_->setMaximumWidth(fontMetrics().horizontalAdvance("00000000"));
    pauseButton_->setCheckable(true);
    auto* clear = new QPushButton(QString::fromUtf8("清除"), this);
    auto* copy = new QPushButton(QString::fromUtf8("复制"), this);
    auto* save = new QPushButton(QString::fromUtf8("保存…"), this);
    auto* open = new QPushButton(QString::fromUtf8("打开…"), this);

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QString::fromUtf8("命令"), this));
    bar->addWidget(commandEdit_);
    bar->addWidget(failuresOnly_);
    bar->addStretch();
    for (QPushButton* button : {pauseButton_, clear, copy, save, open}) {
        // The monitor has no default action: Enter in the command box only
        // filters, and never pauses or clears.
        button->setAutoDefault(false);
        bar->addWidget(button);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(table_);
    layout->addWidget(summary_);
    // Asks for 170 digit widths by 22 lines and passes that through WithinScreen with the screen's
    // available area.
    resize(
        WithinScreen(QSize(fontMetrics().horizontalAdvance('0') * 170, fontMetrics().height() * 22),
                     AvailableArea(*this).size()));

    connect(commandEdit_, &QLineEdit::textChanged, this, &TrafficMonitor::SetCommandFilter);
    connect(failuresOnly_, &QCheckBox::toggled, this, &TrafficMonitor::SetFailuresOnly);
    connect(pauseButton_, &QPushButton::toggled, this, &TrafficMonitor::SetPaused);
    connect(clear, &QPushButton::clicked, this, &TrafficMonitor::Clear);
    connect(copy, &QPushButton::clicked, this, &TrafficMonitor::CopySelection);
    connect(save, &QPushButton::clicked, this, &TrafficMonitor::OnSave);
    connect(open, &QPushButton::clicked, this, &TrafficMonitor::OnOpen);
    auto* copyKey = new QShortcut(QKeySequence::Copy, table_);
    connect(copyKey, &QShortcut::activated, this, &TrafficMonitor::CopySelection);
    // The timer is started only in showEvent, so a monitor never shown polls nothing.
    connect(timer_, &QTimer::timeout, this, &TrafficMonitor::Refresh);
    timer_->setInterval(kRefreshMs);
    UpdateSummary();
}

TrafficMonitor::~TrafficMonitor() = default;

// In characters of the table's font; the data take the room left.
void TrafficMonitor::SetColumnWidths() {
    // Example: the command column gets 34 widths of '0'; the 0 marks the data column, which
    // stretches over the remaining room.
    constexpr std::array<int, kHeaders.size()> kWidths = {10, 7, 15, 34, 6, 20, 14, 0, 12};
    QHeaderView* header = table_->horizontalHeader();
    const int character = table_->fontMetrics().horizontalAdvance('0');
    for (int column = 0; column < static_cast<int>(kWidths.size()); ++column) {
        const int width = kWidths[static_cast<std::size_t>(column)];
        if (width == 0) {
            header->setSectionResizeMode(column, QHeaderView::Stretch);
            continue;
        }
        header->resizeSection(column, width * character);
    }
}

void TrafficMonitor::showEvent(QShowEvent* event) {
    // Refresh comes before the timer starts, so rows appear at once instead of two seconds later.
    Refresh();
    timer_->start();
    QDialog::showEvent(event);
    // The rows take the keys (copy), and no text cursor blinks meanwhile.
    table_->setFocus();
}

// Closed, it costs nothing: the log keeps the frames for the next look.
void TrafficMonitor::hideEvent(QHideEvent* event) {
    timer_->stop();
    QDialog::hideEvent(event);
}

void TrafficMonitor::Refresh() {
    // While paused lastSequence_ stays put, so unpausing takes the frames logged meanwhile, as far
    // as the log still returns them, in one batch.
    if (paused_) {
        return;
    }
    const std::vector<LoggedFrame> frames = log_.FramesAfter(lastSequence_);
    if (frames.empty()) {
        return;
    }
    lastSequence_ = frames.back().sequence;
    // The first frame ever taken fixes the origin; Clear keeps it, so times keep counting from
    // there.
    if (!originMs_) {
        originMs_ = frames.front().timeMs;
    }
    std::vector<MonitorRow> rows;
    rows.reserve(frames.size());
    for (const LoggedFrame& frame : frames) {
        // std::min clamps a frame older than the origin to 0 instead of wrapping the unsigned
        // difference: origin 5000 and frame 4990 give 0, not nearly 2^64.
        rows.push_back(RowOf(frame.timeMs - std::min(frame.timeMs, *originMs_), frame.direction,
                             frame.failure, frame.deviceRevision, frame.view()));
    }
    // Checked before appending: a view scrolled to its end follows new rows, one scrolled up stays
    // where the user left it.
    const bool atBottom =
        table_->verticalScrollBar() == nullptr ||
        table_->verticalScrollBar()->value() == table_->verticalScrollBar()->maximum();
    rows_->Append(std::move(rows));
    if (atBottom) {
        table_->scrollToBottom();
    }
    UpdateSummary();
}

// Copies every row the filter shows, mapping each view row to its source row.
std::vector<MonitorRow> TrafficMonitor::ShownRows() const {
    std::vector<MonitorRow> shown;
    for (int row = 0; row < filter_->rowCount(); ++row) {
        shown.push_back(rows_->at(filter_->mapToSource(filter_->index(row, 0)).row()));
    }
    return shown;
}

std::size_t TrafficMonitor::rowCount() const {
    return rows_->all().size();
}

void TrafficMonitor::SetCommandFilter(const QString& text) {
    bool ok = false;
    // Surrounding blanks are trimmed; empty, non-numeric or out-of-range text such as "300" clears
    // the command filter, while " 3 " keeps only command 3.
    const int command = text.trimmed().toInt(&ok);
    // Reads the check box, so the failures-only filter survives a change of command.
    filter_->Set(ok && command >= 0 && command <= 255 ? std::optional(command) : std::nullopt,
                 failuresOnly_->isChecked());
    UpdateSummary();
}

void TrafficMonitor::SetFailuresOnly(bool on) {
    // setChecked emits toggled, which re-enters this slot with matching state, so the refilter
    // happens once whether the call came from code or from the box.
    if (failuresOnly_->isChecked() != on) {
        failuresOnly_->setChecked(on);
        return;
    }
    SetCommandFilter(commandEdit_->text());
}

void TrafficMonitor::SetPaused(bool paused) {
    // Same round trip as SetFailuresOnly, keeping the button and paused_ in step.
    if (pauseButton_->isChecked() != paused) {
        pauseButton_->setChecked(paused);
        return;
    }
    paused_ = paused;
    pauseButton_->setText(QString::fromUtf8(paused ? "继续" : "暂停"));
    // On resume this catches up at once; on pause Refresh returns immediately.
    Refresh();
}

void TrafficMonitor::Clear() {
    rows_->Clear();
    // Skips everything the log already holds, so cleared frames do not come back on the next
    // Refresh.
    lastSequence_ = log_.lastSequence();
    UpdateSummary();
}

void TrafficMonitor::CopySelection() {
    QString text;
    // Selected view rows are mapped to source rows; each becomes a tab-separated line ending in a
    // newline, and an empty selection leaves empty text on the clipboard.
    const QModelIndexList selected = table_->selectionModel()->selectedRows();
    for (const QModelIndex& index : selected) {
        const MonitorRow& row = rows_->at(filter_->mapToSource(index).row());
        QStringList cells;
        for (int column = 0; column < static_cast<int>(kHeaders.size()); ++column) {
            cells << MonitorRows::Text(row, column);
        }
        text += cells.join('\t') + '\n';
    }
    QApplication::clipboard()->setText(text);
}

bool TrafficMonitor::SaveTrace(const std::string& path, std::string& error) const {
    // Writes every kept row, including those the filters hide, with times counted from the first
    // kept row.
    const std::deque<MonitorRow>& rows = rows_->all();
    std::string text =
        TraceHeader(host_.portName ? host_.portName() : std::string(), LocalDateTime());
    const std::uint64_t start = rows.empty() ? 0 : rows.front().timeMs;
    for (const MonitorRow& row : rows) {
        text += TraceLine(row.timeMs - start, row.direction, row.failure, row.bytes,
                          row.deviceRevision);
    }
    SystemFileSystem files;
    const ReplaceResult written = ReplaceFileSafely(
        files, path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    // Any status other than Replaced is a failure; a failure without its own message gets a
    // generic one.
    if (written.status != ReplaceStatus::Replaced) {
        error = written.error.empty() ? "无法写入" : written.error;
        return false;
    }
    return true;
}

bool TrafficMonitor::OpenTrace(const std::string& path, std::string& error) {
    // By its UTF-8 name: a plain string is the ANSI code page's on Windows.
    std::ifstream file(std::filesystem::path(std::u8string(path.begin(), path.end())),
                       std::ios::binary);
    if (!file) {
        error = "无法打开";
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    const std::optional<std::vector<TraceFrame>> frames = ParseTrace(text.str(), error);
    // A refusal returns before anything shown changes.
    if (!frames) {
        return false;
    }
    // Pausing first keeps the timer's Refresh from appending live frames among the trace's rows;
    // trace times are shown as stored.
    SetPaused(true);
    rows_->Clear();
    std::vector<MonitorRow> rows;
    for (const TraceFrame& frame : *frames) {
        // A trace does not carry the device revision: the gateway's own
        // commands are named as revision 2 numbers them.
        rows.push_back(
            RowOf(frame.timeMs, frame.direction, frame.failure, kTraceRevision, frame.bytes));
    }
    // Append's bound applies: a trace longer than the capacity shows only its newest frames.
    rows_->Append(std::move(rows));
    UpdateSummary();
    return true;
}

void TrafficMonitor::OnSave() {
    const std::optional<std::string> path = prompts_.AskSaveFileName(
        host_.traceName ? host_.traceName() : std::string(), std::string(kTraceFilter), "trace");
    if (!path) {
        return;
    }
    std::string error;
    if (!SaveTrace(*path, error)) {
        prompts_.ShowError("通讯记录未保存：" + *path + "（" + error + "）");
        return;
    }
    // The log line is sent only when the host provides logLine.
    if (host_.logLine) {
        host_.logLine("通讯记录已保存：" + *path);
    }
}

void TrafficMonitor::OnOpen() {
    const std::optional<std::string> path =
        prompts_.AskOpenFileName(std::string(kTraceFilter), "trace");
    std::string error;
    // Nothing happens when the prompt is cancelled; a failed read leaves the rows as they were.
    if (path && !OpenTrace(*path, error)) {
        prompts_.ShowError("无法读取通讯记录：" + *path + "（" + error + "）");
    }
}

void TrafficMonitor::UpdateSummary() {
    // Shows the filtered count over the kept count, plus a marker while paused.
    summary_->setText(QString::fromUtf8("显示 %1 / %2 帧%3")
                          .arg(filter_->rowCount())
                          .arg(rows_->rowCount())
                          .arg(paused_ ? QString::fromUtf8("（已暂停）") : QString()));
}

}  // namespace kvx
