/*
 * Runs the configuration page. The apply button requests a write of the PV configuration group.
 * The PV unit list is refilled from the gateway block under the block mutex. The loop-test,
 * PV-zero and calibration buttons run device procedures. Each procedure checks for a connected
 * device and parses or confirms as needed. It then holds a PausedWorker around the exchange and
 * shows the outcome. The fixed-current flag, set from outside through ShowLoopCurrentFixed, skips
 * the fix-current question and retitles the loop-test box.
 */
#include "ui/pages/config_page.h"

#include <QAbstractButton>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "comm/connection.h"
#include "model/current_trim.h"
#include "model/device_actions.h"
#include "model/device_commands.h"
#include "model/device_label.h"
#include "model/enum_tables.h"
#include "model/loop_test.h"
#include "model/param_context.h"
#include "model/pv_zero.h"
#include "model/status_message.h"
#include "session/user_prompts.h"
#include "ui/app/app_context.h"
#include "ui/app/worker_pause.h"
#include "ui/layout/dialog_templates.h"
#include "ui/layout/number_text.h"
#include "ui/layout/utf8_text.h"
#include "ui/pages/group_box_alert.h"
#include "ui/pages/write_protect_view.h"

namespace kvx {
namespace {

constexpr int kPvUnitList = 1048;
constexpr int kUpperUnitLabel = 1056;
constexpr int kLowerUnitLabel = 1057;
constexpr int kApply = 1055;
constexpr int kZeroPv = 1018;
constexpr int kTrim4mA = 1013;
constexpr int kTrim20mA = 1014;
constexpr int kSetLoopCurrent = 1015;
constexpr int kLeaveLoopTest = 1016;
constexpr int kOtherCurrent = 1017;

// The loop test's radio buttons in choice order: 4, 8, 12, 16, 20 mA, "其他".
constexpr int kLoopTestChoices[] = {1033, 1034, 1035, 1036, 1037, 1038};
// Index of "其他" in kLoopTestChoices; that choice takes its current from edit 1017 instead of the 4
// mA step formula.
constexpr int kOtherChoice = 5;
// The hidden fine-calibration buttons in point order: 8, 12, 16 mA.
constexpr int kFineCalibrationButtons[] = {1082, 1083, 1084};

constexpr const char* kNotConnected = "未连接设备！";
constexpr const char* kFixedCurrentSet = "设置固定电流完成！";
constexpr const char* kFixedCurrentLeft = "已退出固定电流模式！";
constexpr const char* kLoopTestTitle = "回路测试";
constexpr const char* kLoopCurrentFixedTitle = "回路测试：电流已固定";
constexpr const char* kFixingCurrentQuestion =
    "回路电流将固定在 %.3f mA，控制系统将读到这个电流。请先将回路切换到手动。继续吗？";
constexpr const char* kPvZeroDone = "主变量调零完成！";
constexpr std::size_t kTagBytes = 8;
// The process page's PV and its unit.
constexpr int kShownPv = 1009;
constexpr int kShownPvUnit = 1059;

// PV codes at or above this value make RefreshPvUnitList return early, leaving the list and the
// unit labels as they were.
constexpr std::uint32_t kDeviceVariableLimit = 6;

}  // namespace

ConfigPage::ConfigPage(AppContext* context, QWidget* parent)
    : Page(ConfigTemplate(), parent),
      context_(context),
      loopTestBox_(FindGroupBox(*this, QString::fromUtf8(kLoopTestTitle))) {
    // The loop test starts on "4mA", with 4 mA in the "其他" box.
    setChecked(kLoopTestChoices[0], true);
    // Matches the initial loopTestChoice_ of 0 and loopTestCurrent_ of 4.0f.
    setText(kOtherCurrent, QStringLiteral("4"));
    ConnectButtons();
}

void ConfigPage::ConnectButtons() {
    // Ids the template lacks yield no button and are skipped, so the page still builds without
    // them.
    const auto onClick = [this](int id, auto handler) {
        if (auto* button = control<QAbstractButton>(id)) {
            connect(button, &QAbstractButton::clicked, this, handler);
        }
    };
    onClick(kApply, [this] { OnApply(); });
    onClick(kSetLoopCurrent, [this] { OnSetLoopCurrent(); });
    onClick(kLeaveLoopTest, [this] { OnLeaveLoopTest(); });
    onClick(kZeroPv, [this] { OnZeroPv(); });
    onClick(kTrim4mA, [this] { OnTrim4mA(); });
    onClick(kTrim20mA, [this] { OnTrim20mA(); });
    for (int point = 0; point < static_cast<int>(std::size(kFineCalibrationButtons)); ++point) {
        // point is captured by value, so each fine-calibration button passes its own index 0, 1 or
        // 2.
        onClick(kFineCalibrationButtons[point], [this, point] { OnFineCalibration(point); });
    }
    for (const int id : kLoopTestChoices) {
        onClick(id, [this, id] { OnLoopTestChoice(id); });
    }
}

void ConfigPage::RefreshPvUnitList() {
    if (context_ == nullptr) {
        return;
    }
    ParamContext& params = context_->params;
    std::uint32_t pvVariable = 0;
    std::int32_t unitClass = 0;
    std::uint32_t pvUnit = 0;
    {
        // One lock covers all three reads, so the PV code, its class and the unit come from the
        // same block state. The guard also releases the lock on the early return.
        std::lock_guard lock(params.blockMutex);
        pvVariable =
            static_cast<std::uint32_t>(params.blocks.hart.readUnsigned(hart_offset::kPvCode, 1));
        if (pvVariable >= kDeviceVariableLimit) {
            return;
        }
        unitClass = static_cast<std::int32_t>(
            params.blocks.gateway.readUnsigned(gateway_offset::Class(pvVariable), 1));
        pvUnit = static_cast<std::uint32_t>(
            params.blocks.gateway.readUnsigned(gateway_offset::kPvUnit, 1));
    }
    // The list is refilled before selecting, so the stored unit's text is matched against the
    // units of the current class. Both range labels take the same text.
    resetContent(kPvUnitList);
    for (const std::string_view unit : EnumTextList(ENUM_UNIT, unitClass)) {
        addString(kPvUnitList, FromUtf8(unit));
    }
    const QString text = QString::fromStdString(EnumToText(pvUnit, ENUM_UNIT, unitClass));
    selectExact(kPvUnitList, text);
    setText(kUpperUnitLabel, text);
    setText(kLowerUnitLabel, text);
}

void ConfigPage::OnApply() {
    if (context_ == nullptr || RefuseWriteWhileProtected(*context_)) {
        return;
    }
    // Disabled only after the write-protect check has passed, so a refused click leaves the button
    // usable.
    setControlEnabled(kApply, false);
    context_->params.shared.RequestWrite(kGroupPvConfig);
}

bool ConfigPage::CheckConnected() {
    if (context_ == nullptr) {
        return false;
    }
    if (context_->connection.CountFoundDevices() > 0) {
        return true;
    }
    context_->prompts.ShowError(kNotConnected);
    return false;
}

bool ConfigPage::TakeLoopTestControls() {
    const std::optional<double> current = StrictNumber(text(kOtherCurrent).toStdString());
    if (!current) {
        context_->prompts.ShowError(std::string(kNotANumberText));
        return false;
    }
    // Radio buttons are exclusive, so at most one matches. If none is checked, loopTestChoice_
    // keeps its previous index.
    for (int choice = 0; choice < static_cast<int>(std::size(kLoopTestChoices)); ++choice) {
        if (isChecked(kLoopTestChoices[choice])) {
            loopTestChoice_ = choice;
        }
    }
    loopTestCurrent_ = static_cast<float>(*current);
    return true;
}

void ConfigPage::OnSetLoopCurrent() {
    if (!CheckConnected() || !TakeLoopTestControls()) {
        return;
    }
    // No range check: the gateway decides what it can drive.
    const float current =
        loopTestChoice_ == kOtherChoice ? loopTestCurrent_ : 4.0f + 4.0f * loopTestChoice_;
    // The question comes before the worker is paused, so declining sends nothing and leaves
    // polling running.
    if (!ConfirmFixingCurrent(current)) {
        return;
    }
    PausedWorker paused(context_->params.shared);
    const CommStatus status = FixLoopTestCurrent(context_->params, current);
    const UserTurnCursor userTurn;
    if (status == STATUS_SUCCESS) {
        context_->prompts.ShowInformation(kFixedCurrentSet);
        return;
    }
    // The device's refusal, say of a current it cannot drive, is shown.
    context_->prompts.ShowError(FormatStatus(kFixedCurrentError, kFixedCurrentCommand, status));
}

bool ConfigPage::ConfirmFixingCurrent(float milliamperes) {
    // If the current is already fixed, the question is skipped, because the loop is in manual
    // already.
    if (loopCurrentFixed_) {
        return true;
    }
    char question[160];
    // %.3f prints three decimals, so 12 mA reads "12.000".
    std::snprintf(question, sizeof question, kFixingCurrentQuestion,
                  static_cast<double>(milliamperes));
    return context_->prompts.AskOkCancel(question, MessageIcon::Warning, DefaultButton::Decline);
}

void ConfigPage::OnLeaveLoopTest() {
    if (!CheckConnected()) {
        return;
    }
    PausedWorker paused(context_->params.shared);
    const CommStatus status = LeaveLoopTest(context_->params);
    const UserTurnCursor userTurn;
    if (status == STATUS_SUCCESS) {
        context_->prompts.ShowInformation(kFixedCurrentLeft);
        return;
    }
    context_->prompts.ShowError(
        FormatStatus(kLeaveFixedCurrentError, kFixedCurrentCommand, status));
}

void ConfigPage::ShowLoopCurrentFixed(bool fixed) {
    loopCurrentFixed_ = fixed;
    if (loopTestBox_ != nullptr) {
        ShowGroupBoxAlert(*loopTestBox_,
                          QString::fromUtf8(fixed ? kLoopCurrentFixedTitle : kLoopTestTitle),
                          fixed);
    }
}

void ConfigPage::OnZeroPv() {
    // Short-circuits: the question is asked only when a device is connected.
    if (!CheckConnected() || !context_->prompts.AskYesNo(PvZeroQuestion(), MessageIcon::Question,
                                                         DefaultButton::Decline)) {
        return;
    }
    PausedWorker paused(context_->params.shared);
    const CommStatus status = ZeroPv(context_->params);
    if (status != STATUS_SUCCESS) {
        // On failure, the error is shown while the worker is still paused, and the PausedWorker
        // releases it when the function returns.
        const UserTurnCursor userTurn;
        context_->prompts.ShowError(
            FormatStatus(kPvZeroError, PvZeroCommand(context_->params), status));
        return;
    }
    // On success, the worker resumes before the done message, so polling continues while the
    // message is up.
    paused.Resume();
    context_->prompts.ShowInformation(kPvZeroDone);
}

// Names the device whose PV the zero moves, by address and by the tag read,
// and the PV the zero removes, as the process page shows it.
std::string ConfigPage::PvZeroQuestion() const {
    ParamContext& params = context_->params;
    std::string tag;
    {
        std::lock_guard lock(params.blockMutex);
        // Only the 8-byte read happens under the lock. The conversion through the codec runs after
        // the lock is released.
        tag = params.blocks.hart.readText(hart_offset::kTag, kTagBytes);
    }
    const std::string pv =
        params.shared.PageControlText(kGroupProcessValues, kShownPv).value_or("");
    const std::string unit =
        params.shared.PageControlText(kGroupProcessValues, kShownPvUnit).value_or("");
    const std::string shownPv =
        pv.empty() ? std::string("（当前主变量未读到）")
                   : "（当前主变量 " + pv + (unit.empty() ? "" : " ") + unit + "）";
    return "主变量调零：设备（" +
           DeviceLabel(params.shared.currentPollAddress(), params.codec.fromAnsi(tag)) +
           "）将以主变量的当前值为零点" + shownPv + "。是否继续？";
}

// The calibrations run under the wait cursor, their prompts with the normal
// one.
void ConfigPage::RunCalibration(
    float milliamperes, const std::function<void(ParamContext&, UserPrompts&)>& calibration) {
    if (!CheckConnected() || !ConfirmFixingCurrent(milliamperes)) {
        return;
    }
    // Set only after the connection check and the question, so those are answered under the
    // ordinary cursor.
    const WaitCursor wait;
    UserTurnPrompts prompts(context_->prompts);
    calibration(context_->params, prompts);
}

void ConfigPage::OnTrim4mA() {
    // TrimCurrent gives the current the confirmation names, and the same trim point goes to the
    // procedure.
    RunCalibration(TrimCurrent(TrimPoint::Zero4mA), [](ParamContext& params, UserPrompts& prompts) {
        TrimLoopCurrent(params, prompts, TrimPoint::Zero4mA);
    });
}

void ConfigPage::OnTrim20mA() {
    RunCalibration(TrimCurrent(TrimPoint::Gain20mA),
                   [](ParamContext& params, UserPrompts& prompts) {
                       TrimLoopCurrent(params, prompts, TrimPoint::Gain20mA);
                   });
}

void ConfigPage::OnFineCalibration(int point) {
    // Guards the index against the size of kFineCalibrationPoints. The three buttons only ever
    // pass 0 to 2.
    if (point < 0 || point >= static_cast<int>(std::size(kFineCalibrationPoints))) {
        return;
    }
    RunCalibration(kFineCalibrationPoints[point],
                   [point](ParamContext& params, UserPrompts& prompts) {
                       FineCalibrateCurrent(params, prompts, point);
                   });
}

void ConfigPage::OnLoopTestChoice(int radioButton) {
    // Edit 1017 is enabled only when the clicked radio is "其他" (1038). A click on any other radio
    // disables it but keeps its text.
    setControlEnabled(kOtherCurrent, radioButton == kLoopTestChoices[kOtherChoice]);
}

}  // namespace kvx
