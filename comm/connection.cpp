/*
 * Runs the serial connection from the user-interface thread. It reopens the port and runs a scan
 * thread over a poll-address range while a dialog is shown, then picks one found device. It then
 * starts a worker thread that either polls (CommThread) or performs a batch download
 * (DownloadThread). The engine is used by one thread at a time: the scan ends before the worker
 * starts. Disconnecting first offers to write pending changes and to leave fixed current, then
 * stops and joins the worker, resets the engine and brings back a file loaded while connected.
 * Waits use WaitWithMessages, so messages keep being dispatched; Shutdown may run inside such a
 * wait, which is why each join checks joinable again.
 */
#include "comm/connection.h"

#include <bit>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <utility>

#include "comm/comm_worker.h"
#include "comm/config_file.h"
#include "comm/download_thread.h"
#include "comm/scan_thread.h"
#include "model/device_actions.h"
#include "model/device_answer.h"
#include "model/device_label.h"
#include "model/pending_values.h"
#include "model/shown_values.h"
#include "session/worker_hold.h"

namespace kvx {
namespace {

constexpr std::chrono::milliseconds kPortReopenPause{50};
constexpr std::int32_t kFirstPollAddress = 0;
constexpr std::int32_t kLastPollAddress = 15;
// The tag is at most 8 characters at HartBlock offset 0.
constexpr std::size_t kTagBytes = 8;

// The address combo box's text as a decimal number; 0 when it holds none.
std::int32_t ParseAddress(const std::string& text) {
    // Leading blanks and tabs are skipped, and one '+' is dropped because from_chars does not
    // accept it. Text after the digits is ignored, so "3 (PT-101)" gives 3. "abc" and a value too
    // large for int32 give 0.
    std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) {
        return 0;
    }
    if (text[start] == '+') {
        ++start;
    }
    std::int32_t address = 0;
    const auto [end, error] =
        std::from_chars(text.data() + start, text.data() + text.size(), address);
    static_cast<void>(end);
    return error == std::errc() ? address : 0;
}

}  // namespace

Connection::Connection(ParamContext& context, SerialPort& port, LinkIo& clock, UserPrompts& prompts,
                       ConnectionUi& ui, ConnectionTiming timing)
    : context_(context),
      shared_(context.shared),
      port_(port),
      clock_(clock),
      prompts_(prompts),
      ui_(ui),
      timing_(std::move(timing)) {}

// Stopping and joining both threads here keeps them from outliving the members they use.
Connection::~Connection() {
    Shutdown();
}

// The checks come before the port is touched. ReopenPort shows its own errors. A one-address scan
// opens the progress dialog, and the connection display and counters are reset even when nothing
// answered.
void Connection::Connect(const std::string& portName, const std::string& addressText) {
    if (shuttingDown_ || Busy()) {
        return;
    }
    if (portName.empty()) {
        prompts_.ShowError("请选择端口!");
        return;
    }
    if (addressText.empty()) {
        prompts_.ShowError("请选择轮询地址!");
        return;
    }
    if (!ReopenPort(portName)) {
        return;
    }
    const std::int32_t address = ParseAddress(addressText);
    RunScanAndConnect(address, address, true);
    ShowNewConnection(address);
}

void Connection::SearchOrDisconnect(const std::string& portName) {
    // -1 is the not-connected value; any other value counts as connected here.
    if (shared_.currentPollAddress() != -1) {
        Disconnect();
        return;
    }
    Search(portName);
}

void Connection::Search(const std::string& portName) {
    if (shuttingDown_ || Busy()) {
        return;
    }
    OpenPortAndScan(portName, true);
    const std::int32_t address = shared_.currentPollAddress();
    // With no device chosen, the display falls back to address 0.
    ShowNewConnection(address >= 0 ? address : 0);
}

bool Connection::Disconnect() {
    return LetDeviceGo(true);
}

bool Connection::LetDeviceGo(bool confirm) {
    // The scan owns the engine until RunScanAndConnect has ended it.
    if (scanThread_.joinable()) {
        return false;
    }
    // The pending changes are offered before the stop request, because writing them needs the
    // running worker; leaving fixed current needs it too.
    bool askedAboutChanges = false;
    if (!OfferToApplyPendingChanges(&askedAboutChanges)) {
        return false;
    }
    // Answering the question about the changes was the confirmation.
    if (confirm && !askedAboutChanges &&
        !prompts_.AskOkCancel(DisconnectQuestion(), MessageIcon::None)) {
        return false;
    }
    if (!OfferToLeaveFixedCurrent()) {
        return false;
    }
    // stopRequested makes the worker end. JoinWorker waits for workerFinished, and after that no
    // thread uses the engine, so it can be reset. KeepLoadedFile then restores a file opened while
    // connected.
    shared_.stopRequested.store(1);
    ui_.SetWaitCursor(true);
    JoinWorker();
    scan_.ClearFound();
    context_.engine.ResetEngine(true);
    KeepLoadedFile();
    ui_.UpdateConnectionState();
    ui_.SetWaitCursor(false);
    return true;
}

