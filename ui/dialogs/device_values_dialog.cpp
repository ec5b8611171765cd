/*
 * Shows, before a configuration file is downloaded to a device, each per-device parameter three
 * ways: the value in the file, the value the device holds now, and an editable value to write.
 * Every edit reruns Check. Check stores the typed values into a copy of the file's blocks to find
 * a refusal, marks the refused line, disables Download, and recomputes the tag warning. The
 * technician leaves by Download, whose choice carries the typed values, by changing the file,
 * whose choice carries none, or by cancelling, which gives an empty choice. Table lines follow
 * PerDeviceRows, and TypedValues relies on that same order to map lines back to parameter rows.
 */
#include "ui/dialogs/device_values_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <optional>
#include <span>

#include "model/device_date.h"
#include "model/param_keys.h"
#include "model/param_storage.h"
#include "model/param_table.h"
#include "model/param_value.h"
#include "ui/layout/dialog_font.h"
#include "ui/layout/utf8_text.h"
#include "ui/report/configuration_source.h"

namespace kvx {
namespace {

constexpr int kFontPoints = 10;
constexpr int kRowPadding = 8;
constexpr QSize kInitialSize(760, 470);

// Table column indexes; kColumnCount also sizes kColumns and the table.
enum Column { kParameter, kFileValue, kDeviceValue, kWrittenValue, kColumnCount };

constexpr const char* kTitle = "下载到当前设备";
constexpr const char* kColumns[kColumnCount] = {"参数", "文件中的值", "设备当前值", "写入的值"};
constexpr const char* kNote =
    "配置文件中的全部参数将写入设备，每项写入后回读确认。下列各项是每台设备自己的值，"
    "可在“写入的值”一栏修改；轮询地址默认保持设备当前的地址。";
constexpr const char* kOtherFile = "更换文件…";
constexpr const char* kDownload = "下载";
constexpr const char* kCancel = "取消";
constexpr const char* kDatePrefix = "日期：";

constexpr const char* kWarningStyle = "color: #a05000;";
constexpr const char* kRefusalStyle = "color: #b00000;";
constexpr const char* kRefusedBackground = "#ffd0d0";

// Without ItemIsEditable these cells cannot be edited, so of the four columns only the written
// value takes input.
QTableWidgetItem* FixedCell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

// The value a row keeps in the blocks, as its control shows it.
QString ShownValue(std::size_t row, const StorageBlocks& blocks, const AnsiCodec& codec) {
    // row indexes ParamTable, not a table line. A value the blocks do not hold shows as an empty
    // string.
    const ParamBinding& binding = ParamTable[row];
    const std::optional<ParamValue> value = ValueFromBlock(binding, blocks, codec);
    return value ? QString::fromStdString(FormatValue(binding, *value)) : QString();
}

QString RowLabel(std::size_t row) {
    const ParamBinding& binding = ParamTable[row];
    const QString label = FromUtf8(ParamLabel(binding));
    return DatePartOf(binding) ? QString::fromUtf8(kDatePrefix) + label : label;
}

// A file from another gateway would move this one to that one's address.
bool KeepsDevicesOwn(std::size_t row) {
    // Only the poll address row; its written value starts from the device's value rather than the
    // file's.
    return ParamKey(row) == "poll_address";
}

// Plain text, so values from a file or device are never rendered as rich text; with no style the
// label keeps the default colour.
QLabel* NoteLabel(QWidget& parent, const char* style = nullptr) {
    auto* label = new QLabel(&parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (style != nullptr) {
        label->setStyleSheet(QString::fromUtf8(style));
    }
    return label;
}

}  // namespace

DeviceValuesDialog::DeviceValuesDialog(const DeviceValuesInput& input, const AnsiCodec& codec,
                                       QWidget* parent)
    : QDialog(parent),
      input_(input),
      codec_(codec),
      table_(new QTableWidget(0, kColumnCount, this)),
      warning_(NoteLabel(*this, kWarningStyle)),
      refusal_(NoteLabel(*this, kRefusalStyle)),
      otherFile_(new QPushButton(QString::fromUtf8(kOtherFile), this)),
      download_(new QPushButton(QString::fromUtf8(kDownload), this)) {
    setWindowTitle(QString::fromUtf8(kTitle));
    setFont(DialogFont(kFontPoints));
    resize(kInitialSize);

    // The label shows only the file name; the full path is in the tooltip.
    QLabel* source = NoteLabel(*this);
    source->setText(QStringLiteral("配置文件：%1").arg(FromUtf8(FileNameOf(input.filePath))));
    source->setToolTip(QString::fromStdString(input.filePath));
    QLabel* target = NoteLabel(*this);
    target->setText(QStringLiteral("写入设备：%1").arg(QString::fromStdString(input.deviceLabel)));
    QLabel* note = NoteLabel(*this);
    note->setText(QString::fromUtf8(kNote));

    QStringList columns;
    for (const char* column : kColumns) {
        columns << QString::fromUtf8(column);
    }
    table_->setHorizontalHeaderLabels(columns);
    table_->verticalHeader()->hide();
    // Row height comes from the dialog font's metrics plus kRowPadding.
    table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + kRowPadding);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Every trigger starts editing, but only items that carry ItemIsEditable respond.
    table_->setEditTriggers(QAbstractItemView::AllEditTriggers);
    table_->horizontalHeader()->setSectionResizeMode(kParameter, QHeaderView::ResizeToContents);
    for (const int column : {kFileValue, kDeviceValue, kWrittenValue}) {
        table_->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Stretch);
    }
    // Filled before itemChanged is connected; FillTable also blocks the table's signals.
    FillTable();

