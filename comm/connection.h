#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "comm/connection_ui.h"
#include "comm/download_thread.h"
#include "comm/loop_devices.h"
#include "comm/scan_state.h"
#include "comm/serial_port.h"
#include "engine/link_io.h"
#include "model/param_context.h"
#include "session/shared_state.h"
#include "session/user_prompts.h"

namespace kvx {

// Waits of the connection that take real time in production; tests shorten
// them.
struct ConnectionTiming {
    // After closing the port, before opening it again (50 ms).
    SleepFor portReopenPause = SleepRealTime;
    // Each idle step of the worker while paused (50 ms).
    SleepFor workerIdle = SleepRealTime;
};

// Finding a device, connecting to it and disconnecting: the main window's
// connection buttons and the gateway page's batch download. The application
// owns one; every member runs on the user-interface thread. It starts and
// owns the background threads (scan, worker, download), one engine user at a
// time:
//  - no worker starts and no new scan begins while a scan thread runs: every
//    scan is stopped and waited for before RunScanAndConnect returns, however
//    its dialog was closed;
//  - no connect, search or batch download starts while a worker or a batch
//    download runs; the disconnect stops either;
//  - Shutdown (and the destructor) stops every thread and waits for it.
class Connection {
  public:
    // `clock` is the engine's LinkIo (its tick stamps the parameters' reads).
    Connection(ParamContext& context, SerialPort& port, LinkIo& clock, UserPrompts& prompts,
               ConnectionUi& ui, ConnectionTiming timing = {});
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Button 1007 "连接": identify the device at one address on the port and
    // start the worker for it. The texts are those of the port and address
    // combo boxes.
    void Connect(const std::string& portName, const std::string& addressText);
    // Button 1009: a search while no device is connected, else a disconnect.
    void SearchOrDisconnect(const std::string& portName);
    // Scan all addresses on the port, let the user pick a device and start
    // the worker for it.
    void Search(const std::string& portName);
    // After the user's confirmation, stop the worker (or the download) and
    // wait for it; the port stays open. False when the user declined. With
    // changes not yet applied, the confirmation is the question below.
    bool Disconnect();
    // Where the window says which groups hold values the device does not
    // (typed and not applied, or a file's): a mask of group bits.
    void SetPendingGroups(std::function<std::uint32_t()> pendingGroups) {
        pendingGroups_ = std::move(pendingGroups);
    }
    // Exit and disconnect, while the worker's device is connected and the
    // pages hold changes not applied: asks whether to write them first (yes
    // by default; the worker writes them and this waits for it), to discard
    // them, or not to go on. False when the user chose not to go on (Esc and
    // the close box too). `asked` tells whether the question was put.
    bool OfferToApplyPendingChanges(bool* asked = nullptr);
    // One action from the window's list of the loop's devices: lets the
    // connected device go, asking only what must be asked (changes not
    // written, a fixed loop current, a download running), and connects at
    // the address on the port. Nothing for the device already served.
    void SwitchTo(const std::string& portName, std::int32_t pollAddress);
    // "下载到当前设备…": the file (with the connected device's own values in
    // it) written into the device the worker serves and read back, on a
    // thread of its own while the worker is held and the user waits in the
    // download dialog. A device that then holds every value is listed as
    // commissioned. The file (named `fileName`, holding `file` as read) goes
    // into the connection's record with its checksum and the outcome.
    // Nothing while the worker serves no device.
    std::optional<WritePlanResult> DownloadToConnected(const StorageBlocks& blocks,
                                                       const std::string& fileName,
                                                       const StorageBlocks& file);
    // The devices the scans of this session found.
    const LoopDevices& loopDevices() const { return loop_; }
    // The device the worker serves may answer with another tag or at another
    // address since it was found (a page's write, a download): its line in
    // the loop's list takes what the blocks now hold.
    void NoteServedDevice();
    // Button 1022 "批量下载数据": with no device connected, a search whose
    // chosen device gets the batch download instead of the worker.
    void BatchDownload(const std::string& portName);
    // The thread started last is the batch download, running or ended by
    // itself: it owns the device and the blocks hold the configuration it
    // writes. A disconnect, the next scan or the shutdown forgets it.
    bool DownloadStarted() const { return download_ && worker_.joinable(); }
    // EV_CONNECTION_ENDED, on the user-interface thread: the worker or
    // download that ended is joined, and a batch download that wrote and
    // read back every value marks its gateway commissioned in the loop's list.
    void OnConnectionEnded();