void Connection::SwitchTo(const std::string& portName, std::int32_t pollAddress) {
    if (shuttingDown_ || scanThread_.joinable()) {
        return;
    }
    const bool connected = shared_.currentPollAddress() >= 0;
    if (connected && pollAddress == shared_.currentPollAddress() && WorkerConnected()) {
        return;
    }
    // Choosing another device is the confirmation, except that a download
    // running would be cut short.
    const bool downloadRunning = DownloadStarted() && shared_.workerFinished.load() == 0;
    // Confirmation is asked for only when a download would be cut short; a refusal keeps the
    // current device.
    if (connected && !LetDeviceGo(downloadRunning)) {
        return;
    }
    // The address goes through its decimal text, which ParseAddress reads back.
    Connect(portName, std::to_string(pollAddress));
}

std::optional<WritePlanResult> Connection::DownloadToConnected(const StorageBlocks& blocks,
                                                               const std::string& fileName,
                                                               const StorageBlocks& file) {
    if (shuttingDown_ || !WorkerConnected()) {
        return std::nullopt;
    }
    NoteServedDevice();
    // A copy taken before the download, so the commissioning mark goes to the device's long
    // address as it was before the write.
    const LoopDevice device = served_;
    DownloadRun run;
    WritePlanResult result;
    {
        const WorkerHold hold(shared_);
        std::thread thread;
        try {
            // The thread holds references to blocks, run and result. The join below, inside this
            // scope, keeps them alive until it ends. If the thread cannot be created, nothing is
            // recorded and nullopt is returned.
            thread = std::thread([this, &blocks, &run, &result] {
                result = kvx::DownloadToConnected(context_, blocks, run);
                run.finished.store(1);
            });
        } catch (const std::system_error&) {
            return std::nullopt;
        }
        ui_.RunDownloadDialog(run, DeviceLabel(device.pollAddress, device.tag));
        // Messages keep flowing while the dialog's run finishes; finished is set by the thread
        // only after result has been assigned.
        shared_.WaitWithMessages(run.finished);
        thread.join();
    }
    if (result.AllConfirmed()) {
        loop_.MarkCommissioned(device.longAddress);
    }
    // The checksum is taken over the image of the file passed in, not over the connected device's
    // blocks.
    const ConfigImage image = ImageOf(file);
    context_.record.RecordDownload(fileName, FileChecksum(image), WriteSummary(result));
    // The download may have given the device another tag or address.
    NoteServedDevice();
    return result;
}

void Connection::NoteServedDevice() {
    // Only the poll address and tag are refreshed; served_.longAddress keeps the value StartWorker
    // took from the engine.
    const std::int32_t address = shared_.currentPollAddress();
    if (address < 0 || !WorkerConnected()) {
        return;
    }
    served_.pollAddress = address;
    {
        std::lock_guard lock(context_.blockMutex);
        served_.tag =
            context_.codec.fromAnsi(context_.blocks.hart.readText(hart_offset::kTag, kTagBytes));
    }
    loop_.Update(served_);
}

void Connection::BatchDownload(const std::string& portName) {
    // With a device already connected and found devices listed, the request is ignored.
    if (CountFoundDevices() > 0 && shared_.currentPollAddress() >= 0) {
        return;
    }
    // The window offers the disconnect, which stops the download.
    if (OpenPortAndScan(portName, false) && DownloadStarted()) {
        ui_.UpdateConnectionState();
    }
}

// Returns true once a scan has run, whether or not any device answered.
bool Connection::OpenPortAndScan(const std::string& portName, bool startWorker) {
    if (shuttingDown_ || Busy()) {
        return false;
    }
    if (portName.empty()) {
        prompts_.ShowError("请选择端口!");
        return false;
    }
    if (!ReopenPort(portName)) {
        return false;
    }
    RunScanAndConnect(kFirstPollAddress, kLastPollAddress, startWorker);
    return true;
}

