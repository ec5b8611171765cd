#pragma once

#include <QDialog>
#include <functional>
#include <optional>

#include "model/commissioning_report.h"

class QLineEdit;

namespace kvx {

// What "报告…" asks before it writes: the site, the customer, the technician
// and the instrument's serial number, as they were last given. Cancel ends
// the report.
using ReportPartiesDialogRunner =
    std::function<std::optional<ReportParties>(const ReportParties& remembered)>;

class ReportPartiesDialog : public QDialog {
  public:
    explicit ReportPartiesDialog(const ReportParties& remembered, QWidget* parent = nullptr);

    // Shows the dialog modally; nothing when cancelled.
    static std::optional<ReportParties> Run(const ReportParties& remembered, QWidget* parent);

    ReportParties parties() const;

  private:
    QLineEdit* site_;
    QLineEdit* customer_;
    QLineEdit* technician_;
    QLineEdit* instrumentSerial_;
};

}  // namespace kvx
