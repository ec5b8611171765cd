#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextLayout>
#include <QToolTip>
#include <QtTest>
#include <algorithm>
#include <limits>

#include "comm/scan_session.h"
#include "model/current_trim.h"
#include "tests/ui/support/app_fixture.h"
#include "tests/ui/support/ui_test_support.h"
#include "ui/app/main_window.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/coil_set_dialog.h"
#include "ui/dialogs/input_edit_dialog.h"
#include "ui/dialogs/poll_list_dialog.h"
#include "ui/dialogs/progress_dialog.h"
#include "ui/layout/screen_fit.h"
#include "ui/pages/base_info_page.h"
#include "ui/pages/page.h"

namespace kvx::test {
namespace {

// Pixels a text keeps clear of its control's frame on either side.
constexpr int kTextAir = 1;
constexpr int kTall = std::numeric_limits<int>::max() / 2;

// Frames and containers hold other controls by design.
bool IsContainer(ControlKind kind) {
    return kind == ControlKind::GroupBox || kind == ControlKind::Tab ||
           kind == ControlKind::EtchedHorz || kind == ControlKind::EtchedVert ||
           kind == ControlKind::BlackFrame;
}

struct Shown {
    const TemplateControl* row;
    QWidget* widget;
};

// The controls the page shows, with their rows.
std::vector<Shown> ShownControls(const Page& page) {
    std::vector<Shown> shown;
    const QList<QWidget*> widgets = page.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    const auto& rows = page.dialogTemplate().controls;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QWidget* widget = widgets[static_cast<qsizetype>(i)];
        if (!widget->isHidden()) {
            shown.push_back({&rows[i], widget});
        }
    }
    return shown;
}

QString Where(const TemplateControl& row) {
    return QStringLiteral("%1@%2,%3").arg(row.id).arg(row.rect.x).arg(row.rect.y);
}

// Pairs of shown controls whose rectangles overlap, as "id@x,y / id@x,y".
QStringList Overlaps(const Page& page) {
    std::vector<Shown> placed;
    for (const Shown& control : ShownControls(page)) {
        if (!IsContainer(control.row->kind)) {
            placed.push_back(control);
        }
    }
    QStringList overlaps;
    for (std::size_t a = 0; a < placed.size(); ++a) {
        for (std::size_t b = a + 1; b < placed.size(); ++b) {
            if (placed[a].widget->geometry().intersects(placed[b].widget->geometry())) {
                overlaps << Where(*placed[a].row) + " / " + Where(*placed[b].row);
            }
        }
    }
    return overlaps;
}

int FrameWidth(const QWidget& widget) {
    return widget.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &widget);
}

// The pointer resting on the control shows exactly `text`.
bool TipShows(QWidget& widget, const QString& text) {
    const QPoint centre = widget.rect().center();
    QHelpEvent event(QEvent::ToolTip, centre, widget.mapToGlobal(centre));
    QApplication::sendEvent(&widget, &event);
    const bool shown = QToolTip::isVisible() && QToolTip::text() == text;
    QToolTip::hideText();
    return shown;
}

// Its lines fit its width, and its height holds them (rounded to whole lines).
bool LabelFits(const QLabel& label) {
    const QRect area = label.contentsRect();
    const int lineSpacing = label.fontMetrics().lineSpacing();
    int lines = 0;
    for (const QString& paragraph : label.text().split('\n')) {
        QTextLayout layout(paragraph, label.font());
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(area.width());
            if (line.naturalTextWidth() > area.width()) {
                return false;
            }
            ++lines;
        }
        layout.endLayout();
    }
    return lines == 1 || lines * lineSpacing <= area.height() + lineSpacing / 2;
}

// On one line, or wrapped within the button's frame.
bool ButtonFits(const QPushButton& button) {
    const QFontMetrics metrics = button.fontMetrics();
    const int room = button.width() - 2 * (FrameWidth(button) + kTextAir);
    if (metrics.horizontalAdvance(button.text()) <= room) {
        return true;
    }
    const QRect wrapped = metrics.boundingRect(0, 0, room, kTall, Qt::TextWordWrap, button.text());
    return wrapped.width() <= room && wrapped.height() <= button.height() - 2 * FrameWidth(button);
}

