/*
 * Checks laid-out dialog pages for shown controls that overlap or whose text runs past their
 * width. Both helpers pair each template row with the page's direct child widget at the same
 * index, so they rely on the page creating one child per row in template order. Overlaps compares
 * the actual geometry of every shown non-container pair. Clipped estimates each text's needed
 * pixel width from the page font and the widget's style. The slots apply these checks to every
 * template, to the basic-info page with its actuator group shown, and to the coil-set dialog for
 * several functions.
 */
#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QRadioButton>
#include <QStyle>
#include <QtTest>

#include "base_info_page.h"
#include "coil_set_dlg.h"
#include "page.h"
#include "ui_test_support.h"

namespace kvx::test {
namespace {

// Frames and containers hold other controls by design.
bool IsContainer(ControlKind kind) {
    // Controls sit inside group boxes, tabs, etched lines and black frames, so counting these
    // would report every enclosed control as an overlap.
    return kind == ControlKind::GroupBox || kind == ControlKind::Tab ||
           kind == ControlKind::EtchedHorz || kind == ControlKind::EtchedVert ||
           kind == ControlKind::BlackFrame;
}

// Pairs of shown controls whose rectangles overlap, as "id@x,y / id@x,y".
QStringList Overlaps(const Page& page) {
    // The row supplies the id and template coordinates for the report, while rect holds the
    // widget's real geometry.
    struct Placed {
        const TemplateControl* row;
        QRect rect;
    };
    std::vector<Placed> placed;
    const QList<QWidget*> widgets = page.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    const auto& rows = page.dialogTemplate().controls;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A page with fewer direct children than template rows would index past the end of the
        // widget list.
        QWidget* widget = widgets[static_cast<qsizetype>(i)];
        // Hidden widgets are skipped, so controls that share a spot and are shown alternately do
        // not count as overlapping.
        if (!IsContainer(rows[i].kind) && !widget->isHidden()) {
            placed.push_back({&rows[i], widget->geometry()});
        }
    }
    QStringList overlaps;
    // Each unordered pair is tested once: 4 placed controls give 6 tests.
    for (std::size_t a = 0; a < placed.size(); ++a) {
        for (std::size_t b = a + 1; b < placed.size(); ++b) {
            // QRect treats abutting rectangles as disjoint, so x 0 width 10 and x 10 do not count
            // as overlapping.
            if (placed[a].rect.intersects(placed[b].rect)) {
                overlaps << QStringLiteral("%1@%2,%3 / %4@%5,%6")
                                .arg(placed[a].row->id)
                                .arg(placed[a].row->rect.x)
                                .arg(placed[a].row->rect.y)
                                .arg(placed[b].row->id)
                                .arg(placed[b].row->rect.x)
                                .arg(placed[b].row->rect.y);
            }
        }
    }
    return overlaps;
}

// Controls whose text is wider than the control, as "text".
QStringList Clipped(const Page& page) {
    QStringList clipped;
    const QFontMetrics metrics(page.font());
    const QList<QWidget*> widgets = page.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    const auto& rows = page.dialogTemplate().controls;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QWidget* widget = widgets[static_cast<qsizetype>(i)];
        if (widget->isHidden()) {
            continue;
        }
        const QString text = QString::fromUtf8(rows[i].text);
        int needed = 0;
        // Kinds not listed keep a need of 0 and are never reported.
        switch (rows[i].kind) {
            case ControlKind::Static:
                // For "ab\nlonger", the width of "longer" is what counts.
                for (const QString& line : text.split('\n')) {
                    needed = std::max(needed, metrics.horizontalAdvance(line));
                }
                break;
            case ControlKind::Button:
                needed = metrics.horizontalAdvance(text) + 4;
                break;
            case ControlKind::CheckBox:
                needed = widget->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                         widget->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing) +
                         metrics.horizontalAdvance(text);
                break;
            case ControlKind::RadioButton:
                needed = widget->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                         widget->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing) +
                         metrics.horizontalAdvance(text);
                break;
            default:
                break;
        }
        // A text exactly as wide as its control passes.
        if (needed > widget->width()) {
            clipped << text;
        }
    }
    return clipped;
}

}  // namespace

class LayoutTests : public QObject {
    Q_OBJECT

  private slots:
    // Each template gets one data row, named after the template; the slot receives its index.
    void nothingOverlapsNorIsClipped_data() {
        QTest::addColumn<int>("index");
        for (std::size_t i = 0; i < AllTemplates().size(); ++i) {
            QTest::newRow(AllTemplates()[i].name) << static_cast<int>(i);
        }
    }

    // Shown controls never cover each other and every text fits its control,
    // so that each page reads as a clean dialog in the chosen font.
    void nothingOverlapsNorIsClipped() {
        QFETCH(int, index);
        Page page(AllTemplates()[static_cast<std::size_t>(index)].get());
        // The coil-set template is checked by coilSetShowsOneControlPerRow instead, which builds
        // the dialog once per function.
        if (page.dialogTemplate().resourceId == CoilSetTemplate().resourceId) {
            QSKIP("its shared rows are checked per function");
        }
        const QStringList overlaps = Overlaps(page);
        QVERIFY2(overlaps.isEmpty(), qPrintable(overlaps.join(" | ")));
        const QStringList clipped = Clipped(page);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(" | ")));
    }

    void actuatorGroupFitsBesideTheData() {
        CDlgBaseInfo page;
        // Only overlaps are checked here, not clipped text.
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
        DlgCoilSet dialog(function);
        const QStringList overlaps = Overlaps(dialog.page());
        QVERIFY2(overlaps.isEmpty(), qPrintable(overlaps.join(" | ")));
        const QStringList clipped = Clipped(dialog.page());
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(" | ")));
        const QFontMetrics metrics(dialog.page().font());
        // Clipped measures the template's text, so this separately measures what control 1080
        // actually shows for this function.
        QVERIFY(metrics.horizontalAdvance(dialog.page().text(1080)) <=
                dialog.page().control(1080)->width());
    }
};

// Returns the result of qExec, which is nonzero when any test fails.
int RunLayoutTests(int argc, char** argv) {
    LayoutTests tests;
    return QTest::qExec(&tests, argc, argv);
}

}  // namespace kvx::test

#include "layout_tests.moc"
