/*
 * Constructs QApplication under a DisplayGuard, so a missing display ends with one message, then
 * sets up the look and runs.
 */
#include <QApplication>
#include <memory>

#include "ui/app/application.h"
#include "ui/app/application_setup.h"
#include "ui/app/display_guard.h"

int main(int argc, char** argv) {
    const auto app = [&] {
        const kvx::DisplayGuard guard;
        return std::make_unique<QApplication>(argc, argv);
    }();
    kvx::SetUpApplication(*app);
    kvx::Application application(kvx::ParseOptions(*app));
    return application.Run();
}
