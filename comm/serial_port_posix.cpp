#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include "comm/line_settings_posix.h"
#include "comm/serial_port.h"

namespace kvx {

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

constexpr int kNoPort = -1;
// A write that the line cannot take gives up after 10 ms per byte plus 250 ms.
constexpr int kWriteMsPerByte = 10;
constexpr int kWriteMsConstant = 250;

// Applies the HART line and reads it back: a driver that accepts the call but
// not the settings must not count as configured.
bool ConfigureHartLine(int fd, bool pseudoTerminal) {
    termios current{};
    if (tcgetattr(fd, &current) != 0) {
        return false;
    }
    const termios line = HartLineSettings(current);
    const bool applied = tcsetattr(fd, TCSANOW, &line) == 0;
    termios readBack{};
    if (tcgetattr(fd, &readBack) != 0) {
        return false;
    }
    // A pseudo-terminal clears parity and the C library then calls the set
    // failed; it counts as configured when it reads back raw at 1200 baud.
    return (applied || pseudoTerminal) && HoldsHartLine(readBack, pseudoTerminal);
}

// Checks the opened file is a free serial line and puts it in HART mode.
PortOpenResult TakeAndConfigure(int fd, const std::string& name) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) {
        return PortNotOpened(name, 0);
    }
    // Two tools must not share one modem.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        return PortNotOpened(name, errno);
    }
    if (!isatty(fd) || !ConfigureHartLine(fd, IsPseudoTerminal(info.st_rdev))) {
        return PortSettingsRefused();
    }
    // Programs that do not take the lock are kept out by exclusive mode.
    ioctl(fd, TIOCEXCL);
    tcflush(fd, TCIOFLUSH);
    return PortOpened();
}

bool WaitWritable(int fd, SteadyTime deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
        return false;
    }
    pollfd watch{fd, POLLOUT, 0};
    const int ready = poll(&watch, 1, static_cast<int>(left.count()));
    if (ready < 0) {
        return errno == EINTR;
    }
    return ready > 0 && (watch.revents & POLLOUT) != 0;
}

class PosixSerialPort final : public SerialPort {
  public:
    PosixSerialPort() = default;
    PosixSerialPort(const PosixSerialPort&) = delete;
    PosixSerialPort& operator=(const PosixSerialPort&) = delete;
    ~PosixSerialPort() override { close(); }

    PortOpenResult OpenComPort(const std::string& name) override;
    void close() override;
    bool isOpen() const override { return fd_ != kNoPort; }
    std::size_t write(const std::uint8_t* bytes, std::size_t count) override;
    std::size_t readAvailable(std::uint8_t* buffer, std::size_t capacity) override;
    bool setRts(bool on) override { return setModemLine(TIOCM_RTS, on); }
    bool setDtr(bool on) override { return setModemLine(TIOCM_DTR, on); }
    std::string takeModemLineFailure() override { return std::exchange(lineFailure_, {}); }
    // A termios line keeps no error state that would hold up later transfers.
    void clearErrors() override {}

  private:
    bool setModemLine(int line, bool on);

    int fd_ = kNoPort;
    bool modemLines_ = false;
    std::string lineFailure_;
};

PortOpenResult PosixSerialPort::OpenComPort(const std::string& name) {
    close();
    // No controlling terminal, and no wait for a carrier or for a FIFO's writer.
    const int fd =
        ::open(DevicePathForPort(name).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return PortNotOpened(name, errno);
    }
    PortOpenResult result = TakeAndConfigure(fd, name);
    if (!result.ok()) {
        ::close(fd);
        return result;
    }
    fd_ = fd;
    struct stat info {};
    modemLines_ = fstat(fd, &info) == 0 && !IsPseudoTerminal(info.st_rdev);
    // The driver raises both lines on open; the modem starts with both off.
    setRts(false);
    setDtr(false);
    return result;
}

void PosixSerialPort::close() {
    if (!isOpen()) {
        return;
    }
    ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = kNoPort;
    modemLines_ = false;
    lineFailure_.clear();
}

std::size_t PosixSerialPort::write(const std::uint8_t* bytes, std::size_t count) {
    if (!isOpen() || bytes == nullptr) {
        return 0;
    }
    const SteadyTime deadline =
        std::chrono::steady_clock::now() +
        std::chrono::milliseconds(kWriteMsConstant + kWriteMsPerByte * static_cast<long>(count));
    std::size_t done = 0;
    while (done < count) {
        const ssize_t written = ::write(fd_, bytes + done, count - done);
        if (written > 0) {
            done += static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            break;
        }
        if (!WaitWritable(fd_, deadline)) {
            break;
        }
    }
    return done;
}

std::size_t PosixSerialPort::readAvailable(std::uint8_t* buffer, std::size_t capacity) {
    if (!isOpen() || buffer == nullptr) {
        return 0;
    }
    const std::size_t wanted = std::min(capacity, kMaxRead);
    if (wanted == 0) {
        return 0;
    }
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, wanted);
        if (got > 0) {
            return static_cast<std::size_t>(got);
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Nothing has arrived, or the line is gone (the far end of a
        // pseudo-terminal closed): either way there is nothing to hand back.
        return 0;
    }
}

bool PosixSerialPort::setModemLine(int line, bool on) {
    if (!isOpen()) {
        return false;
    }
    int bits = line;
    if (ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits) == 0) {
        return true;
    }
    if (modemLines_ && lineFailure_.empty()) {
        lineFailure_ = std::strerror(errno);
    }
    return false;
}

}  // namespace

std::unique_ptr<SerialPort> CreateSerialPort() {
    return std::make_unique<PosixSerialPort>();
}

PortOpenResult PortPermission(const std::string& name) {
    // The effective user and groups, as open() judges them.
    if (faccessat(AT_FDCWD, DevicePathForPort(name).c_str(), R_OK | W_OK, AT_EACCESS) != 0) {
        return PortNotOpened(name, errno);
    }
    return PortOpened();
}

std::string DevicePathForPort(const std::string& name) {
    if (name.find('/') != std::string::npos) {
        return name;
    }
    return "/dev/" + name;
}

}  // namespace kvx
