/*
 * Assembles the application's connection stack over the serial channel for tests. It wires
 * together a headless window, the shared state, the channel, the engine, storage and parameter
 * context, scripted prompts and UI, and the connection. Construction attaches the window to the
 * shared state; destruction shuts the connection down before detaching it. Tests wait with
 * WaitFor, which drains pending messages on the calling thread, and check copies of the window's
 * events and log lines.
 */
#pragma once

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "comm/connection.h"
#include "comm/serial_channel.h"
#include "engine/hart_engine.h"
#include "session/headless_main_window.h"
#include "session/scripted_prompts.h"
#include "tests/comm/gateway_world.h"
#include "tests/comm/scripted_connection_ui.h"

namespace kvx::test {

// The application's world on the production serial channel (the POSIX port
// and the real clock), for the real-time tests against a pseudo-terminal.
struct SerialWorld {
    SerialWorld() {
        AddParameterControls(window);
        shared.AttachMainWindow(&window);
    }
    ~SerialWorld() {
        connection.Shutdown();
        shared.DetachMainWindow();
    }

    // Dispatches the window's messages until `done` holds; false after
    // `patience`.
    template <typename Done>
    bool WaitFor(Done done, std::chrono::seconds patience) {
        // The deadline is checked only while done() is false, so a condition met late still
        // returns true.
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            // Drains every pending message before the 5 ms sleep, so events posted to the window
            // become visible to done() on this thread.
            while (shared.DispatchPendingMessage()) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    bool HasEvent(WorkerEventRecord event) const {
        const std::vector<WorkerEventRecord> events = window.Events();
        return std::find(events.begin(), events.end(), event) != events.end();
    }
    bool WaitForEvent(WorkerEventRecord event, std::chrono::seconds patience) {
        return WaitFor([&] { return HasEvent(event); }, patience);
    }
    std::size_t CountLogLines(const std::string& text) const {
        const std::vector<std::string> log = window.LogLines();
        return static_cast<std::size_t>(std::count(log.begin(), log.end(), text));
    }
    std::size_t CountLogLinesStartingWith(const std::string& text) const {
        const std::vector<std::string> log = window.LogLines();
        return static_cast<std::size_t>(
            std::count_if(log.begin(), log.end(),
                          [&](const std::string& line) { return line.starts_with(text); }));
    }

    // Members are built in declaration order and later ones take earlier ones by reference (engine
    // uses channel.link(); connection uses context, port and link), so this order must hold.
    HeadlessMainWindow window{HeadlessMainWindow::Delivery::OnOwnerThread};
    SharedState shared{ShortSleep};
    SerialChannel channel{shared};
    HartEngine engine{channel.link(), shared};
    StorageBlocks blocks;
    ParamTableState values;
    AnsiCodec codec{"GBK"};
    ParamContext context{engine, shared, blocks, values, codec};
    ScriptedPrompts prompts;
    ScriptedConnectionUi ui{shared, std::chrono::seconds(60)};
    Connection connection{context,
                          channel.port(),
                          channel.link(),
                          prompts,
                          ui,
                          ConnectionTiming{SleepRealTime, ShortSleep}};
};

}  // namespace kvx::test
