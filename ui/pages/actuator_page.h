#pragma once

#include "ui/pages/page.h"

namespace kvx {

// Actuator page (template 151): created hidden by the main window; no tab
// shows it and it has no behaviour.
class ActuatorPage : public Page {
  public:
    explicit ActuatorPage(QWidget* parent = nullptr);
};

}  // namespace kvx
