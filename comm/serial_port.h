#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kvx {

// Texts the connection code shows when a port cannot be opened.
inline constexpr const char* kPortMissingOrBusyText = "不存在或已被占用！";
inline constexpr const char* kPortSettingsErrorText = "设置端口状态发生错误！";

enum class PortOpenStatus {
    Opened,
    MissingOrBusy,    // no such port, not a port, or held by another program
    SettingsRefused,  // the driver would not take the HART line settings
};

struct PortOpenResult {
    PortOpenStatus status = PortOpenStatus::Opened;
    // The text for the user's warning box; empty when the port opened.
    std::string message;

    bool ok() const { return status == PortOpenStatus::Opened; }
};

PortOpenResult PortOpened();
PortOpenResult PortMissingOrBusy(const std::string& name);
PortOpenResult PortSettingsRefused();

// Why a port did not open, in words the user can act on: no permission (on
// Linux, the dialout group), another program holds it, it is no serial
// port; otherwise the port is missing or busy. `systemError` is the errno
// of the failed open or lock, 0 for a path that opened but is no device.
PortOpenResult PortNotOpened(const std::string& name, int systemError);

// Whether this user may open the port, judged by its permissions without
// opening it (opening would disturb a port another program uses): the port
// list marks the ports they may not. PortNotOpened's words when not.
PortOpenResult PortPermission(const std::string& name);

// The HART modem's serial port: 1200 baud, 8 data bits, odd parity, two stop
// bits, raw bytes, no flow control, RTS and DTR driven by hand. One object
// holds at most one open port.
class SerialPort {
  public:
    // The most one read hands back, as the link layer expects.
    static constexpr std::size_t kMaxRead = 255;

    virtual ~SerialPort() = default;

    // Opens and configures the port (closing one this object holds first).
    // After a successful open both modem lines are off.
    virtual PortOpenResult OpenComPort(const std::string& name) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // Writes the bytes; returns how many the driver took (0 while closed).
    virtual std::size_t write(const std::uint8_t* bytes, std::size_t count) = 0;
    // Copies what has arrived, at most min(capacity, kMaxRead) bytes; never
    // waits; 0 when nothing is there or the port is closed.
    virtual std::size_t readAvailable(std::uint8_t* buffer, std::size_t capacity) = 0;

    // Modem lines; false when the device has none (a pseudo-terminal) or the
    // port is closed. Callers ignore the result, as the modem keying does.
    virtual bool setRts(bool on) = 0;
    virtual bool setDtr(bool on) = 0;
    // The system's words for the first modem line call that failed since the
    // last take, once; empty when all worked. A device without modem lines
    // reports nothing, as keying it fails by nature and its frames go through
    // all the same: a pseudo-terminal on POSIX; on Windows a port whose lines
    // fail from the open on (Wine's pseudo-terminals, some virtual ports).
    virtual std::string takeModemLineFailure() = 0;
    // Clears the line's error state so that later transfers are not held up.
    virtual void clearErrors() = 0;
};

// The serial port of this platform.
std::unique_ptr<SerialPort> CreateSerialPort();

// The device path opened for a port name: "\\.\COM3" on Windows; on POSIX a
// bare name is looked up in /dev and a path is used as given.
std::string DevicePathForPort(const std::string& name);

}  // namespace kvx
