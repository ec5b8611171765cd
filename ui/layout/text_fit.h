#pragma once

#include <span>

#include "ui/layout/dialog_template.h"
#include "ui/layout/dialog_units.h"
#include "ui/pages/page_builder.h"

class QComboBox;
class QPushButton;
class QString;
class QWidget;

namespace kvx {

// The templates' rectangles were drawn for another font, and device texts
// (paths, long names) are longer than the texts they were drawn for. These
// keep every text readable whole, each control where its template puts it.

// A push button that draws its text on several lines when one line does not
// fit its width.
QPushButton* NewWrappingButton(const QString& text, QWidget& parent);

// A drop-down whose open list is as wide as its widest item; the box itself
// keeps its place and size.
QComboBox* NewListFittingComboBox(QWidget& parent);

// After the controls of a page are placed:
// - a button, check box or radio button whose text does not fit grows into
//   the free room beside it, up to the next control or the frame around it;
// - a label, edit box or closed drop-down whose text is cut shows the whole
//   text as its tooltip.
void FitControlTexts(QWidget& page, std::span<const BuiltControl> controls,
                     const DialogTemplate& dialog, const DialogUnits& units);

}  // namespace kvx
