/*
 * Runs the compare-dialog tests and then the report tests in one QApplication; exits 1 when either
 * suite fails.
 */
#include <QApplication>

#include "ui/app/application_setup.h"

namespace kvx::test {
int RunCompareDialogTests(int argc, char** argv);
int RunReportTests(int argc, char** argv);
}  // namespace kvx::test

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    kvx::SetUpApplication(app);
    const int compare = kvx::test::RunCompareDialogTests(argc, argv);
    const int report = kvx::test::RunReportTests(argc, argv);
    return compare == 0 && report == 0 ? 0 : 1;
}
