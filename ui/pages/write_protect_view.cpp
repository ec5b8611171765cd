#include "ui/pages/write_protect_view.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPalette>
#include <QString>

#include "model/param_table.h"
#include "model/write_protect.h"
#include "session/user_prompts.h"
#include "ui/app/app_context.h"
#include "ui/pages/page.h"

namespace kvx {
namespace {

// A button of a procedure that writes to the device, by its page's group.
struct WritingProcedure {
    std::int32_t group;
    int button;
};

// clang-format off
constexpr WritingProcedure kWritingProcedures[] = {
    {kGroupDeviceInfo,      1010},  // "控制输出"
    {kGroupPvConfig,        1018},  // "主变量调零"
    {kGroupPvConfig,        1013},  // "4mA电流校准"
    {kGroupPvConfig,        1014},  // "20mA电流校准"
    {kGroupPvConfig,        1082},  // "8mA校准"
    {kGroupPvConfig,        1083},  // "12mA校准"
    {kGroupPvConfig,        1084},  // "16mA校准"
    {kGroupGatewaySettings, 1017},  // "恢复到出厂默认设置"
    {kGroupGatewaySettings, 1018},  // "保存到出厂设置"
    {kGroupGatewaySettings, 1019},  // "恢复到出厂设置"
};
// clang-format on

// Process values are never written; device variables 0 to 5 share one set
// of controls.
bool WrittenFromAPage(std::int32_t group) {
    return group == kGroupDeviceInfo || group == kGroupPvConfig || group >= kGroupGatewaySettings;
}

void SetFieldWritable(QWidget& field, bool writable) {
    if (auto* edit = qobject_cast<QLineEdit*>(&field)) {
        edit->setReadOnly(!writable);
        // Tab goes past what cannot be typed into, as past the read-only boxes.
        edit->setFocusPolicy(writable ? Qt::StrongFocus : Qt::ClickFocus);
        // Grey like the page's other read-only boxes, so that it shows.
        QPalette palette = edit->parentWidget()->palette();
        if (!writable) {
            palette.setColor(QPalette::Base, palette.color(QPalette::Window));
        }
        edit->setPalette(palette);
        return;
    }
    if (auto* list = qobject_cast<QComboBox*>(&field)) {
        list->setEnabled(writable);
    }
}

}  // namespace

bool RefuseWriteWhileProtected(AppContext& context) {
    if (!DeviceWriteProtected(context.params)) {
        return false;
    }
    context.prompts.ShowError(kWriteProtectedText);
    return true;
}

bool WriteProtectView::Show(bool writeProtected,
                            const std::function<Page&(std::int32_t group)>& pageOfGroup) {
    if (!writeProtected && !shown_) {
        return false;
    }
    shown_ = writeProtected;
    for (const ParamBinding& binding : ParamRows()) {
        if (binding.readOnly || binding.ctrlId == 0 || !WrittenFromAPage(binding.group)) {
            continue;
        }
        if (QWidget* field = pageOfGroup(binding.group).control(static_cast<int>(binding.ctrlId))) {
            SetFieldWritable(*field, !writeProtected);
        }
    }
    const QString reason = writeProtected ? QString::fromUtf8(kWriteProtectedText) : QString();
    for (const WritingProcedure& procedure : kWritingProcedures) {
        if (QWidget* button = pageOfGroup(procedure.group).control(procedure.button)) {
            button->setEnabled(!writeProtected);
            button->setToolTip(reason);
        }
    }
    return !writeProtected;
}

}  // namespace kvx
