#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/standard_streams.h"
#include "comm/clock.h"
#include "comm/device_world.h"
#include "comm/download_thread.h"
#include "comm/scan_state.h"
#include "comm/serial_link_io.h"
#include "comm/serial_port.h"
#include "model/param_list.h"
#include "session/main_window_link.h"
#include "session/user_prompts.h"

namespace kvx::cli {

// The log lines and messages a session produces, to standard error, one line
// each (nothing with `quiet`). Progress of a read or a download is one line
// updated in place on a terminal, a line per step otherwise. Questions are answered no: a script is
// never asked, so nothing a question guards happens without its own option. The values given on the
// command line stand where the window's controls hold typed text, so that the model takes and
// refuses them as it takes a page's.
class StderrReporter : public MainWindowLink, public UserPrompts {
  public:
    explicit StderrReporter(bool quiet);

    // MainWindowLink: the log; events and controls have no window to go to.
    void LogLine(const std::string& text) override;
    void PostWorkerEvent(std::int32_t argument, std::int32_t code) override;
    void SetPageControlText(int group, int controlId, ControlMessage message,
                            const std::string& text) override;
    void SetPageControlItems(int /*group*/, int /*controlId*/,
                             std::span<const std::string_view> /*items*/) override {}
    std::optional<std::string> PageControlText(int group, int controlId) override;
    bool DispatchPendingMessage() override { return false; }

    // UserPrompts.
    void ShowMessage(const std::string& text, MessageIcon icon) override;
    using UserPrompts::AskOkCancel;
    using UserPrompts::AskYesNo;
    bool AskYesNo(const std::string& text, MessageIcon icon, DefaultButton defaultButton) override;
    bool AskOkCancel(const std::string& text, MessageIcon icon,
                     DefaultButton defaultButton) override;
    YesNoCancel AskYesNoCancel(const std::string& text, MessageIcon icon) override;
    std::optional<double> AskNumber(const std::string& prompt) override;
    std::optional<std::string> AskOpenFileName(const std::string& filter,
                                               const std::string& defaultExtension) override;
    std::optional<std::string> AskSaveFileName(const std::string& proposedName,
                                               const std::string& filter,
                                               const std::string& defaultExtension) override;

    // The text a parameter's control holds, as if typed.
    void TypeValue(int group, int controlId, std::string text);
    // Blanks a progress line the terminal shows: what runs has ended, and
    // the caller's own lines follow.
    void EndProgress();
    // The log lines so far, oldest first.
    const std::vector<std::string>& lines() const { return lines_; }
    std::string lastLine() const { return lines_.empty() ? std::string() : lines_.back(); }

  private:
    void Print(const std::string& text);
    void ShowProgress(std::int32_t percent);
    // Blanks the progress line a terminal shows, for a line to take its place.
    void ClearProgressLine();

    bool quiet_;
    bool terminal_;
    std::int32_t progress_ = -1;     // the last step shown; -1 before the first
    std::size_t progressWidth_ = 0;  // what the terminal's progress line holds
    std::map<std::pair<int, int>, std::string> typed_;
    std::vector<std::string> lines_;
};

// Everything a kvxctl run works on: the machine's serial port on the real
// clock, the engine, the shared state, the storage blocks and binding values,
// the code page and the configuration files, all on the calling thread.
class CliWorld {
  public:
    explicit CliWorld(bool quiet);
    ~CliWorld();
    CliWorld(const CliWorld&) = delete;
    CliWorld& operator=(const CliWorld&) = delete;

    // Opens the port; false, with the reason on standard error, when it
    // cannot be opened.
    bool OpenPort(const std::string& name);
    // Identifies the devices at first..last as the window's search does; the
    // addresses that answered, in order. With one address, that device
    // becomes the connected one.
    std::vector<std::int32_t> Scan(std::int32_t first, std::int32_t last,
                                   std::vector<std::string>& tags);
    // The identity of a device the scan found (long address, manufacturer,
    // device type, device id, revisions) as the basic settings page shows
    // it, from one more identification; empty when it does not answer.
    std::vector<ParamEntry> Identity(std::int32_t address);
    // Connects to the device at `address` and reads all of its parameters as
    // the window's connect does; false when no device answered there.
    bool Connect(std::int32_t address);
    // The read that Connect made filled both blocks.
    bool BlocksComplete();
    // Identifies the device at `address` only: for commands that need no
    // read of the parameters.
    bool Identify(std::int32_t address);
    // Writes the blocks (a loaded file) into the device Identify found as the
    // window's batch download does, the poll address only when asked to.
    WritePlanResult Download(bool movePollAddress);

    // Loads a configuration file ("-": standard input) into the blocks; a
    // file that does not open
    // is named with the system's reason (the window's dialogs offer only
    // existing files, so the shared load says nothing then).
    bool ReadConfigFile(const std::string& path);

    // Set from a signal handler to stop what runs within one transaction: the
    // worker's and the download's stop, and the scan's.
    std::atomic<std::uint32_t>& stopFlag() { return device_.shared().stopRequested; }
    std::atomic<std::uint32_t>& scanStopFlag() { return scan_.scanStopRequested; }

    ParamContext& params() { return device_.params(); }
    SharedState& shared() { return device_.shared(); }
    ConfigFiles& files() { return device_.files(); }
    FrameLog& frames() { return device_.frames(); }
    StderrReporter& reporter() { return reporter_; }

  private:
    StderrReporter reporter_;
    SteadyClock clock_;
    std::unique_ptr<SerialPort> port_;
    SerialLinkIo link_;
    StandardInputFiles inputFiles_;
    DeviceWorld device_;
    ScanState scan_;
};

}  // namespace kvx::cli
