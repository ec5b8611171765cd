/*
 * Builds a printable commissioning report as one HTML string from a ReportSource. Each section
 * helper appends to the same string. The order is: source, identity, readings, downloads, changes,
 * procedures, remaining parameters, signature. Every text taken from the source passes through
 * EscapeHtml. The rest of the file gathers the PV, loop current and percent readings from the
 * parameter rows under blockMutex, either from what polls last read or by reading the device now.
 */
#include "model/commissioning_report.h"

#include <algorithm>
#include <initializer_list>
#include <mutex>
#include <string_view>

#include "model/number_text.h"
#include "model/param_keys.h"
#include "model/param_read_write.h"
#include "model/param_table.h"
#include "model/param_value.h"

namespace kvx {
namespace {

// The identity at the head of the report, in this order; the date's three
// parameters make one line.
struct IdentityRow {
    // Shown as the row's left cell.
    std::string_view title;
    // An empty key marks the date row, which DateText builds from kDateKeys.
    std::string_view key;
};
// The order here is the order of the identity table.
constexpr IdentityRow kIdentity[] = {
    {"位号", "tag"},
    {"长位号", "long_tag"},
    {"描述", "descriptor"},
    {"消息", "message"},
    {"日期", ""},
    {"制造商", "manufacturer"},
    {"设备型号", "device_type"},
    {"设备ID", "device_id"},
    {"长地址", "long_address"},
    {"HART版本", "hart_revision"},
    {"设备版本", "device_revision"},
    {"硬件版本", "hardware_revision"},
    {"软件版本", "software_revision"},
};
// These are joined year, month, day.
constexpr std::string_view kDateKeys[] = {"date.year", "date.month", "date.day"};

// The polls read the process values every second or so, a few seconds with
// retries: a reading older than this is from a gateway that stopped
// answering, and the report says when it was read.
constexpr std::uint64_t kFreshReadingMs = 10000;

// ParameterSections skips every key listed here, including the three date parts, so identity
// values are not printed twice.
bool IsIdentityKey(std::string_view key) {
    return std::any_of(std::begin(kIdentity), std::end(kIdentity),
                       [key](const IdentityRow& row) { return row.key == key; }) ||
           std::find(std::begin(kDateKeys), std::end(kDateKeys), key) != std::end(kDateKeys);
}

// This is a linear search returning the first entry with the key, or nullptr when there is none.
const ParamEntry* Find(const std::vector<ParamEntry>& entries, std::string_view key) {
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [key](const ParamEntry& entry) { return entry.key == key; });
    return found != entries.end() ? &*found : nullptr;
}

// A missing key gives an empty string, so the identity row still appears with a blank value.
std::string Text(const std::vector<ParamEntry>& entries, std::string_view key) {
    const ParamEntry* entry = Find(entries, key);
    return entry != nullptr ? entry->text : std::string();
}

// "2024-06-15"; empty when the configuration holds no date.
std::string DateText(const std::vector<ParamEntry>& entries) {
    // Single-character parts get a leading zero. Year "2024", month "6" and day "15" give
    // "2024-06-15". A single missing part blanks the whole date.
    std::string date;
    for (const std::string_view key : kDateKeys) {
        const std::string part = Text(entries, key);
        if (part.empty()) {
            return {};
        }
        date += (date.empty() ? "" : "-") + (part.size() < 2 ? "0" + part : part);
    }
    return date;
}

// The third cell is added only when a unit is given, so identity rows have two columns.
void Row(std::string& html, std::string_view title, std::string_view value,
         std::string_view unit = {}) {
    html += "<tr><td>" + EscapeHtml(title) + "</td><td>" + EscapeHtml(value) + "</td>";
    if (!unit.empty()) {
        html += "<td>" + EscapeHtml(unit) + "</td>";
    }
    html += "</tr>\n";
}

void Heading(std::string& html, std::string_view text) {
    html += "<h2>" + EscapeHtml(text) + "</h2>\n";
}

// A report made from a file shows the file name. Otherwise it shows the port and the poll address,
// which is blank when the address is unknown.
void SourceSection(std::string& html, const ReportSource& source) {
    html += "<table cellpadding=\"3\">\n";
    Row(html, "软件", source.toolName + " " + source.toolVersion);
    Row(html, "生成时间", source.createdAt);
    if (!source.fileName.empty()) {
        Row(html, "配置文件", source.fileName);
    } else {
        Row(html, "端口", source.port);
        Row(html, "轮询地址", source.pollAddress ? std::to_string(*source.pollAddress) : "");
    }
    const ReportParties& parties = source.parties;
    Row(html, "现场", parties.site);
    Row(html, "客户", parties.customer);
    Row(html, "仪表序列号", parties.instrumentSerial);
    html += "</table>\n";
}

constexpr const char* kBorderedTable =
    "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\">\n";

// A bordered table whose header row, repeated on every page the table runs
// onto, names its columns.
void OpenTable(std::string& html, std::initializer_list<std::string_view> columns) {
    html += kBorderedTable;
    html += "<thead><tr>";
    for (const std::string_view column : columns) {
        html += "<th align=\"left\">" + EscapeHtml(column) + "</th>";
    }
    html += "</tr></thead>\n";
}

// Each cell is escaped separately.
void TableRow(std::string& html, std::initializer_list<std::string_view> cells) {
    html += "<tr>";
    for (const std::string_view cell : cells) {
        html += "<td>" + EscapeHtml(cell) + "</td>";
    }
    html += "</tr>\n";
}

void OpenValueTable(std::string& html, std::string_view firstColumn) {
    OpenTable(html, {firstColumn, "值", "单位"});
}

void ValueRow(std::string& html, std::string_view label, std::string_view value,
              std::string_view unit) {
    TableRow(html, {label, value, unit});
}

// A float with its own digits; every other value as the pages show it.
std::string ShownText(const ParamEntry& entry) {
    // Rows that are not floats, and floats without a parsed number, keep the text the pages show.
    if (!entry.number || ParamTable[entry.row].type != kTypeFloat) {
        return entry.text;
    }
    return ShownNumber(static_cast<float>(*entry.number));
}

// Every identity row is printed even when its value is empty, so the table's shape stays fixed.
void IdentitySection(std::string& html, const std::vector<ParamEntry>& entries) {
    Heading(html, "设备信息");
    html += kBorderedTable;
    for (const IdentityRow& row : kIdentity) {
        Row(html, row.title, row.key.empty() ? DateText(entries) : Text(entries, row.key));
    }
    html += "</table>\n";
}

// Every other parameter, a table per group in the pages' order.
void ParameterSections(std::string& html, const std::vector<ParamEntry>& entries) {
    // -1 means no table is open yet. The code assumes entries of one group are adjacent; a group
    // that appears again later gets a second heading and table.
    std::int32_t group = -1;
    for (const ParamEntry& entry : entries) {
        if (IsIdentityKey(entry.key)) {
            continue;
        }
        if (entry.group != group) {
            if (group != -1) {
                html += "</table>\n";
            }
            group = entry.group;
            Heading(html, GroupTitle(group));
            OpenValueTable(html, "参数");
        }
        ValueRow(html, entry.label, ShownText(entry), entry.unit);
    }
    // This closes the last table, but only if a non-identity entry opened one.
    if (group != -1) {
        html += "</table>\n";
    }
}

// Sections with nothing to show are left out completely, heading included.
void DownloadSection(std::string& html, const std::vector<DownloadedFile>& downloads) {
    if (downloads.empty()) {
        return;
    }
    Heading(html, "下载的配置文件");
    OpenTable(html, {"时间", "文件", "校验和", "结果"});
    for (const DownloadedFile& file : downloads) {
        TableRow(html, {file.time, file.name, file.checksum, file.outcome});
    }
    html += "</table>\n";
}

void ChangeSection(std::string& html, const std::vector<ValueChange>& changes) {
    if (changes.empty()) {
        return;
    }
    Heading(html, "本次修改的参数");
    OpenTable(html, {"时间", "参数", "修改前", "修改后"});
    for (const ValueChange& change : changes) {
        // An empty previous value is shown as a dash, meaning there was no earlier value.
        TableRow(html, {change.time, change.label, change.before.empty() ? "—" : change.before,
                        change.after});
    }
    html += "</table>\n";
}

void ProcedureSection(std::string& html, const std::vector<ProcedureStep>& procedures) {
    if (procedures.empty()) {
        return;
    }
    Heading(html, "回路测试与校准");
    OpenTable(html, {"时间", "项目", "输出", "参考仪表读数", "结果"});
    for (const ProcedureStep& step : procedures) {
        TableRow(html, {step.time, step.procedure, step.point, step.readings, step.outcome});
    }
    html += "</table>\n";
}

void ReadingSection(std::string& html, const ReportSource& source) {
    if (source.readings.empty()) {
        return;
    }
    // The heading carries the report time, so readings can be compared with it.
    Heading(html, "报告时的读数（" + source.createdAt + "）");
    OpenValueTable(html, "过程值");
    for (const ReportReading& reading : source.readings) {
        std::string value = reading.value;
        // Integer division truncates the age. For example, 25300 ms appends a note saying 25
        // seconds.
        if (reading.ageMs > kFreshReadingMs) {
            value += "（" + std::to_string(reading.ageMs / 1000) + " 秒前读取，此后未再读到）";
        }
        ValueRow(html, reading.label, value, reading.unit);
    }
    html += "</table>\n";
}

// The technician's name when given, a line to write it on otherwise.
void SignatureSection(std::string& html, const std::string& technician) {
    // The placeholder line is not escaped, but the technician's name is.
    const std::string name = technician.empty() ? "__________________" : EscapeHtml(technician);
    html +=
        "<p>&nbsp;</p>\n<table cellpadding=\"6\" width=\"100%\">\n"
        "<tr><td width=\"15%\">备注：</td><td>______________________________________</td></tr>\n"
        "<tr><td>调试人员：</td><td>" +
        name +
        "　　日期：__________________</td></tr>\n"
        "<tr><td>签名：</td><td>__________________</td></tr>\n"
        "</table>\n";
}

}  // namespace

