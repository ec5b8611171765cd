#pragma once

#include <QtGlobal>

namespace kvx {

// Held while QApplication is constructed. Without a display Qt ends the program
// with an abort and a core dump; under the guard it ends instead with one line
// that says what is missing and what to do, and exit status 1. Qt's other
// messages of the start are passed on when the guard ends.
class DisplayGuard {
  public:
    DisplayGuard();
    ~DisplayGuard();
    DisplayGuard(const DisplayGuard&) = delete;
    DisplayGuard& operator=(const DisplayGuard&) = delete;

  private:
    QtMessageHandler previous_;
};

}  // namespace kvx
