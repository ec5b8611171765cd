#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "ui/layout/dialog_template.h"
#include "ui/layout/dialog_units.h"

class QWidget;

namespace kvx {

// One control made from a template row.
struct BuiltControl {
    int id;
    ControlKind kind;
    std::uint32_t style;
    QWidget* widget;
};

// Creates the template's controls as children of parent, in row order (tab
// order follows it and later rows lie on top), placed by the row's rectangle
// converted with units. A drop-down's rectangle height is the height of its
// open list; the closed box gets the height of one text line with its frame.
// Texts that do not fit their rectangles are made readable whole (text_fit.h).
std::vector<BuiltControl> BuildControls(QWidget& parent, const DialogTemplate& dialog,
                                        const DialogUnits& units);

// Adds an item to a combo or list box; a sorted one keeps alphabetical order
// (case-insensitive; a new item goes after equal ones). Other kinds ignore it.
void AddControlItem(const BuiltControl& control, const QString& text);

// Height in pixels of a closed drop-down for the given units.
int ComboFieldHeight(const DialogUnits& units);

}  // namespace kvx
