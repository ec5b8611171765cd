/*
 * Builds a commissioning report from the served gateway or, when none is served, from a
 * configuration file the user picks. It then asks for the parties and a save path, and writes the
 * report. MakeReport runs these steps in order and stops quietly at any cancel or refusal; only a
 * failed write shows an error here. NewSource fills the fields both sources share. The gateway
 * source adds port, poll address, readings and connection record, and the file source adds its
 * file name. The parties come prefilled from the settings and are saved back only once the user
 * confirms them.
 */
#include "ui/report/report_maker.h"

#include <QDateTime>
#include <QString>

#include "comm/config_file.h"
#include "comm/config_file_name.h"
#include "model/param_context.h"
#include "model/tool_identity.h"
#include "session/user_prompts.h"
#include "ui/app/app_context.h"
#include "ui/app/app_settings.h"
#include "ui/report/configuration_source.h"
#include "ui/report/report_writer.h"

namespace kvx {
namespace {

constexpr const char* kReportName = "调试报告";
constexpr const char* kSavedLog = "调试报告已保存：";
constexpr std::string_view kDefaultExtension = "pdf";
// "2026-12-13" of the report's "2026-12-13 09:40:12".
constexpr std::size_t kDateLength = 10;

ReportSource NewSource(AppContext& context, const StorageBlocks& blocks) {
    ReportSource source;
    source.toolName = kToolName;
    source.toolVersion = kToolVersion;
    // The format begins with the ten characters that kDateLength later cuts off for the proposed
    // file name.
    source.createdAt =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    source.entries = ListParameters(blocks, context.params.codec);
    return source;
}

// "调试报告_PT-102_2026-12-13": the report's own date, made fit for a file
// name as a configuration's name is.
std::string ProposedReportName(const ReportSource& source) {
    const std::string_view date = std::string_view(source.createdAt).substr(0, kDateLength);
    return ProposedFileName({kReportName, EntryText(source.entries, "tag"), date});
}

std::string NotSavedText(const std::string& path, const QString& error) {
    return "调试报告“" + path + "”无法保存：" + error.toStdString();
}

// Whose instrument serial the settings keep: a device by its long address,
// a file by its name.
QString SerialOwner(const ReportSource& source) {
    // The "file-" prefix keeps a file's key apart from a device's long address, whose spaces are
    // removed so that the same address always gives one key.
    if (!source.fileName.empty()) {
        return QStringLiteral("file-") + QString::fromStdString(source.fileName);
    }
    return QString::fromStdString(EntryText(source.entries, "long_address")).remove(' ');
}

// The site, customer, technician and instrument serial, asked with what was
// given last and remembered; false when the user cancelled.
bool AskParties(AppContext& context, ReportSource& source,
                const ReportPartiesDialogRunner& askParties) {
    AppSettings& settings = context.settings;
    const QString owner = SerialOwner(source);
    const ReportParties remembered{settings.site().toStdString(), settings.customer().toStdString(),
                                   settings.technician().toStdString(),
                                   settings.instrumentSerial(owner).toStdString()};
    const std::optional<ReportParties> given = askParties(remembered);
    if (!given) {
        return false;
    }
    // Settings are written only after the dialog returns values, so a cancel leaves the remembered
    // ones as they were.
    settings.SetSite(QString::fromStdString(given->site));
    settings.SetCustomer(QString::fromStdString(given->customer));
    settings.SetTechnician(QString::fromStdString(given->technician));
    settings.SetInstrumentSerial(owner, QString::fromStdString(given->instrumentSerial));
    source.parties = *given;
    return true;
}

}  // namespace

std::optional<ReportSource> GatewayReportSource(AppContext& context, const std::string& portName) {
    // The report is refused unless the read is complete, before any blocks are copied.
    if (!context.files.CheckReadComplete()) {
        return std::nullopt;
    }
    ReportSource source = NewSource(context, GatewayBlocks(context));
    source.port = portName;
    source.pollAddress = context.params.shared.currentPollAddress();
    source.readings = ProcessReadings(context.params);
    AddConnectionRecord(source, context.params.record);
    return source;
}

ReportSource FileReportSource(AppContext& context, const ChosenFile& file) {
    ReportSource source = NewSource(context, file.blocks);
    source.fileName = FileNameOf(file.path);
    return source;
}

void MakeReport(AppContext& context, const std::string& portName,
                const ReportPartiesDialogRunner& askParties) {
    std::optional<ReportSource> source;
    // A served gateway always takes precedence; a file is asked for only when no gateway is
    // served.
    if (GatewayServed(context)) {
        source = GatewayReportSource(context, portName);
    } else if (const std::optional<ChosenFile> file = ChooseConfigFile(context)) {
        source = FileReportSource(context, *file);
    }
    if (!source || !AskParties(context, *source, askParties)) {
        return;
    }
    const std::optional<std::string> path =
        context.prompts.AskSaveFileName(ProposedReportName(*source), std::string(kReportFileFilter),
                                        std::string(kDefaultExtension));
    // A cancelled save dialog ends the command without writing anything.
    if (path) {
        SaveReport(context, *source, *path);
    }
}

bool SaveReport(AppContext& context, const ReportSource& source, const std::string& path) {
    const ReportWriteResult result =
        WriteReport(CommissioningReportHtml(source), QString::fromStdString(path));
    // A failed write shows the path with the writer's error and returns false; a success only logs
    // the saved path.
    if (!result.written) {
        context.prompts.ShowError(NotSavedText(path, result.error));
        return false;
    }
    context.params.shared.LogLine(kSavedLog + path);
    return true;
}

}  // namespace kvx
