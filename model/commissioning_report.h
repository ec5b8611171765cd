#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/connection_record.h"
#include "model/param_context.h"
#include "model/param_list.h"

namespace kvx {

// What a commissioning report is made of: a configuration read from a
// gateway or a file, and where it came from.
// A process value as the window showed it when the report was made.
struct ReportReading {
    std::string label;
    std::string value;
    std::string unit;
    // How long before the report the value was read: a gateway that stopped
    // answering leaves old readings, which the report names as such.
    std::uint64_t ageMs = 0;
};

// Who and what the report is for, as the technician gives them; the
// technician's name goes on the signature line.
struct ReportParties {
    std::string site;
    std::string customer;
    std::string technician;
    std::string instrumentSerial;
};

struct ReportSource {
    std::string toolName;
    std::string toolVersion;
    std::string createdAt;  // the date and time the report was made
    // A device: the port and poll address; a file: its name.
    std::string port;
    std::optional<std::int32_t> pollAddress;
    std::string fileName;
    std::vector<ParamEntry> entries;  // ListParameters of the configuration
    ReportParties parties;
    std::vector<ReportReading> readings;  // a device's PV, loop current and percent
    // What this connection did to the device (none for a file).
    std::vector<DownloadedFile> downloads;
    std::vector<ValueChange> changes;
    std::vector<ProcedureStep> procedures;
};

// The connection's record into the source.
void AddConnectionRecord(ReportSource& source, const ConnectionRecord& record);

// The report as an HTML document (UTF-8, the subset Qt's rich text renders):
// the tool and when, the source, site, customer and instrument serial, the
// device's identity, the readings at report time, the files downloaded, the
// values changed and the procedures of this connection, every other
// parameter grouped as the pages group them with units, and lines for a note
// and the technician's signature. Numbers carry their own digits, not the
// pages' six-decimal padding. Every text from the device, the file or the
// technician is escaped.
std::string CommissioningReportHtml(const ReportSource& source);

// The PV, loop current and percent of range as the last polls read them,
// each only when a poll has read it, with its age; the PV in the PV's unit.
std::vector<ReportReading> ProcessReadings(ParamContext& params);
// The same values read from the connected device now, for a report made
// without a poll running (kvxctl); a value not answered is left out.
std::vector<ReportReading> ReadProcessReadings(ParamContext& params);

// Text for HTML: the characters that mark up escaped.
std::string EscapeHtml(std::string_view text);

}  // namespace kvx
