/*
 * Builds a page from a dialog template in the template's font and gives access to its controls by
 * id. The dialog units come from that same font, so every template rectangle is converted at one
 * scale. Each accessor resolves an id with a linear search over the built controls and then
 * dispatches on the widget's Qt class through qobject_cast. An unknown id gives a null widget,
 * every cast of which is null, so the call falls through to its empty result.
 */
#include "ui/pages/page.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include "ui/layout/dialog_font.h"

namespace kvx {

Page::Page(const DialogTemplate& dialog, QWidget* parent)
    : QWidget(parent),
      dialog_(dialog),
      units_(DialogUnits::FromFont(DialogFont(dialog.fontPointSize))) {
    // The page font matches the one the units were measured from, so child widgets that inherit it
    // measure text the way the placement assumed.
    setFont(DialogFont(dialog.fontPointSize));
    controls_ = BuildControls(*this, dialog, units_);
}

QSize Page::templateSize() const {
    return units_.ToPixels(dialog_.cx, dialog_.cy);
}

const BuiltControl* Page::find(int id) const {
    // kNoId is refused up front, so a row built with it can never be looked up.
    if (id == kNoId) {
        return nullptr;
    }
    // The first match wins: with duplicate ids, only the earliest row is reachable.
    for (const BuiltControl& control : controls_) {
        if (control.id == id) {
            return &control;
        }
    }
    return nullptr;
}

bool Page::hasControl(int id) const {
    return find(id) != nullptr;
}

std::optional<ControlKind> Page::controlKind(int id) const {
    const BuiltControl* control = find(id);
    if (control == nullptr) {
        return std::nullopt;
    }
    return control->kind;
}

QWidget* Page::control(int id) const {
    const BuiltControl* control = find(id);
    return control == nullptr ? nullptr : control->widget;
}

QString Page::text(int id) const {
    QWidget* widget = control(id);
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        return label->text();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        return button->text();
    }
    if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        return group->title();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        return edit->text();
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        return combo->currentText();
    }
    if (auto* list = qobject_cast<QListWidget*>(widget)) {
        // A list box with no current item gives an empty text instead of dereferencing null.
        return list->currentItem() == nullptr ? QString() : list->currentItem()->text();
    }
    return QString();
}

void Page::setText(int id, const QString& text) {
    QWidget* widget = control(id);
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(text);
        return;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(text);
        return;
    }
    if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(text);
        return;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(text);
        return;
    }
    auto* combo = qobject_cast<QComboBox*>(widget);
    if (combo == nullptr) {
        return;
    }
    // An editable drop-down shows any text. A non-editable one only selects an existing item, and
    // an unknown text leaves the selection as it was.
    if (combo->isEditable()) {
        combo->setEditText(text);
        return;
    }
    const int index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0) {
        combo->setCurrentIndex(index);
    }
}

QStringList Page::items(int id) const {
    QWidget* widget = control(id);
    QStringList result;
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        for (int i = 0; i < combo->count(); ++i) {
            result.append(combo->itemText(i));
        }
    }
    if (auto* list = qobject_cast<QListWidget*>(widget)) {
        for (int i = 0; i < list->count(); ++i) {
            result.append(list->item(i)->text());
        }
    }
    return result;
}

void Page::resetContent(int id) {
    QWidget* widget = control(id);
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        combo->clear();
    }
    if (auto* list = qobject_cast<QListWidget*>(widget)) {
        list->clear();
    }
}

void Page::addString(int id, const QString& text) {
    const BuiltControl* control = find(id);
    if (control == nullptr) {
        return;
    }
    // Adding to an empty box must not select anything, as the platform's list does not.
    auto* combo = qobject_cast<QComboBox*>(control->widget);
    // QComboBox selects the first item inserted into a box that had no selection. Resetting to -1
    // when nothing was selected before undoes that, while a box that had a selection keeps it.
    const int selected = combo == nullptr ? -1 : combo->currentIndex();
    AddControlItem(*control, text);
    if (combo != nullptr && selected < 0) {
        combo->setCurrentIndex(-1);
    }
}

int Page::currentIndex(int id) const {
    QWidget* widget = control(id);
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        return combo->currentIndex();
    }
    if (auto* list = qobject_cast<QListWidget*>(widget)) {
        return list->currentRow();
    }
    return -1;
}

void Page::setCurrentIndex(int id, int index) {
    QWidget* widget = control(id);
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // An index past the end becomes -1 and clears the selection; for example, index 5 on a
        // three-item box selects nothing.
        combo->setCurrentIndex(index < combo->count() ? index : -1);
    }
    if (auto* list = qobject_cast<QListWidget*>(widget)) {
        list->setCurrentRow(index < list->count() ? index : -1);
    }
}

bool Page::selectExact(int id, const QString& text) {
    QWidget* widget = control(id);
    int index = -1;
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    }
    // items() lists the rows in order, so indexOf gives the row number, matched exactly and
    // case-sensitively.
    if (qobject_cast<QListWidget*>(widget) != nullptr) {
        index = static_cast<int>(items(id).indexOf(text));
    }
    setCurrentIndex(id, index);
    return index >= 0;
}

bool Page::isChecked(int id) const {
    auto* button = control<QAbstractButton>(id);
    return button != nullptr && button->isChecked();
}

void Page::setChecked(int id, bool checked) {
    // Buttons that are not checkable are skipped, so a push button never takes a checked state.
    if (auto* button = control<QAbstractButton>(id); button != nullptr && button->isCheckable()) {
        button->setChecked(checked);
    }
}

bool Page::isControlEnabled(int id) const {
    QWidget* widget = control(id);
    return widget != nullptr && widget->isEnabled();
}

void Page::setControlEnabled(int id, bool enabled) {
    if (QWidget* widget = control(id)) {
        widget->setEnabled(enabled);
    }
}

bool Page::isControlShown(int id) const {
    QWidget* widget = control(id);
    // isHidden reflects only the widget's own hide flag, not whether an ancestor is hidden.
    return widget != nullptr && !widget->isHidden();
}

void Page::setControlShown(int id, bool shown) {
    if (QWidget* widget = control(id)) {
        widget->setVisible(shown);
    }
}

}  // namespace kvx