bool IndicatorButtonFits(const QAbstractButton& button, QStyle::PixelMetric indicator,
                         QStyle::PixelMetric spacing) {
    const QStyle& style = *button.style();
    return style.pixelMetric(indicator, nullptr, &button) +
               style.pixelMetric(spacing, nullptr, &button) +
               button.fontMetrics().horizontalAdvance(button.text()) <=
           button.width();
}

bool EditFits(const QLineEdit& edit) {
    const int room = edit.width() - 2 * (FrameWidth(edit) + 2);
    return edit.fontMetrics().horizontalAdvance(edit.displayText()) <= room;
}

bool ComboFits(const QComboBox& combo) {
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    option.editable = combo.isEditable();
    option.frame = combo.hasFrame();
    const QRect field = combo.style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                      QStyle::SC_ComboBoxEditField, &combo);
    return combo.fontMetrics().horizontalAdvance(combo.currentText()) <= field.width() - 2;
}

// The open list shows every item whole.
bool ListFits(QComboBox& combo) {
    if (combo.count() == 0) {
        return true;
    }
    combo.showPopup();
    QCoreApplication::processEvents();
    QAbstractItemView& list = *combo.view();
    int widest = 0;
    for (int row = 0; row < combo.count(); ++row) {
        const QModelIndex index = combo.model()->index(row, 0);
        widest = std::max({widest, list.sizeHintForIndex(index).width(),
                           combo.fontMetrics().horizontalAdvance(combo.itemText(row))});
    }
    const bool fits = list.viewport()->width() >= widest;
    combo.hidePopup();
    return fits;
}

// What the control does not show whole, empty when it shows every text whole.
// A label, edit box or closed drop-down may cut a text it was given at run
// time when its tooltip shows the text whole; texts of the template must fit.
QString CutText(const Shown& control) {
    QWidget& widget = *control.widget;
    const QString where = Where(*control.row) + ": ";
    if (auto* label = qobject_cast<QLabel*>(&widget)) {
        const bool fromTemplate = label->text() == QString::fromUtf8(control.row->text);
        const bool fits = label->text().isEmpty() || LabelFits(*label) ||
                          (!fromTemplate && TipShows(widget, label->text()));
        return fits ? QString() : where + label->text();
    }
    if (auto* button = qobject_cast<QPushButton*>(&widget)) {
        return ButtonFits(*button) ? QString() : where + button->text();
    }
    if (auto* check = qobject_cast<QCheckBox*>(&widget)) {
        const bool fits =
            IndicatorButtonFits(*check, QStyle::PM_IndicatorWidth, QStyle::PM_CheckBoxLabelSpacing);
        return fits ? QString() : where + check->text();
    }
    if (auto* radio = qobject_cast<QRadioButton*>(&widget)) {
        const bool fits = IndicatorButtonFits(*radio, QStyle::PM_ExclusiveIndicatorWidth,
                                              QStyle::PM_RadioButtonLabelSpacing);
        return fits ? QString() : where + radio->text();
    }
    if (auto* group = qobject_cast<QGroupBox*>(&widget)) {
        const bool fits = group->fontMetrics().horizontalAdvance(group->title()) +
                              group->fontMetrics().averageCharWidth() * 2 <=
                          group->width();
        return fits ? QString() : where + group->title();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(&widget)) {
        const bool fits = EditFits(*edit) || TipShows(widget, edit->displayText());
        return fits ? QString() : where + edit->displayText();
    }
    if (auto* combo = qobject_cast<QComboBox*>(&widget)) {
        if (!ComboFits(*combo) && !TipShows(widget, combo->currentText())) {
            return where + combo->currentText();
        }
        return ListFits(*combo) ? QString() : where + "list of " + combo->itemText(0);
    }
    return QString();
}

QStringList CutTexts(const Page& page) {
    QStringList cut;
    for (const Shown& control : ShownControls(page)) {
        const QString text = CutText(control);
        if (!text.isEmpty()) {
            cut << text;
        }
    }
    return cut;
}

