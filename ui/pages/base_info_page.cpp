/*
 * Runs the basic settings page. The apply button asks the shared parameter state to write group 0.
 * The actuator-control group sends a choice to the device. For output, the page first moves the
 * choice and the strictly parsed valve position into its members. It then checks the choice, the
 * range and the connection, pauses the worker, sends, and reports success or error. Changing the
 * list enables the valve-position edit and its label only for "输入阀位".
 */
#include "ui/pages/base_info_page.h"

#include <QComboBox>
#include <QPushButton>

#include "comm/connection.h"
#include "session/user_prompts.h"
#include "ui/app/app_context.h"
#include "ui/app/worker_pause.h"
#include "ui/layout/dialog_templates.h"
#include "ui/layout/number_text.h"
#include "ui/pages/actuator_control.h"
#include "ui/pages/write_protect_view.h"

namespace kvx {
namespace {

constexpr int kApply = 1007;
constexpr int kControlChoice = 1016;
constexpr int kValvePosition = 1011;
constexpr int kValvePositionLabel = 1084;
constexpr int kActuatorOutput = 1010;

constexpr std::int32_t kBasicSettingsGroup = 0;

// The actuator-control group: group box, labels, choice, valve position, output button.
constexpr int kActuatorGroup[] = {1010, 1011, 1016, 1083, 1084, 1085, 1086};

}  // namespace

BaseInfoPage::BaseInfoPage(AppContext* context, QWidget* parent)
    : Page(BaseInfoTemplate(), parent), context_(context) {
    // The page starts with "停止" chosen and a valve position of 50 %.
    setCurrentIndex(kControlChoice, controlChoice_);
    // Matches the initial valvePosition_ of 50.0f, so the edit and the member agree before the
    // first output.
    setText(kValvePosition, QStringLiteral("50"));

    connect(control<QPushButton>(kApply), &QPushButton::clicked, this, &BaseInfoPage::OnApply);
    connect(control<QComboBox>(kControlChoice), &QComboBox::activated, this,
            &BaseInfoPage::OnControlChoice);
    connect(control<QPushButton>(kActuatorOutput), &QPushButton::clicked, this,
            &BaseInfoPage::OnActuatorOutput);
}

void BaseInfoPage::ShowActuatorGroup(bool shown) {
    for (const int id : kActuatorGroup) {
        setControlShown(id, shown);
    }
}

void BaseInfoPage::OnApply() {
    if (context_ == nullptr || RefuseWriteWhileProtected(*context_)) {
        return;
    }
    // Disabled only after the write-protect check has passed, so a refused click leaves the button
    // usable.
    setControlEnabled(kApply, false);
    context_->params.shared.RequestWrite(kBasicSettingsGroup);
}

void BaseInfoPage::OnControlChoice() {
    controlChoice_ = currentIndex(kControlChoice);
    // Index 3 enables the edit and its label. Indexes 0 to 2 disable them, because the digital
    // commands carry no value.
    const bool position = controlChoice_ == ACTUATOR_VALVE_POSITION;
    setControlEnabled(kValvePosition, position);
    setControlEnabled(kValvePositionLabel, position);
}

bool BaseInfoPage::TakeActuatorControls() {
    controlChoice_ = currentIndex(kControlChoice);
    // controlChoice_ is already updated here. If parsing fails, valvePosition_ keeps its previous
    // value.
    const std::optional<double> number = StrictNumber(text(kValvePosition).toStdString());
    if (!number) {
        context_->prompts.ShowError(std::string(kNotANumberText));
        return false;
    }
    valvePosition_ = static_cast<float>(*number);
    return true;
}

void BaseInfoPage::OnActuatorOutput() {
    if (context_ == nullptr || !TakeActuatorControls()) {
        return;
    }
    UserPrompts& prompts = context_->prompts;
    // A negative index means nothing is selected in the list.
    if (controlChoice_ < 0) {
        prompts.ShowError("请选择控制类型！");
        return;
    }
    // The bounds are inclusive: -25 and 125 pass, while 125.5 is refused.
    if (controlChoice_ == ACTUATOR_VALVE_POSITION &&
        (valvePosition_ < kValvePositionMin || valvePosition_ > kValvePositionMax)) {
        prompts.ShowError("阀位在-25%到125%之间！");
        return;
    }
    if (context_->connection.CountFoundDevices() <= 0) {
        prompts.ShowError("请先连接设备！");
        return;
    }
    // The result is shown while the worker still waits.
    const PausedWorker paused(context_->params.shared);
    const CommStatus status = SendActuatorControl(context_->params, controlChoice_, valvePosition_);
    // Created only after the exchange returns, so it covers just the result prompt.
    const UserTurnCursor userTurn;
    // Only status 0 counts as success. Any other status, including kNoActuatorCommand (127) when
    // no command exists, shows the same error.
    if (status == 0) {
        prompts.ShowInformation("设置成功！");
    } else {
        prompts.ShowError("设置错误！");
    }
}

}  // namespace kvx
