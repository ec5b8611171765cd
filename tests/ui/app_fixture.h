#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QStringList>

#include "app_world.h"
#include "main_window.h"
#include "session/headless_main_window.h"
#include "session/scripted_prompts.h"
#include "sim/loop.h"
#include "tests/comm/recording_port.h"
#include "tests/support/sim_link.h"

namespace kvx::test {

// The application on simulated gateways: the world with the HART engine on
// the loop's virtual clock (scan, worker and user-interface threads are real),
// a port that only records, prompts answered from a script, and the main
// window with its port list holding kPort.
class AppFixture {
  public:
    static constexpr const char* kPort = "/dev/ttyUSB0";

    AppFixture();
    ~AppFixture();
    AppFixture(const AppFixture&) = delete;
    AppFixture& operator=(const AppFixture&) = delete;

    // A gateway at the poll address.
    sim::Device& AddGateway(std::uint8_t pollAddress, std::uint8_t deviceRevision = 2);

    // Runs the user-interface thread's events until `done` holds; false after
    // ten seconds.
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
    CPRV0486Dlg window{&world.context()};

  private:
    std::vector<WorkerEventRecord> events_;
    int valuesRefreshed_ = 0;
};

}  // namespace kvx::test
