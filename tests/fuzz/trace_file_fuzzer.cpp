// Trace files: whatever a file holds, ParseTrace either names the line it
// cannot read or hands over frames that fit the link's buffer, and the lines
// written for those frames read back as the same frames.
//
// Input: the file's text (any bytes).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comm/trace_file.h"
#include "engine/link_layer.h"
#include "tests/fuzz/fuzz_check.h"

namespace kvx::fuzz {
namespace {

void ReadOnce(std::string_view text) {
    std::string error;
    const std::optional<std::vector<TraceFrame>> frames = ParseTrace(text, error);
    if (!frames) {
        Require(error.rfind("第 ", 0) == 0, "a refusal names its line");
        return;
    }
    std::string written;
    for (const TraceFrame& frame : *frames) {
        Require(frame.bytes.size() <= LinkLayer::kBufferSize, "a frame fits the link's buffer");
        written += TraceLine(frame.timeMs, frame.direction, frame.failure, frame.bytes, 2);
    }
    const std::optional<std::vector<TraceFrame>> again = ParseTrace(written, error);
    Require(again.has_value() && again->size() == frames->size(), "written lines read back");
    for (std::size_t i = 0; i < frames->size(); ++i) {
        const TraceFrame& a = (*frames)[i];
        const TraceFrame& b = (*again)[i];
        Require(a.timeMs == b.timeMs && a.direction == b.direction && a.failure == b.failure &&
                    a.bytes == b.bytes,
                "a frame written and read again is the same frame");
    }
}

}  // namespace
}  // namespace kvx::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kvx::fuzz::ReadOnce(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
