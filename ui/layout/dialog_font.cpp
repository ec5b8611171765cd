/*
 * Builds the font that every page and dialog uses at the template's point size.
 */
#include "ui/layout/dialog_font.h"

#include <QStringList>

namespace kvx {

QFont DialogFont(int pointSize) {
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei"),
                      QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Microsoft YaHei")});
    // The style hint lets Qt pick a system sans serif when no listed family is installed.
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(pointSize);
    return font;
}

}  // namespace kvx
