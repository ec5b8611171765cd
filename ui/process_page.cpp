#include "process_page.h"

#include <QCheckBox>
#include <QVBoxLayout>
#include <charconv>
#include <string>

#include "templates/dialog_templates.h"

namespace kvx {
namespace {

// The check box and the value edit of each trend series, in series order.
struct SeriesControls {
    int checkBox;
    int valueEdit;
};

// clang-format off
constexpr SeriesControls kSeriesControls[TrendChart::kSeriesCount] = {
    {1070, 1009},  // PV
    {1067, 1012},  // SV
    {1068, 1013},  // TV
    {1069, 1014},  // QV
    {1071, 1010},  // loop current
};
// clang-format on

constexpr int kChartId = 1032;
constexpr int kPollAddressText = 1073;
constexpr int kCommandCountText = 1061;
constexpr int kErrorCountText = 1065;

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

}  // namespace

CDlgProcess::CDlgProcess(AppContext* /*context*/, QWidget* parent)
    : Page(ProcessTemplate(), parent),
      chart_(new TrendChart(font(), QDateTime::currentDateTime())) {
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

void CDlgProcess::UpdateTrend() {
    UpdateTrend(QDateTime::currentDateTime());
}

void CDlgProcess::UpdateTrend(const QDateTime& now) {
    std::array<double, TrendChart::kSeriesCount> values{};
    for (int k = 0; k < TrendChart::kSeriesCount; ++k) {
        values[k] = LeadingNumber(text(kSeriesControls[k].valueEdit));
    }
    chart_->appendSample(now, values);
}

void CDlgProcess::ClearTrend() {
    chart_->clearSamples();
}

void CDlgProcess::ResetStatistics(int pollAddress) {
    setText(kPollAddressText, QStringLiteral("轮询地址：%1").arg(pollAddress));
    setText(kCommandCountText, QStringLiteral("通讯次数：0"));
    setText(kErrorCountText, QStringLiteral("错误次数：0"));
}

}  // namespace kvx