// Works byte by byte. UTF-8 multibyte sequences use only bytes of 0x80 and above, so they pass
// through unchanged.
std::string EscapeHtml(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&#39;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

namespace {

// The readings a report of a device shows, and the units they are in.
struct Shown {
    std::string_view key;
    std::string_view unitKey;
    const char* unit;
};
// When unitKey names a row, that row's formatted value replaces the fixed unit. The PV therefore
// shows the unit the device reports.
constexpr Shown kShownReadings[] = {
    {"pv.value", "pv.unit", ""},
    {"loop_current", "", "mA"},
    {"pv.percent", "", "%"},
};

// A reading as its row holds it, in its unit; under the block mutex.
ReportReading ReadingOf(const ParamContext& params, const Shown& shown, std::size_t row) {
    // The fixed unit is the fallback for readings without a unit row.
    std::string unit = shown.unit;
    if (const std::optional<std::size_t> unitRow = RowOfKey(shown.unitKey)) {
        unit = FormatValue(ParamTable[*unitRow], params.values[*unitRow].current);
    }
    const ParamBinding& binding = ParamTable[row];
    return {std::string(ParamLabel(binding)), ShownValue(binding, params.values[row].current),
            unit};
}

}  // namespace

std::vector<ReportReading> ProcessReadings(ParamContext& params) {
    // The time is taken before the lock, so waiting for the mutex cannot make a reading look
    // older.
    const std::uint64_t now = params.engine.tickMs();
    std::vector<ReportReading> readings;
    std::lock_guard lock(params.blockMutex);
    for (const Shown& shown : kShownReadings) {
        const std::optional<std::size_t> row = RowOfKey(shown.key);
        // A lastReadTick of 0 means no poll has read the row, so the reading is left out rather
        // than shown as zero.
        if (!row || params.values[*row].lastReadTick == 0) {
            continue;
        }
        ReportReading reading = ReadingOf(params, shown, *row);
        const std::uint64_t readAt = params.values[*row].lastReadTick;
        // Clamped at 0 so a read tick ahead of now cannot wrap the unsigned age.
        reading.ageMs = now > readAt ? now - readAt : 0;
        readings.push_back(std::move(reading));
    }
    return readings;
}

// ageMs stays 0 because each value is read just now.
std::vector<ReportReading> ReadProcessReadings(ParamContext& params) {
    std::vector<ReportReading> readings;
    for (const Shown& shown : kShownReadings) {
        const std::optional<std::size_t> row = RowOfKey(shown.key);
        // The lock is taken only after the read, to copy the row. A failed read leaves that
        // reading out.
        if (row && ReadParameter(params, *row, false, true)) {
            std::lock_guard lock(params.blockMutex);
            readings.push_back(ReadingOf(params, shown, *row));
        }
    }
    return readings;
}

// Replaces the three lists rather than appending, so calling this again does not duplicate rows.
void AddConnectionRecord(ReportSource& source, const ConnectionRecord& record) {
    source.downloads = record.downloads();
    source.changes = record.changes();
    source.procedures = record.steps();
}

std::string CommissioningReportHtml(const ReportSource& source) {
    // The tag goes into the document title, and an empty tag leaves only the fixed title text.
    const std::string tag = Text(source.entries, "tag");
    std::string html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n<title>" +
                       EscapeHtml("调试报告 " + tag) + "</title></head>\n<body>\n<h1>" +
                       EscapeHtml("KVX-2208 调试报告") + "</h1>\n";
    SourceSection(html, source);
    IdentitySection(html, source.entries);
    ReadingSection(html, source);
    DownloadSection(html, source.downloads);
    ChangeSection(html, source.changes);
    ProcedureSection(html, source.procedures);
    ParameterSections(html, source.entries);
    SignatureSection(html, source.parties.technician);
    html += "</body></html>\n";
    return html;
}

}  // namespace kvx
