/*
 * Builds the QApplication while a DisplayGuard is alive, then sets it up, parses its options into
 * the application object and runs it.
 */
#include <QApplication>
#include <memory>

#include "application.h"
#include "application_setup.h"
#include "display_guard.h"

int main(int argc, char** argv) {
    const auto app = [&] {
        const kvx::DisplayGuard guard;
        return std::make_unique<QApplication>(argc, argv);
    }();
    kvx::SetUpApplication(*app);
    kvx::CPRV0486App application(kvx::ParseOptions(*app));
    return application.Run();
}