std::int32_t Connection::RunScanAndConnect(std::int32_t first, std::int32_t last,
                                           bool startWorker) {
    // The result is the number of devices found. It is 0 when busy, when the thread cannot be
    // created, when nothing answered or when no line was chosen.
    if (shuttingDown_ || Busy()) {
        return 0;
    }
    ReapFinishedWorker();
    scan_.scanStart.store(first);
    scan_.scanEnd.store(last);
    scan_.scanStopRequested.store(0);
    // The thread clears it as well, but a wait must never see the end of the
    // previous scan.
    scan_.scanFinished.store(0);
    // session lives on this stack and the thread holds it by reference; EndScan joins the thread
    // before session goes out of scope.
    ScanSession session(scan_, shared_);
    try {
        scanThread_ = std::thread([this, &session] { ScanThread(context_, scan_, session); });
    } catch (const std::system_error&) {
        // Marked finished so that no later wait on scanFinished hangs.
        scan_.scanFinished.store(1);
        return 0;
    }

    PollListChoice choice;
    bool cancelled = false;
    // A single address opens a progress dialog that can be cancelled; a range opens the list from
    // which a device is chosen.
    if (first == last) {
        cancelled = ui_.RunProgressDialog(session);
    } else {
        choice = ui_.RunPollListDialog(session);
    }
    EndScan(cancelled);
    loop_.TakeScan(first, last, scan_, context_.engine.link());

    const std::int32_t found = scan_.CountFoundDevices();
    if (found == 0) {
        // The pages must not go on showing an earlier device as if it answered.
        if (startWorker) {
            ForgetShownValues(context_);
        }
        return 0;
    }
    bool askAgain = false;
    if (first != last) {
        const std::int32_t address = choice.connect && choice.selectedLine >= 0
                                         ? AddressOfLine(first, last, choice.selectedLine)
                                         : -1;
        shared_.SetCurrentPollAddress(address);
        if (address < 0) {
            return 0;
        }
        // The store holds what the last device found answered, which the
        // worker's first read would take for the chosen one's (its
        // identity, tag and date) and a write of the poll address would
        // send (its loop current mode): the chosen one is asked again.
        askAgain = address != LastFoundAddress(first, last);
    }
    // A download starts only after the technician says yes; otherwise no device is current, and
    // the count is still returned.
    if (shuttingDown_ || (!startWorker && !ConfirmDownload(shared_.currentPollAddress()))) {
        shared_.SetCurrentPollAddress(-1);
        return found;
    }
    StartWorker(startWorker, askAgain);
    return found;
}

// The download overwrites the device's whole configuration: the technician
// says yes to it for this device, by address and tag.
bool Connection::ConfirmDownload(std::int32_t pollAddress) {
    const std::string question = "将把配置文件中的全部参数写入设备（" +
                                 DeviceLabel(pollAddress, scan_.TagAt(pollAddress)) +
                                 "），设备原有的配置将被覆盖。是否继续？";
    if (!prompts_.AskYesNo(question, MessageIcon::Question)) {
        return false;
    }
    // Set only on yes, so a refused download leaves the previous options.
    downloadOptions_.movePollAddress = AskToMovePollAddress(pollAddress);
    return true;
}

bool Connection::AskToMovePollAddress(std::int32_t pollAddress) {
    std::uint64_t fileAddress = 0;
    {
        std::lock_guard lock(context_.blockMutex);
        // The file's poll address is one byte of the HART block loaded into the blocks; with file
        // 3 and device 5 the technician is asked, and with equal values the answer is true without
        // a question.
        fileAddress = context_.blocks.hart.readUnsigned(hart_offset::kPollAddress, 1);
    }
    if (fileAddress == static_cast<std::uint64_t>(pollAddress)) {
        return true;
    }
    const std::string question =
        "配置文件中的轮询地址为 " + std::to_string(fileAddress) + "，设备当前的轮询地址为 " +
        std::to_string(pollAddress) + "。是否将设备改用轮询地址 " + std::to_string(fileAddress) +
        "？（选“否”则保留 " + std::to_string(pollAddress) + "；该地址已有其他设备应答时不会改用）";
    return prompts_.AskYesNo(question, MessageIcon::Question);
}

void Connection::KeepLoadedFile() {
    if (kvx::KeepLoadedFile(context_)) {
        shared_.PostWorkerEvent(kRefreshShown, EV_VALUES_REFRESHED);
    }
}

