#include "ui/pages/write_protect_view.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPalette>

#include "model/param_table.h"
#include "model/write_protect.h"
#include "session/user_prompts.h"
#include "ui/app/app_context.h"
#include "ui/pages/page.h"

namespace kvx {
namespace {

// Process values are never written; device variables 0 to 5 share one set
// of controls.
bool WrittenFromAPage(std::int32_t group) {
    return group == kGroupDeviceInfo || group == kGroupPvConfig || group >= kGroupGatewaySettings;
}

void SetFieldWritable(QWidget& field, bool writable) {
    if (auto* edit = qobject_cast<QLineEdit*>(&field)) {
        edit->setReadOnly(!writable);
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
    return !writeProtected;
}

}  // namespace kvx
