#pragma once

#include "page.h"

namespace kvx {

struct AppContext;

// Basic settings page (template 129): the device's identity and descriptive
// data, the apply button and the actuator-control group.
class CDlgBaseInfo : public Page {
  public:
    // context is null only for a page shown without a world (layout tests).
    explicit CDlgBaseInfo(AppContext* context = nullptr, QWidget* parent = nullptr);

    // Shows or hides the actuator-control group as one.
    void ShowActuatorGroup(bool shown);

  private:
    AppContext* context_;
};

}  // namespace kvx
