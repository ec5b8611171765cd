// kvxctl: the configuration tool from a shell, on the same engine, model and
// communication layers as the window.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "cli/cli_output.h"
#include "cli/cli_world.h"
#include "cli/console.h"
#include "cli/device_session.h"
#include "cli/exit_status.h"
#include "cli/options.h"
#include "comm/download_thread.h"
#include "comm/file_replace.h"
#include "comm/file_system.h"
#include "comm/local_time.h"
#include "comm/port_list.h"
#include "model/commissioning_report.h"
#include "model/current_trim.h"
#include "model/device_actions.h"
#include "model/device_answer.h"
#include "model/device_commands.h"
#include "model/number_text.h"
#include "model/param_compare.h"
#include "model/param_keys.h"
#include "model/param_list.h"
#include "model/param_read_write.h"
#include "model/param_table.h"
#include "model/tool_identity.h"
#include "model/write_plan.h"

namespace kvx::cli {
namespace {

constexpr std::size_t kPollAddressRow = 0;

int Ports(const Options& options) {
    const std::vector<std::string> ports = EnumerateComPorts();
    if (options.json) {
        std::cout << '[';
        for (std::size_t i = 0; i < ports.size(); ++i) {
            std::cout << (i == 0 ? "" : ",") << JsonString(ports[i]);
        }
        std::cout << "]\n";
        return kDone;
    }
    for (const std::string& port : ports) {
        std::cout << port << '\n';
    }
    return kDone;
}

// A parameter's range in words: "0..255", "up to 8 bytes", "12 items".
std::string RangeText(const ParamInfo& info) {
    if (info.min && info.max) {
        return std::to_string(*info.min) + ".." + std::to_string(*info.max);
    }
    if (info.maxLength > 0) {
        return "up to " + std::to_string(info.maxLength) +
               (info.upperCase ? " characters, upper case" : " bytes");
    }
    if (!info.items.empty()) {
        return std::to_string(info.items.size()) + " items";
    }
    return {};
}

void PrintInfoJson(const ParamInfo& info) {
    std::cout << "{\"key\":" << JsonString(info.key) << ",\"label\":" << JsonString(info.label)
              << ",\"group\":" << info.group << ",\"type\":" << JsonString(info.type)
              << ",\"unit\":" << JsonString(info.unit);
    if (info.min && info.max) {
        std::cout << ",\"min\":" << *info.min << ",\"max\":" << *info.max;
    }
    if (info.maxLength > 0) {
        std::cout << ",\"max_length\":" << info.maxLength
                  << ",\"upper_case\":" << (info.upperCase ? "true" : "false");
    }
    if (!info.items.empty()) {
        std::cout << ",\"items\":[";
        for (std::size_t i = 0; i < info.items.size(); ++i) {
            std::cout << (i == 0 ? "" : ",") << JsonString(info.items[i]);
        }
        std::cout << ']';
    }
    std::cout << ",\"writable\":" << (info.writable ? "true" : "false") << '}';
}

int Params(const Options& options) {
    const std::vector<ParamInfo> infos = DescribeParameters();
    if (!options.json) {
        for (const ParamInfo& info : infos) {
            std::cout << info.key << '\t' << info.label << '\t' << info.type << '\t' << info.unit
                      << '\t' << RangeText(info) << '\t'
                      << (info.writable ? "writable" : "read-only") << '\n';
        }
        return kDone;
    }
    std::cout << '[';
    for (std::size_t i = 0; i < infos.size(); ++i) {
        std::cout << (i == 0 ? "\n  " : ",\n  ");
        PrintInfoJson(infos[i]);
    }
    std::cout << "\n]\n";
    return kDone;
}

int Show(const Options& options) {
    if (options.arguments.size() != 1) {
        std::cerr << "kvxctl show: one configuration file, please\n";
        return kUsage;
    }
    CliWorld world(options.quiet);
    if (!world.files().ReadConfigFile(options.arguments.front())) {
        return kIncomplete;
    }
    PrintParameters(std::cout, ListParameters(world.params().blocks, world.params().codec),
                    options.json);
    return kDone;
}

int Scan(const Options& options) {
    if (options.first > options.last) {
        std::cerr << "kvxctl scan: --first is above --last\n";
        return kUsage;
    }
    DeviceSession session(options);
    CliWorld& world = session.world;
    if (const int status = session.Open(options, Reach::Port); status != kDone) {
        return status;
    }
    std::vector<std::string> tags;
    const std::vector<std::int32_t> found = world.Scan(options.first, options.last, tags);
    if (options.json) {
        std::cout << '[';
    }
    for (std::size_t i = 0; i < found.size(); ++i) {
        const std::vector<ParamEntry> identity = world.Identity(found[i]);
        if (options.json) {
            std::cout << (i == 0 ? "\n  " : ",\n  ") << "{\"address\":" << found[i]
                      << ",\"tag\":" << JsonString(tags[i]);
            for (const ParamEntry& entry : identity) {
                std::cout << ',' << JsonString(entry.key) << ':' << JsonValue(entry);
            }
            std::cout << '}';
            continue;
        }
        std::cout << found[i] << '\t' << tags[i];
        for (const ParamEntry& entry : identity) {
            std::cout << '\t' << entry.key << '=' << entry.text;
        }
        std::cout << '\n';
    }
    if (options.json) {
        std::cout << (found.empty() ? "]\n" : "\n]\n");
    }
    return found.empty() ? kNoDevice : kDone;
}

// The rows of the keys given, in the order given; empty after a refusal
// shown on standard error.
std::optional<std::vector<std::size_t>> RowsOfKeys(const std::vector<std::string>& keys,
                                                   const char* command) {
    std::vector<std::size_t> rows;
    for (const std::string& key : keys) {
        const std::optional<std::size_t> row = RowOfKey(key);
        if (!row) {
            std::cerr << "kvxctl " << command << ": no parameter " << key
                      << " (kvxctl params lists them)\n";
            return std::nullopt;
        }
        rows.push_back(*row);
    }
    return rows;
}

const ParamEntry* EntryOfRow(const std::vector<ParamEntry>& entries, std::size_t row) {
    for (const ParamEntry& entry : entries) {
        if (entry.row == row) {
            return &entry;
        }
    }
    return nullptr;
}

std::vector<ParamEntry> EntriesOfRows(CliWorld& world, const std::vector<std::size_t>& rows) {
    const std::vector<ParamEntry> entries =
        ListParameters(world.params().blocks, world.params().codec);
    std::vector<ParamEntry> chosen;
    for (const std::size_t row : rows) {
        if (const ParamEntry* entry = EntryOfRow(entries, row)) {
            chosen.push_back(*entry);
        }
    }
    return chosen;
}

// read and get: the initial read of one gateway, then the parameters.
int Read(const Options& options, bool named) {
    // get needs keys, read takes none.
    if (named == options.arguments.empty()) {
        std::cerr << (named ? "kvxctl get: name the parameters, e.g. tag pv.upper\n"
                            : "kvxctl read: no arguments besides the options\n");
        return kUsage;
    }
    const std::optional<std::vector<std::size_t>> rows = RowsOfKeys(options.arguments, "get");
    if (!rows) {
        return kUsage;
    }
    DeviceSession session(options);
    CliWorld& world = session.world;
    if (const int status = session.Open(options, Reach::Read); status != kDone) {
        return status;
    }
    const bool complete = world.BlocksComplete();
    const std::vector<ParamEntry> entries =
        named ? EntriesOfRows(world, *rows)
              : ListParameters(world.params().blocks, world.params().codec);
    PrintParameters(std::cout, entries, options.json);
    if (!complete) {
        std::cerr << "kvxctl: the read did not bring every parameter"
                  << (options.output.empty() ? "" : "; no file saved") << '\n';
        return kIncomplete;
    }
    if (!options.output.empty() && !world.files().WriteConfigFile(options.output)) {
        return kIncomplete;
    }
    return kDone;
}

// Why a parameter was not confirmed is shown even with --quiet (the log
// lines are not).
void ReportUnconfirmed(const WritePlanResult& result, const Options& options) {
    if (!options.quiet) {
        return;
    }
    for (const std::string& line : DescribeWriteResult(result)) {
        std::cerr << line << '\n';
    }
}

int Set(const Options& options) {
    if (options.arguments.empty()) {
        std::cerr << "kvxctl set: give KEY=VALUE, e.g. tag=PT-102\n";
        return kUsage;
    }
    std::vector<std::string> keys;
    std::vector<std::string> values;
    for (const std::string& argument : options.arguments) {
        const std::size_t equals = argument.find('=');
        if (equals == std::string::npos) {
            std::cerr << "kvxctl set: " << argument << " is no KEY=VALUE\n";
            return kUsage;
        }
        keys.push_back(argument.substr(0, equals));
        values.push_back(argument.substr(equals + 1));
    }
    const std::optional<std::vector<std::size_t>> rows = RowsOfKeys(keys, "set");
    if (!rows) {
        return kUsage;
    }
    for (std::size_t i = 0; i < rows->size(); ++i) {
        const ParamBinding& binding = ParamTable[(*rows)[i]];
        if (binding.readOnly || binding.writeCmd == 0 || binding.writeCmd == 255) {
            std::cerr << "kvxctl set: " << keys[i] << " (" << binding.label
                      << ") is read from the device, not written\n";
            return kUsage;
        }
    }
    DeviceSession session(options);
    CliWorld& world = session.world;
    if (const int status = session.Open(options, Reach::Read); status != kDone) {
        return status;
    }
    // One plan: the values that share a command (the date's parts) travel
    // together, checked whole, and every one is read back.
    WritePlan plan(world.params());
    for (std::size_t i = 0; i < rows->size(); ++i) {
        plan.Add((*rows)[i], values[i]);
    }
    WritePlanOptions planOptions;
    planOptions.showOnControls = false;
    const WritePlanResult result = plan.Execute(planOptions);
    ReportUnconfirmed(result, options);
    if (!options.quiet) {
        std::cerr << "kvxctl set: " << WriteSummary(result) << '\n';
    }
    PrintParameters(std::cout, EntriesOfRows(world, *rows), options.json);
    return result.AllConfirmed() ? kDone : kIncomplete;
}

// The parameters a download writes that differ between the file and the
// device.
std::vector<ParamComparison> WritableDifferences(const std::vector<ParamEntry>& file,
                                                 const std::vector<ParamEntry>& device) {
    std::vector<ParamComparison> differences = CompareParameters(file, device);
    std::erase_if(differences, [](const ParamComparison& comparison) {
        return !comparison.differs || !comparison.writable;
    });
    return differences;
}

// Reads the device back and names each parameter that differs from the file
// on standard error; true when none does.
bool Verify(CliWorld& world, const std::vector<ParamEntry>& file, std::int32_t address) {
    if (!world.Connect(address) || !world.BlocksComplete()) {
        std::cerr << "kvxctl download: the read-back did not bring every parameter\n";
        return false;
    }
    const std::vector<ParamComparison> differences =
        WritableDifferences(file, ListParameters(world.params().blocks, world.params().codec));
    for (const ParamComparison& difference : differences) {
        std::cerr << difference.key << "（" << difference.label << "）：文件 " << difference.left
                  << "，设备 " << difference.right << '\n';
    }
    if (!differences.empty()) {
        std::cerr << "kvxctl download: " << differences.size()
                  << " parameter(s) differ from the file\n";
    }
    return differences.empty();
}

// The configuration file as it goes into the gateways.
struct DownloadFile {
    StorageBlocks blocks;
    std::vector<ParamEntry> entries;
};

// The poll address the device answers at after the plan: the file's when
// the plan moved it there.
std::int32_t AddressAfter(const WritePlanResult& result, const DownloadFile& file,
                          std::int32_t address) {
    for (const WrittenParameter& parameter : result.parameters) {
        if (parameter.row == kPollAddressRow && parameter.verdict == WriteVerdict::Confirmed) {
            return static_cast<std::int32_t>(
                file.blocks.hart.readUnsigned(hart_offset::kPollAddress, 1));
        }
    }
    return address;
}

// The batch download of the file into the gateway at `address` on the open
// port through one write plan (each value read back), then with --verify a
// whole read compared with the file.
int DownloadInto(DeviceSession& session, const Options& options, const DownloadFile& file,
                 std::int32_t address) {
    CliWorld& world = session.world;
    ParamContext& params = world.params();
    {
        std::lock_guard lock(params.blockMutex);
        params.blocks = file.blocks;
    }
    // --changed-only reads what the device holds first.
    const Reach reach = options.changedOnly ? Reach::Read : Reach::Identified;
    if (const int status = session.ReachDevice(address, reach); status != kDone) {
        return status;
    }
    const bool movePollAddress = options.setAddress.has_value();
    WritePlanResult result;
    const std::uint64_t before = params.shared.commCount.load();
    if (options.changedOnly) {
        // Then only the parameters that differ are written.
        if (!world.BlocksComplete()) {
            std::cerr << "kvxctl download: the first read did not bring every parameter\n";
            return kIncomplete;
        }
        const std::vector<std::size_t> rows = RowsToDownload(
            CompareParameters(file.entries, ListParameters(params.blocks, params.codec)));
        result = DownloadDifferences(params, file.blocks, rows);
        std::cerr << "kvxctl download: " << rows.size() << " parameter(s) differed, ";
    } else {
        result = world.Download(movePollAddress);
        std::cerr << "kvxctl download: ";
    }
    std::cerr << WriteSummary(result) << ", " << params.shared.commCount.load() - before
              << " transaction(s) with the read-back\n";
    ReportUnconfirmed(result, options);
    if (!result.AllConfirmed()) {
        return kIncomplete;
    }
    if (options.verify && !Verify(world, file.entries, AddressAfter(result, file, address))) {
        return kIncomplete;
    }
    if (options.verify && !options.quiet) {
        std::cerr << "kvxctl download: verified, the device holds the file's values\n";
    }
    return kDone;
}

int Download(const Options& options) {
    if (options.arguments.size() != 1) {
        std::cerr << "kvxctl download: one configuration file, please\n";
        return kUsage;
    }
    const std::vector<std::int32_t> addresses =
        options.addresses.empty() ? std::vector<std::int32_t>{options.address} : options.addresses;
    if (addresses.size() > 1 && options.setAddress) {
        std::cerr << "kvxctl download: --set-address moves one gateway; gateways sharing a loop "
                     "keep their own poll addresses\n";
        return kUsage;
    }
    DeviceSession session(options);
    CliWorld& world = session.world;
    ParamContext& params = world.params();
    if (!world.files().ReadConfigFile(options.arguments.front())) {
        return kIncomplete;
    }
    const StorageBlocks fileBlocks = params.blocks;
    if (const int status = session.Open(options, Reach::Port); status != kDone) {
        return status;
    }
    int worst = kDone;
    for (const std::int32_t address : addresses) {
        if (Interrupted()) {
            break;
        }
        DownloadFile file{fileBlocks, {}};
        // A gateway keeps its poll address unless --set-address asks for the
        // file's or a given one: the file's may be another gateway's.
        const std::int32_t target = options.setAddress.value_or(address);
        if (!options.setAddress || *options.setAddress != kAddressFromFile) {
            file.blocks.hart.writeUnsigned(hart_offset::kPollAddress, 1,
                                           static_cast<std::uint64_t>(target));
        }
        file.entries = ListParameters(file.blocks, params.codec);
        if (addresses.size() > 1 && !options.quiet) {
            std::cerr << "kvxctl download: poll address " << address << '\n';
        }
        worst = std::max(worst, DownloadInto(session, options, file, address));
    }
    return worst;
}

// The configuration of a file, or nothing after the reason on standard error.
std::optional<std::vector<ParamEntry>> FileEntries(CliWorld& world, const std::string& path) {
    if (!world.files().ReadConfigFile(path)) {
        return std::nullopt;
    }
    return ListParameters(world.params().blocks, world.params().codec);
}

void PrintComparisons(const std::vector<ParamComparison>& comparisons, bool all, bool json) {
    if (json) {
        std::cout << '[';
    }
    bool first = true;
    for (const ParamComparison& comparison : comparisons) {
        if (!all && !comparison.differs) {
            continue;
        }
        if (json) {
            std::cout << (first ? "\n  " : ",\n  ") << "{\"key\":" << JsonString(comparison.key)
                      << ",\"label\":" << JsonString(comparison.label)
                      << ",\"group\":" << comparison.group
                      << ",\"left\":" << JsonString(comparison.left)
                      << ",\"right\":" << JsonString(comparison.right)
                      << ",\"differs\":" << (comparison.differs ? "true" : "false")
                      << ",\"writable\":" << (comparison.writable ? "true" : "false") << '}';
        } else {
            std::cout << (comparison.differs ? "≠ " : "  ") << comparison.key << '\t'
                      << comparison.label << '\t' << comparison.left << '\t' << comparison.right
                      << '\n';
        }
        first = false;
    }
    if (json) {
        std::cout << (first ? "]\n" : "\n]\n");
    }
}

// diff A [B]: a file against a second file, or against the gateway as read.
int Diff(const Options& options) {
    if (options.arguments.empty() || options.arguments.size() > 2) {
        std::cerr << "kvxctl diff: one file (against the gateway) or two files, please\n";
        return kUsage;
    }
    DeviceSession session(options);
    CliWorld& world = session.world;
    const std::optional<std::vector<ParamEntry>> left =
        FileEntries(world, options.arguments.front());
    if (!left) {
        return kIncomplete;
    }
    std::optional<std::vector<ParamEntry>> right;
    if (options.arguments.size() == 2) {
        right = FileEntries(world, options.arguments.back());
        if (!right) {
            return kIncomplete;
        }
    } else {
        if (const int status = session.Open(options, Reach::Read); status != kDone) {
            return status;
        }
        if (!world.BlocksComplete()) {
            std::cerr << "kvxctl diff: the read did not bring every parameter\n";
            return kIncomplete;
        }
        right = ListParameters(world.params().blocks, world.params().codec);
    }
    const std::vector<ParamComparison> comparisons = CompareParameters(*left, *right);
    PrintComparisons(comparisons, options.all, options.json);
    const std::size_t differences = CountDifferences(comparisons);
    if (!options.quiet) {
        std::cerr << "kvxctl diff: " << differences << " parameter(s) differ\n";
    }
    return differences == 0 ? kDone : kIncomplete;
}

// report [FILE]: the commissioning report of a file, or of the gateway after
// a complete read, as HTML.
int Report(const Options& options) {
    if (options.arguments.size() > 1) {
        std::cerr << "kvxctl report: at most one configuration file, please\n";
        return kUsage;
    }
    DeviceSession session(options);
    CliWorld& world = session.world;
    ReportSource source{
        std::string(kToolName), std::string(kToolVersion), LocalDateTime(), {}, {}, {}, {}, {}};
    if (options.arguments.empty()) {
        if (const int status = session.Open(options, Reach::Read); status != kDone) {
            return status;
        }
        if (!world.BlocksComplete()) {
            std::cerr << "kvxctl report: the read did not bring every parameter\n";
            return kIncomplete;
        }
        source.port = session.portName();
        source.pollAddress = options.address;
        source.entries = ListParameters(world.params().blocks, world.params().codec);
    } else {
        const std::optional<std::vector<ParamEntry>> entries =
            FileEntries(world, options.arguments.front());
        if (!entries) {
            return kIncomplete;
        }
        source.fileName = options.arguments.front();
        source.entries = *entries;
    }
    const std::string html = CommissioningReportHtml(source);
    if (options.output.empty()) {
        std::cout << html;
        return kDone;
    }
    SystemFileSystem files;
    const ReplaceResult written = ReplaceFileSafely(
        files, options.output,
        std::span(reinterpret_cast<const std::uint8_t*>(html.data()), html.size()));
    if (written.status != ReplaceStatus::Replaced) {
        std::cerr << "kvxctl report: " << options.output << " not written"
                  << (written.error.empty() ? "" : ": " + written.error) << '\n';
        return kIncomplete;
    }
    return kDone;
}

int Monitor(const Options& options) {
    DeviceSession session(options);
    CliWorld& world = session.world;
    if (const int status = session.Open(options, Reach::Identified); status != kDone) {
        return status;
    }
    const std::vector<std::string> keys = {"pv.value", "sv.value",     "tv.value",
                                           "qv.value", "loop_current", "pv.percent"};
    const std::vector<std::size_t> rows = *RowsOfKeys(keys, "monitor");
    std::cout << "time_ms,pv,sv,tv,qv,loop_current_ma,percent_of_range\n";
    const auto start = std::chrono::steady_clock::now();
    int silent = 0;
    for (std::int32_t line = 0; line < options.count && !world.params().stopRequested(); ++line) {
        if (line > 0) {
            std::this_thread::sleep_until(start + std::chrono::seconds(line));
        }
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        std::cout << elapsed.count();
        bool anyRead = false;
        for (const std::size_t row : rows) {
            const bool read = ReadParameter(world.params(), row, false, true);
            anyRead = anyRead || read;
            std::cout << ',';
            if (read) {
                std::lock_guard lock(world.params().blockMutex);
                std::cout << world.params().values[row].current.asFloat();
            }
        }
        std::cout << std::endl;
        silent = anyRead ? 0 : silent + 1;
        // The device has gone: a line of nothing each second helps nobody.
        if (silent >= 3) {
            std::cerr << "kvxctl monitor: the device stopped answering\n";
            return kNoDevice;
        }
    }
    return kDone;
}

// The exit status of a command the device did not carry out, said on
// standard error.
int NotCarriedOut(std::int32_t command, CommStatus status) {
    if (IsCommFailure(status)) {
        std::cerr << "kvxctl: the device did not answer\n";
        return kNoDevice;
    }
    std::cerr << "kvxctl: 设备拒绝（" << DeviceAnswerText(command, status) << "）\n";
    return kIncomplete;
}

// A loop current this command fixed goes back to normal when Ctrl-C ended it.
void LeaveFixedCurrentIfInterrupted(ParamContext& params) {
    if (Interrupted()) {
        SetLoopCurrent(params, 0.0f);
    }
}

// loop-test and zero: one command to an identified device.
int Procedure(const Options& options, bool zero) {
    std::optional<double> current;
    if (!zero && !options.exitLoopTest) {
        current =
            options.arguments.size() == 1 ? StrictNumber(options.arguments.front()) : std::nullopt;
        if (!current) {
            std::cerr << "kvxctl loop-test: give the current in mA, or --exit\n";
            return kUsage;
        }
    }
    DeviceSession session(options);
    CliWorld& world = session.world;
    if (const int status = session.Open(options, Reach::Identified); status != kDone) {
        return status;
    }
    ParamContext& params = world.params();
    const std::int32_t command = zero ? PvZeroCommand(params) : kFixedCurrentCommand;
    const CommStatus status =
        zero ? SetPvZero(params)
             : SetLoopCurrent(params, static_cast<float>(current.value_or(0.0)));
    if (current) {
        LeaveFixedCurrentIfInterrupted(params);
    }
    return status == STATUS_SUCCESS ? kDone : NotCarriedOut(command, status);
}

// The reference meter's reading from the command line: the trim makes one
// correction with it and ends with the output fixed at the point, so that
// the technician reads the meter again and runs the next correction. The
// window's messages stay unsaid: the command line says what happened.
class OneReading : public UserPrompts {
  public:
    explicit OneReading(double reading) : reading_(reading) {}

