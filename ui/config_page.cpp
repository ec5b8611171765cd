#include "config_page.h"

#include "templates/dialog_templates.h"

namespace kvx {
namespace {

constexpr int kFirstLoopTestChoice = 1033;  // "4mA"
constexpr int kOtherCurrent = 1017;

}  // namespace

CDlgConfig::CDlgConfig(AppContext* context, QWidget* parent)
    : Page(ConfigTemplate(), parent), context_(context) {
    // The loop test starts on "4mA", with 4 mA in the "其他" box.
    setChecked(kFirstLoopTestChoice, true);
    setText(kOtherCurrent, QStringLiteral("4"));
}

void CDlgConfig::RefreshPvUnitList() {
    // Placeholder: the unit list is refilled by the page's own procedures.
}

}  // namespace kvx
