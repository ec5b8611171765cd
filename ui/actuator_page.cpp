/*
 * Builds the actuator page from its shared template, passing the parent through.
 */
#include "actuator_page.h"

#include "templates/dialog_templates.h"

namespace kvx {

CDlgActuator::CDlgActuator(QWidget* parent) : Page(ActuatorTemplate(), parent) {}

}  // namespace kvx
