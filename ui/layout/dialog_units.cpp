/*
 * Turns template dialog units into pixels from one font's measured average character width and
 * height, rounding each coordinate on its own.
 */
#include "ui/layout/dialog_units.h"

#include <QFont>
#include <QFontMetrics>
#include <QString>

namespace kvx {
namespace {

// number * numerator / denominator, rounded half away from zero, as MulDiv does.
int MulDiv(int number, int numerator, int denominator) {
    // The product is taken in long long, so a large unit count times a character size cannot
    // overflow before the division.
    const long long product = static_cast<long long>(number) * numerator;
    const long long half = denominator / 2;
    if (product >= 0) {
        return static_cast<int>((product + half) / denominator);
    }
    // Negative products round by magnitude: -5 * 3 / 2 gives -8, the mirror of +8 for 5.
    return -static_cast<int>((-product + half) / denominator);
}

}  // namespace

DialogUnits::DialogUnits(int averageCharWidth, int charHeight)
    : averageCharWidth_(averageCharWidth), charHeight_(charHeight) {}

DialogUnits DialogUnits::FromFont(const QFont& font) {
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Halving the per-letter width of 26 gives the 52-letter average, rounded: 364 pixels gives
    // (14 + 1) / 2 = 7.
    return DialogUnits((width / 26 + 1) / 2, metrics.height());
}

int DialogUnits::ToPixelsX(int units) const {
    // Example: 10 units at a 7-pixel average width give (70 + 2) / 4 = 18 pixels.
    return MulDiv(units, averageCharWidth_, 4);
}

int DialogUnits::ToPixelsY(int units) const {
    return MulDiv(units, charHeight_, 8);
}

QRect DialogUnits::ToPixels(const DialogRect& rect) const {
    return QRect(ToPixelsX(rect.x), ToPixelsY(rect.y), ToPixelsX(rect.cx), ToPixelsY(rect.cy));
}

QSize DialogUnits::ToPixels(int cx, int cy) const {
    return QSize(ToPixelsX(cx), ToPixelsY(cy));
}

}  // namespace kvx
