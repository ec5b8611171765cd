#include "ui/app/display_guard.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace kvx {
namespace {

struct HeldMessage {
    QtMsgType type;
    QString text;
};

// A message handler is a plain function: what it holds lives here, filled
// only while a guard exists.
std::vector<HeldMessage> heldMessages;

constexpr const char* kNoDisplayLine =
    "kvxcfg: no display to open the window on (DISPLAY is unset or cannot be reached); "
    "run it in a desktop session, over ssh -X, or with QT_QPA_PLATFORM=offscreen for a "
    "look without a screen\n";

void HoldOrEnd(QtMsgType type, const QMessageLogContext&, const QString& text) {
    // The only fatal message of the start is the platform plugin's.
    if (type == QtFatalMsg) {
        std::fputs(kNoDisplayLine, stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    heldMessages.push_back({type, text});
}

}  // namespace

DisplayGuard::DisplayGuard() : previous_(qInstallMessageHandler(HoldOrEnd)) {}

DisplayGuard::~DisplayGuard() {
    qInstallMessageHandler(previous_);
    for (const HeldMessage& message : std::exchange(heldMessages, {})) {
        const QMessageLogContext context;
        qt_message_output(message.type, context, message.text);
    }
}

}  // namespace kvx
