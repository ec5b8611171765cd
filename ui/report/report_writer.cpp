#include "ui/report/report_writer.h"
#include "ui/layout/utf8_text.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QFont>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <algorithm>

#include "model/tool_identity.h"

namespace kvx {
namespace {

constexpr qreal kMarginMm = 15.0;
constexpr qreal kFontPoints = 10.0;
// Fine enough for print, small enough to write quickly.
constexpr int kPdfDotsPerInch = 300;
constexpr double kMetresPerInch = 0.0254;

QPageLayout ReportPageLayout() {
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                       QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                       QPageLayout::Millimeter);
}

// The page a block starts on.
int PageAt(const QTextDocument& document, const QTextBlock& block) {
    const qreal top = document.documentLayout()->blockBoundingRect(block).top();
    return static_cast<int>(top / document.pageSize().height());
}

// The block of the first row under a table's header rows (its only row when
// it has no other).
QTextBlock FirstBodyRow(const QTextTable& table) {
    const int row = std::min(table.format().headerRowCount(), table.rows() - 1);
    return table.cellAt(row, 0).firstCursorPosition().block();
}

// The table that directly follows a block, if any.
const QTextTable* TableAfter(const QTextBlock& block) {
    const QTextBlock next = block.next();
    if (!next.isValid()) {
        return nullptr;
    }
    return qobject_cast<const QTextTable*>(QTextCursor(next).currentFrame());
}

// A heading left at the foot of a page, alone or with its table's header
// rows, starts the next page instead. Each break moves what follows, so the
// headings are taken in order, each on the layout the breaks before it left.
void KeepHeadingsWithTheirTables(QTextDocument& document) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() == 0) {
            continue;
        }
        const QTextTable* table = TableAfter(block);
        if (table == nullptr || table->rows() == 0 ||
            PageAt(document, block) == PageAt(document, FirstBodyRow(*table))) {
            continue;
        }
        QTextBlockFormat format = block.blockFormat();
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        QTextCursor(block).setBlockFormat(format);
    }
}

// Lays the document out on the printable area of the report's page as the
// device measures it, so that a PDF and a picture break pages alike.
void LayOut(QTextDocument& document, const std::string& html, QPaintDevice& device,
            int dotsPerInch) {
    QFont font;
    // Latin letters and symbols first from DejaVu Sans: the CJK font's "℃"
    // is a glyph made of others, which the PDF's embedded subset lost, so the
    // sign came out blank. Chinese then from the CJK font installed with the
    // tool on Linux, or Windows' own; a PDF embeds what it uses.
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei"),
                      QStringLiteral("Microsoft YaHei")});
    font.setPointSizeF(kFontPoints);
    document.setDefaultFont(font);
    document.documentLayout()->setPaintDevice(&device);
    document.setHtml(FromUtf8(html));
    document.setPageSize(ReportPageLayout().paintRectPixels(dotsPerInch).size());
    KeepHeadingsWithTheirTables(document);
}

bool IsHtmlName(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("html") || suffix == QLatin1String("htm");
}

void PrintPdf(const std::string& html, QIODevice& file) {
    QPdfWriter writer(&file);
    writer.setPageLayout(ReportPageLayout());
    writer.setResolution(kPdfDotsPerInch);
    writer.setCreator(FromUtf8(kToolName));
    QTextDocument document;
    LayOut(document, html, writer, kPdfDotsPerInch);
    writer.setTitle(document.metaInformation(QTextDocument::DocumentTitle));
    document.print(&writer);
}

}  // namespace

ReportWriteResult WriteReport(const std::string& html, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return {false, file.errorString()};
    }
    if (IsHtmlName(path)) {
        file.write(html.data(), static_cast<qint64>(html.size()));
    } else {
        PrintPdf(html, file);
    }
    if (!file.commit()) {
        return {false, file.errorString()};
    }
    return {true, {}};
}

QImage ReportFirstPage(const std::string& html, int dotsPerInch) {
    const QPageLayout layout = ReportPageLayout();
    QImage image(layout.fullRectPixels(dotsPerInch).size(), QImage::Format_RGB32);
    const int dotsPerMetre = qRound(dotsPerInch / kMetresPerInch);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    image.fill(Qt::white);
    QTextDocument document;
    LayOut(document, html, image, dotsPerInch);
    QPainter painter(&image);
    painter.translate(layout.paintRectPixels(dotsPerInch).topLeft());
    document.drawContents(&painter, QRectF(QPointF(0, 0), document.pageSize()));
    painter.end();
    return image;
}

}  // namespace kvx
