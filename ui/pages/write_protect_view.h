#pragma once

#include <cstdint>
#include <functional>

namespace kvx {

struct AppContext;
class Page;

// The pages while the connected device reports write protection.

// An apply button's first check: while the device is write-protected, tells
// the technician why nothing is written and returns true.
bool RefuseWriteWhileProtected(AppContext& context);

// Makes the writable parameter fields of the pages read-only (edit boxes) or
// unavailable (lists), and the procedures that write to the device (the
// zero, the trims, the fine calibration, the actuator output, the factory
// functions) unavailable with the reason as their tooltip, again at every
// call while protected, since the pages' own rules enable controls as values
// come in; or gives them back once, after which the caller runs those rules
// again. `pageOfGroup` finds the page of a parameter group. True when it gave
// the fields back.
class WriteProtectView {
  public:
    bool Show(bool writeProtected, const std::function<Page&(std::int32_t group)>& pageOfGroup);
    bool shown() const { return shown_; }

  private:
    bool shown_ = false;
};

}  // namespace kvx
