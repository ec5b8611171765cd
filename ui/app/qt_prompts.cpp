/*
 * Maps the user prompts onto QMessageBox and QFileDialog. Every message box goes through RunBox,
 * which fixes the caption, the plain-text format, and the default and escape buttons. The
 * two-button questions are built on it by RunQuestion. Both file prompts share RunFileDialog,
 * which converts the pipe-separated filter with QtFileFilter and, when given settings, opens in
 * and records a folder for each default extension. All boxes are modal through exec and belong to
 * parent_, which is null until SetParent is called.
 */
#include "ui/app/qt_prompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "ui/app/app_settings.h"
#include "ui/dialogs/input_edit_dialog.h"

namespace kvx {
namespace {

QMessageBox::Icon BoxIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::Warning:
            return QMessageBox::Warning;
        case MessageIcon::Question:
            return QMessageBox::Question;
        case MessageIcon::None:
            return QMessageBox::NoIcon;
    }
    // Reached only by a value outside the four enumerators, for example one cast from an integer.
    return QMessageBox::NoIcon;
}

// A message box with the application's name as its caption. Esc and the
// close box press `escapeButton`.
QMessageBox::StandardButton RunBox(QWidget* parent, const std::string& text, MessageIcon icon,
                                   QMessageBox::StandardButtons buttons,
                                   QMessageBox::StandardButton defaultButton,
                                   QMessageBox::StandardButton escapeButton) {
    QMessageBox box(BoxIcon(icon), QApplication::applicationDisplayName(),
                    QString::fromStdString(text), buttons, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultButton);
    box.setEscapeButton(escapeButton);
    // For a box with standard buttons, exec returns the pressed StandardButton; Esc and the close
    // box yield escapeButton.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

// A two-way question: Enter presses the default button, Esc the declining one.
bool RunQuestion(QWidget* parent, const std::string& text, MessageIcon icon,
                 QMessageBox::StandardButton accept, QMessageBox::StandardButton decline,
                 DefaultButton defaultButton) {
    // For example, AskOkCancel with DefaultButton::Decline makes Cancel the Enter button. Esc is
    // the decline button in every case, so any answer other than pressing accept returns false.
    const QMessageBox::StandardButton pressedByEnter =
        defaultButton == DefaultButton::Accept ? accept : decline;
    return RunBox(parent, text, icon, accept | decline, pressedByEnter, decline) == accept;
}

}  // namespace

QString QtFileFilter(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList filters;
    // Walks the parts in description and pattern pairs; i + 1 < size drops a trailing unpaired
    // part. "Config|*.qcf;*.cfg||" splits into "Config", "*.qcf;*.cfg", "", "". The first pair
    // gives "Config (*.qcf *.cfg)", and the empty description at index 2 ends the loop.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) {
            break;
        }
        // A description that names its patterns already is shown as it is.
        if (parts[i].contains(QLatin1Char('('))) {
            filters.append(parts[i]);
            continue;
        }
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters.append(QStringLiteral("%1 (%2)").arg(parts[i], patterns));
    }
    return filters.join(QStringLiteral(";;"));
}

void QtPrompts::ShowMessage(const std::string& text, MessageIcon icon) {
    RunBox(parent_, text, icon, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok);
}

bool QtPrompts::AskYesNo(const std::string& text, MessageIcon icon, DefaultButton defaultButton) {
    return RunQuestion(parent_, text, icon, QMessageBox::Yes, QMessageBox::No, defaultButton);
}

bool QtPrompts::AskOkCancel(const std::string& text, MessageIcon icon,
                            DefaultButton defaultButton) {
    return RunQuestion(parent_, text, icon, QMessageBox::Ok, QMessageBox::Cancel, defaultButton);
}

YesNoCancel QtPrompts::AskYesNoCancel(const std::string& text, MessageIcon icon) {
    // Enter presses Yes, and Esc or the close box press Cancel. Any other result also counts as
    // Cancel.
    switch (RunBox(parent_, text, icon, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                   QMessageBox::Yes, QMessageBox::Cancel)) {
        case QMessageBox::Yes:
            return YesNoCancel::Yes;
        case QMessageBox::No:
            return YesNoCancel::No;
        default:
            return YesNoCancel::Cancel;
    }
}

std::optional<double> QtPrompts::AskNumber(const std::string& prompt) {
    return InputEditDialog::Ask(prompt, *this, parent_);
}

std::optional<std::string> QtPrompts::AskOpenFileName(const std::string& filter,
                                                      const std::string& defaultExtension) {
    return RunFileDialog(QFileDialog::AcceptOpen, QString(), filter, defaultExtension);
}

std::optional<std::string> QtPrompts::AskSaveFileName(const std::string& proposedName,
                                                      const std::string& filter,
                                                      const std::string& defaultExtension) {
    return RunFileDialog(QFileDialog::AcceptSave, QString::fromStdString(proposedName), filter,
                         defaultExtension);
}

// The file dialog both file prompts use; nothing when cancelled.
std::optional<std::string> QtPrompts::RunFileDialog(QFileDialog::AcceptMode mode,
                                                    const QString& proposedName,
                                                    const std::string& filter,
                                                    const std::string& defaultExtension) {
    // The default extension serves two roles. It is the suffix added to a name typed without one,
    // and it is the key under which settings keep the folder, so every "qcf" dialog shares one
    // folder.
    const QString kind = QString::fromStdString(defaultExtension);
    QFileDialog dialog(parent_);
    dialog.setAcceptMode(mode);
    // Opening requires a file that exists, while saving accepts a new name.
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    dialog.setNameFilter(QtFileFilter(filter));
    dialog.setDefaultSuffix(kind);
    // An extension with no remembered folder leaves the dialog in its own starting directory.
    if (settings_ != nullptr && !settings_->folder(kind).isEmpty()) {
        dialog.setDirectory(settings_->folder(kind));
    }
    if (!proposedName.isEmpty()) {
        dialog.selectFile(proposedName);
    }
    // On cancel or an empty selection nothing is returned, and the remembered folder is left
    // unchanged.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    const QString path = dialog.selectedFiles().first();
    if (settings_ != nullptr) {
        // Stores the folder of the accepted file, not the file itself, so the next dialog of this
        // kind opens beside it.
        settings_->SetFolder(kind, QFileInfo(path).absolutePath());
    }
    return path.toStdString();
}

}  // namespace kvx
