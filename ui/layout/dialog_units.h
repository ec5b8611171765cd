#pragma once

#include <QRect>
#include <QSize>

#include "ui/layout/dialog_template.h"

class QFont;

namespace kvx {

// Converts dialog units to pixels the way the dialog manager does: a
// horizontal unit is a quarter of the font's average character width, a
// vertical unit an eighth of its character height, and every coordinate is
// scaled and rounded on its own.
class DialogUnits {
  public:
    DialogUnits(int averageCharWidth, int charHeight);

    // Average width: the width of the 52 Latin letters divided by 52, rounded.
    static DialogUnits FromFont(const QFont& font);

    int averageCharWidth() const { return averageCharWidth_; }
    int charHeight() const { return charHeight_; }

    int ToPixelsX(int units) const;
    int ToPixelsY(int units) const;
    QRect ToPixels(const DialogRect& rect) const;
    QSize ToPixels(int cx, int cy) const;

  private:
    int averageCharWidth_;
    int charHeight_;
};

}  // namespace kvx
