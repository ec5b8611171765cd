/*
 * Compares a configuration file parameter by parameter with either the served gateway or a second
 * file, in a three-column table of read-only cells. Each comparison runs in a fixed order.
 * ShowSources names both sides and decides whether the download button shows. Compare rebuilds
 * comparisons_, FillTable rebuilds every row, and ApplyFilter hides rows by index over that same
 * list. The gateway side is never stored: Compare copies the gateway blocks afresh each time, so
 * running it again after a download shows what the device holds then. withGateway_, set by the two
 * compare entry points, steers the headers, the download button and which blocks form the right
 * side.
 */
#include "ui/report/compare_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <utility>

#include "comm/config_file.h"
#include "comm/download_thread.h"
#include "model/param_context.h"
#include "session/user_prompts.h"
#include "ui/app/app_context.h"
#include "ui/app/worker_pause.h"
#include "ui/layout/dialog_font.h"
#include "ui/layout/utf8_text.h"
#include "ui/pages/write_protect_view.h"
#include "ui/report/configuration_source.h"

namespace kvx {
namespace {

constexpr int kFontPoints = 10;
constexpr QSize kInitialSize(640, 560);

constexpr const char* kTitle = "比较配置";
constexpr const char* kParameterColumn = "参数";
constexpr const char* kFileColumn = "文件";
constexpr const char* kGatewayColumn = "设备";
constexpr const char* kSecondFileColumn = "文件2";
constexpr const char* kOnlyDifferences = "只显示差异";
constexpr const char* kDownload = "下载差异";
constexpr const char* kClose = "关闭";
constexpr const char* kDifferences = "%1 项不同";

constexpr const char* kTitleBackground = "#e4e4e4";
constexpr const char* kDifferenceBackground = "#ffd0d0";
constexpr const char* kDifferenceText = "#a00000";

QTableWidgetItem* Cell(std::string_view text) {
    auto* item = new QTableWidgetItem(FromUtf8(text));
    // Cells get only the enabled and selectable flags, so no cell can be edited even if the
    // table's edit triggers change.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

// Bold in the table's own font.
void Emphasise(QTableWidgetItem& item, QFont font) {
    // The font arrives by value, so making it bold leaves the table's own font untouched.
    font.setBold(true);
    item.setFont(font);
}

std::string DownloadQuestion(std::size_t count, const std::string& device) {
    return "将把配置文件中 " + std::to_string(count) + " 项不同的参数写入设备（" + device +
           "），并读回确认。是否继续？";
}

std::string DownloadEndText(const WritePlanResult& result) {
    // The text counts the written parameters only when every one was confirmed; otherwise it is a
    // single error line with no count.
    return result.AllConfirmed()
               ? "已写入 " + std::to_string(result.parameters.size()) + " 项不同的参数，已回读确认"
               : "下载差异完成，部分参数出错！";
}

}  // namespace

// The table starts with no rows and three columns; the download button's visibility is left to
// ShowSources, which every comparison calls.
CompareDialog::CompareDialog(AppContext& context, ReadBackShown showReadBack, QWidget* parent)
    : QDialog(parent),
      context_(context),
      showReadBack_(std::move(showReadBack)),
      sources_(new QLabel(this)),
      table_(new QTableWidget(0, 3, this)),
      onlyDifferences_(new QCheckBox(QString::fromUtf8(kOnlyDifferences), this)),
      summary_(new QLabel(this)),
      download_(new QPushButton(QString::fromUtf8(kDownload), this)) {
    setWindowTitle(QString::fromUtf8(kTitle));
    setFont(DialogFont(kFontPoints));
    resize(kInitialSize);

    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);

    auto* close = new QPushButton(QString::fromUtf8(kClose), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(onlyDifferences_);
    buttons->addWidget(summary_);
    buttons->addStretch();
    buttons->addWidget(download_);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sources_);
    layout->addWidget(table_);
    layout->addLayout(buttons);

