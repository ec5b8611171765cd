/*
 * Reads a recorded trace into a table that maps each request, taken without its leading preambles,
 * to the replies recorded after it, and then answers the loop's requests from that table. Parsing
 * goes line by line: fieldsOf splits each line, parseFrameLine checks it, and Pairing attaches
 * each reply to the request last seen. A request that appears several times reuses its table
 * entry, so its replies build up in the order they were recorded. answer hands those replies out
 * one per call and repeats the last one, and answerFromReplay installs answer as the loop's
 * responder.
 */
#include "sim/trace_replay.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "sim/loop.h"
#include "sim/text_fields.h"

namespace kvx::sim {

namespace {

// Only membership is checked here; "ok" and "no-reply" are the only statuses that change how a
// line is read.
constexpr std::string_view kStatuses[] = {"ok",           "no-reply",     "incomplete",
                                          "bad-checksum", "wrong-answer", "busy"};

// One frame line taken apart.
struct FrameLine {
    bool request = false;
    std::vector<std::uint8_t> bytes;  // requests from the delimiter on; empty: nothing came back
};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool parseByte(std::string_view field, std::uint8_t& out) {
    if (field.size() != 2) {
        return false;
    }
    const int high = hexDigit(field[0]);
    const int low = hexDigit(field[1]);
    if (high < 0 || low < 0) {
        return false;
    }
    out = static_cast<std::uint8_t>(high << 4 | low);
    return true;
}

bool isTime(std::string_view field) {
    std::uint64_t ms = 0;
    const char* end = field.data() + field.size();
    const auto [ptr, ec] = std::from_chars(field.data(), end, ms);
    return ec == std::errc() && ptr == end;
}

bool isStatus(std::string_view field) {
    return std::find(std::begin(kStatuses), std::end(kStatuses), field) != std::end(kStatuses);
}

// Strips the leading preamble bytes, so a live request matches its recorded form however many
// preambles either one carries. A request made of preambles alone gives an empty key.
std::vector<std::uint8_t> keyOf(const std::uint8_t* request, std::size_t size) {
    const std::uint8_t* end = request + size;
    const std::uint8_t* delimiter =
        std::find_if(request, end, [](std::uint8_t b) { return b != kPreamble; });
    return std::vector<std::uint8_t>(delimiter, end);
}

// The bytes of a frame line, or its "-" for nothing received.
bool parseBytes(const std::vector<std::string_view>& fields, FrameLine& line, std::string& reason) {
    // fields[3] exists because parseFrameLine has already required at least four fields.
    const bool nothing = fields[3] == "-";
    if (nothing && line.request) {
        reason = "'-' on a request: a request has its bytes";
        return false;
    }
    // "-" and the no-reply status must come together: one without the other is an error.
    if (nothing != (fields[2] == "no-reply")) {
        reason = nothing ? "'-' with status " + quoted(fields[2]) + ": only no-reply has no bytes"
                         : std::string("no-reply with bytes: '-' expected");
        return false;
    }
    if (nothing) {
        if (fields.size() > 4) {
            reason = "bytes after '-'";
            return false;
        }
        return true;
    }
    for (std::size_t i = 3; i < fields.size(); ++i) {
        std::uint8_t byte = 0;
        if (!parseByte(fields[i], byte)) {
            reason = "bad byte " + quoted(fields[i]) + ": two hex digits expected";
            return false;
        }
        line.bytes.push_back(byte);
    }
    if (line.request) {
        // Requests are kept without their preambles so that they serve directly as table keys.
        line.bytes = keyOf(line.bytes.data(), line.bytes.size());
        if (line.bytes.empty()) {
            reason = "a request of preambles only";
            return false;
        }
    }
    return true;
}

// "<time_ms> <dir> <status> <bytes...>", the comment already gone.
bool parseFrameLine(const std::vector<std::string_view>& fields, FrameLine& line,
                    std::string& reason) {
    if (fields.size() < 4) {
        reason = "expected time, direction, status and bytes";
        return false;
    }
    if (!isTime(fields[0])) {
        reason = "bad time " + quoted(fields[0]) + ": decimal milliseconds expected";
        return false;
    }
    if (fields[1] != ">" && fields[1] != "<") {
        reason = "bad direction " + quoted(fields[1]) + ": > or < expected";
        return false;
    }
    line.request = fields[1] == ">";
    if (!isStatus(fields[2])) {
        reason = "bad status " + quoted(fields[2]);
        return false;
    }
    if (line.request && fields[2] != "ok") {
        reason = "a request's status is ok, not " + quoted(fields[2]);
        return false;
    }
    return parseBytes(fields, line, reason);
}

// Gives each request the replies recorded after it, or a silence when the next
// request or the end of the trace comes first.
class Pairing {
  public:
    // False for a reply with no request before it.
    bool add(FrameLine&& line) {
        if (line.request) {
            close();
            // Either creates the entry for this request or reuses the existing one.
            open_ = &table_[std::move(line.bytes)];
            answered_ = false;
            return true;
        }
        if (open_ == nullptr) {
            return false;
        }
        open_->replies.push_back(std::move(line.bytes));
        answered_ = true;
        return true;
    }

