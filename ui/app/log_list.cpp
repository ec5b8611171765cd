#include "ui/app/log_list.h"

#include <QComboBox>
#include <QVariant>

namespace kvx {
namespace {

// The newest item keeps the line as it came and how often it came: the shown
// text cannot tell a count from a line that ends in "×2" itself.
constexpr int kLineRole = Qt::UserRole;
constexpr int kRepeatRole = Qt::UserRole + 1;

}  // namespace

void AddLogLine(QComboBox& log, const QString& text, int maxLines) {
    if (log.count() > 0 && log.itemData(0, kLineRole).toString() == text) {
        const int repeats = log.itemData(0, kRepeatRole).toInt() + 1;
        log.setItemData(0, repeats, kRepeatRole);
        log.setItemText(0, QStringLiteral("%1 ×%2").arg(text).arg(repeats));
    } else {
        log.insertItem(0, text);
        log.setItemData(0, text, kLineRole);
        log.setItemData(0, 1, kRepeatRole);
        while (log.count() > maxLines) {
            log.removeItem(maxLines);
        }
    }
    log.setCurrentIndex(0);
}

}  // namespace kvx