    // Toggling only hides or shows rows again; comparisons_ and the table's contents stay as they
    // are.
    connect(onlyDifferences_, &QCheckBox::toggled, this, [this] { ApplyFilter(); });
    connect(download_, &QPushButton::clicked, this, [this] { OnDownloadDifferences(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

// With a served gateway, an incomplete read stops the command before any file is asked for. Only
// without a gateway is a second file asked for, and cancelling either file returns false.
bool CompareDialog::ChooseAndCompare() {
    const bool withGateway = GatewayServed(context_);
    if (withGateway && !context_.files.CheckReadComplete()) {
        return false;
    }
    const std::optional<ChosenFile> file = ChooseConfigFile(context_);
    if (!file) {
        return false;
    }
    if (withGateway) {
        CompareWithGateway(*file);
        return true;
    }
    const std::optional<ChosenFile> second = ChooseConfigFile(context_);
    if (!second) {
        return false;
    }
    CompareFiles(*file, *second);
    return true;
}

void CompareDialog::CompareWithGateway(const ChosenFile& file) {
    withGateway_ = true;
    file_ = file.blocks;
    filePath_ = file.path;
    ShowGatewaySource();
    Compare();
}

QString CompareDialog::sources() const {
    return sources_->text();
}

void CompareDialog::ShowGatewaySource() {
    ShowSources(filePath_, kGatewayColumn + ("：" + ServedGatewayLabel(context_)));
}

void CompareDialog::CompareFiles(const ChosenFile& left, const ChosenFile& right) {
    withGateway_ = false;
    file_ = left.blocks;
    filePath_ = left.path;
    right_ = right.blocks;
    ShowSources(filePath_, kSecondFileColumn + ("：" + FileNameOf(right.path)));
    Compare();
}

// Names both sides above the table and in the columns' titles.
void CompareDialog::ShowSources(const std::string& filePath, const std::string& right) {
    sources_->setText(
        QString::fromStdString(kFileColumn + ("：" + FileNameOf(filePath)) + "　　" + right));
    table_->setHorizontalHeaderLabels(
        {QString::fromUtf8(kParameterColumn), QString::fromUtf8(kFileColumn),
         QString::fromUtf8(withGateway_ ? kGatewayColumn : kSecondFileColumn)});
    download_->setVisible(withGateway_);
}

QString CompareDialog::summary() const {
    return summary_->text();
}

void CompareDialog::Compare() {
    const AnsiCodec& codec = context_.params.codec;
    // The gateway's blocks are copied under their mutex at each comparison, while a second file
    // uses the blocks kept when it was chosen.
    const StorageBlocks right = withGateway_ ? GatewayBlocks(context_) : right_;
    comparisons_ = CompareParameters(ListParameters(file_, codec), ListParameters(right, codec));
    // FillTable must run before ApplyFilter, which hides rows by the indexes FillTable gave them.
    FillTable();
    ApplyFilter();
    summary_->setText(QString::fromUtf8(kDifferences)
                          .arg(CountDifferences(comparisons_, CompareScope::Everything)));
    // Download stays disabled for file-to-file comparisons and whenever RowsToDownload finds
    // nothing.
    download_->setEnabled(withGateway_ && !RowsToDownload(comparisons_).empty());
}

void CompareDialog::FillTable() {
    table_->setRowCount(0);
    // A title row is added whenever the group differs from the previous comparison's. Groups are
    // therefore expected to arrive together, and a group split into two runs gets two titles.
    // Starting at -1 makes the first comparison open a title unless its own group is -1.
    std::int32_t group = -1;
    for (const ParamComparison& comparison : comparisons_) {
        if (comparison.group != group) {
            group = comparison.group;
            AddTitleRow(group);
        }
        AddParameterRow(comparison);
    }
}

void CompareDialog::AddTitleRow(std::int32_t group) {
    const int row = table_->rowCount();
    table_->insertRow(row);
    QTableWidgetItem* title = Cell(GroupTitle(group));
    Emphasise(*title, table_->font());
    title->setBackground(QColor(QString::fromLatin1(kTitleBackground)));
    table_->setItem(row, 0, title);
    // The title cell spans every column of its row.
    table_->setSpan(row, 0, 1, table_->columnCount());
}

void CompareDialog::AddParameterRow(const ParamComparison& comparison) {
    const int row = table_->rowCount();
    table_->insertRow(row);
    const std::string_view texts[] = {comparison.label, comparison.left, comparison.right};
    for (int column = 0; column < static_cast<int>(std::size(texts)); ++column) {
        QTableWidgetItem* cell = Cell(texts[column]);
        if (comparison.differs) {
            Emphasise(*cell, table_->font());
            cell->setBackground(QColor(QString::fromLatin1(kDifferenceBackground)));
            cell->setForeground(QColor(QString::fromLatin1(kDifferenceText)));
        }
        table_->setItem(row, column, cell);
    }
}

// A group's title stays while any of its rows shows.
void CompareDialog::ApplyFilter() {
    // This walks comparisons_ in FillTable's order to recover each row's index: a group change
    // takes one title row, and each comparison takes one row. Example with the filter on: group A
    // holds a differing row and an equal row, and group B holds one equal row, giving rows 0 to 4.
    // Title 0 is hidden, then shown again because row 1 differs. Row 2 hides, and title 3 and row
    // 4 stay hidden.
    const bool onlyDifferences = onlyDifferences_->isChecked();
    std::int32_t group = -1;
    int titleRow = -1;
    int row = 0;
    for (const ParamComparison& comparison : comparisons_) {
        if (comparison.group != group) {
            group = comparison.group;
            titleRow = row++;
            table_->setRowHidden(titleRow, onlyDifferences);
        }
        table_->setRowHidden(row++, onlyDifferences && !comparison.differs);
        if (comparison.differs) {
            table_->setRowHidden(titleRow, false);
        }
    }
}

void CompareDialog::OnDownloadDifferences() {
    const std::vector<std::size_t> rows = RowsToDownload(comparisons_);
    // The command returns quietly when the dialog is not comparing with the gateway, when nothing
    // differs, or when the gateway is no longer served. The write-protect check shows its own
    // error before refusing.
    if (!withGateway_ || rows.empty() || !GatewayServed(context_) ||
        RefuseWriteWhileProtected(context_)) {
        return;
    }
    const std::string question = DownloadQuestion(rows.size(), ServedGatewayLabel(context_));
    if (!context_.prompts.AskYesNo(question, MessageIcon::Question)) {
        return;
    }
    WritePlanResult result;
    {
        // The wait cursor lives only for the duration of the download call.
        const WaitCursor wait;
        result = DownloadDifferences(context_.params, file_, rows);
    }
    context_.params.shared.LogLine(DownloadEndText(result));
    // The callback is optional; an empty one is skipped.
    if (showReadBack_) {
        showReadBack_(rows);
    }
    // The gateway's label and the comparison are redone from the blocks as they stand after the
    // write.
    ShowGatewaySource();
    Compare();
}

}  // namespace kvx
