#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QStringList>
#include <QTimer>

#include "model/commissioning_report.h"
#include "session/headless_main_window.h"
#include "session/scripted_prompts.h"
#include "sim/loop.h"
#include "tests/comm/recording_port.h"
#include "tests/support/sim_link.h"
#include "ui/app/app_world.h"
#include "ui/app/main_window.h"

namespace kvx::test {

// The application on simulated gateways: the world with the HART engine on
// the loop's virtual clock (scan, worker and user-interface threads are real),
// a port that only records, prompts answered from a script, and the main
// window with its port list holding kPort.
//
// In real time, the world runs on the machine's serial channel instead (the
// production port and clock) and the port list offers the given port first;
// `loop`, `link` and `port` then stay unused.
class AppFixture {
  public:
    static constexpr const char* kPort = "/dev/ttyUSB0";

    AppFixture();
    struct RealTime {
        QString portPath;
    };
    explicit AppFixture(const RealTime& realTime);
    ~AppFixture();
    AppFixture(const AppFixture&) = delete;
    AppFixture& operator=(const AppFixture&) = delete;

    // A gateway at the poll address.
    sim::Device& AddGateway(std::uint8_t pollAddress, std::uint8_t deviceRevision = 2);

    // Runs the user-interface thread's events until `done` holds; false after
    // ten seconds (a minute in real time).
    bool WaitFor(const std::function<bool()>& done);
    // The window has handled the event since the last ClearEvents.
    bool SawEvent(WorkerEventRecord event) const;
    bool WaitForEvent(WorkerEventRecord event);
    void ClearEvents() { events_.clear(); }
    int valuesRefreshed() const { return valuesRefreshed_; }

    // Selects the address and presses "连接"; true once the initial read has
    // ended and its EV_CONNECTION_READY was handled.
    bool Connect(int pollAddress);
    // Presses "断开连接" and confirms; true once the worker has finished.
    bool Disconnect();
    // Presses the gateway page's "保存到文件" with the save dialog answered
    // `path`; true when the page reports the file saved.
    bool SaveConfiguration(const std::string& path);

    // Runs `action` while the worker does not use the engine, so that the
    // link's records and the simulated devices may be read.
    void WithWorkerPaused(const std::function<void()>& action);
    // The data of every request with that command the master sent; read
    // only while the worker is paused.
    std::vector<std::vector<std::uint8_t>> Requests(std::uint8_t command) const;
    // The texts put to the user, in order.
    std::vector<std::string> AskedTexts() const;

    sim::Loop loop;
    SimLink link{loop};
    std::vector<std::string> portJournal;
    RecordingPort port{portJournal};
    ScriptedPrompts prompts;
    AppWorld world;
    MainWindow window{&world.context()};
    // What "报告…" asks before it writes, as it was put (the values
    // remembered), and the answer: these values, or without them the
    // remembered ones accepted.
    std::vector<ReportParties> reportPartiesAsked;
    std::optional<ReportParties> reportParties;

  private:
    void WatchWindow();

    std::chrono::seconds patience_{10};
    std::vector<WorkerEventRecord> events_;
    int valuesRefreshed_ = 0;
};

// While it lives, answers the scan list of a batch download or a search as
// soon as it lists a device: stops the scan if it still runs and connects the
// first line.
class ConnectFirstListedDevice {
  public:
    ConnectFirstListedDevice();
    ConnectFirstListedDevice(const ConnectFirstListedDevice&) = delete;
    ConnectFirstListedDevice& operator=(const ConnectFirstListedDevice&) = delete;

  private:
    void Answer();

    QTimer timer_;
};

}  // namespace kvx::test
