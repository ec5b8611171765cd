#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "comm/clock.h"
#include "comm/serial_port.h"

namespace kvx::test {

// One journal for the fake port and the fake clock, so a test sees the order
// of line changes, writes and waits.
using Journal = std::vector<std::string>;

class FakeClock final : public Clock {
  public:
    explicit FakeClock(Journal& journal) : journal_(journal) {}

    void delayMs(std::uint32_t milliseconds) override {
        now_ += milliseconds;
        journal_.push_back("wait " + std::to_string(milliseconds));
    }
    std::uint64_t tickMs() override { return now_; }

  private:
    Journal& journal_;
    std::uint64_t now_ = 0;
};

class FakeSerialPort final : public SerialPort {
  public:
    explicit FakeSerialPort(Journal& journal) : journal_(journal) {}

    PortOpenResult OpenComPort(const std::string&) override {
        open_ = true;
        return PortOpened();
    }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }

    std::size_t write(const std::uint8_t* bytes, std::size_t count) override {
        journal_.push_back("write " + std::to_string(count));
        sent.insert(sent.end(), bytes, bytes + count);
        return std::min(count, acceptLimit);
    }
    std::size_t readAvailable(std::uint8_t* buffer, std::size_t capacity) override {
        const std::size_t count = std::min(capacity, incoming.size());
        std::copy_n(incoming.begin(), count, buffer);
        incoming.erase(incoming.begin(), incoming.begin() + static_cast<std::ptrdiff_t>(count));
        return count;
    }
    // Like a pseudo-terminal: the line calls fail, and that must not matter.
    bool setRts(bool on) override {
        journal_.push_back(on ? "RTS on" : "RTS off");
        return false;
    }
    bool setDtr(bool on) override {
        journal_.push_back(on ? "DTR on" : "DTR off");
        return false;
    }
    void clearErrors() override { journal_.push_back("clear errors"); }
    std::string takeModemLineFailure() override { return std::exchange(lineFailure, {}); }

    std::vector<std::uint8_t> sent;
    // What the next take reports, as a port with modem lines would.
    std::string lineFailure;
    std::vector<std::uint8_t> incoming;
    std::size_t acceptLimit = SIZE_MAX;

  private:
    Journal& journal_;
    bool open_ = true;
};

}  // namespace kvx::test
