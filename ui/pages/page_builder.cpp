/*
 * Turns each template row into a Qt child widget, placed at its rectangle converted from dialog
 * units. MakeWidget hands the row to a maker for its kind. BuildControls then sets the geometry,
 * adds items through AddControlItem so sorted boxes stay ordered, clears drop-down selections and
 * applies the disabled and hidden bits. FitControlTexts then runs over the finished set. The
 * returned records keep id, kind, style and widget in row order for lookup by id.
 */
#include "ui/pages/page_builder.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>

#include "ui/app/app_icon.h"
#include "ui/layout/text_fit.h"

namespace kvx {
namespace {

QString Utf8(const char* text) {
    return QString::fromUtf8(text);
}

QLabel* MakeStatic(const TemplateControl& row, QWidget& parent) {
    auto* label = new QLabel(Utf8(row.text), &parent);
    // Texts from a device end up in labels: never read them as markup.
    label->setTextFormat(Qt::PlainText);
    // Word wrap lets a long template text break inside the rectangle instead of running past it on
    // one line.
    label->setWordWrap(true);
    // Only the right-align bit is honoured; every other static is left-aligned, and all are
    // top-aligned.
    const Qt::Alignment horizontal = (row.style & kAlignRight) ? Qt::AlignRight : Qt::AlignLeft;
    label->setAlignment(horizontal | Qt::AlignTop);
    return label;
}

QLineEdit* MakeEdit(const TemplateControl& row, QWidget& parent) {
    auto* edit = new QLineEdit(Utf8(row.text), &parent);
    if (row.style & kReadOnly) {
        edit->setReadOnly(true);
        // Read-only boxes look grey, so that nobody tries to type into them.
        QPalette palette = edit->palette();
        // Base, the field background, takes the window colour, so the box blends into the page.
        palette.setColor(QPalette::Base, palette.color(QPalette::Window));
        edit->setPalette(palette);
        // A click selects its text to copy; Tab goes past it.
        edit->setFocusPolicy(Qt::ClickFocus);
    }
    return edit;
}

QComboBox* MakeCombo(const TemplateControl& row, QWidget& parent) {
    QComboBox* combo = NewListFittingComboBox(parent);
    // ComboEdit rows get a free-text field; ComboList rows can only pick listed items.
    combo->setEditable(row.kind == ControlKind::ComboEdit);
    return combo;
}

QPushButton* MakeButton(const TemplateControl& row, QWidget& parent) {
    QPushButton* button = NewWrappingButton(Utf8(row.text), parent);
    // Marks the button Qt presses on Enter when it sits in a dialog.
    button->setDefault((row.style & kDefault) != 0);
    return button;
}

// The title sits on the top line of the frame, as on the platform the templates
// were drawn for; the rows place the first control right under that line.
QGroupBox* MakeGroupBox(const TemplateControl& row, const DialogUnits& units, QWidget& parent) {
    auto* group = new QGroupBox(Utf8(row.text), &parent);
    // A top margin of half a character height moves the frame down so its top line runs through
    // the title. The window-coloured title background hides the line behind the text, and the
    // title's left offset is two horizontal dialog units.
    group->setStyleSheet(
        QStringLiteral(
            "QGroupBox { border: 1px solid palette(mid); margin-top: %1px; }"
            "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
            " left: %2px; padding: 0px 2px; background-color: palette(window); }")
            .arg(units.charHeight() / 2)
            .arg(units.ToPixelsX(2)));
    return group;
}

// The tab control as the platform draws it: tabs one text line and a small
// margin tall, and pages that cover the display area grown by one horizontal
// dialog unit on every side, so that each page has the room its template was
// drawn for.
class TabControlStyle : public QProxyStyle {
  public:
    // Draws as the application's style does.
    TabControlStyle(int tabVerticalSpace, int pageGrowth)
        : QProxyStyle(QStyleFactory::create(QApplication::style()->name())),
          tabVerticalSpace_(tabVerticalSpace),
          pageGrowth_(pageGrowth) {}

