/*
 * Draws the application icon with QPainter at 16, 32 and 48 pixels and gathers the three pixmaps
 * into one QIcon, so Qt can pick the nearest size for each place it is shown.
 */
#include "ui/app/app_icon.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPixmap>

namespace kvx {
namespace {

// A gateway drawn small: a blue module with a loop-current line and a plug.
QPixmap DrawIcon(int side) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Every shape sits on a 16-unit grid scaled to the side: at 32 pixels one unit is 2 pixels, so
    // the module spans 2 to 30 with a 4-pixel corner radius.
    const qreal unit = side / 16.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1f, 0x5f, 0xa8));
    painter.drawRoundedRect(QRectF(unit, unit, 14 * unit, 14 * unit), 2 * unit, 2 * unit);
    painter.setBrush(QColor(0xf2, 0xb8, 0x22));
    painter.drawRect(QRectF(3 * unit, 10 * unit, 10 * unit, 2 * unit));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(4 * unit, 4 * unit, 3 * unit, 3 * unit));
    painter.drawEllipse(QRectF(9 * unit, 4 * unit, 3 * unit, 3 * unit));
    return pixmap;
}

}  // namespace

QIcon AppIcon() {
    QIcon icon;
    for (const int side : {16, 32, 48}) {
        icon.addPixmap(DrawIcon(side));
    }
    return icon;
}

}  // namespace kvx
