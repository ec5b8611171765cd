#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/frame_tap.h"

namespace kvx {

// A session's frames as plain text, one line a frame, for a technician to
// hand over and for the simulator to replay:
//
//   # KVX-2208配置软件 2.1 通讯记录
//   # 端口: /dev/ttyUSB0
//   # 日期: 2026-12-13 09:40:12
//   # time_ms dir status bytes ; decoded
//   0 > ok FF FF FF FF FF 02 80 00 00 82 ; 0 Read Unique Identifier
//   118 < ok 06 80 00 18 ... ; ...
//   1100 < no-reply - ; 无响应
//
// time_ms counts from the trace's first frame; `>` is a request as written,
// preambles included, `<` what came back from its delimiter on; the status is
// ok, no-reply, incomplete, bad-checksum, wrong-answer or busy; `-` stands
// for no bytes; what follows " ;" is a comment.

// One frame of a trace.
struct TraceFrame {
    std::uint64_t timeMs = 0;
    FrameDirection direction = FrameDirection::Request;
    FrameFailure failure = FrameFailure::None;
    std::vector<std::uint8_t> bytes;
};

// The comment lines a trace starts with.
std::string TraceHeader(std::string_view port, std::string_view date);

// One frame's line, its time relative to the trace's start, the gateway's
// commands named for its device revision; ends with a line feed.
std::string TraceLine(std::uint64_t timeMs, FrameDirection direction, FrameFailure failure,
                      std::span<const std::uint8_t> bytes, std::uint8_t deviceRevision);

// The status word of a failure, and back; nothing for an unknown word.
std::string_view FailureToken(FrameFailure failure);
std::optional<FrameFailure> FailureOfToken(std::string_view token);

// Reads a trace's frames; on a line that is no frame, nothing, with the
// line's number and what is wrong with it in `error`.
std::optional<std::vector<TraceFrame>> ParseTrace(std::string_view text, std::string& error);

}  // namespace kvx
