#include "ui/layout/text_fit.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTextLayout>
#include <QToolTip>
#include <algorithm>
#include <limits>

namespace kvx {
namespace {

// Pixels kept clear between a text and the frame of its push button.
constexpr int kButtonTextAir = 3;
// Pixels a line edit keeps on either side of its text.
constexpr int kLineEditTextMargin = 2;
constexpr int kUnbounded = std::numeric_limits<int>::max() / 2;

int ButtonTextPadding(const QWidget& button) {
    return button.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &button) +
           kButtonTextAir;
}

bool FitsOnOneLine(const QPushButton& button) {
    return button.fontMetrics().horizontalAdvance(button.text()) + 2 * ButtonTextPadding(button) <=
           button.width();
}

class WrappingButton : public QPushButton {
  public:
    WrappingButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

  protected:
    void paintEvent(QPaintEvent* event) override {
        if (FitsOnOneLine(*this)) {
            QPushButton::paintEvent(event);
            return;
        }
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text.clear();
        painter.drawControl(QStyle::CE_PushButton, option);
        const int padding = ButtonTextPadding(*this);
        painter.drawItemText(rect().adjusted(padding, 0, -padding, 0),
                             Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic, palette(),
                             isEnabled(), text(), QPalette::ButtonText);
    }
};

// The width a button's text needs in it, 0 for other controls.
int NeededWidth(const QWidget& widget) {
    const QFontMetrics metrics(widget.font());
    const QStyle& style = *widget.style();
    if (const auto* push = qobject_cast<const QPushButton*>(&widget)) {
        return metrics.horizontalAdvance(push->text()) + 2 * ButtonTextPadding(*push);
    }
    if (const auto* check = qobject_cast<const QCheckBox*>(&widget)) {
        return style.pixelMetric(QStyle::PM_IndicatorWidth, nullptr, check) +
               style.pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, check) +
               metrics.horizontalAdvance(check->text()) + 1;
    }
    if (const auto* radio = qobject_cast<const QRadioButton*>(&widget)) {
        return style.pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, radio) +
               style.pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, radio) +
               metrics.horizontalAdvance(radio->text()) + 1;
    }
    return 0;
}

bool IsFrame(ControlKind kind) {
    return kind == ControlKind::GroupBox || kind == ControlKind::Tab;
}

struct Columns {
    int left;
    int right;  // inclusive
};

// The columns free on the rows of `control`: up to the nearest control on
// either side, inside the frames around it and inside the page.
Columns FreeColumns(const BuiltControl& control, std::span<const BuiltControl> controls,
                    const DialogTemplate& dialog, const DialogUnits& units) {
    const QRect rect = control.widget->geometry();
    const int gap = units.ToPixelsX(1);
    const int frameInset = units.ToPixelsX(2);
    Columns free{gap, units.ToPixelsX(dialog.cx) - 1 - gap};
    for (const BuiltControl& other : controls) {
        const QRect area = other.widget->geometry();
        if (other.widget == control.widget || area.bottom() < rect.top() ||
            area.top() > rect.bottom()) {
            continue;
        }
        if (IsFrame(other.kind) && area.contains(rect)) {
            free.left = std::max(free.left, area.left() + frameInset);
            free.right = std::min(free.right, area.right() - frameInset);
        } else if (area.right() < rect.left()) {
            free.left = std::max(free.left, area.right() + 1 + gap);
        } else if (area.left() > rect.right()) {
            free.right = std::min(free.right, area.left() - 1 - gap);
        }
    }
    return free;
}

// Grows the control to `needed` pixels as far as the free columns allow: a
// push button about its centre, a check box or radio button to its right
// first, so that it stays in line with those above and below it.
void Grow(QWidget& widget, int needed, Columns free) {
    QRect rect = widget.geometry();
    const int leftmost = std::min(free.left, rect.left());
    const int rightmost = std::max(free.right, rect.right());
    const int width = std::min(needed, rightmost - leftmost + 1);
    const bool centred = qobject_cast<QPushButton*>(&widget) != nullptr;
    int left = centred ? rect.left() - (width - rect.width()) / 2 : rect.left();
    left = std::max(leftmost, std::min(left, rightmost + 1 - width));
    rect.setLeft(left);
    rect.setWidth(width);
    widget.setGeometry(rect);
}

