#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

#include "ui/layout/dialog_template.h"
#include "ui/layout/dialog_units.h"
#include "ui/pages/page_builder.h"

namespace kvx {

// A page or dialog body built from its template, in the template's font at
// the template's point size. Controls are reached by their id; every
// accessor on an id the page does not have does nothing and returns the empty
// value, so that a value aimed at a missing control is dropped quietly.
class Page : public QWidget {
  public:
    explicit Page(const DialogTemplate& dialog, QWidget* parent = nullptr);

    const DialogTemplate& dialogTemplate() const { return dialog_; }
    const DialogUnits& units() const { return units_; }
    // The template's size in pixels.
    QSize templateSize() const;

    bool hasControl(int id) const;
    std::optional<ControlKind> controlKind(int id) const;
    QWidget* control(int id) const;
    template <typename Widget>
    Widget* control(int id) const {
        return qobject_cast<Widget*>(control(id));
    }

    // The text a user sees: a label's or button's text, an edit's content, a
    // drop-down's shown item, a list box's selected line.
    QString text(int id) const;
    // Labels, buttons, edits and editable drop-downs take the text; a
    // drop-down list selects the item with exactly that text, if it has one.
    void setText(int id, const QString& text);

    // Combo and list boxes.
    QStringList items(int id) const;
    void resetContent(int id);
    void addString(int id, const QString& text);
    int currentIndex(int id) const;  // -1 when nothing is selected
    void setCurrentIndex(int id, int index);
    // Selects the item whose text equals text exactly; clears the selection
    // and returns false when there is none.
    bool selectExact(int id, const QString& text);

    // Check boxes and radio buttons.
    bool isChecked(int id) const;
    void setChecked(int id, bool checked);

    bool isControlEnabled(int id) const;
    void setControlEnabled(int id, bool enabled);
    // Shown means not hidden by the page; the page itself may still be hidden.
    bool isControlShown(int id) const;
    void setControlShown(int id, bool shown);

  private:
    const BuiltControl* find(int id) const;

    const DialogTemplate& dialog_;
    DialogUnits units_;
    std::vector<BuiltControl> controls_;
};

}  // namespace kvx