    auto* cancel = new QPushButton(QString::fromUtf8(kCancel), this);
    download_->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(otherFile_);
    buttons->addStretch();
    buttons->addWidget(download_);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(source);
    layout->addWidget(target);
    layout->addWidget(note);
    layout->addWidget(table_);
    layout->addWidget(warning_);
    layout->addWidget(refusal_);
    layout->addLayout(buttons);

    // Each edit reruns Check. Check blocks the table's signals while it recolours cells, so its
    // own setBackground calls do not re-enter it.
    connect(table_, &QTableWidget::itemChanged, this, [this] { Check(); });
    // Both buttons accept the dialog; action_ tells choice() which one did.
    connect(otherFile_, &QPushButton::clicked, this, [this] {
        action_ = DeviceValuesChoice::Action::ChooseFile;
        accept();
    });
    connect(download_, &QPushButton::clicked, this, [this] {
        action_ = DeviceValuesChoice::Action::Download;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Run once before any edit, so a refused file value or a copied tag shows as soon as the
    // dialog opens.
    Check();
    // The tag is what a technician types for each gateway: typing goes there.
    table_->setCurrentCell(0, kWrittenValue);
    table_->setFocus();
}

// Returns an empty choice when the dialog was cancelled or closed.
DeviceValuesChoice DeviceValuesDialog::Run(const DeviceValuesInput& input, const AnsiCodec& codec,
                                           QWidget* parent) {
    DeviceValuesDialog dialog(input, codec, parent);
    dialog.exec();
    return dialog.choice();
}

void DeviceValuesDialog::FillTable() {
    const QSignalBlocker quiet(table_);
    for (const std::size_t row : PerDeviceRows()) {
        // Each line is appended, so a line's index equals its position in PerDeviceRows.
        const int line = table_->rowCount();
        table_->insertRow(line);
        const QString fileValue = ShownValue(row, input_.file, codec_);
        const QString deviceValue = ShownValue(row, input_.device, codec_);
        table_->setItem(line, kParameter, FixedCell(RowLabel(row)));
        table_->setItem(line, kFileValue, FixedCell(fileValue));
        table_->setItem(line, kDeviceValue, FixedCell(deviceValue));
        auto* written = new QTableWidgetItem(KeepsDevicesOwn(row) ? deviceValue : fileValue);
        written->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        table_->setItem(line, kWrittenValue, written);
    }
}

// Pairs each table line with its parameter row; a line without an item gives an empty text.
std::vector<TypedValue> DeviceValuesDialog::TypedValues() const {
    std::vector<TypedValue> values;
    const std::span<const std::size_t> rows = PerDeviceRows();
    for (std::size_t line = 0; line < rows.size(); ++line) {
        const QTableWidgetItem* item = table_->item(static_cast<int>(line), kWrittenValue);
        values.push_back(
            {rows[line], item != nullptr ? item->text().toStdString() : std::string()});
    }
    return values;
}

void DeviceValuesDialog::Check() {
    const std::vector<TypedValue> values = TypedValues();
    // The values are stored into a copy, so input_.file stays as loaded.
    StorageBlocks planned = input_.file;
    const std::optional<ValueRefusal> refused = StoreTypedValues(values, planned, codec_);
    const QSignalBlocker quiet(table_);
    for (std::size_t line = 0; line < values.size(); ++line) {
        const bool marked = refused && refused->row == values[line].row;
        table_->item(static_cast<int>(line), kWrittenValue)
            ->setBackground(marked ? QBrush(QColor(QString::fromLatin1(kRefusedBackground)))
                                   : QBrush());
    }
    refusal_->setText(refused ? QString::fromStdString(refused->text) : QString());
    refusal_->setVisible(refused.has_value());
    // Only Download is disabled; the file button and Cancel stay usable.
    download_->setEnabled(!refused);
    std::string warning;
    // Only the tag row warns. The copied-tag warning comes first; the tagElsewhere callback is
    // asked only when there is no such warning and the callback is set.
    for (const TypedValue& value : values) {
        if (ParamKey(value.row) != "tag") {
            continue;
        }
        warning = CopiedTagWarning(input_.file, input_.device, value.text, codec_);
        if (warning.empty() && input_.tagElsewhere) {
            warning = input_.tagElsewhere(value.text);
        }
    }
    warning_->setText(QString::fromStdString(warning));
    warning_->setVisible(!warning.empty());
}

DeviceValuesChoice DeviceValuesDialog::choice() const {
    if (result() != QDialog::Accepted) {
        return {};
    }
    // A file change carries no values; only Download collects the typed values.
    DeviceValuesChoice chosen{action_, {}};
    if (action_ == DeviceValuesChoice::Action::Download) {
        chosen.values = TypedValues();
    }
    return chosen;
}

QString DeviceValuesDialog::warning() const {
    return warning_->text();
}

QString DeviceValuesDialog::refusal() const {
    return refusal_->text();
}

}  // namespace kvx
