/*
 * Stands in for the window on a console. StderrReporter receives the log lines, progress and
 * questions the engine sends to the main window and writes them to standard error, answering every
 * question with its negative or cancel choice. CliWorld owns the serial port, link and device, and
 * attaches the reporter as the main window for its own lifetime. It runs scans, identification,
 * start-up reads, downloads and file reads on the calling thread. Progress is redrawn on a single
 * line when standard error is a terminal, and printed as separate lines otherwise.
 */
#include "cli/cli_world.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "comm/comm_worker.h"
#include "comm/download_thread.h"
#include "comm/file_system.h"
#include "comm/scan_session.h"
#include "comm/scan_thread.h"
#include "model/param_keys.h"
#include "model/param_read_write.h"
#include "session/window_messages.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace kvx::cli {
namespace {

constexpr std::int32_t kIdentifyCommand = 0;
// These are the parameters command 0 fills, and Identity lists only these; a key missing from the
// table is skipped.
constexpr std::string_view kIdentityKeys[] = {
    "long_address",  "manufacturer",    "device_type",       "device_id",
    "hart_revision", "device_revision", "hardware_revision", "software_revision",
};

bool StderrIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

}  // namespace

// Whether standard error is a terminal is decided once, at construction.
StderrReporter::StderrReporter(bool quiet) : quiet_(quiet), terminal_(StderrIsTerminal()) {}

void StderrReporter::LogLine(const std::string& text) {
    // Every line is kept in lines_, even with quiet; only the printing depends on quiet.
    lines_.push_back(text);
    Print(text);
}

void StderrReporter::TypeValue(int group, int controlId, std::string text) {
    // The stored text is what PageControlText later returns for the same group and control, as if
    // it had been typed into the page; a later call for the same pair replaces it.
    typed_[{group, controlId}] = std::move(text);
}

void StderrReporter::PostWorkerEvent(std::int32_t argument, std::int32_t code) {
    // Only progress events are shown; every other code is ignored.
    if (code == EV_PROGRESS) {
        ShowProgress(argument);
    }
}

void StderrReporter::ShowProgress(std::int32_t percent) {
    // A repeated percent prints nothing, so the line is neither redrawn nor duplicated.
    if (quiet_ || percent == progress_) {
        return;
    }
    progress_ = percent;
    const std::string text = "progress " + std::to_string(percent) + "%";
    // When standard error is not a terminal, each new percent gets its own line, 100 included.
    if (!terminal_) {
        std::cerr << text << '\n';
        return;
    }
    ClearProgressLine();
    // A finished step leaves no line behind.
    if (percent >= 100) {
        // The reset lets the next step draw again, even when it starts at the same percent.
        progress_ = -1;
        return;
    }
    std::cerr << text << std::flush;
    // The width is remembered so ClearProgressLine overwrites exactly that many characters.
    progressWidth_ = text.size();
}

void StderrReporter::EndProgress() {
    ClearProgressLine();
    progress_ = -1;
}

void StderrReporter::ClearProgressLine() {
    if (progressWidth_ == 0) {
        return;
    }
    // Carriage return, spaces and carriage return again blank the line and leave the cursor at its
    // start.
    std::cerr << '\r' << std::string(progressWidth_, ' ') << '\r';
    progressWidth_ = 0;
}

void StderrReporter::SetPageControlText(int /*group*/, int /*controlId*/,
                                        ControlMessage /*message*/, const std::string& /*text*/) {}

std::optional<std::string> StderrReporter::PageControlText(int group, int controlId) {
    const auto typed = typed_.find({group, controlId});
    if (typed == typed_.end()) {
        return std::nullopt;
    }
    return typed->second;
}

void StderrReporter::ShowMessage(const std::string& text, MessageIcon /*icon*/) {
    // An error is shown even with --quiet.
    ClearProgressLine();
    std::cerr << text << '\n';
}

bool StderrReporter::AskYesNo(const std::string& text, MessageIcon /*icon*/,
                              DefaultButton /*defaultButton*/) {
    // The question is printed and answered with no; the console never waits for input.
    Print(text + "（否）");
    return false;
}

bool StderrReporter::AskOkCancel(const std::string& text, MessageIcon /*icon*/,
                                 DefaultButton /*defaultButton*/) {
    // This question is answered with cancel, without waiting for input.
    Print(text + "（取消）");
    return false;
}

YesNoCancel StderrReporter::AskYesNoCancel(const std::string& text, MessageIcon /*icon*/) {
    Print(text + "（取消）");
    return YesNoCancel::Cancel;
}

std::optional<double> StderrReporter::AskNumber(const std::string& /*prompt*/) {
    // Numbers and file names cannot be asked for on the console, so these calls return nothing.
    return std::nullopt;
}

std::optional<std::string> StderrReporter::AskOpenFileName(const std::string& /*filter*/,
                                                           const std::string& /*extension*/) {
    return std::nullopt;
}

