#pragma once

#include <string>

class QWidget;

namespace kvx {

class UserPrompts;

// A dialog refuses its input: the message box with only an OK button and no
// icon, through `messages` when the dialog has them, else the platform's own
// box over the dialog.
void ShowRefusal(QWidget& dialog, UserPrompts* messages, const std::string& text);

}  // namespace kvx