    // Opens the port and scans addresses 0 to 15; true when the port opened
    // and the scan ran.
    bool OpenPortAndScan(const std::string& portName, bool startWorker);
    // Runs a scan of first..last with its dialog and, when a device was
    // chosen, starts the worker (startWorker) or the batch download for it.
    // Returns the number of devices found; 0 without a scan while another
    // thread runs.
    std::int32_t RunScanAndConnect(std::int32_t first, std::int32_t last, bool startWorker);
    std::int32_t CountFoundDevices() const { return scan_.CountFoundDevices(); }

    // The application is closing: stops a running scan, worker or download
    // and waits for it, dispatching messages, then starts nothing any more.
    // Every thread obeys its stop flag within one HART transaction (the
    // worker also within one idle step while paused), so this returns within
    // that time. Call it while the main window is still attached.
    void Shutdown();
    // Exit and disconnect, before the device is let go: while the worker's
    // device drives a loop current this session fixed, asks whether to
    // return the loop to normal first (yes by default; sends command 40 with
    // 0 mA, a failure is shown), to leave it fixed, or not to go on. False
    // when the user chose not to go on (Esc and the close box too): the
    // caller then keeps the program and the connection as they are.
    bool OfferToLeaveFixedCurrent();

    const ScanState& scan() const { return scan_; }

  private:
    // The disconnect; `confirm` asks "确认断开连接？" unless another question
    // was put.
    bool LetDeviceGo(bool confirm);
    // A scan runs, or a worker or download has not finished.
    bool Busy() const;
    // The disconnect's question; it names a running download.
    std::string DisconnectQuestion() const;
    // Joins a worker or download that has ended by itself.
    void ReapFinishedWorker();
    // After the worker thread was joined: a batch download confirmed whole
    // commissioned its gateway.
    void TakeDownloadOutcome();
    // Closes the port if open, pauses, opens it; the failure texts as boxes.
    bool ReopenPort(const std::string& portName);
    // Connect and search, at the end: the statistics at zero and the pages told.
    void ShowNewConnection(std::int32_t pollAddress);
    // Joins the scan thread; a scan that was cancelled, or still runs after
    // its dialog closed, is stopped and waited for first.
    void EndScan(bool cancelled);
    // The highest address at which the scan of first..last found a device:
    // the last one it asked; -1 for none.
    std::int32_t LastFoundAddress(std::int32_t first, std::int32_t last) const;
    // The address of the chosen list line, -1 when no device has that line.
    std::int32_t AddressOfLine(std::int32_t first, std::int32_t last, std::int32_t line) const;
    // `askAgain`: the device was not the last one the scan asked, whose
    // answers the store holds; the thread asks it again first
    // (AskFoundDevice).
    void StartWorker(bool commWorker, bool askAgain);
    bool ConfirmDownload(std::int32_t pollAddress);
    // The file's poll address differs from the device's: asks whether the
    // download is to move the device there.
    bool AskToMovePollAddress(std::int32_t pollAddress);
    // A file opened while connected becomes the blocks' content once the
    // device is let go: what the user chose is what a download writes.
    void KeepLoadedFile();
    // The communication worker serves a device (no download, no scan).
    bool WorkerConnected() const;
    // Waits, dispatching messages, for the worker or download to finish.
    void JoinWorker();

    ParamContext& context_;
    SharedState& shared_;
    SerialPort& port_;
    LinkIo& clock_;
    UserPrompts& prompts_;
    ConnectionUi& ui_;
    ConnectionTiming timing_;
    ScanState scan_;
    LoopDevices loop_;
    // The device the worker or download started last serves.
    LoopDevice served_;
    std::thread scanThread_;
    std::thread worker_;
    bool download_ = false;  // worker_ runs DownloadThread
    // Set by the download as it ends: every value was read back as written.
    std::atomic<bool> downloadConfirmed_{false};
    std::function<std::uint32_t()> pendingGroups_;
    DownloadOptions downloadOptions_;
    bool shuttingDown_ = false;
};

}  // namespace kvx