    ReplayTable finish() {
        close();
        return std::move(table_);
    }

  private:
    void close() {
        // A request that got no reply before the next request (or the end of the trace) records an
        // empty reply, which is answered with silence.
        if (open_ != nullptr && !answered_) {
            open_->replies.emplace_back();
        }
    }

    ReplayTable table_;
    RecordedReplies* open_ = nullptr;  // map nodes stay put as others are added
    bool answered_ = false;
};

// 0, or the errno of the failure.
int readFile(const std::string& path, std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        // errno from the failed fopen.
        return errno;
    }
    char buffer[4096];
    std::size_t n = 0;
    // Reads in 4096-byte chunks until fread returns 0; ferror then tells a read failure apart from
    // the end of the file.
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, n);
    }
    const int failure = std::ferror(file) != 0 ? errno : 0;
    std::fclose(file);
    return failure;
}

}  // namespace

std::optional<TraceReplay> TraceReplay::parse(std::string_view text, TraceError& error) {
    text = withoutByteOrderMark(text);
    Pairing pairing;
    // Blank and comment lines are counted too, so the line numbers in error messages match the
    // file.
    for (std::size_t number = 1; !text.empty(); ++number) {
        const std::string_view line = takeLine(text);
        const std::vector<std::string_view> fields = fieldsOf(line, ';');
        // Besides ';' comments, a line whose first field starts with '#' is skipped entirely.
        if (fields.empty() || fields[0].front() == '#') {
            continue;
        }
        FrameLine frame;
        std::string reason;
        if (!parseFrameLine(fields, frame, reason)) {
            error = {number, reason};
            return std::nullopt;
        }
        if (!pairing.add(std::move(frame))) {
            error = {number, "a reply with no request before it"};
            return std::nullopt;
        }
    }
    // finish closes the last request, so a request at the end of the trace still gets its silent
    // reply.
    return TraceReplay(pairing.finish());
}

std::optional<TraceReplay> TraceReplay::load(const std::string& path, std::string& error) {
    std::string text;
    if (const int failure = readFile(path, text); failure != 0) {
        error = path + ": " + std::strerror(failure);
        return std::nullopt;
    }
    TraceError at;
    std::optional<TraceReplay> replay = parse(text, at);
    if (!replay) {
        error = path + ":" + std::to_string(at.line) + ": " + at.reason;
    }
    return replay;
}

ReplayAnswer TraceReplay::answer(const std::uint8_t* request, std::size_t size) {
    const auto found = table_.find(keyOf(request, size));
    // An unknown request gets the default ReplayAnswer, which carries no bytes.
    if (found == table_.end()) {
        return {};
    }
    RecordedReplies& recorded = found->second;
    // Every entry holds at least one reply, because close adds an empty one to an unanswered
    // request, so size() - 1 does not underflow. With replies {A, B}, calls return A, then B, then
    // B again, since next stops at 2 and min(2, 1) = 1.
    const std::vector<std::uint8_t>& reply =
        recorded.replies[std::min(recorded.next, recorded.replies.size() - 1)];
    if (recorded.next < recorded.replies.size()) {
        ++recorded.next;
    }
    ReplayAnswer answer{true, {}};
    // A recorded silence stays empty but is still marked known. A real reply gets kReplyPreambles
    // preamble bytes put ahead of the recorded bytes.
    if (!reply.empty()) {
        answer.bytes.assign(kReplyPreambles, kPreamble);
        answer.bytes.insert(answer.bytes.end(), reply.begin(), reply.end());
    }
    return answer;
}

void answerFromReplay(Loop& loop, TraceReplay& replay,
                      std::function<void(const MasterFrame&)> unknown) {
    // Captures `replay` by reference, so the replay must live as long as the loop may call this
    // responder.
    loop.setResponder([&replay, unknown = std::move(unknown)](const MasterFrame& request) {
        ReplayAnswer answer = replay.answer(request.bytes.data(), request.size);
        // The `unknown` hook runs only for requests the trace lacks, and only when one was given;
        // such requests are answered with an empty transmission.
        if (!answer.known && unknown) {
            unknown(request);
        }
        return Transmission{std::move(answer.bytes), 0};
    });
}

}  // namespace kvx::sim
