#pragma once

#include <optional>
#include <string>

#include "model/commissioning_report.h"
#include "ui/report/report_parties_dialog.h"

namespace kvx {

struct AppContext;
struct ChosenFile;

// The commissioning report of "报告…" and the window's menu.

// "PDF文件 (*.pdf)" and "HTML文件 (*.html)", for the save dialog.
inline constexpr std::string_view kReportFileFilter =
    "PDF文件 (*.pdf)|*.pdf|HTML文件 (*.html)|*.html||";

// The served gateway after a complete read (otherwise the refusal of an
// incomplete read and nothing): its parameters, the port and poll address,
// and what this connection did to it.
std::optional<ReportSource> GatewayReportSource(AppContext& context, const std::string& portName);
// A configuration file's parameters.
ReportSource FileReportSource(AppContext& context, const ChosenFile& file);

// From the served gateway, or without one from a file the user picks; asks
// for the site, customer, technician and instrument serial (remembered in
// the settings), where to save it (PDF or HTML), and saves it.
void MakeReport(AppContext& context, const std::string& portName,
                const ReportPartiesDialogRunner& askParties);

// Writes the report to `path` and logs it; a failure is shown naming the
// file. True when written.
bool SaveReport(AppContext& context, const ReportSource& source, const std::string& path);

}  // namespace kvx
