#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "comm/serial_port.h"

namespace kvx::test {

// A port that only records how the connection opens and closes it; the bytes
// go through the simulated link instead.
class RecordingPort final : public SerialPort {
  public:
    explicit RecordingPort(std::vector<std::string>& journal) : journal_(journal) {}

    // Results of the next opens, oldest first; an open without one succeeds.
    std::deque<PortOpenResult> openResults;

    PortOpenResult OpenComPort(const std::string& name) override {
        journal_.push_back("open " + name);
        PortOpenResult result = PortOpened();
        if (!openResults.empty()) {
            result = openResults.front();
            openResults.pop_front();
        }
        open_ = result.ok();
        return result;
    }
    void close() override {
        journal_.push_back("close");
        open_ = false;
    }
    bool isOpen() const override { return open_; }
    std::size_t write(const std::uint8_t*, std::size_t) override { return 0; }
    std::size_t readAvailable(std::uint8_t*, std::size_t) override { return 0; }
    bool setRts(bool) override { return false; }
    bool setDtr(bool) override { return false; }
    std::string takeModemLineFailure() override { return {}; }
    void clearErrors() override {}

  private:
    std::vector<std::string>& journal_;
    bool open_ = false;
};

}  // namespace kvx::test
