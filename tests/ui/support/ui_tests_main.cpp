/*
 * Runs every UI test class in one QApplication after the application's own setup.
 */
#include <QApplication>

#include "tests/ui/support/ui_test_support.h"
#include "ui/app/application_setup.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    kvx::SetUpApplication(app);
    int failures = 0;
    for (auto* run :
         {kvx::test::RunTemplateTests, kvx::test::RunPageTests, kvx::test::RunLayoutTests,
          kvx::test::RunMainWindowTests, kvx::test::RunDialogTests, kvx::test::RunTrendChartTests,
          kvx::test::RunLogListTests, kvx::test::RunConfigPageTests, kvx::test::RunGatewayPageTests,
          kvx::test::RunProcedureDialogTests, kvx::test::RunGatewayFileTests,
          kvx::test::RunCommissioningTests, kvx::test::RunAppTests,
          kvx::test::RunLostCommunicationTests, kvx::test::RunMessageTextTests}) {
        // qExec returns one class's failure count; later classes still run after a failure, and
        // any nonzero total becomes exit code 1.
        failures += run(argc, argv);
    }
    return failures == 0 ? 0 : 1;
}
