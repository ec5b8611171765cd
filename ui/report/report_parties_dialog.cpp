/*
 * Builds a modal form that asks for the report's site, customer, technician and instrument serial,
 * prefilled with the remembered values. Run shows it and gives nothing on cancel; otherwise it
 * reads the four fields back through parties() as trimmed text before the dialog is destroyed.
 */
#include "ui/report/report_parties_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/layout/dialog_font.h"

namespace kvx {
namespace {

constexpr const char* kTitle = "调试报告";
constexpr const char* kNote = "以下信息写入报告，并记住供下次使用：";
constexpr const char* kSite = "现场：";
constexpr const char* kCustomer = "客户：";
constexpr const char* kTechnician = "调试人员：";
constexpr const char* kInstrumentSerial = "仪表序列号：";
constexpr const char* kOk = "确定";
constexpr const char* kCancel = "取消";
constexpr int kFieldWidth = 320;
constexpr int kFontPoints = 10;

// The edit has no parent yet; it gets one when the form is added to the dialog's layout.
QLineEdit* Field(QFormLayout& form, const char* label, const std::string& text) {
    auto* field = new QLineEdit(QString::fromStdString(text));
    field->setMinimumWidth(kFieldWidth);
    form.addRow(QString::fromUtf8(label), field);
    return field;
}

// Spaces at either end are dropped, so a field of only spaces gives an empty string.
std::string Typed(const QLineEdit* field) {
    return field->text().trimmed().toStdString();
}

}  // namespace

ReportPartiesDialog::ReportPartiesDialog(const ReportParties& remembered, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(kTitle));
    setFont(DialogFont(kFontPoints));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromUtf8(kNote)));
    auto* form = new QFormLayout;
    site_ = Field(*form, kSite, remembered.site);
    customer_ = Field(*form, kCustomer, remembered.customer);
    technician_ = Field(*form, kTechnician, remembered.technician);
    instrumentSerial_ = Field(*form, kInstrumentSerial, remembered.instrumentSerial);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox;
    // As the default button, OK is pressed by Enter in any field.
    buttons->addButton(QString::fromUtf8(kOk), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QString::fromUtf8(kCancel), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // The first field still empty takes the cursor: usually the serial.
    for (QLineEdit* field : {site_, customer_, technician_, instrumentSerial_}) {
        if (field->text().isEmpty()) {
            field->setFocus();
            break;
        }
    }
}

std::optional<ReportParties> ReportPartiesDialog::Run(const ReportParties& remembered,
                                                      QWidget* parent) {
    // The dialog lives on the stack, so the fields are read before this function returns.
    ReportPartiesDialog dialog(remembered, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.parties();
}

ReportParties ReportPartiesDialog::parties() const {
    // Braces fill the members in declaration order, so this order must follow ReportParties: site,
    // customer, technician, serial.
    return {Typed(site_), Typed(customer_), Typed(technician_), Typed(instrumentSerial_)};
}

}  // namespace kvx
