#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "sim/gateway_params.h"
#include "sim/loop.h"
#include "sim/pty_server.h"

namespace kvx::test {

// A fixed device name in the temporary folder, as a USB modem keeps its name
// across an unplug and a replug; removed with the object.
class ModemName {
  public:
    explicit ModemName(const std::string& purpose)
        : path_(std::filesystem::temp_directory_path() /
                ("kvx-modem-" + std::to_string(::getpid()) + "-" + purpose)) {}
    ~ModemName() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    ModemName(const ModemName&) = delete;
    ModemName& operator=(const ModemName&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// A simulated gateway served on its own pseudo-terminal and reached through
// the modem's name (a symbolic link to the terminal). Destroying it unplugs
// the modem: the terminal goes away under whoever holds it open.
class PluggedGateway {
  public:
    PluggedGateway(const ModemName& name, std::uint8_t pollAddress, std::uint32_t validVariables) {
        sim::DeviceSetup setup;
        setup.pollAddress = pollAddress;
        sim::Device* device = loop_.addDevice(setup);
        device->state().config.settings.setRaw(sim::param::kValidVariables, validVariables);
        std::string error;
        ok_ = server_.open(error);
        if (!ok_) {
            return;
        }
        std::error_code ignored;
        std::filesystem::remove(name.path(), ignored);
        std::filesystem::create_symlink(server_.portPath(), name.path(), ignored);
        server_.start();
    }
    PluggedGateway(const PluggedGateway&) = delete;
    PluggedGateway& operator=(const PluggedGateway&) = delete;

    bool ok() const { return ok_; }
    // Runs `action` on the loop between two steps of the serving thread.
    void WithLoop(const std::function<void(sim::Loop&)>& action) { server_.withLoop(action); }

  private:
    sim::Loop loop_;
    sim::PtyServer server_{loop_};
    bool ok_ = false;
};

}  // namespace kvx::test