void Connection::Shutdown() {
    // The flag is set first, so every entry point that checks it returns while the threads are
    // being stopped.
    shuttingDown_ = true;
    if (scanThread_.joinable()) {
        scan_.scanStopRequested.store(1);
        shared_.WaitWithMessages(scan_.scanFinished);
        if (scanThread_.joinable()) {
            scanThread_.join();
        }
    }
    if (worker_.joinable()) {
        shared_.stopRequested.store(1);
        JoinWorker();
    }
}

std::string Connection::DisconnectQuestion() const {
    // The plain question is used unless a download is still running.
    if (!DownloadStarted() || shared_.workerFinished.load() != 0) {
        return "确认断开连接？";
    }
    const std::int32_t address = shared_.currentPollAddress();
    return "正在向设备（" + DeviceLabel(address, scan_.TagAt(address)) +
           "）批量下载参数。断开连接将停止下载，尚未写入的参数保持设备原值。确认断开连接？";
}

bool Connection::OfferToApplyPendingChanges(bool* asked) {
    // No callback, or no running poll worker, means nothing can be written, so there is nothing to
    // offer.
    const std::uint32_t groups = pendingGroups_ && WorkerConnected() ? pendingGroups_() : 0;
    if (groups == 0) {
        return true;
    }
    if (asked != nullptr) {
        *asked = true;
    }
    const YesNoCancel answer = prompts_.AskYesNoCancel(
        "页面上有尚未写入设备的更改（标为黄色）。是否先写入设备？\n\n"
        "是：写入设备，然后继续\n否：放弃这些更改，继续\n取消：返回，保持连接",
        MessageIcon::Question);
    // Cancel gives false and keeps the connection; No gives true and drops the changes.
    if (answer != YesNoCancel::Yes) {
        return answer == YesNoCancel::No;
    }
    // Each pass takes the lowest set bit and then clears it: groups 0b1010 requests writes of
    // groups 1 and 3.
    for (std::uint32_t left = groups; left != 0; left &= left - 1) {
        shared_.RequestWrite(std::countr_zero(left));
    }
    ui_.SetWaitCursor(true);
    shared_.WaitForWrites(groups);
    ui_.SetWaitCursor(false);
    return true;
}

bool Connection::OfferToLeaveFixedCurrent() {
    const float fixed = shared_.sessionFixedCurrent.load();
    // Nothing is offered when the session's current is zero, the loop is not fixed or no poll
    // worker runs.
    if (fixed == 0.0f || !shared_.LoopCurrentFixed() || !WorkerConnected()) {
        return true;
    }
    const std::int32_t address = shared_.currentPollAddress();
    char current[32];
    // Three decimals, e.g. 12.5 is shown as "12.500 mA".
    std::snprintf(current, sizeof current, "%.3f mA", static_cast<double>(fixed));
    const std::string device = DeviceLabel(address, scan_.TagAt(address));
    const YesNoCancel answer = prompts_.AskYesNoCancel(
        "设备（" + device + "）的回路电流仍固定在 " + current +
            "。是否先退出回路测试，使回路电流恢复正常？\n\n"
            "是：使回路电流恢复正常，然后继续\n否：回路电流保持固定，继续\n取消：返回，保持连接",
        MessageIcon::Question);
    if (answer != YesNoCancel::Yes) {
        return answer == YesNoCancel::No;
    }
    // The worker is paused around SetLoopCurrent, so only this thread drives the engine for the
    // command.
    shared_.PauseWorker(true);
    const CommStatus status = SetLoopCurrent(context_, 0.0f);
    shared_.PauseWorker(false);
    if (status == STATUS_SUCCESS || IsWarningAnswer(kFixedCurrentCommand, status)) {
        shared_.LogLine("已退出固定电流模式");
        return true;
    }
    const std::string reason =
        IsCommFailure(status)
            ? std::string("设备没有响应")
            : "设备拒绝（" + DeviceAnswerText(kFixedCurrentCommand, status) + "）";
    prompts_.ShowError("退出回路测试未完成：" + reason + "，设备（" + device +
                       "）的回路电流可能仍固定在 " + current + "。");
    // The failure is shown, but it does not hold the disconnect back.
    return true;
}

bool Connection::WorkerConnected() const {
    // True only for the poll worker (download_ false), still running, with no scan in progress and
    // a current address.
    return shared_.currentPollAddress() >= 0 && worker_.joinable() && !download_ &&
           !scanThread_.joinable() && shared_.workerFinished.load() == 0;
}

bool Connection::Busy() const {
    // A worker that has finished but is not yet joined is not busy; ReapFinishedWorker joins it
    // before the next scan.
    return scanThread_.joinable() || (worker_.joinable() && shared_.workerFinished.load() == 0);
}