void GrowButtons(std::span<const BuiltControl> controls, const DialogTemplate& dialog,
                 const DialogUnits& units) {
    for (const BuiltControl& control : controls) {
        const int needed = NeededWidth(*control.widget);
        if (needed > control.widget->width()) {
            Grow(*control.widget, needed, FreeColumns(control, controls, dialog, units));
        }
    }
}

// Opens its list as wide as its widest item, with the scroll bar when the
// list scrolls, whatever the items are at that moment.
class ListFittingComboBox : public QComboBox {
  public:
    explicit ListFittingComboBox(QWidget* parent) : QComboBox(parent) {}

    void showPopup() override {
        QAbstractItemView& list = *view();
        int width = list.sizeHintForColumn(0) + 2 * list.frameWidth();
        if (count() > maxVisibleItems()) {
            width += list.verticalScrollBar()->sizeHint().width();
        }
        list.setMinimumWidth(width);
        QComboBox::showPopup();
    }
};

// A label shows as many lines as its height holds, rounded to the nearest.
bool LabelCutsText(const QLabel& label) {
    const QRect area = label.contentsRect();
    const int lineSpacing = label.fontMetrics().lineSpacing();
    const int rows = std::max(1, (area.height() + lineSpacing / 2) / lineSpacing);
    int lines = 0;
    for (const QString& paragraph : label.text().split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, label.font());
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(label.wordWrap() ? area.width() : kUnbounded);
            if (line.naturalTextWidth() > area.width()) {
                return true;
            }
            ++lines;
        }
        layout.endLayout();
    }
    return lines > rows;
}

bool EditCutsText(const QLineEdit& edit) {
    const QMargins margins = edit.textMargins();
    const int frame = edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &edit);
    const int room =
        edit.width() - 2 * (frame + kLineEditTextMargin) - margins.left() - margins.right();
    return edit.fontMetrics().horizontalAdvance(edit.displayText()) > room;
}

bool ComboCutsText(const QComboBox& combo) {
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    option.editable = combo.isEditable();
    option.frame = combo.hasFrame();
    option.currentText = combo.currentText();
    const QRect field = combo.style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                      QStyle::SC_ComboBoxEditField, &combo);
    return combo.fontMetrics().horizontalAdvance(combo.currentText()) >
           field.width() - 2 * kLineEditTextMargin;
}

// The text the control shows, when it does not show it whole; else empty.
QString CutText(const QWidget& widget) {
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        return LabelCutsText(*label) ? label->text() : QString();
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(&widget)) {
        return EditCutsText(*edit) ? edit->displayText() : QString();
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(&widget)) {
        return ComboCutsText(*combo) ? combo->currentText() : QString();
    }
    return QString();
}

// Shows a cut text whole when the pointer rests on its control. The check is
// made then, so it holds for whatever text the control shows at that moment.
class FullTextTip : public QObject {
  public:
    explicit FullTextTip(QObject* parent) : QObject(parent) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() != QEvent::ToolTip || widget == nullptr || !widget->toolTip().isEmpty()) {
            return false;
        }
        const QString text = CutText(*widget);
        if (text.isEmpty()) {
            return false;
        }
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text, widget);
        return true;
    }
};

bool ShowsText(ControlKind kind) {
    return kind == ControlKind::Static || kind == ControlKind::Edit ||
           kind == ControlKind::ComboList || kind == ControlKind::ComboEdit;
}

}  // namespace

QPushButton* NewWrappingButton(const QString& text, QWidget& parent) {
    return new WrappingButton(text, &parent);
}

QComboBox* NewListFittingComboBox(QWidget& parent) {
    return new ListFittingComboBox(&parent);
}

void FitControlTexts(QWidget& page, std::span<const BuiltControl> controls,
                     const DialogTemplate& dialog, const DialogUnits& units) {
    GrowButtons(controls, dialog, units);
    auto* tip = new FullTextTip(&page);
    for (const BuiltControl& control : controls) {
        if (ShowsText(control.kind)) {
            control.widget->installEventFilter(tip);
        }
    }
}

}  // namespace kvx
