/*
 * Helps choose the float byte order of one device variable. Find reads where the variable's value
 * comes from and stores it in source_, which every later step reads. When test commands can read
 * the registers, ShowPair reads them once and shows all interpretations. Otherwise, once the user
 * agrees, ShowTrial has the gateway try each float format in turn with the loop current fixed,
 * then restore it. Each row is marked as doubted or as the current format, a single plausible row
 * is preselected, and Apply writes the chosen format, moves the marker and rereads the value over
 * HART.
 */
#include "ui/dialogs/byte_order_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "model/exchange.h"
#include "model/number_text.h"
#include "model/param_context.h"
#include "model/write_plan.h"
#include "session/user_prompts.h"
#include "ui/app/app_context.h"
#include "ui/app/worker_pause.h"
#include "ui/layout/dialog_font.h"
#include "ui/layout/utf8_text.h"

namespace kvx {
namespace {

constexpr int kFontPoints = 10;
constexpr QSize kInitialSize(720, 360);

// The enum values serve as column indices, and kColumnCount as the size of the header list.
enum Column { kOrder, kReading, kRemark, kColumnCount };
constexpr const char* kColumns[kColumnCount] = {"字节序", "读数", "说明"};

constexpr const char* kTitle = "字节序查找 - 设备变量%1";
constexpr const char* kHoldingHeading =
    "设备变量%1：保持寄存器 %2 和 %3 按原始字节读取，按四种字节序解读。";
constexpr const char* kInputHeading =
    "设备变量%1：输入寄存器 %2 和 %3，由网关依次按四种浮点数格式解读（回路电流固定在 %4 mA）。";
constexpr const char* kAskTrial =
    "设备变量%1以输入寄存器（功能码4）读取，测试命令无法读取。\n"
    "将在网关上依次设置四种浮点数格式并读取该变量，期间回路电流固定在当前值，"
    "结束后恢复原来的浮点数格式和回路电流。\n请先将控制回路置于手动。是否继续？";
constexpr const char* kSourceNotRead = "无法读取设备变量%1的寄存器设置！";
constexpr const char* kPairNotRead = "无法读取寄存器 %1：%2";
constexpr const char* kCurrentFormat = "网关当前格式";
constexpr const char* kNotMeasurement = "不可能是测量值：";
constexpr const char* kBadStatus = "变量状态：不良";
constexpr const char* kNotWritten = "写入未确认";
constexpr const char* kNotRead = "未读到";
constexpr const char* kGatewayValue = "%1网关经HART报告的设备变量%2：%3（浮点数格式：%4）";
constexpr const char* kApply = "写入所选字节序";
constexpr const char* kClose = "关闭";
constexpr const char* kApplied = "已写入 %1：";
constexpr const char* kFormatNotRestored = "原来的浮点数格式 %1 未能恢复：%2";
constexpr const char* kCurrentNotReleased =
    "回路电流可能仍处于固定电流模式，请在组态信息页“退出回路测试”。";
constexpr const char* kDoubtedColour = "#b00000";
constexpr const char* kLikelyColour = "#006000";

// The modulo keeps the index inside the block of float types, so a format of kFloatOrderCount + 1
// maps to the same type as 1.
const ModbusDataType& FloatType(std::uint32_t format) {
    return ModbusDataTypes()[kFirstFloatDataType + format % kFloatOrderCount];
}

// The flags leave out ItemIsEditable, so cells can be selected but not edited.
QTableWidgetItem* Cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

// An unread value shows the not-read text followed by the exchange outcome in parentheses. A read
// value that is not good gets the bad-status note appended.
QString ValueText(const VariableValue& value) {
    if (!value.read()) {
        return QString::fromUtf8(kNotRead) + QStringLiteral("（") +
               FromUtf8(ExchangeText(value.exchange)) + QStringLiteral("）");
    }
    QString text = FromUtf8(ShownNumber(value.value));
    if (!value.good()) {
        text += QStringLiteral("（") + QString::fromUtf8(kBadStatus) + QStringLiteral("）");
    }
    return text;
}

}  // namespace

// The table gets one row per float order, so a row index equals a format number throughout.
ByteOrderDialog::ByteOrderDialog(AppContext& context, std::int32_t variable, QWidget* parent)
    : QDialog(parent),
      context_(context),
      variable_(variable),
      heading_(new QLabel(this)),
      readings_(new QTableWidget(kFloatOrderCount, kColumnCount, this)),
      gatewayValue_(new QLabel(this)),
      outcome_(new QLabel(this)),
      apply_(new QPushButton(QString::fromUtf8(kApply), this)) {
    setWindowTitle(QString::fromUtf8(kTitle).arg(variable));
    setFont(DialogFont(kFontPoints));
    resize(kInitialSize);
    heading_->setWordWrap(true);
    gatewayValue_->setWordWrap(true);
    outcome_->setWordWrap(true);
    QStringList columns;
    for (const char* column : kColumns) {
        columns << QString::fromUtf8(column);
    }
    readings_->setHorizontalHeaderLabels(columns);
    readings_->verticalHeader()->hide();
    // Whole-row single selection lets ApplySelected take the top row of the first range as the
    // format.
    readings_->setSelectionBehavior(QAbstractItemView::SelectRows);
    readings_->setSelectionMode(QAbstractItemView::SingleSelection);
    readings_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    readings_->horizontalHeader()->setSectionResizeMode(kOrder, QHeaderView::ResizeToContents);
    readings_->horizontalHeader()->setSectionResizeMode(kReading, QHeaderView::ResizeToContents);
    readings_->horizontalHeader()->setSectionResizeMode(kRemark, QHeaderView::Stretch);

    auto* close = new QPushButton(QString::fromUtf8(kClose), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(apply_);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading_);
    layout->addWidget(readings_, 1);
    layout->addWidget(gatewayValue_);
    layout->addWidget(outcome_);
    layout->addLayout(buttons);
    connect(apply_, &QPushButton::clicked, this, [this] { ApplySelected(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

// Each read runs in its own scoped WaitCursor, so the cursor is normal again before any error
// prompt. Returns false when nothing could be shown.
bool ByteOrderDialog::Find() {
    UserPrompts& prompts = context_.prompts;
    {
        const WaitCursor waiting;
        source_ = ReadVariableSource(context_.params, variable_);
    }
    if (!source_) {
        prompts.ShowError(QString::fromUtf8(kSourceNotRead).arg(variable_).toStdString());
        return false;
    }
    // The choice of path depends only on whether test commands can read the source registers.
    return source_->readableByTests() ? ShowPair(*source_) : ShowTrial(*source_);
}

bool ByteOrderDialog::ShowPair(const VariableSource& source) {
    PairOutcome read;
    {
        const WaitCursor waiting;
        read = ReadRegisterPair(context_.params, source.address);
    }
    if (!read.pair) {
        context_.prompts.ShowError(QString::fromUtf8(kPairNotRead)
                                       .arg(source.address)
                                       .arg(FromUtf8(AddressOutcomeText(read.failure)))
                                       .toStdString());
        return false;
    }
    heading_->setText(QString::fromUtf8(kHoldingHeading)
                          .arg(variable_)
                          .arg(source.address)
                          .arg(source.address + 1));
    // Plausibility is collected row by row, then SelectLikely decides on a preselection.
    std::array<bool, kFloatOrderCount> plausible{};
    for (std::uint32_t format = 0; format < kFloatOrderCount; ++format) {
        const FloatReading& reading = read.pair->floats[format];
        plausible[format] = reading.canBeMeasurement();
        // The holding-register path has no extra remark; a doubted reading gets its colour and
        // reason in ShowReading.
        ShowReading(format, FromUtf8(ShownNumber(reading.value)), reading.doubt, {});
    }
    SelectLikely(plausible);
    ShowGatewayValue({});
    return true;
}

bool ByteOrderDialog::ShowTrial(const VariableSource& source) {
    UserPrompts& prompts = context_.prompts;
    // DefaultButton::Decline makes cancelling the default, since going on changes the gateway's
    // format and fixes the loop current.
    if (!prompts.AskOkCancel(QString::fromUtf8(kAskTrial).arg(variable_).toStdString(),
                             MessageIcon::Question, DefaultButton::Decline)) {
        return false;
    }
    FormatTrial trial;
    {
        const WaitCursor waiting;
        trial = TryFloatFormats(context_.params, source);
    }
    // Only a current that could not be read or fixed stops here; any other incomplete end still
    // shows whatever the tries produced.
    if (trial.end != TrialEnd::Completed) {
        prompts.ShowError(std::string(TrialEndText(trial.end)));
        if (trial.end == TrialEnd::CurrentNotRead || trial.end == TrialEnd::CurrentNotFixed) {
            return false;
        }
    }
    heading_->setText(QString::fromUtf8(kInputHeading)
                          .arg(variable_)
                          .arg(source.address)
                          .arg(source.address + 1)
                          .arg(FromUtf8(ShownNumber(trial.heldCurrent))));
    std::array<bool, kFloatOrderCount> plausible{};
    for (std::uint32_t format = 0; format < kFloatOrderCount; ++format) {
        const FormatTry& attempt = trial.tries[format];
        plausible[format] = attempt.canBeMeasurement();
        // There are three outcomes per row: not tried leaves the reading empty; an unconfirmed
        // write shows the not-written text with the write summary as remark; otherwise the value
        // read is shown.
        if (!attempt.tried) {
            ShowReading(format, {}, FloatDoubt::None, {});
        } else if (!attempt.write.AllConfirmed()) {
            ShowReading(format, QString::fromUtf8(kNotWritten), FloatDoubt::None,
                        FromUtf8(WriteSummary(attempt.write)));
        } else {
            ShowReading(format, ValueText(attempt.value), attempt.doubt, {});
        }
    }
    SelectLikely(plausible);
    QStringList problems;
    // Problems with the restore are gathered into one error message, shown after the table is
    // filled.
    if (!trial.formatRestored) {
        problems << QString::fromUtf8(kFormatNotRestored)
                        .arg(FromUtf8(FloatType(source.format).text),
                             FromUtf8(WriteSummary(trial.restore)));
    }
    if (!trial.currentReleased) {
        problems << QString::fromUtf8(kCurrentNotReleased);
    }
    if (!problems.isEmpty()) {
        prompts.ShowError(problems.join(QLatin1Char('\n')).toStdString());
    }
    // The gateway's value is read after the trial has tried to restore the format.
    ShowGatewayValue({});
    return true;
}

void ByteOrderDialog::ShowReading(std::uint32_t format, const QString& value, FloatDoubt doubt,
                                  const QString& remark) {
    const int row = static_cast<int>(format);
    readings_->setItem(row, kOrder, Cell(FromUtf8(ByteOrderLabel(FloatType(format)))));
    QTableWidgetItem* reading = Cell(value);
    QStringList remarks;
    // Marks the format the gateway currently uses; Apply later moves this marker.
    if (source_ && format == source_->format) {
        remarks << QString::fromUtf8(kCurrentFormat);
    }
    if (doubt != FloatDoubt::None) {
        reading->setForeground(QColor(QString::fromUtf8(kDoubtedColour)));
        remarks << QString::fromUtf8(kNotMeasurement) + FromUtf8(FloatDoubtName(doubt));
    }
    if (!remark.isEmpty()) {
        remarks << remark;
    }
    readings_->setItem(row, kReading, reading);
    // Remarks are joined with a full-width semicolon, the separator Apply splits on.
    readings_->setItem(row, kRemark, Cell(remarks.join(QStringLiteral("；"))));
}

// The one order that can be a measurement is offered; with none or several
// the technician chooses.
void ByteOrderDialog::SelectLikely(const std::array<bool, kFloatOrderCount>& plausible) {
    // For example, plausible {false, true, false, false} gives count 1 and row 1 is coloured and
    // selected, whereas {true, true, false, false} gives count 2 and selects nothing.
    int likely = -1;
    int count = 0;
    for (std::uint32_t format = 0; format < kFloatOrderCount; ++format) {
        if (plausible[format]) {
            likely = static_cast<int>(format);
            ++count;
        }
    }
    if (count != 1) {
        return;
    }
    // The cell exists because ShowReading has filled every row before this is called.
    readings_->item(likely, kReading)->setForeground(QColor(QString::fromUtf8(kLikelyColour)));
    readings_->selectRow(likely);
}

// Reads source_->format, so this is called only after Find has set source_. The prefix is empty on
// first display and marks the reread after a write.
void ByteOrderDialog::ShowGatewayValue(const QString& prefix) {
    VariableValue value;
    {
        const WaitCursor waiting;
        value = ReadVariableOverHart(context_.params, variable_);
    }
    gatewayValue_->setText(QString::fromUtf8(kGatewayValue)
                               .arg(prefix)
                               .arg(variable_)
                               .arg(ValueText(value))
                               .arg(FromUtf8(FloatType(source_->format).text)));
}

bool ByteOrderDialog::ApplySelected() {
    const QList<QTableWidgetSelectionRange> selected = readings_->selectedRanges();
    // With nothing selected, nothing is written.
    if (selected.isEmpty()) {
        return false;
    }
    return Apply(static_cast<std::uint32_t>(selected.first().topRow()));
}

bool ByteOrderDialog::Apply(std::uint32_t format) {
    // Guards against a call before Find succeeded and against a row outside the table.
    if (!source_ || format >= kFloatOrderCount) {
        return false;
    }
    WritePlanResult result;
    {
        const WaitCursor waiting;
        result = WriteFloatFormat(context_.params, format);
    }
    const QString written = QString::fromUtf8(kApplied).arg(FromUtf8(FloatType(format).text));
    outcome_->setText(written + FromUtf8(WriteSummary(result)));
    // The outcome goes both to the dialog's label and to the log list.
    context_.params.shared.LogLine((written + FromUtf8(WriteSummary(result))).toStdString());
    // On an unconfirmed write, source_->format and the remarks keep the old format.
    if (!result.AllConfirmed()) {
        context_.prompts.ShowError(outcome_->text().toStdString());
        return false;
    }
    // The marker is removed from every row and put first in the chosen row. For example, with
    // "网关当前格式；不可能是测量值：…" on row 0 and format 2 written, row 0 keeps only the doubt and row 2 gains
    // the marker at its start.
    source_->format = format;
    for (std::uint32_t row = 0; row < kFloatOrderCount; ++row) {
        QTableWidgetItem* remark = readings_->item(static_cast<int>(row), kRemark);
        if (remark != nullptr) {
            // SkipEmptyParts turns a remark that held only the marker into an empty text rather
            // than a lone separator.
            QStringList parts = remark->text().split(QStringLiteral("；"), Qt::SkipEmptyParts);
            parts.removeAll(QString::fromUtf8(kCurrentFormat));
            if (row == format) {
                parts.prepend(QString::fromUtf8(kCurrentFormat));
            }
            remark->setText(parts.join(QStringLiteral("；")));
        }
    }
    ShowGatewayValue(QStringLiteral("写入后，"));
    return true;
}

}  // namespace kvx
