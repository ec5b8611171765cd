#pragma once

#include "page.h"

namespace kvx {

// Basic settings page (template 129): the device's identity and descriptive
// data, the apply button and the actuator-control group.
class CDlgBaseInfo : public Page {
  public:
    explicit CDlgBaseInfo(QWidget* parent = nullptr);

    // Shows or hides the actuator-control group as one.
    void ShowActuatorGroup(bool shown);
};

}  // namespace kvx
