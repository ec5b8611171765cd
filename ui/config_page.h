#pragma once

#include "page.h"

namespace kvx {

struct AppContext;

// Configuration page (template 130): PV configuration, output trims, loop
// test and PV zero.
class CDlgConfig : public Page {
  public:
    // context is null only for a page shown without a world (layout tests).
    explicit CDlgConfig(AppContext* context = nullptr, QWidget* parent = nullptr);

    // Refills the PV unit list with the units of the class of the device
    // variable mapped to PV and selects the stored PV unit.
    void RefreshPvUnitList();

  private:
    AppContext* context_;
};

}  // namespace kvx
