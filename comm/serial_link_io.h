#pragma once

#include <functional>
#include <string>

#include "comm/clock.h"
#include "comm/serial_port.h"
#include "engine/link_io.h"

namespace kvx {

// The log's words for a modem line the port could not drive; the system's
// reason follows.
inline constexpr const char* kModemKeyingFailedText = "设置调制解调器控制线（RTS/DTR）失败：";

// The engine's byte channel over the HART modem: keyed writes and non-waiting
// reads on the serial port, waits and ticks from the clock, and engine errors
// handed to the main window's log through the error sink. A modem that cannot
// be keyed may send nothing, so a port's keying failure goes to the sink
// too: once, and again only after the keying has worked in between.
class SerialLinkIo final : public LinkIo {
  public:
    using ErrorSink = std::function<void(const std::string&)>;

    SerialLinkIo(SerialPort& port, Clock& clock, ErrorSink reportEngineError);

    std::size_t write(const std::uint8_t* bytes, std::size_t count) override;
    std::size_t readAvailable(std::uint8_t (&chunk)[kChunkSize]) override;
    void delayMs(std::uint32_t milliseconds) override;
    std::uint64_t tickMs() override;
    // ReportEngineError: the text goes to the sink; dropped when there is none.
    void reportError(const std::string& text) override;

  private:
    SerialPort& port_;
    Clock& clock_;
    ErrorSink reportEngineError_;
    bool keyingFailing_ = false;
};

}  // namespace kvx
