/*
 * Shared helpers for the UI test binary: a fixed list that names each dialog template getter, a
 * conversion of an enum table's texts into a QStringList, and the run functions of the test
 * classes, which the test main calls in turn.
 */
#pragma once

#include <QObject>
#include <QStringList>
#include <cstdint>
#include <string_view>
#include <vector>

#include "model/enum_tables.h"
#include "ui/layout/dialog_templates.h"

namespace kvx::test {

// Holds the getter, not a template; the template is obtained only when a test calls get().
struct NamedTemplate {
    const char* name;
    const DialogTemplate& (*get)();
};

// Every template of the application.
inline const std::vector<NamedTemplate>& AllTemplates() {
    // A function-local static, initialised once on first call in a thread-safe way; the returned
    // reference stays valid until program exit. It lists eleven templates.
    static const std::vector<NamedTemplate> templates = {
        {"main window", MainWindowTemplate}, {"about", AboutTemplate},
        {"base info", BaseInfoTemplate},     {"config", ConfigTemplate},
        {"process", ProcessTemplate},        {"gateway", GatewayTemplate},
        {"progress", ProgressTemplate},      {"input edit", InputEditTemplate},
        {"coil set", CoilSetTemplate},       {"poll list", PollListTemplate},
        {"actuator", ActuatorTemplate},
    };
    return templates;
}

// A table's texts as a list shows them; units of a class.
inline QStringList EnumTexts(std::int32_t tableId, std::int32_t unitClass = kNoUnitClass) {
    QStringList texts;
    for (const std::string_view text : EnumTextList(tableId, unitClass)) {
        // A string_view need not end in a null, so the length is passed explicitly; the bytes are
        // read as UTF-8.
        texts.append(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
    return texts;
}

// Each test class registers itself here; main runs them one after the other.
int RunTemplateTests(int argc, char** argv);
int RunPageTests(int argc, char** argv);
int RunLayoutTests(int argc, char** argv);
int RunMainWindowTests(int argc, char** argv);
int RunDialogTests(int argc, char** argv);
int RunTrendChartTests(int argc, char** argv);
int RunLogListTests(int argc, char** argv);
int RunConfigPageTests(int argc, char** argv);
int RunGatewayPageTests(int argc, char** argv);
int RunProcedureDialogTests(int argc, char** argv);
int RunGatewayFileTests(int argc, char** argv);
int RunCommissioningTests(int argc, char** argv);
int RunAppTests(int argc, char** argv);
int RunMessageTextTests(int argc, char** argv);
int RunLostCommunicationTests(int argc, char** argv);

}  // namespace kvx::test
