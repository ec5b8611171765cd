/*
 * Writes a session's frames as text lines and reads them back. TraceHeader and TraceLine produce
 * the text, and ParseTrace splits it into lines, drops comments and blank lines, and hands each
 * remaining line to ParseFrameLine, which takes its fields one at a time with NextField. The
 * status word goes both ways through the one table kFailureWords, so the writer and the reader
 * share one spelling. The decoded comment after " ;" is ignored on reading, so only time,
 * direction, status and bytes make the round trip.
 */
#include "comm/trace_file.h"

#include <array>
#include <charconv>

#include "model/frame_text.h"
#include "model/tool_identity.h"

namespace kvx {
namespace {

// A frame line with more byte fields than this is refused rather than read.
constexpr std::size_t kMaxFrameBytes = 256;

struct FailureWord {
    FrameFailure failure;
    std::string_view token;
};
// One row per failure; FailureToken and FailureOfToken both scan it, so a new failure needs only a
// row here to be both written and read.
constexpr std::array<FailureWord, 6> kFailureWords = {{
    {FrameFailure::None, "ok"},
    {FrameFailure::NoReply, "no-reply"},
    {FrameFailure::Incomplete, "incomplete"},
    {FrameFailure::BadChecksum, "bad-checksum"},
    {FrameFailure::WrongAnswer, "wrong-answer"},
    {FrameFailure::Busy, "busy"},
}};

// The decoded frame, briefly: command and name, response and status, failure.
std::string Comment(FrameDirection direction, FrameFailure failure,
                    std::span<const std::uint8_t> bytes, std::uint8_t deviceRevision) {
    const FrameDescription d = DescribeFrame(direction, failure, bytes, deviceRevision);
    std::string comment;
    // Joins only non-empty parts with " | ", so absent parts leave no empty separators; e.g. a
    // command part "3 X" and a failure part "F" give "3 X | F".
    const auto add = [&comment](std::string_view part) {
        if (!part.empty()) {
            comment += (comment.empty() ? "" : " | ") + std::string(part);
        }
    };
    if (d.command) {
        add(std::to_string(*d.command) + (d.commandName.empty() ? "" : " " + d.commandName));
    }
    add(d.response);
    add(d.deviceStatus);
    add(d.failure);
    return comment;
}

// Splits off the next field separated by blanks.
std::string_view NextField(std::string_view& rest) {
    const std::size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(start);
    // On the last field find gives npos, and the min turns that into the field's full length; the
    // separating blank stays in rest and is skipped by the next call.
    const std::size_t end = std::min(rest.find(' '), rest.size());
    const std::string_view field = rest.substr(0, end);
    rest.remove_prefix(end);
    return field;
}

// Exactly two hex digits in either case: "FF" gives 255, "F" fails the size test, and "FG" stops
// after "F" and fails the end test.
std::optional<std::uint8_t> HexByte(std::string_view field) {
    std::uint8_t value = 0;
    if (field.size() != 2) {
        return std::nullopt;
    }
    const auto [end, error] = std::from_chars(field.data(), field.data() + 2, value, 16);
    if (error != std::errc() || end != field.data() + 2) {
        return std::nullopt;
    }
    return value;
}

// One frame line, without its comment; the reason when it is none.
std::optional<TraceFrame> ParseFrameLine(std::string_view line, std::string& reason) {
    TraceFrame frame;
    const std::string_view time = NextField(line);
    // The time must be all digits and fit in 64 bits; an empty field fails here too.
    const auto [end, error] = std::from_chars(time.data(), time.data() + time.size(), frame.timeMs);
    if (time.empty() || error != std::errc() || end != time.data() + time.size()) {
        reason = "时间无效";
        return std::nullopt;
    }
    const std::string_view direction = NextField(line);
    if (direction != ">" && direction != "<") {
        reason = "方向无效";
        return std::nullopt;
    }
    frame.direction = direction == ">" ? FrameDirection::Request : FrameDirection::Reply;
    const std::optional<FrameFailure> failure = FailureOfToken(NextField(line));
    if (!failure) {
        reason = "状态无效";
        return std::nullopt;
    }
    frame.failure = *failure;
    std::string_view field = NextField(line);
    // A lone "-" means a frame with no bytes; a "-" followed by more fields falls into the loop,
    // where it fails as a byte.
    if (field == "-" && NextField(line).empty()) {
        return frame;
    }
    for (; !field.empty(); field = NextField(line)) {
        const std::optional<std::uint8_t> byte = HexByte(field);
        // The size test comes before the push, so the 257th valid byte is the one refused, with
        // the too-many reason rather than the bad-byte one.
        if (!byte || frame.bytes.size() == kMaxFrameBytes) {
            reason = byte ? "字节太多" : "字节无效";
            return std::nullopt;
        }
        frame.bytes.push_back(*byte);
    }
    // A line that stops after its status word is refused; an empty frame must be written as "-".
    if (frame.bytes.empty()) {
        reason = "没有字节";
        return std::nullopt;
    }
    return frame;
}

}  // namespace

std::string TraceHeader(std::string_view port, std::string_view date) {
    return "# " + std::string(kToolName) + " " + std::string(kToolVersion) + " 通讯记录\n" +
           "# 端口: " + std::string(port) + "\n# 日期: " + std::string(date) +
           "\n# time_ms dir status bytes ; decoded\n";
}

std::string TraceLine(std::uint64_t timeMs, FrameDirection direction, FrameFailure failure,
                      std::span<const std::uint8_t> bytes, std::uint8_t deviceRevision) {
    std::string line = std::to_string(timeMs);
    line += direction == FrameDirection::Request ? " > " : " < ";
    line += FailureToken(failure);
    line += ' ';
    // The "-" keeps the field count fixed for an empty frame, and ParseFrameLine reads it back as
    // no bytes.
    line += bytes.empty() ? std::string("-") : HexBytes(bytes);
    const std::string comment = Comment(direction, failure, bytes, deviceRevision);
    if (!comment.empty()) {
        // " ; " contains the " ;" at which ParseTrace cuts the line, so the comment never reaches
        // the frame parser.
        line += " ; " + comment;
    }
    line += '\n';
    return line;
}

std::string_view FailureToken(FrameFailure failure) {
    for (const FailureWord& word : kFailureWords) {
        if (word.failure == failure) {
            return word.token;
        }
    }
    // A failure not in the table is written as "ok".
    return "ok";
}

std::optional<FrameFailure> FailureOfToken(std::string_view token) {
    for (const FailureWord& word : kFailureWords) {
        if (word.token == token) {
            return word.failure;
        }
    }
    return std::nullopt;
}

std::optional<std::vector<TraceFrame>> ParseTrace(std::string_view text, std::string& error) {
    std::vector<TraceFrame> frames;
    // Counts every line, comments and blank ones included, so the number in an error is the line's
    // place in the text, from 1.
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        // Past the last line feed end equals size, and the min keeps remove_prefix inside the
        // text, so a last line without a line feed is still read.
        text.remove_prefix(std::min(end + 1, text.size()));
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        line = line.substr(0, line.find(" ;"));
        // Only a line whose first character is '#' is a comment; blanks before the '#' make it a
        // frame line that fails on its time. front is reached only when the first test has shown
        // the line is not empty.
        if (line.find_first_not_of(' ') == std::string_view::npos || line.front() == '#') {
            continue;
        }
        std::string reason;
        std::optional<TraceFrame> frame = ParseFrameLine(line, reason);
        if (!frame) {
            // The first bad line ends the parse; frames read before it are not returned.
            error = "第 " + std::to_string(number) + " 行：" + reason;
            return std::nullopt;
        }
        frames.push_back(std::move(*frame));
    }
    return frames;
}

}  // namespace kvx
