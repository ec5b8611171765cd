/*
 * Drives a search for the instrument's serial settings through the phases Asking, Searching,
 * Deciding, Restoring and Done. The controls build a FinderRequest; Start creates a SettingsFinder
 * and runs the read of the original settings and the search on a std::thread, while a QTimer polls
 * a mutex-guarded progress record and the thread's done flag. When the thread ends, SearchEnded
 * finishes unchanged, restores on its own, or waits for Keep or Restore; Restore runs on a thread
 * again and RestoreEnded reports whether the writes were confirmed. Finish logs the outcome and
 * drops the finder; SetPhase decides which controls are live, and reject refuses to close
 * mid-search or mid-restore.
 */
#include "ui/dialogs/settings_finder_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <array>

#include "model/enum_tables.h"
#include "ui/app/worker_pause.h"
#include "ui/layout/utf8_text.h"

namespace kvx {
namespace {

constexpr const char* kTitle = "查找仪表设置";
constexpr const char* kExplanation =
    "网关读不到仪表时，多半是从机地址、波特率、校验位或停止位不对。\n"
    "查找时将逐一改写网关的Modbus设置，每种设置读一次下面的寄存器，直到仪表应答"
    "（异常应答也算：地址与串口设置正确）；其间网关读不到仪表。\n"
    "结束后恢复网关原来的设置，除非选择保留找到的设置。";
constexpr const char* kCountText = "共 %1 种设置";
constexpr const char* kTryingText = "正在尝试 %1/%2：%3，%4";
constexpr const char* kEstimatingText = "剩余时间估算中";
constexpr const char* kSecondsLeftText = "剩余约 %1 秒";
constexpr const char* kMinutesLeftText = "剩余约 %1 分钟";
constexpr const char* kStoppingText = "正在停止…";
constexpr const char* kRestoringText = "正在恢复原设置…";
constexpr const char* kDecideText = "%1\n保留找到的设置，还是恢复原设置（%2）？";
constexpr const char* kRestoredText = "已恢复原设置：";
constexpr const char* kKeptText = "已保留找到的设置";
constexpr const char* kUnchangedText = "网关的设置未改变";
constexpr const char* kNotRestoredText = "未能恢复原设置";
constexpr const char* kRestoreFailedText =
    "无法恢复网关原来的Modbus设置（%1）！\n"
    "网关可能仍以查找时的设置读取仪表，请在网关设置页检查Modbus参数。\n原设置为：%2";
constexpr const char* kOutcomePrefix = "查找仪表设置：";

// Period at which the GUI polls the thread's progress and done flag.
constexpr int kFollowMs = 200;
// Below this many seconds the time left is shown in seconds, from it on in minutes.
constexpr int kSecondsShownAsSeconds = 120;

// The row's current value, read under blockMutex.
std::uint32_t HeldValue(ParamContext& params, std::size_t row) {
    std::lock_guard lock(params.blockMutex);
    return static_cast<std::uint32_t>(params.values[row].current.value);
}

// The gateway's settings as the page last read them: the ticks start there.
InstrumentLine PresentLine(ParamContext& params) {
    // The four values go into InstrumentLine in the order InstrumentLineRows lists their rows.
    const auto rows = InstrumentLineRows();
    return {HeldValue(params, rows[0]), HeldValue(params, rows[1]), HeldValue(params, rows[2]),
            HeldValue(params, rows[3])};
}

QString TimeLeftText(const std::optional<std::uint64_t>& msLeft) {
    if (!msLeft) {
        return FromUtf8(kEstimatingText);
    }
    // Rounded up: 1 ms left shows 1 second; 90,500 ms shows 91 seconds; 119,001 ms gives 120
    // seconds, which is not below 120, so (120 + 59) / 60 = 2 minutes.
    const std::uint64_t seconds = (*msLeft + 999) / 1000;
    if (seconds < kSecondsShownAsSeconds) {
        return FromUtf8(kSecondsLeftText).arg(seconds);
    }
    return FromUtf8(kMinutesLeftText).arg((seconds + 59) / 60);
}

// A row of ticks, one per item of an enumeration, those in `ticked` ticked.
std::vector<QCheckBox*> AddTicks(QGridLayout& grid, int row, const char* label, std::int32_t table,
                                 const std::vector<std::uint32_t>& ticked, QWidget* parent) {
    // Each tick carries its enumeration code in the "code" property, which TickedCodes reads back;
    // a tick starts checked when that code is in ticked.
    grid.addWidget(new QLabel(FromUtf8(label), parent), row, 0);
    auto* line = new QHBoxLayout;
    std::vector<QCheckBox*> ticks;
    for (const std::string_view text : EnumTextList(table)) {
        auto* tick = new QCheckBox(FromUtf8(text), parent);
        const auto code = static_cast<std::uint32_t>(EnumFromText(text, table));
        tick->setProperty("code", code);
        tick->setChecked(std::find(ticked.begin(), ticked.end(), code) != ticked.end());
        line->addWidget(tick);
        ticks.push_back(tick);
    }
    line->addStretch();
    grid.addLayout(line, row, 1, 1, 3);
    return ticks;
}

std::vector<std::uint32_t> TickedCodes(const std::vector<QCheckBox*>& ticks) {
    std::vector<std::uint32_t> codes;
    for (const QCheckBox* tick : ticks) {
        if (tick->isChecked()) {
            codes.push_back(tick->property("code").toUInt());
        }
    }
    return codes;
}

}  // namespace

SettingsFinderDialog::SettingsFinderDialog(ParamContext& params, UserPrompts& prompts,
                                           std::uint16_t suggestedRegister, QWidget* parent)
    : QDialog(parent), params_(params), prompts_(prompts), present_(PresentLine(params)) {
    setWindowTitle(FromUtf8(kTitle));
    auto* layout = new QVBoxLayout(this);
    auto* explanation = new QLabel(FromUtf8(kExplanation), this);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(FromUtf8("寄存器地址"), this), 0, 0);
    register_ = new QSpinBox(this);
    // Any 16-bit register address can be asked for.
    register_->setRange(0, 65535);
    register_->setValue(suggestedRegister);
    grid->addWidget(register_, 0, 1);
    grid->addWidget(new QLabel(FromUtf8("从机地址"), this), 1, 0);
    firstAddress_ = new QSpinBox(this);
    lastAddress_ = new QSpinBox(this);
    for (QSpinBox* box : {firstAddress_, lastAddress_}) {
        box->setRange(static_cast<int>(kFirstSlaveAddress), static_cast<int>(kLastSlaveAddress));
    }
    firstAddress_->setValue(static_cast<int>(kFirstSlaveAddress));
    lastAddress_->setValue(static_cast<int>(kLastSlaveAddress));
    grid->addWidget(firstAddress_, 1, 1);
    grid->addWidget(new QLabel(FromUtf8("至"), this), 1, 2);
    grid->addWidget(lastAddress_, 1, 3);
    // The gateway's own rate and stop bits, every parity: a parity is the
    // likeliest setting to differ, and three of them cost little.
    bauds_ = AddTicks(*grid, 2, "波特率", ENUM_BAUDRATE, {present_.baud}, this);
    parities_ = AddTicks(*grid, 3, "校验位", ENUM_PARITY, {0, 1, 2}, this);
    stopBits_ = AddTicks(*grid, 4, "停止位", ENUM_STOP_BITS, {present_.stopBits}, this);
    layout->addLayout(grid);

