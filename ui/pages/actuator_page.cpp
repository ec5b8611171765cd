/*
 * Builds the actuator page from template 151, with no behaviour.
 */
#include "ui/pages/actuator_page.h"

#include "ui/layout/dialog_templates.h"

namespace kvx {

ActuatorPage::ActuatorPage(QWidget* parent) : Page(ActuatorTemplate(), parent) {}

}  // namespace kvx
