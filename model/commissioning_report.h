#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/param_context.h"
#include "model/param_list.h"
#include "model/procedure_results.h"

namespace kvx {

// What a commissioning report is made of: a configuration read from a
// gateway or a file, and where it came from.
// A process value as the window showed it when the report was made.
struct ReportReading {
    std::string label;
    std::string value;
    std::string unit;
};

struct ReportSource {
    std::string toolName;
    std::string toolVersion;
    std::string createdAt;  // the date and time the report was made
    // A device: the port and poll address; a file: its name.
    std::string port;
    std::optional<std::int32_t> pollAddress;
    std::string fileName;
    std::vector<ParamEntry> entries;          // ListParameters of the configuration
    std::vector<ProcedureResult> procedures;  // this connection's loop tests and trims
    std::vector<ReportReading> readings;      // a device's PV, loop current and percent
};

// The report as an HTML document (UTF-8, the subset Qt's rich text renders):
// the tool and when, the source, the device's identity, every other parameter
// grouped as the pages group them with units, the procedures' results, and
// lines for a note and a signature. Every text from the device or the file
// is escaped.
std::string CommissioningReportHtml(const ReportSource& source);

// The PV, loop current and percent of range as the last polls read them,
// each only when a poll has read it; the PV in the PV's unit.
std::vector<ReportReading> ProcessReadings(ParamContext& params);
// The same values read from the connected device now, for a report made
// without a poll running (kvxctl); a value not answered is left out.
std::vector<ReportReading> ReadProcessReadings(ParamContext& params);

// Text for HTML: the characters that mark up escaped.
std::string EscapeHtml(std::string_view text);

}  // namespace kvx