    count_ = new QLabel(this);
    layout->addWidget(count_);
    bar_ = new QProgressBar(this);
    layout->addWidget(bar_);
    status_ = new QLabel(this);
    status_->setWordWrap(true);
    layout->addWidget(status_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    start_ = new QPushButton(FromUtf8("开始"), this);
    stop_ = new QPushButton(FromUtf8("停止"), this);
    keep_ = new QPushButton(FromUtf8("保留"), this);
    restore_ = new QPushButton(FromUtf8("恢复"), this);
    close_ = new QPushButton(FromUtf8("关闭"), this);
    for (QPushButton* button : {start_, stop_, keep_, restore_, close_}) {
        // With auto-default off, Enter in a spin box presses none of these buttons.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);

    connect(start_, &QPushButton::clicked, this, [this] { Start(); });
    // Only the shared flag handed to SettingsFinder is set; Follow stops rewriting the status
    // while it is set, so 正在停止… stays until the thread ends.
    connect(stop_, &QPushButton::clicked, this, [this] {
        stopRequested_.store(1);
        stop_->setEnabled(false);
        status_->setText(FromUtf8(kStoppingText));
    });
    connect(keep_, &QPushButton::clicked, this, [this] { Keep(); });
    connect(restore_, &QPushButton::clicked, this, [this] { Restore(); });
    connect(close_, &QPushButton::clicked, this, [this] { reject(); });
    // Each change of the address range or the ticks recounts the candidates and enables 开始 only
    // while there is at least one.
    const auto recount = [this] { UpdateCount(); };
    for (QSpinBox* box : {firstAddress_, lastAddress_}) {
        connect(box, &QSpinBox::valueChanged, this, recount);
    }
    for (const auto* ticks : {&bauds_, &parities_, &stopBits_}) {
        for (QCheckBox* tick : *ticks) {
            connect(tick, &QCheckBox::toggled, this, recount);
        }
    }
    connect(&follow_, &QTimer::timeout, this, [this] { Follow(); });
    UpdateCount();
    SetPhase(Phase::Asking);
}

SettingsFinderDialog::~SettingsFinderDialog() {
    // The stop flag is set before the join, so a search or restore still running is asked to end
    // and then waited for.
    stopRequested_.store(1);
    if (thread_.joinable()) {
        thread_.join();
    }
}

QString SettingsFinderDialog::statusText() const {
    return status_->text();
}

FinderRequest SettingsFinderDialog::Request() const {
    FinderRequest request;
    request.registerAddress = static_cast<std::uint16_t>(register_->value());
    request.firstAddress = static_cast<std::uint32_t>(firstAddress_->value());
    request.lastAddress = static_cast<std::uint32_t>(lastAddress_->value());
    request.bauds = TickedCodes(bauds_);
    request.parities = TickedCodes(parities_);
    request.stopBits = TickedCodes(stopBits_);
    return request;
}

void SettingsFinderDialog::UpdateCount() {
    const std::size_t count = FinderCandidates(present_, Request()).size();
    count_->setText(FromUtf8(kCountText).arg(count));
    start_->setEnabled(phase_ == Phase::Asking && count > 0);
}

void SettingsFinderDialog::SetPhase(Phase phase) {
    phase_ = phase;
    const bool asking = phase == Phase::Asking;
    for (QWidget* input : {static_cast<QWidget*>(register_), static_cast<QWidget*>(firstAddress_),
                           static_cast<QWidget*>(lastAddress_)}) {
        input->setEnabled(asking);
    }
    for (const auto* ticks : {&bauds_, &parities_, &stopBits_}) {
        for (QCheckBox* tick : *ticks) {
            tick->setEnabled(asking);
        }
    }
    start_->setEnabled(asking);
    stop_->setEnabled(phase == Phase::Searching);
    keep_->setEnabled(phase == Phase::Deciding);
    restore_->setEnabled(phase == Phase::Deciding);
    // Closing is possible only with nothing running and nothing left to decide.
    close_->setEnabled(phase == Phase::Asking || phase == Phase::Done);
}

void SettingsFinderDialog::RunInThread(std::function<void()> work) {
    // Cleared before the thread starts, so Follow never takes the previous run's true as this
    // run's end.
    threadDone_.store(false);
    // Assigning to a std::thread that is still joinable terminates the program; Follow joins the
    // search thread before SearchEnded can call Restore and start the next one.
    thread_ = std::thread([this, work = std::move(work)] {
        work();
        threadDone_.store(true);
    });
    follow_.start(kFollowMs);
}

void SettingsFinderDialog::Start() {
    const FinderRequest request = Request();
    stopRequested_.store(0);
    SetPhase(Phase::Searching);
    // The worker stays paused while the finder lives.
    {
        const WaitCursor waiting;
        finder_ = std::make_unique<SettingsFinder>(params_, stopRequested_);
    }
    // The bar counts candidates until the first progress report, when Follow takes the search's
    // own total.
    bar_->setRange(0, static_cast<int>(FinderCandidates(present_, request).size()));
    bar_->setValue(0);
    RunInThread([this, request] {
        // originalRead_ and result_ are written on the thread and read on the GUI thread only
        // after Follow's join, which orders the two.
        originalRead_ = finder_->ReadOriginal();
        result_ = finder_->Search(request, [this](const FinderProgress& step) {
            // progress_ is shared with the GUI thread and always touched under progressMutex_.
            std::lock_guard lock(progressMutex_);
            progress_ = step;
        });
    });
}

void SettingsFinderDialog::Follow() {
    // Progress is shown only while searching with no stop asked, so the stopping text is not
    // overwritten.
    if (phase_ == Phase::Searching && stopRequested_.load() == 0) {
        std::lock_guard lock(progressMutex_);
        if (progress_) {
            bar_->setRange(0, static_cast<int>(progress_->total));
            bar_->setValue(static_cast<int>(progress_->done));
            // Shows the try under way: done 4 of total 30 reads 5/30.
            status_->setText(FromUtf8(kTryingText)
                                 .arg(progress_->done + 1)
                                 .arg(progress_->total)
                                 .arg(FromUtf8(InstrumentLineText(progress_->trying)))
                                 .arg(TimeLeftText(progress_->msLeft)));
        }
    }
    // The thread still runs: keep polling.
    if (!threadDone_.load()) {
        return;
    }
    // The timer stops and the thread is joined before its results are used.
    follow_.stop();
    thread_.join();
    if (phase_ == Phase::Searching) {
        SearchEnded();
    } else if (phase_ == Phase::Restoring) {
        RestoreEnded();
    }
}

void SettingsFinderDialog::SearchEnded() {
    // The bar ends at the number of settings actually tried.
    bar_->setValue(static_cast<int>(result_.tries));
    touched_ = originalRead_;
    const QString found = FromUtf8(FinderResultText(result_));
    status_->setText(found);
    // With the end NotRead, or with the gateway's settings never changed, nothing needs restoring,
    // so the outcome is 未改变.
    if (result_.end == FinderEnd::NotRead) {
        Finish(kUnchangedText);
        return;
    }
    if (!finder_->Changed()) {
        Finish(kUnchangedText);
        return;
    }
    // Any other end after a change restores the original settings without asking; only a find
    // leaves the choice to the user.
    if (result_.end != FinderEnd::Found) {
        Restore();
        return;
    }
    status_->setText(
        FromUtf8(kDecideText).arg(found, FromUtf8(InstrumentLineText(result_.original))));
    SetPhase(Phase::Deciding);
}

void SettingsFinderDialog::Restore() {
    SetPhase(Phase::Restoring);
    status_->setText(FromUtf8(kRestoringText));
    RunInThread([this] { restored_ = finder_->Restore(); });
}

void SettingsFinderDialog::RestoreEnded() {
    // Only when every write of the restore is confirmed does the outcome name the original
    // settings as restored.
    if (restored_.AllConfirmed()) {
        Finish(kRestoredText + InstrumentLineText(result_.original));
        return;
    }
    const std::string original = InstrumentLineText(result_.original);
    // Finish runs before the modal error box, so the phase, status and log are settled and the
    // finder dropped while the box is shown.
    Finish(kNotRestoredText);
    prompts_.ShowError(FromUtf8(kRestoreFailedText)
                           .arg(FromUtf8(WriteSummary(restored_)), FromUtf8(original))
                           .toStdString());
}

void SettingsFinderDialog::Keep() {
    Finish(kKeptText);
}

void SettingsFinderDialog::Finish(const std::string& settingsText) {
    // The outcome joins the prefix, the search result and the settings text with "；"; it goes to
    // the status and, once, to the log.
    outcome_ = kOutcomePrefix + FinderResultText(result_) + "；" + settingsText;
    status_->setText(FromUtf8(outcome_));
    // The worker goes on.
    finder_.reset();
    SetPhase(Phase::Done);
    params_.shared.LogLine(outcome_);
}

void SettingsFinderDialog::reject() {
    switch (phase_) {
        case Phase::Asking:
        case Phase::Done:
            QDialog::reject();
            return;
        case Phase::Deciding:
            // Closing decides nothing: the gateway's own settings go back.
            Restore();
            return;
        // During a search or a restore, closing does nothing at all.
        case Phase::Searching:
        case Phase::Restoring:
            // The dialog stays until the gateway's settings are settled.
            return;
    }
}

}  // namespace kvx
