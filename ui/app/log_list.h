#pragma once

#include <QString>

class QComboBox;

namespace kvx {

// Puts a line on top of the log list and keeps the newest `maxLines`. A line
// equal to the newest one does not take a new place: the newest item reads
// "text ×N" instead, N counting how often the line came in a row, so that a
// line repeated at every poll cannot push everything else out. A different
// line starts anew. The newest item is selected.
void AddLogLine(QComboBox& log, const QString& text, int maxLines);

}  // namespace kvx
