#pragma once

#include <QIcon>

namespace kvx {

// The application's icon: window icons and the About box.
QIcon AppIcon();

}  // namespace kvx