std::optional<std::string> StderrReporter::AskSaveFileName(const std::string& /*proposedName*/,
                                                           const std::string& /*filter*/,
                                                           const std::string& /*extension*/) {
    return std::nullopt;
}

void StderrReporter::Print(const std::string& text) {
    if (quiet_) {
        return;
    }
    // The line goes above the progress, which shows again with the next step.
    const bool progressShown = progressWidth_ != 0;
    ClearProgressLine();
    std::cerr << text << '\n';
    if (progressShown) {
        // progress_ is set to -1 first so that ShowProgress does not drop the same percent as a
        // repeat; the progress is then redrawn below the printed line.
        const std::int32_t percent = std::exchange(progress_, -1);
        ShowProgress(percent);
    }
}

// The initializers use port_, clock_, reporter_ and inputFiles_, so these must be constructed
// before link_ and device_.
CliWorld::CliWorld(bool quiet)
    : reporter_(quiet),
      port_(CreateSerialPort()),
      // Engine errors become log lines, as in the window.
      link_(*port_, clock_, [this](const std::string& text) { shared().LogLine(text); }),
      device_(link_, reporter_, SleepRealTime, inputFiles_) {
    params().language = Language::English;
    shared().AttachMainWindow(&reporter_);
}

CliWorld::~CliWorld() {
    // Detaching means the shared state keeps no pointer to the reporter once it is destroyed.
    shared().DetachMainWindow();
}

bool CliWorld::OpenPort(const std::string& name) {
    const PortOpenResult opened = port_->OpenComPort(name);
    if (opened.ok()) {
        return true;
    }
    // An empty message falls back to the fixed port-open error text.
    std::cerr << (opened.message.empty() ? "端口打开错误！" : opened.message) << '\n';
    return false;
}

std::vector<std::int32_t> CliWorld::Scan(std::int32_t first, std::int32_t last,
                                         std::vector<std::string>& tags) {
    // The range is stored before ScanThread reads it; ScanThread is called directly, so the scan
    // has finished before the loop below reads its results.
    scan_.scanStart.store(first);
    scan_.scanEnd.store(last);
    ScanSession session(scan_, shared());
    ScanThread(params(), scan_, session);
    std::vector<std::int32_t> found;
    tags.clear();
    // The range is walked in order, so found and tags stay parallel, with one tag for each found
    // address, lowest address first.
    for (std::int32_t address = first; address <= last; ++address) {
        if (scan_.IsFound(address)) {
            found.push_back(address);
            tags.push_back(scan_.TagAt(address));
        }
    }
    return found;
}

bool CliWorld::Connect(std::int32_t address) {
    // A one-address scan has to find the device; otherwise no start-up read runs.
    if (!Identify(address)) {
        return false;
    }
    shared().MarkWorkerStarting();
    CommWorker worker(params(), link_, SleepRealTime);
    worker.StartUp();
    // The read ran on this thread: no worker is left to pause, so a
    // procedure's hold on the engine does not wait for one.
    shared().workerRunning.store(0);
    reporter_.EndProgress();
    return true;
}

std::vector<ParamEntry> CliWorld::Identity(std::int32_t address) {
    shared().SetCurrentPollAddress(address);
    // Only command 0 is sent; any status other than STATUS_SUCCESS gives an empty list.
    if (params().engine.ExecuteCommand(address, kIdentifyCommand) != STATUS_SUCCESS) {
        return {};
    }
    std::vector<std::size_t> rows;
    for (const std::string_view key : kIdentityKeys) {
        if (const std::optional<std::size_t> row = RowOfKey(key)) {
            // From what the identification stored: nothing more is sent.
            ReadParameter(params(), *row, false, false);
            rows.push_back(*row);
        }
    }
    std::vector<ParamEntry> identity;
    // The entries keep ListParameters' order and are filtered down to the identity rows.
    for (ParamEntry& entry : ListParameters(params().blocks, params().codec)) {
        if (std::find(rows.begin(), rows.end(), entry.row) != rows.end()) {
            identity.push_back(std::move(entry));
        }
    }
    return identity;
}

bool CliWorld::Identify(std::int32_t address) {
    std::vector<std::string> tags;
    // This is true when a scan of this single address found a device.
    return !Scan(address, address, tags).empty();
}

WritePlanResult CliWorld::Download(bool movePollAddress) {
    shared().MarkWorkerStarting();
    WritePlanResult result = DownloadThread(params(), DownloadOptions{movePollAddress});
    reporter_.EndProgress();
    return result;
}

bool CliWorld::ReadConfigFile(const std::string& path) {
    // The ReadStart probe exists only to report an unopenable file, with its error, before
    // ReadConfigFile runs.
    const FileReadResult probe = inputFiles_.ReadStart(path, {});
    if (!probe.opened) {
        std::cerr << "kvxctl: cannot open " << path << ": " << probe.error << '\n';
        return false;
    }
    return files().ReadConfigFile(path);
}

bool CliWorld::BlocksComplete() {
    std::lock_guard lock(params().blockMutex);
    return params().blocks.complete();
}

}  // namespace kvx::cli
