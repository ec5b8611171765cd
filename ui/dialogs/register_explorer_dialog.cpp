/*
 * Builds the register explorer window and runs the reading on the GUI thread. Start takes the
 * table, first address and count from the controls, resets columns and readings, and calls
 * ExploreAddresses with Show as its per-row callback. Show appends the row, moves the bar and
 * status, processes pending events so that 停止 and the close box are handled, and returns false
 * once a stop is asked. SetRunning locks the range controls during a run. readings_ keeps the rows
 * for CsvText and ExportCsv, which saves them under a proposed name built from the tag and the
 * local date.
 */
#include "ui/dialogs/register_explorer_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <mutex>

#include "comm/config_file_name.h"
#include "comm/local_time.h"
#include "model/explorer_csv.h"
#include "model/number_text.h"
#include "model/param_context.h"
#include "model/storage_blocks.h"
#include "session/user_prompts.h"
#include "ui/app/app_context.h"
#include "ui/layout/dialog_font.h"
#include "ui/layout/utf8_text.h"

namespace kvx {
namespace {

constexpr int kFontPoints = 10;
constexpr QSize kInitialSize(1100, 520);
constexpr int kDefaultCount = 20;
// The tag's field in the HART block: eight characters.
constexpr std::size_t kTagBytes = 8;

constexpr const char* kTitle = "寄存器浏览";
constexpr const char* kTables[] = {"保持寄存器（功能码3）", "线圈（功能码1）",
                                   "离散输入（功能码2）"};
constexpr const char* kStart = "开始";
constexpr const char* kStop = "停止";
constexpr const char* kExport = "导出CSV…";
constexpr const char* kClose = "关闭";
constexpr const char* kFileName = "寄存器浏览";
constexpr std::string_view kCsvFilter = "CSV文件 (*.csv)|*.csv||";
constexpr const char* kNote =
    "经网关的Modbus测试命令逐个读取仪表的地址；每对寄存器按原始字节读取一次，"
    "再在本机按各种类型和四种字节序解读。灰色的浮点数不可能是测量值。";
constexpr const char* kReading = "正在读取地址 %1 …";
// Indexed by the ExploreEnd value at the end of Start, so their order must follow that
// enumeration's.
constexpr const char* kEnds[] = {"读取完成：%1 个地址", "已停止：%1 个地址",
                                 "网关未应答测试命令，读取中止：%1 个地址"};
constexpr const char* kSaved = "寄存器浏览已保存：";
constexpr const char* kNotSaved = "无法保存文件“%1”：%2";

constexpr const char* kAddressColumn = "地址";
constexpr const char* kBitColumn = "值";
constexpr const char* kRegisterColumns[] = {"十六进制", "无符号16位", "有符号16位", "无符号32位",
                                            "有符号32位"};
// Text colour of a float that cannot be a measurement.
constexpr const char* kDoubtedColour = "#909090";

// Cells are selectable but never editable, on top of the table's own edit triggers being off.
QTableWidgetItem* Cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

QString Number(std::int64_t value) {
    return QString::number(value);
}

// Holds blockMutex while the tag's eight bytes are read from the HART block, then converts them
// from the ANSI code page with the context's codec.
std::string TagOf(ParamContext& params) {
    std::lock_guard lock(params.blockMutex);
    return params.codec.fromAnsi(params.blocks.hart.readText(hart_offset::kTag, kTagBytes));
}

}  // namespace

RegisterExplorerDialog::RegisterExplorerDialog(AppContext& context, QWidget* parent)
    : QDialog(parent),
      context_(context),
      table_(new QComboBox(this)),
      start_(new QSpinBox(this)),
      count_(new QSpinBox(this)),
      startButton_(new QPushButton(QString::fromUtf8(kStart), this)),
      stopButton_(new QPushButton(QString::fromUtf8(kStop), this)),
      exportButton_(new QPushButton(QString::fromUtf8(kExport), this)),
      progress_(new QProgressBar(this)),
      status_(new QLabel(this)),
      rows_(new QTableWidget(0, 0, this)) {
    setWindowTitle(QString::fromUtf8(kTitle));
    setFont(DialogFont(kFontPoints));
    resize(kInitialSize);
    for (const char* table : kTables) {
        table_->addItem(QString::fromUtf8(table));
    }
    // The spin boxes only bound each value on its own; Start clamps the count so that first plus
    // count never passes the last address.
    start_->setRange(0, static_cast<int>(kModbusAddressCount) - 1);
    count_->setRange(1, static_cast<int>(kModbusAddressCount));
    count_->setValue(kDefaultCount);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    auto* note = new QLabel(QString::fromUtf8(kNote), this);
    note->setWordWrap(true);

    auto* range = new QHBoxLayout;
    range->addWidget(table_);
    range->addWidget(new QLabel(QStringLiteral("起始地址"), this));
    range->addWidget(start_);
    range->addWidget(new QLabel(QStringLiteral("数量"), this));
    range->addWidget(count_);
    range->addWidget(startButton_);
    range->addWidget(stopButton_);
    range->addStretch();

    rows_->verticalHeader()->hide();
    rows_->setSelectionBehavior(QAbstractItemView::SelectRows);
    rows_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The holding-register columns stand before any run.
    SetUpColumns(ModbusReadTable::HoldingRegisters);

    auto* close = new QPushButton(QString::fromUtf8(kClose), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(progress_, 1);
    buttons->addWidget(status_, 1);
    buttons->addWidget(exportButton_);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addLayout(range);
    layout->addWidget(rows_, 1);
    layout->addLayout(buttons);

    connect(startButton_, &QPushButton::clicked, this, [this] { Start(); });
    connect(stopButton_, &QPushButton::clicked, this, [this] { Stop(); });
    connect(exportButton_, &QPushButton::clicked, this, [this] { ExportCsv(); });
    connect(close, &QPushButton::clicked, this, &RegisterExplorerDialog::reject);
    // Everything but 停止 is on; export stays off until readings exist.
    SetRunning(false);
}

// The combo index follows kTables' order; any other index falls back to holding registers.
ModbusReadTable RegisterExplorerDialog::ChosenTable() const {
    switch (table_->currentIndex()) {
        case 1:
            return ModbusReadTable::Coils;
        case 2:
            return ModbusReadTable::DiscreteInputs;
        default:
            return ModbusReadTable::HoldingRegisters;
    }
}

void RegisterExplorerDialog::SetUpColumns(ModbusReadTable table) {
    shownTable_ = table;
    QStringList columns = {QString::fromUtf8(kAddressColumn)};
    // Coils and discrete inputs get one bit column; holding registers get five integer columns and
    // one float column per byte order, so the float columns start at index 6, where Show writes
    // them.
    if (table != ModbusReadTable::HoldingRegisters) {
        columns << QString::fromUtf8(kBitColumn);
    } else {
        for (const char* column : kRegisterColumns) {
            columns << QString::fromUtf8(column);
        }
        const auto types = ModbusDataTypes();
        for (std::uint8_t format = 0; format < kFloatOrderCount; ++format) {
            columns << FromUtf8(ByteOrderLabel(types[kFirstFloatDataType + format]));
        }
    }
    rows_->clear();
    rows_->setRowCount(0);
    rows_->setColumnCount(static_cast<int>(columns.size()));
    rows_->setHorizontalHeaderLabels(columns);
    rows_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

void RegisterExplorerDialog::SetRunning(bool running) {
    running_ = running;
    for (QWidget* control : {static_cast<QWidget*>(table_), static_cast<QWidget*>(start_),
                             static_cast<QWidget*>(count_), static_cast<QWidget*>(startButton_),
                             static_cast<QWidget*>(exportButton_)}) {
        control->setEnabled(!running);
    }
    // Set again after the loop: export needs an idle dialog and at least one reading.
    exportButton_->setEnabled(!running && !readings_.empty());
    stopButton_->setEnabled(running);
}

ExploreEnd RegisterExplorerDialog::Start() {
    // Start is public and Show processes events, so a second call during a run is refused rather
    // than nested.
    if (running_) {
        return ExploreEnd::Stopped;
    }
    const ModbusReadTable table = ChosenTable();
    const auto first = static_cast<std::uint16_t>(start_->value());
    // Worked example: first = kModbusAddressCount − 3 with 20 asked gives total 3, ending at the
    // last address. Since first is at most kModbusAddressCount − 1 and the count at least 1, total
    // is never 0, which Show's percent relies on.
    const auto total = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(count_->value(), kModbusAddressCount - first));
    SetUpColumns(table);
    readings_.clear();
    stopRequested_ = false;
    progress_->setValue(0);
    status_->setText(QString::fromUtf8(kReading).arg(first));
    SetRunning(true);
    // Show is the per-row callback; its result carries a stop request back into the reading.
    const ExploreEnd end =
        ExploreAddresses(context_.params, table, first, total,
                         [this, total](const AddressReading& row) { return Show(row, total); });
    SetRunning(false);
    // %1 counts the rows shown, which after a stop or a gateway failure is fewer than total.
    status_->setText(QString::fromUtf8(kEnds[static_cast<int>(end)])
                         .arg(static_cast<qsizetype>(readings_.size())));
    // A close asked during the run was deferred by reject; it happens here, after the status shows
    // how the reading ended.
    if (closeWhenStopped_) {
        QDialog::reject();
    }
    return end;
}

// One row into the table; the window stays alive between tests, so that
// "停止" can be pressed.
bool RegisterExplorerDialog::Show(const AddressReading& row, std::uint32_t total) {
    // Rows are kept in the order shown, so CsvText writes the same rows.
    readings_.push_back(row);
    const int line = rows_->rowCount();
    rows_->insertRow(line);
    rows_->setItem(line, 0, Cell(Number(row.address)));
    // A row without a reading puts its outcome text in column 1, spanned over every further column
    // when there are any.
    if (row.outcome != AddressOutcome::Read) {
        rows_->setItem(line, 1, Cell(FromUtf8(AddressOutcomeText(row))));
        if (rows_->columnCount() > 2) {
            rows_->setSpan(line, 1, 1, rows_->columnCount() - 1);
        }
    } else if (shownTable_ != ModbusReadTable::HoldingRegisters) {
        rows_->setItem(line, 1, Cell(row.bit ? QStringLiteral("1") : QStringLiteral("0")));
    } else {
        rows_->setItem(line, 1, Cell(FromUtf8(RegisterHexText(row.word.unsigned16))));
        rows_->setItem(line, 2, Cell(Number(row.word.unsigned16)));
        rows_->setItem(line, 3, Cell(Number(row.word.signed16)));
        // Only a pair reading fills the 32-bit and float columns; without one they stay empty.
        if (row.pair) {
            rows_->setItem(line, 4, Cell(Number(row.pair->unsigned32)));
            rows_->setItem(line, 5, Cell(Number(row.pair->signed32)));
            int column = 6;
            for (const FloatReading& reading : row.pair->floats) {
                QTableWidgetItem* item = Cell(FromUtf8(ShownNumber(reading.value)));
                // Greyed floats get a tooltip naming why they cannot be a measurement.
                if (!reading.canBeMeasurement()) {
                    item->setForeground(QColor(QString::fromUtf8(kDoubtedColour)));
                    item->setToolTip(FromUtf8(FloatDoubtName(reading.doubt)));
                }
                rows_->setItem(line, column++, item);
            }
        }
    }
    rows_->scrollToBottom();
    // Worked example: 7 rows of a total of 20 give 7 × 100 / 20 = 35 percent.
    progress_->setValue(static_cast<int>(readings_.size() * 100 / total));
    status_->setText(QString::fromUtf8(kReading).arg(row.address));
    // Lets 停止, the close box and redraws run between tests; a stop then ends the reading through
    // the false returned after this row.
    QApplication::processEvents();
    return !stopRequested_;
}

std::string RegisterExplorerDialog::CsvText() const {
    // The file follows shownTable_, the table of the last run, not the combo's present choice.
    std::string text = ExplorerCsvHeader(shownTable_);
    for (const AddressReading& row : readings_) {
        text += ExplorerCsvLine(row, shownTable_);
    }
    return text;
}

bool RegisterExplorerDialog::ExportCsv() {
    // Nothing is offered during a run or before any row was read.
    if (running_ || readings_.empty()) {
        return false;
    }
    const std::optional<std::string> path = context_.prompts.AskSaveFileName(
        ProposedFileName({kFileName, TagOf(context_.params), LocalDate()}), std::string(kCsvFilter),
        "csv");
    if (!path) {
        return false;
    }
    QFile file(QString::fromStdString(*path));
    const std::string text = CsvText();
    // A short write counts as a failure just as a failed open does; the error names the path and
    // the file's error string.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size())) {
        context_.prompts.ShowError(QString::fromUtf8(kNotSaved)
                                       .arg(QString::fromStdString(*path), file.errorString())
                                       .toStdString());
        return false;
    }
    // Only a complete write is logged.
    context_.params.shared.LogLine(kSaved + *path);
    return true;
}

void RegisterExplorerDialog::reject() {
    // While the reading runs, closing only asks for a stop; Start closes the dialog once
    // ExploreAddresses has returned.
    if (running_) {
        // The test that runs ends first; the dialog closes after it.
        stopRequested_ = true;
        closeWhenStopped_ = true;
        return;
    }
    QDialog::reject();
}

}  // namespace kvx
