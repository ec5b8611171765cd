#include <windows.h>

#include <algorithm>
#include <utility>

#include "comm/serial_port.h"
#include "comm/win32_text.h"

namespace kvx {

namespace {

constexpr DWORD kDriverQueueBytes = 1024;
constexpr DWORD kWriteMsPerByte = 10;
constexpr DWORD kWriteMsConstant = 250;
constexpr DWORD kReadMsPerByte = 10;

COMMTIMEOUTS HartTimeouts() {
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = kReadMsPerByte;
    timeouts.ReadTotalTimeoutConstant = MAXDWORD;
    timeouts.WriteTotalTimeoutMultiplier = kWriteMsPerByte;
    timeouts.WriteTotalTimeoutConstant = kWriteMsConstant;
    return timeouts;
}

// 1200 baud, 8 data bits, odd parity checked, two stop bits, binary, both
// modem lines by hand, bytes with errors passed unchanged, no abort on error;
// the other flow-control flags stay as the driver reports them.
void SetHartLine(DCB& state) {
    state.BaudRate = CBR_1200;
    state.ByteSize = 8;
    state.Parity = ODDPARITY;
    state.fParity = TRUE;
    state.StopBits = TWOSTOPBITS;
    state.fBinary = TRUE;
    state.fDtrControl = DTR_CONTROL_DISABLE;
    state.fRtsControl = RTS_CONTROL_DISABLE;
    state.fErrorChar = FALSE;
    state.ErrorChar = 0;
    state.fAbortOnError = FALSE;
}

bool ConfigureHartLine(HANDLE port) {
    SetCommMask(port, EV_RXCHAR);
    SetupComm(port, kDriverQueueBytes, kDriverQueueBytes);
    PurgeComm(port, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    COMMTIMEOUTS timeouts = HartTimeouts();
    SetCommTimeouts(port, &timeouts);
    DCB state{};
    state.DCBlength = sizeof(state);
    // A handle that reports no line state is no serial port.
    if (!GetCommState(port, &state)) {
        return false;
    }
    SetHartLine(state);
    return SetCommState(port, &state) != FALSE;
}

class Win32SerialPort final : public SerialPort {
  public:
    Win32SerialPort() = default;
    Win32SerialPort(const Win32SerialPort&) = delete;
    Win32SerialPort& operator=(const Win32SerialPort&) = delete;
    ~Win32SerialPort() override { close(); }

    PortOpenResult OpenComPort(const std::string& name) override;
    void close() override;
    bool isOpen() const override { return handle_ != INVALID_HANDLE_VALUE; }
    std::size_t write(const std::uint8_t* bytes, std::size_t count) override;
    std::size_t readAvailable(std::uint8_t* buffer, std::size_t capacity) override;
    bool setRts(bool on) override { return escape(on ? SETRTS : CLRRTS); }
    bool setDtr(bool on) override { return escape(on ? SETDTR : CLRDTR); }
    std::string takeModemLineFailure() override { return std::exchange(lineFailure_, {}); }
    void clearErrors() override;

  private:
    bool escape(DWORD function);
    DWORD queuedBytes();

    HANDLE handle_ = INVALID_HANDLE_VALUE;
    bool modemLines_ = false;
    std::string lineFailure_;
};

PortOpenResult Win32SerialPort::OpenComPort(const std::string& name) {
    close();
    const std::wstring path = WideFromUtf8(DevicePathForPort(name));
    // No sharing: the port is this program's until it closes it.
    const HANDLE port = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        return PortMissingOrBusy(name);
    }
    if (!ConfigureHartLine(port)) {
        CloseHandle(port);
        return PortSettingsRefused();
    }
    handle_ = port;
    // The modem starts with both lines off; a port that cannot even do that
    // has no lines to key (close left modemLines_ false, so the probe's
    // failures are not recorded).
    modemLines_ = setRts(false) && setDtr(false);
    return PortOpened();
}

void Win32SerialPort::close() {
    if (!isOpen()) {
        return;
    }
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    modemLines_ = false;
    lineFailure_.clear();
}

std::size_t Win32SerialPort::write(const std::uint8_t* bytes, std::size_t count) {
    if (!isOpen() || bytes == nullptr || count > MAXDWORD) {
        return 0;
    }
    // On a write timeout the count still says how much went out.
    DWORD written = 0;
    WriteFile(handle_, bytes, static_cast<DWORD>(count), &written, nullptr);
    return written;
}

std::size_t Win32SerialPort::readAvailable(std::uint8_t* buffer, std::size_t capacity) {
    if (!isOpen() || buffer == nullptr) {
        return 0;
    }
    // Only what is already queued, so the read returns at once.
    const std::size_t wanted =
        std::min({static_cast<std::size_t>(queuedBytes()), capacity, kMaxRead});
    if (wanted == 0) {
        return 0;
    }
    DWORD got = 0;
    if (!ReadFile(handle_, buffer, static_cast<DWORD>(wanted), &got, nullptr)) {
        return 0;
    }
    return got;
}

void Win32SerialPort::clearErrors() {
    if (!isOpen()) {
        return;
    }
    DWORD errors = 0;
    ClearCommError(handle_, &errors, nullptr);
}

bool Win32SerialPort::escape(DWORD function) {
    if (!isOpen()) {
        return false;
    }
    if (EscapeCommFunction(handle_, function)) {
        return true;
    }
    if (modemLines_ && lineFailure_.empty()) {
        lineFailure_ = SystemErrorText(GetLastError());
    }
    return false;
}

DWORD Win32SerialPort::queuedBytes() {
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(handle_, &errors, &status)) {
        return 0;
    }
    return status.cbInQue;
}

}  // namespace

std::unique_ptr<SerialPort> CreateSerialPort() {
    return std::make_unique<Win32SerialPort>();
}

// A COM port is open to every user of the machine.
PortOpenResult PortPermission(const std::string&) {
    return PortOpened();
}

std::string DevicePathForPort(const std::string& name) {
    return "\\\\.\\" + name;
}

}  // namespace kvx
