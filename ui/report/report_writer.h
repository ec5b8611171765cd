#pragma once

#include <QImage>
#include <QString>
#include <string>

namespace kvx {

// The commissioning report's document (HTML, UTF-8) as a file: A4 pages with
// 15 mm margins, set in a font that has the Chinese characters.

struct ReportWriteResult {
    bool written = false;
    QString error;  // the system's reason when not written
};

// HTML as it is when the name ends in .html or .htm, otherwise PDF. The file
// is replaced as a whole: a failed write leaves an existing one as it was.
ReportWriteResult WriteReport(const std::string& html, const QString& path);

// The first page as the PDF lays it out, at `dotsPerInch`, on white.
QImage ReportFirstPage(const std::string& html, int dotsPerInch);

}  // namespace kvx
