#include "base_info_page.h"

#include "templates/dialog_templates.h"

namespace kvx {
namespace {

constexpr int kControlChoice = 1016;
constexpr int kValvePosition = 1011;

// The actuator-control group: group box, labels, choice, valve position, output button.
constexpr int kActuatorGroup[] = {1010, 1011, 1016, 1083, 1084, 1085, 1086};

}  // namespace

CDlgBaseInfo::CDlgBaseInfo(AppContext* context, QWidget* parent)
    : Page(BaseInfoTemplate(), parent), context_(context) {
    // The page starts with "停止" chosen and a valve position of 50 %.
    setCurrentIndex(kControlChoice, 0);
    setText(kValvePosition, QStringLiteral("50"));
}

void CDlgBaseInfo::ShowActuatorGroup(bool shown) {
    for (const int id : kActuatorGroup) {
        setControlShown(id, shown);
    }
}

}  // namespace kvx
