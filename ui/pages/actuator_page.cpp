#include "ui/pages/actuator_page.h"

#include "ui/layout/dialog_templates.h"

namespace kvx {

CDlgActuator::CDlgActuator(QWidget* parent) : Page(ActuatorTemplate(), parent) {}

}  // namespace kvx