    // Only the tab bar's vertical padding is replaced; every other metric comes from the wrapped
    // style.
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_TabBarTabVSpace) {
            return tabVerticalSpace_;
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget) const override {
        QRect rect = QProxyStyle::subElementRect(element, option, widget);
        // For example, with one horizontal dialog unit at 2 pixels, adjust(-2,-2,2,2) turns a
        // 300×200 contents area into 304×204.
        if (element == SE_TabWidgetTabContents) {
            rect.adjust(-pageGrowth_, -pageGrowth_, pageGrowth_, pageGrowth_);
        }
        return rect;
    }

  private:
    int tabVerticalSpace_;
    int pageGrowth_;
};

QTabWidget* MakeTab(const DialogUnits& units, QWidget& parent) {
    auto* tabs = new QTabWidget(&parent);
    // The tab padding is a fixed pixel count, while the page growth scales with one horizontal
    // dialog unit.
    auto* style = new TabControlStyle(6, units.ToPixelsX(1));
    // Parenting the style to the tab widget deletes it along with the widget.
    style->setParent(tabs);
    tabs->setStyle(style);
    // A widget's style does not pass to its children, so the tab bar needs the style set on it
    // directly.
    tabs->tabBar()->setStyle(style);
    return tabs;
}

QFrame* MakeLine(ControlKind kind, QWidget& parent) {
    auto* frame = new QFrame(&parent);
    // A black frame is a plain box drawn in black; the etched kinds become a sunken line,
    // horizontal for EtchedHorz and vertical otherwise.
    if (kind == ControlKind::BlackFrame) {
        frame->setFrameStyle(QFrame::Box | QFrame::Plain);
        QPalette palette = frame->palette();
        palette.setColor(QPalette::WindowText, Qt::black);
        frame->setPalette(palette);
        return frame;
    }
    const QFrame::Shape shape = kind == ControlKind::EtchedHorz ? QFrame::HLine : QFrame::VLine;
    frame->setFrameStyle(shape | QFrame::Sunken);
    return frame;
}

QTreeWidget* MakeTable(QWidget& parent) {
    auto* table = new QTreeWidget(&parent);
    // No root decoration, whole-row single selection and no editing make the tree act as a flat
    // read-only table; uniform row heights let Qt skip measuring each row.
    table->setRootIsDecorated(false);
    table->setUniformRowHeights(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return table;
}

QProgressBar* MakeProgress(QWidget& parent) {
    auto* bar = new QProgressBar(&parent);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    return bar;
}

QLabel* MakeIcon(const DialogUnits& units, const TemplateControl& row, QWidget& parent) {
    auto* label = new QLabel(&parent);
    label->setTextFormat(Qt::PlainText);
    const QSize size = units.ToPixels(row.rect.cx, row.rect.cy);
    // The icon is square and sized by the shorter side; for example, a 40×32 pixel rectangle gets
    // a 32×32 pixmap.
    const int side = std::min(size.width(), size.height());
    label->setPixmap(AppIcon().pixmap(side, side));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QWidget* MakeWidget(const TemplateControl& row, const DialogUnits& units, QWidget& parent) {
    switch (row.kind) {
        case ControlKind::Static:
            return MakeStatic(row, parent);
        case ControlKind::Edit:
            return MakeEdit(row, parent);
        case ControlKind::ComboList:
        case ControlKind::ComboEdit:
            return MakeCombo(row, parent);
        case ControlKind::Button:
            return MakeButton(row, parent);
        case ControlKind::CheckBox:
            return new QCheckBox(Utf8(row.text), &parent);
        case ControlKind::RadioButton:
            return new QRadioButton(Utf8(row.text), &parent);
        case ControlKind::GroupBox:
            return MakeGroupBox(row, units, parent);
        case ControlKind::ListBox:
            return new QListWidget(&parent);
        case ControlKind::Table:
            return MakeTable(parent);
        case ControlKind::Progress:
            return MakeProgress(parent);
        case ControlKind::EtchedHorz:
        case ControlKind::EtchedVert:
        case ControlKind::BlackFrame:
            return MakeLine(row.kind, parent);
        case ControlKind::Tab:
            return MakeTab(units, parent);
        case ControlKind::Chart:
            // A chart row is a plain widget that a page fills with its own layout.
            return new QWidget(&parent);
        case ControlKind::Icon:
            return MakeIcon(units, row, parent);
    }
    // Reached only for a kind outside the handled enumerators; it still gives a blank widget, so
    // callers never receive null.
    return new QWidget(&parent);
}

QRect PixelRect(const TemplateControl& row, const DialogUnits& units) {
    QRect rect = units.ToPixels(row.rect);
    if (row.kind == ControlKind::ComboList || row.kind == ControlKind::ComboEdit) {
        rect.setHeight(ComboFieldHeight(units));
    }
    return rect;
}

int SortedInsertIndex(const QStringList& items, const QString& text) {
    for (int i = 0; i < items.size(); ++i) {
        // Inserts before the first item that compares greater, never before an equal one. For
        // example, adding "b" to a, B, c lands at index 2, after "B"; an empty box gives 0.
        if (QString::compare(items[i], text, Qt::CaseInsensitive) > 0) {
            return i;
        }
    }
    return static_cast<int>(items.size());
}

QStringList ComboItems(const QComboBox& combo) {
    QStringList items;
    for (int i = 0; i < combo.count(); ++i) {
        items.append(combo.itemText(i));
    }
    return items;
}

QStringList ListItems(const QListWidget& list) {
    QStringList items;
    for (int i = 0; i < list.count(); ++i) {
        items.append(list.item(i)->text());
    }
    return items;
}

}  // namespace

int ComboFieldHeight(const DialogUnits& units) {
    // One character height plus a fixed five pixels for the field's frame.
    return units.charHeight() + 5;
}

void AddControlItem(const BuiltControl& control, const QString& text) {
    const bool sorted = (control.style & kSorted) != 0;
    if (auto* combo = qobject_cast<QComboBox*>(control.widget)) {
        // An unsorted box appends, while a sorted one copies and scans the current texts, so each
        // insert costs one pass over the items.
        const int index = sorted ? SortedInsertIndex(ComboItems(*combo), text) : combo->count();
        combo->insertItem(index, text);
        return;
    }
    if (auto* list = qobject_cast<QListWidget*>(control.widget)) {
        const int index = sorted ? SortedInsertIndex(ListItems(*list), text) : list->count();
        list->insertItem(index, text);
    }
}

std::vector<BuiltControl> BuildControls(QWidget& parent, const DialogTemplate& dialog,
                                        const DialogUnits& units) {
    std::vector<BuiltControl> controls;
    controls.reserve(dialog.controls.size());
    for (const TemplateControl& row : dialog.controls) {
        QWidget* widget = MakeWidget(row, units, parent);
        // Geometry is set before items and text fitting, so fitting sees the placed rectangles.
        widget->setGeometry(PixelRect(row, units));
        const BuiltControl control{row.id, row.kind, row.style, widget};
        for (const char* item : row.items) {
            AddControlItem(control, Utf8(item));
        }
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            // Inserting items selects a drop-down's first entry; clearing it here starts every
            // drop-down with nothing chosen, so currentIndex reports -1.
            combo->setCurrentIndex(-1);
        }
        // A row without kDisabled is enabled; one without kHidden stays visible whenever its
        // parent is shown.
        widget->setEnabled((row.style & kDisabled) == 0);
        if (row.style & kHidden) {
            widget->hide();
        }
        controls.push_back(control);
    }
    FitControlTexts(parent, controls, dialog, units);
    return controls;
}

}  // namespace kvx
