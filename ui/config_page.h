#pragma once

#include "page.h"

namespace kvx {

// Configuration page (template 130): PV configuration, output trims, loop
// test and PV zero.
class CDlgConfig : public Page {
  public:
    explicit CDlgConfig(QWidget* parent = nullptr);
};

}  // namespace kvx
