#include <QApplication>

#include "application.h"
#include "application_setup.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    kvx::SetUpApplication(app);
    kvx::CPRV0486App application(kvx::ParseOptions(app));
    return application.Run();
}
