#pragma once

class QApplication;

namespace kvx {

// Look of the whole application: one widget style on every desktop, so that
// the pages built from dialog units look the same everywhere, and the icon.
void SetUpApplication(QApplication& app);

}  // namespace kvx
