#include "ui/pages/process_page.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPalette>
#include <QVBoxLayout>
#include <charconv>
#include <limits>
#include <string>

#include "model/param_table.h"
#include "session/window_messages.h"
#include "ui/layout/dialog_templates.h"
#include "ui/pages/group_box_alert.h"

namespace kvx {
namespace {

// The check box, the value edit and the unit label of each trend series, in
// series order.
struct SeriesControls {
    int checkBox;
    int valueEdit;
    int unitLabel;
};

// clang-format off
constexpr SeriesControls kSeriesControls[TrendChart::kSeriesCount] = {
    {1070, 1009, 1059},  // PV
    {1067, 1012, 1063},  // SV
    {1068, 1013, 1064},  // TV
    {1069, 1014, 1066},  // QV
    {1071, 1010, 1060},  // loop current
};
// clang-format on

// Every value a poll reads: the series' and the percent of range.
constexpr int kPolledValueEdits[] = {1009, 1012, 1013, 1014, 1010, 1011};
constexpr const char* kStaleSinceText = "最近一次通讯未读到新值，显示的是 %1 读到的值";
constexpr const char* kNeverReadText = "尚未读到这个值";

constexpr const char* kStatisticsTitle = "统计信息";
constexpr const char* kInterruptedTitle = "统计信息：通讯中断";

constexpr int kChartId = 1032;
constexpr int kPollAddressText = 1073;
constexpr int kCommandCountText = 1061;
constexpr int kErrorCountText = 1065;

// The value edits are unavailable (nobody types a process value), which
// greys their text: a current value is shown in the text colour of an
// available field, and only a value that is not current stays grey.
void ShowValueCurrent(QLineEdit& edit, bool current) {
    QPalette palette = edit.palette();
    const QPalette& page = edit.parentWidget()->palette();
    palette.setColor(QPalette::Disabled, QPalette::Text,
                     current ? page.color(QPalette::Active, QPalette::Text)
                             : page.color(QPalette::Disabled, QPalette::Text));
    edit.setPalette(palette);
}

// The leading decimal number of a text, 0 when it has none, as the C library's
// text-to-number conversion reads it but independent of the process locale.
double LeadingNumber(const QString& text) {
    const std::string bytes = text.trimmed().toStdString();
    const char* first = bytes.data();
    const char* last = first + bytes.size();
    if (first != last && *first == '+') {
        ++first;
        if (first != last && *first == '-') {
            return 0.0;
        }
    }
    double value = 0.0;
    const std::from_chars_result result = std::from_chars(first, last, value);
    return result.ec == std::errc() ? value : 0.0;
}

// The bit of a poll's refresh for the process value a value edit shows: the
// value's place among the rows of the process values' group.
std::int32_t BitOfValue(int valueEdit) {
    std::int32_t bit = 1;
    for (const ParamBinding& binding : ParamRows()) {
        if (binding.group != kGroupProcessValues) {
            continue;
        }
        if (binding.ctrlId == static_cast<std::uint32_t>(valueEdit)) {
            return bit;
        }
        bit <<= 1;
    }
    return 0;
}

}  // namespace

ProcessPage::ProcessPage(AppContext* /*context*/, QWidget* parent)
    : Page(ProcessTemplate(), parent),
      chart_(new TrendChart(font(), QDateTime::currentDateTime())),
      statistics_(FindGroupBox(*this, QString::fromUtf8(kStatisticsTitle))) {
    static_assert(std::size(kPolledValueEdits) == std::tuple_size_v<decltype(polled_)>);
    for (std::size_t i = 0; i < polled_.size(); ++i) {
        polled_[i].edit = kPolledValueEdits[i];
        if (auto* edit = control<QLineEdit>(polled_[i].edit)) {
            ShowValueCurrent(*edit, true);
        }
    }
    QWidget* area = control(kChartId);
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(chart_);

    for (int k = 0; k < TrendChart::kSeriesCount; ++k) {
        const int id = kSeriesControls[k].checkBox;
        setChecked(id, chart_->isSeriesVisible(k));
        connect(control<QCheckBox>(id), &QCheckBox::toggled, this,
                [this, k](bool checked) { chart_->setSeriesVisible(k, checked); });
    }
}

void ProcessPage::UpdateTrend(std::int32_t refresh) {
    UpdateTrend(QDateTime::currentDateTime(), refresh);
}

// A refresh of a poll plots only the values that poll read: the others are
// what an earlier poll read. A refresh without a poll (a file loaded without
// a device) plots the edits as they are.
void ProcessPage::UpdateTrend(const QDateTime& now, std::int32_t refresh) {
    const bool polled = (refresh & kRefreshPolled) != 0;
    std::array<double, TrendChart::kSeriesCount> values{};
    bool anyRead = false;
    for (int k = 0; k < TrendChart::kSeriesCount; ++k) {
        const bool read = !polled || (refresh & BitOfValue(kSeriesControls[k].valueEdit)) != 0;
        values[k] = read ? LeadingNumber(text(kSeriesControls[k].valueEdit))
                         : std::numeric_limits<double>::quiet_NaN();
        anyRead = anyRead || read;
        chart_->setSeriesUnit(k, text(kSeriesControls[k].unitLabel));
    }
    for (std::size_t i = 0; i < polled_.size(); ++i) {
        ShowFreshness(i, !polled || (refresh & BitOfValue(polled_[i].edit)) != 0, now);
    }
    silentRefreshes_ = anyRead ? 0 : silentRefreshes_ + 1;
    ShowInterruption();
    chart_->appendSample(now, values);
}

bool ProcessPage::ShowsStale(int valueEdit) const {
    for (const PolledValue& value : polled_) {
        if (value.edit == valueEdit) {
            return value.stale;
        }
    }
    return false;
}

void ProcessPage::ShowFreshness(std::size_t value, bool read, const QDateTime& now) {
    PolledValue& polled = polled_[value];
    if (read) {
        polled.lastRead = now;
    }
    if (polled.stale == !read) {
        return;
    }
    polled.stale = !read;
    auto* edit = control<QLineEdit>(polled.edit);
    if (edit == nullptr) {
        return;
    }
    ShowValueCurrent(*edit, !polled.stale);
    edit->setToolTip(!polled.stale ? QString()
                     : polled.lastRead.isValid()
                         ? QString::fromUtf8(kStaleSinceText)
                               .arg(polled.lastRead.toString(QStringLiteral("HH:mm:ss")))
                         : QString::fromUtf8(kNeverReadText));
}

void ProcessPage::ClearTrend() {
    chart_->clearSamples();
}

void ProcessPage::ShowPollAddress(int pollAddress) {
    setText(kPollAddressText, QStringLiteral("轮询地址：%1").arg(pollAddress));
}

void ProcessPage::ResetStatistics(int pollAddress) {
    ShowPollAddress(pollAddress);
    setText(kCommandCountText, QStringLiteral("通讯次数：0"));
    setText(kErrorCountText, QStringLiteral("错误次数：0"));
    silentRefreshes_ = 0;
    const QDateTime unread;
    for (std::size_t i = 0; i < polled_.size(); ++i) {
        polled_[i].lastRead = unread;
        ShowFreshness(i, true, unread);
    }
    ShowInterruption();
}

void ProcessPage::ShowInterruption() {
    if (statistics_ == nullptr) {
        return;
    }
    const bool interrupted = ShowsInterruption();
    ShowGroupBoxAlert(*statistics_,
                      QString::fromUtf8(interrupted ? kInterruptedTitle : kStatisticsTitle),
                      interrupted);
}

}  // namespace kvx