void Connection::OnConnectionEnded() {
    ReapFinishedWorker();
}

void Connection::ReapFinishedWorker() {
    // Joins only a worker that has already finished, so the user-interface thread never blocks
    // here.
    if (worker_.joinable() && shared_.workerFinished.load() != 0) {
        worker_.join();
        TakeDownloadOutcome();
    }
}

void Connection::TakeDownloadOutcome() {
    // exchange clears the flag, so one download's outcome is credited at most once.
    if (download_ && downloadConfirmed_.exchange(false)) {
        loop_.MarkCommissioned(served_.longAddress);
    }
}

bool Connection::ReopenPort(const std::string& portName) {
    if (port_.isOpen()) {
        port_.close();
    }
    timing_.portReopenPause(kPortReopenPause);
    const PortOpenResult opened = port_.OpenComPort(portName);
    if (opened.ok()) {
        return true;
    }
    // Two prompts follow: the system's message, with a warning icon when the port is missing or
    // busy, then the general error.
    prompts_.ShowMessage(opened.message, opened.status == PortOpenStatus::MissingOrBusy
                                             ? MessageIcon::Warning
                                             : MessageIcon::None);
    prompts_.ShowError("端口打开错误！");
    return false;
}

void Connection::ShowNewConnection(std::int32_t pollAddress) {
    ui_.UpdateConnectionState();
    shared_.commCount.store(0);
    shared_.errorCount.store(0);
    ui_.ShowNewConnection(pollAddress);
}

// The dialog may have closed while the scan still runs (its close box, Esc):
// the scan must end before anything else uses the engine.
void Connection::EndScan(bool cancelled) {
    if (cancelled || scan_.scanFinished.load() == 0) {
        scan_.scanStopRequested.store(1);
        ui_.SetWaitCursor(true);
        shared_.WaitWithMessages(scan_.scanFinished);
        ui_.SetWaitCursor(false);
    }
    // A shutdown dispatched by the wait may have joined it already.
    if (scanThread_.joinable()) {
        scanThread_.join();
    }
}

std::int32_t Connection::LastFoundAddress(std::int32_t first, std::int32_t last) const {
    // The 64-bit counter lets the loop step past first (here) or past last (in AddressOfLine)
    // without overflowing int32.
    for (std::int64_t address = last; address >= first; --address) {
        if (scan_.IsFound(static_cast<std::int32_t>(address))) {
            return static_cast<std::int32_t>(address);
        }
    }
    return -1;
}

std::int32_t Connection::AddressOfLine(std::int32_t first, std::int32_t last,
                                       std::int32_t line) const {
    std::int32_t count = 0;
    for (std::int64_t address = first; address <= last; ++address) {
        if (!scan_.IsFound(static_cast<std::int32_t>(address))) {
            continue;
        }
        if (count == line) {
            return static_cast<std::int32_t>(address);
        }
        ++count;
    }
    return -1;
}

void Connection::StartWorker(bool commWorker, bool askAgain) {
    // No other thread uses the engine yet: the slot holds the identification.
    const std::int32_t address = shared_.currentPollAddress();
    // The tag comes from the scan, and the long address from the engine's slot for this address.
    served_ = {address, scan_.TagAt(address),
               context_.engine.link().slot(static_cast<std::uint8_t>(address)).longAddress};
    // Marked starting before the thread exists. If the thread cannot be created, it is marked
    // finished, so waits on workerFinished return.
    shared_.MarkWorkerStarting();
    download_ = !commWorker;
    downloadConfirmed_.store(false);
    // The report tells of this connection's device only, not of the one before.
    context_.record.Clear();
    try {
        worker_ = std::thread([this, commWorker, address, askAgain] {
            if (askAgain) {
                AskFoundDevice(context_, address);
            }
            if (commWorker) {
                CommThread(context_, clock_, timing_.workerIdle);
            } else {
                // The download's result is stored for TakeDownloadOutcome, which reads it after
                // the join.
                downloadConfirmed_.store(DownloadThread(context_, downloadOptions_).AllConfirmed());
            }
        });
    } catch (const std::system_error&) {
        shared_.MarkWorkerFinished();
    }
}

void Connection::JoinWorker() {
    if (!worker_.joinable()) {
        return;
    }
    // The wait keeps messages flowing until the worker reports that it has finished.
    shared_.WaitWithMessages(shared_.workerFinished);
    // A shutdown dispatched by the wait may have joined it already.
    if (worker_.joinable()) {
        worker_.join();
        TakeDownloadOutcome();
    }
}

}  // namespace kvx
