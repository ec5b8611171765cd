/*
 * Owns the port and builds the link over it, the clock and a logging sink.
 */
#include "comm/serial_channel.h"

#include <utility>

namespace kvx {

void ReportEngineError(SharedState& shared, const std::string& text) {
    shared.LogLine(text);
}

SerialChannel::SerialChannel(SharedState& shared, std::unique_ptr<SerialPort> port)
    : port_(std::move(port)), link_(*port_, clock_, [&shared](const std::string& text) {
          ReportEngineError(shared, text);
      }) {}

}  // namespace kvx