// The rows of text drawn in the widget: runs of pixel rows with dark pixels
// inside its frame.
int TextLinesDrawn(QWidget& widget) {
    const QImage image = widget.grab().toImage();
    const int inset = FrameWidth(widget) + 2;
    int lines = 0;
    bool inLine = false;
    for (int y = inset; y < image.height() - inset; ++y) {
        bool ink = false;
        for (int x = inset; x < image.width() - inset && !ink; ++x) {
            ink = qGray(image.pixel(x, y)) < 128;
        }
        lines += ink && !inLine ? 1 : 0;
        inLine = ink;
    }
    return lines;
}

using enum ControlKind;

constexpr const char* kLongText = "恢复到出厂默认设置";

// A button too narrow for its text with room beside it, with a neighbour
// close on its right, inside a tight group box, and between close neighbours.
constexpr TemplateControl kRoomBothSides[] = {
    {1, Button, kLongText, {40, 4, 30, 14}},
    {2, Button, "取消", {120, 4, 30, 14}},
};
constexpr TemplateControl kNeighbourRight[] = {
    {1, Button, kLongText, {40, 4, 30, 14}},
    {2, Button, "取消", {72, 4, 30, 14}},
};
constexpr TemplateControl kTightGroup[] = {
    {kNoId, GroupBox, "组", {30, 0, 50, 40}},
    {1, Button, kLongText, {40, 10, 30, 24}},
};
constexpr TemplateControl kNoRoom[] = {
    {3, Button, "是", {2, 4, 40, 24}},
    {1, Button, kLongText, {44, 4, 40, 24}},
    {2, Button, "取消", {86, 4, 40, 24}},
};

struct GrowthCase {
    const char* name;
    DialogTemplate dialog;
    int lines;  // of the long text, once fitted
};
const GrowthCase kGrowthCases[] = {
    {"room on both sides", {1, "", 160, 30, 10, kRoomBothSides}, 1},
    {"neighbour on the right", {1, "", 160, 30, 10, kNeighbourRight}, 1},
    {"tight group box", {1, "", 160, 44, 10, kTightGroup}, 2},
    {"no room", {1, "", 128, 32, 10, kNoRoom}, 2},
};

}  // namespace

class LayoutTests : public QObject {
    Q_OBJECT

  private slots:
    void nothingOverlapsNorIsClipped_data() {
        QTest::addColumn<int>("index");
        for (std::size_t i = 0; i < AllTemplates().size(); ++i) {
            QTest::newRow(AllTemplates()[i].name) << static_cast<int>(i);
        }
    }