    void ShowMessage(const std::string& /*text*/, MessageIcon /*icon*/) override {}
    bool AskYesNo(const std::string& /*text*/, MessageIcon /*icon*/) override { return true; }
    bool AskOkCancel(const std::string& /*text*/, MessageIcon /*icon*/) override { return false; }
    std::optional<double> AskNumber(const std::string& /*prompt*/) override {
        if (Interrupted()) {
            return std::nullopt;
        }
        return std::exchange(reading_, std::nullopt);
    }
    std::optional<std::string> AskOpenFileName(const std::string& /*filter*/,
                                               const std::string& /*extension*/) override {
        return std::nullopt;
    }
    std::optional<std::string> AskSaveFileName(const std::string& /*name*/,
                                               const std::string& /*filter*/,
                                               const std::string& /*extension*/) override {
        return std::nullopt;
    }

  private:
    std::optional<double> reading_;
};

int Trim(const Options& options) {
    const std::optional<double> point =
        options.arguments.size() == 1 ? StrictNumber(options.arguments.front()) : std::nullopt;
    const std::optional<TrimPoint> trim = point ? TrimPointAt(*point) : std::nullopt;
    const std::optional<int> fine = point ? FineCalibrationPointAt(*point) : std::nullopt;
    if ((!trim && !fine) || !options.measured) {
        std::cerr << "kvxctl trim: give the point (4, 8, 12, 16 or 20 mA) and --measured MA\n";
        return kUsage;
    }
    DeviceSession session(options);
    CliWorld& world = session.world;
    if (const int status = session.Open(options, Reach::Identified); status != kDone) {
        return status;
    }
    ParamContext& params = world.params();
    OneReading reading(*options.measured);
    const TrimResult result = trim ? TrimLoopCurrent(params, reading, *trim)
                                   : FineCalibrateCurrent(params, reading, *fine);
    LeaveFixedCurrentIfInterrupted(params);
    if (!result.confirmed) {
        return result.command == 0 ? kIncomplete : NotCarriedOut(result.command, result.status);
    }
    if (!options.quiet) {
        std::cerr << "kvxctl trim: corrected at " << *point << " mA with the reading "
                  << *options.measured << " mA; the output stays fixed at " << *point
                  << " mA: read the meter again, repeat while it differs, then "
                     "kvxctl loop-test --exit\n";
    }
    return kDone;
}

// The commands, for the dispatch and the help alike.
struct Command {
    std::string_view name;
    std::string_view synopsis;
    std::string_view text;
    int (*run)(const Options&);
};

// clang-format off
constexpr Command kCommands[] = {
    {"ports", "ports", "the serial ports, as the window lists them", Ports},
    {"params", "params",
     "every parameter: key, label, type, unit, range (list items with --json),\n"
     "whether writable",
     Params},
    {"show", "show FILE.qcf", "a saved configuration file, every parameter decoded", Show},
    {"scan", "scan [--first N] [--last N]",
     "identify the devices on the loop (addresses 0 to 15)", Scan},
    {"read", "read [-o FILE.qcf]",
     "read every parameter of one gateway; -o saves the 512-byte file as the\n"
     "window's save does",
     [](const Options& options) { return Read(options, false); }},
    {"get", "get KEY...", "read one gateway and print the named parameters",
     [](const Options& options) { return Read(options, true); }},
    {"set", "set KEY=VALUE...",
     "write parameters as the window's pages do (values as typed there, list\n"
     "items by their text), then print what the device holds",
     Set},
    {"download",
     "download FILE.qcf [--address N]... [--set-address [N]] [--changed-only] [--verify]",
     "the batch download of a saved file into one gateway, or into each\n"
     "--address given, each command once and every value read back; a gateway\n"
     "keeps its poll address unless --set-address gives it the file's (or N),\n"
     "never one that another device answers at; --changed-only reads the\n"
     "gateway first and writes only what differs; --verify reads it all again\n"
     "and names every parameter that differs",
     Download},
    {"diff", "diff FILE.qcf [FILE2.qcf] [--all]",
     "a file against the gateway as read, or against a second file: the\n"
     "parameters that differ (all with --all); exit status 1 when any does",
     Diff},
    {"report", "report [FILE.qcf] [-o REPORT.html]",
     "the commissioning report of the gateway (after a complete read) or of a\n"
     "file, as HTML: identity, every parameter with units, note and signature\n"
     "lines (the window also writes it as PDF)",
     Report},
    {"monitor", "monitor [--count N]",
     "PV, SV, TV, QV, loop current and percent of range as CSV lines, once a\n"
     "second, N lines (10)",
     Monitor},
    {"loop-test", "loop-test MA | loop-test --exit",
     "fix the loop current at MA mA, or return it to normal",
     [](const Options& options) { return Procedure(options, false); }},
    {"zero", "zero", "zero the PV at its present value",
     [](const Options& options) { return Procedure(options, true); }},
    {"trim", "trim POINT --measured MA",
     "one correction of the output at POINT mA (4 or 20: the output trims; 8,\n"
     "12 or 16: the fine calibration) with the reference meter's reading; the\n"
     "output stays fixed at the point: read the meter again, repeat while it\n"
     "differs, then loop-test --exit",
     Trim},
};
// clang-format on

void PrintUsage(const Command* command) {
    if (command != nullptr) {
        std::cout << "usage: kvxctl " << command->synopsis << " [options]\n\n"
                  << command->text << "\n\n"
                  << kOptionsText;
        return;
    }
    std::cout << "usage: kvxctl <command> [options]\n\ncommands:\n";
    for (const Command& each : kCommands) {
        std::cout << "  " << each.synopsis << "\n      "
                  << each.text.substr(0, each.text.find('\n'))
                  << (each.text.find('\n') == std::string_view::npos ? "" : " ...") << '\n';
    }
    std::cout << '\n' << kOptionsText;
}

int Run(const Options& options) {
    const Command* command = nullptr;
    for (const Command& each : kCommands) {
        if (each.name == options.command) {
            command = &each;
        }
    }
    if (options.version) {
        std::cout << "kvxctl " << kToolVersion << " (" << kToolName << ")\n";
        return kDone;
    }
    if (options.help || options.command.empty()) {
        PrintUsage(command);
        return options.help ? kDone : kUsage;
    }
    if (command == nullptr) {
        std::cerr << "kvxctl: unknown command " << options.command << " (kvxctl --help)\n";
        return kUsage;
    }
    if (options.addresses.size() > 1 && options.command != "download") {
        std::cerr << "kvxctl " << options.command << ": one --address, please\n";
        return kUsage;
    }
    return command->run(options);
}

}  // namespace
}  // namespace kvx::cli

int main(int argc, char** argv) {
    using namespace kvx::cli;
    Options options;
    UseUtf8Console();
    if (!ParseArguments(Utf8Arguments(argc, argv), options)) {
        return kUsage;
    }
    CatchInterrupts();
    const int status = Run(options);
    if (Interrupted()) {
        std::cerr << "kvxctl: interrupted\n";
        return kInterrupted;
    }
    return status;
}
