/*
 * Adapts a SerialPort and a Clock to LinkIo. Each write goes through ComWrite, after which the
 * port's pending modem-line failure is taken and reported.
 */
#include "comm/serial_link_io.h"

#include <utility>

#include "comm/modem_io.h"

namespace kvx {

SerialLinkIo::SerialLinkIo(SerialPort& port, Clock& clock, ErrorSink reportEngineError)
    : port_(port), clock_(clock), reportEngineError_(std::move(reportEngineError)) {}

std::size_t SerialLinkIo::write(const std::uint8_t* bytes, std::size_t count) {
    const std::size_t written = ComWrite(port_, clock_, bytes, count);
    const std::string failure = port_.takeModemLineFailure();
    if (!failure.empty() && !keyingFailing_) {
        reportError(kModemKeyingFailedText + failure);
    }
    // keyingFailing_ remembers the last write's outcome: failure, failure, success, failure
    // reports twice.
    keyingFailing_ = !failure.empty();
    return written;
}

std::size_t SerialLinkIo::readAvailable(std::uint8_t (&chunk)[kChunkSize]) {
    return ComReadAvailable(port_, chunk);
}

void SerialLinkIo::delayMs(std::uint32_t milliseconds) {
    clock_.delayMs(milliseconds);
}

std::uint64_t SerialLinkIo::tickMs() {
    return clock_.tickMs();
}

void SerialLinkIo::reportError(const std::string& text) {
    if (reportEngineError_) {
        reportEngineError_(text);
    }
}

}  // namespace kvx