    // Shown controls never cover each other and every text shows whole, so
    // that each page reads as a clean dialog in the chosen font.
    void nothingOverlapsNorIsClipped() {
        QFETCH(int, index);
        Page page(AllTemplates()[static_cast<std::size_t>(index)].get());
        if (page.dialogTemplate().resourceId == CoilSetTemplate().resourceId) {
            QSKIP("its shared rows are checked per function");
        }
        page.show();
        const QStringList overlaps = Overlaps(page);
        QVERIFY2(overlaps.isEmpty(), qPrintable(overlaps.join(" | ")));
        const QStringList cut = CutTexts(page);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(" | ")));
    }

    void actuatorGroupFitsBesideTheData() {
        BaseInfoPage page;
        page.ShowActuatorGroup(true);
        const QStringList overlaps = Overlaps(page);
        QVERIFY2(overlaps.isEmpty(), qPrintable(overlaps.join(" | ")));
    }

    void coilSetShowsOneControlPerRow_data() {
        QTest::addColumn<int>("function");
        for (const int function : {1, 2, 3, 5, 16}) {
            QTest::newRow(qPrintable(QString::number(function))) << function;
        }
    }

    void coilSetShowsOneControlPerRow() {
        QFETCH(int, function);
        CoilSetDialog dialog(function);
        dialog.show();
        const QStringList overlaps = Overlaps(dialog.page());
        QVERIFY2(overlaps.isEmpty(), qPrintable(overlaps.join(" | ")));
        const QStringList cut = CutTexts(dialog.page());
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(" | ")));
        const QFontMetrics metrics(dialog.page().font());
        QVERIFY(metrics.horizontalAdvance(dialog.page().text(1080)) <=
                dialog.page().control(1080)->width());
    }

    // Every page of the window with a gateway's values and lists, and the
    // port list holding a device path far longer than the box.
    void mainWindowShowsEveryTextWholeWhenConnected() {
        AppFixture app;
        app.AddGateway(0);
        QVERIFY(app.Connect(0));
        app.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app.window));
        QVERIFY(TipShows(*app.window.control(1003), QString::fromUtf8(AppFixture::kPort)));
        QVERIFY(!TipShows(*app.window.control(1004), QStringLiteral("0")));
        QStringList cut = CutTexts(app.window);
        QStringList overlaps = Overlaps(app.window);
        for (int i = 0; i < app.window.tabs().count(); ++i) {
            app.window.tabs().setCurrentIndex(i);
            auto* page = dynamic_cast<Page*>(app.window.tabs().widget(i));
            QVERIFY(page != nullptr);
            cut += CutTexts(*page);
            overlaps += Overlaps(*page);
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(" | ")));
        QVERIFY2(overlaps.isEmpty(), qPrintable(overlaps.join(" | ")));
    }

    // The tab gives each page the room of its template: no control of a page
    // reaches past the tab's page area, where it would be cut off.
    void everyPageFitsInTheTab() {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QStringList outside;
        for (int i = 0; i < window.tabs().count(); ++i) {
            window.tabs().setCurrentIndex(i);
            QCoreApplication::processEvents();
            auto* page = dynamic_cast<Page*>(window.tabs().widget(i));
            QVERIFY(page != nullptr);
            for (const Shown& control : ShownControls(*page)) {
                if (!page->rect().contains(control.widget->geometry())) {
                    outside << Where(*control.row);
                }
            }
        }
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(" | ")));
    }

    // 1024 x 768 at scale 1.5 leaves about 683 x 512 pixels of the window's
    // own: the window then scrolls within the screen and every button of
    // the main window can be brought into view; on a larger screen it opens
    // as it is. Where the loop's panel does not fit beside the pages, it
    // goes to a window of its own and the main window keeps its old width.
    void mainWindowFitsASmallScreen_data() {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<bool>("scrolls");
        QTest::addColumn<bool>("loopPanelAside");
        QTest::newRow("1024x768 at 1.5") << QRect(0, 0, 683, 490) << true << true;
        QTest::newRow("1024x768") << QRect(0, 0, 1024, 740) << false << true;
        QTest::newRow("1366x768") << QRect(0, 0, 1366, 740) << false << false;
    }

    void mainWindowFitsASmallScreen() {
        QFETCH(QRect, available);
        QFETCH(bool, scrolls);
        QFETCH(bool, loopPanelAside);
        MainWindow window;
        window.FitToScreenWidth(available.width());
        QCOMPARE(window.loopDevicesWindow() != nullptr, loopPanelAside);
        QWidget* loopList = window.control(1100);
        QVERIFY(loopList != nullptr);
        if (loopPanelAside) {
            QVERIFY(window.loopDevicesWindow()->isAncestorOf(loopList));
            QVERIFY(window.loopDevicesWindow()->isAncestorOf(window.control(1101)));
            QVERIFY(window.width() < window.templateSize().width());
            const QList<QAction*> menu = window.actions();
            QVERIFY(std::any_of(menu.begin(), menu.end(), [](const QAction* item) {
                return item->text().startsWith(QString::fromUtf8("回路设备"));
            }));
        } else {
            QVERIFY(window.rect().contains(loopList->geometry()));
        }
        const std::unique_ptr<ScrollingFrame> frame = ShowWithinScreen(window, available);
        QCOMPARE(frame != nullptr, scrolls);
        QWidget& shown = frame != nullptr ? static_cast<QWidget&>(*frame) : window;
        QVERIFY(QTest::qWaitForWindowExposed(&shown));
        QVERIFY(available.contains(shown.frameGeometry()) || shown.size() == available.size());
        if (frame == nullptr) {
            return;
        }
        QCOMPARE(frame->windowTitle(), window.windowTitle());
        // The buttons and lists of the window, and the first page's 应用.
        std::vector<QWidget*> controls = {window.baseInfoPage().control(1007)};
        for (const int id : {1005, 1003, 1004, 1007, 1009, 2}) {
            controls.push_back(window.control(id));
        }
        for (QWidget* control : controls) {
            QVERIFY(control != nullptr);
            frame->ensureWidgetVisible(control);
            const QRect inView(control->mapTo(frame->viewport(), QPoint(0, 0)), control->size());
            QVERIFY2(frame->viewport()->rect().contains(inView),
                     qPrintable(control->objectName() + " " + QString::number(control->x())));
        }
        // 退出 closes the frame, through the window's own close checks.
        qobject_cast<QPushButton*>(window.control(2))->click();
        QVERIFY(!frame->isVisible());
    }

    void dialogsShowEveryTextWhole() {
        AboutDialog about;
        ProgressDialog progress;
        InputEditDialog input;
        input.SetPrompt(QString::fromUtf8(kMeasuredCurrentPrompt));
        for (TemplateDialog* dialog :
             std::initializer_list<TemplateDialog*>{&about, &progress, &input}) {
            dialog->show();
            const QStringList cut = CutTexts(dialog->page());
            QVERIFY2(cut.isEmpty(), qPrintable(cut.join(" | ")));
        }
    }

    // The scan list full, after the scan.
    void fullScanListShowsEveryTextWhole() {
        ScanState state;
        SharedState shared;
        ScanSession session(state, shared);
        for (std::int32_t address = 0; address < 16; ++address) {
            state.MarkFound(address, "WWWWWWWW");
        }
        session.PostText("正在查找设备，地址：15");
        session.PostDone();
        PollListDialog dialog;
        QStringList cut{QStringLiteral("not checked")};
        QTimer::singleShot(20, [&] {
            cut = CutTexts(dialog.page());
            dialog.done(QDialog::Rejected);
        });
        dialog.RunScan(session);
        QCOMPARE(dialog.page().items(1081).size(), 16);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(" | ")));
    }

    void buttonTooNarrowGrowsIntoFreeRoomOrWraps_data() {
        QTest::addColumn<int>("index");
        for (std::size_t i = 0; i < std::size(kGrowthCases); ++i) {
            QTest::newRow(kGrowthCases[i].name) << static_cast<int>(i);
        }
    }

    // It never covers a neighbour nor leaves its frame; what room there is
    // it takes, and a text that still does not fit goes on two lines.
    void buttonTooNarrowGrowsIntoFreeRoomOrWraps() {
        QFETCH(int, index);
        const GrowthCase& growth = kGrowthCases[index];
        Page page(growth.dialog);
        page.resize(page.templateSize());
        page.show();
        auto* button = page.control<QPushButton>(1);
        const auto row =
            std::find_if(growth.dialog.controls.begin(), growth.dialog.controls.end(),
                         [](const TemplateControl& control) { return control.id == 1; });
        const QRect before = page.units().ToPixels(row->rect);
        const QStringList overlaps = Overlaps(page);
        QVERIFY2(overlaps.isEmpty(), qPrintable(overlaps.join(" | ")));
        QVERIFY(ButtonFits(*button));
        QVERIFY(button->width() > before.width());
        QVERIFY(button->x() >= 0 && button->geometry().right() < page.templateSize().width());
        for (QGroupBox* group : page.findChildren<QGroupBox*>()) {
            QVERIFY(group->geometry().contains(button->geometry()));
        }
        QCOMPARE(TextLinesDrawn(*button), growth.lines);
    }
};

int RunLayoutTests(int argc, char** argv) {
    LayoutTests tests;
    return QTest::qExec(&tests, argc, argv);
}

}  // namespace kvx::test

#include "layout_tests.moc"
