#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/hart_frame.h"

namespace kvx::sim {

class Loop;

// Where a trace stops making sense.
struct TraceError {
    std::size_t line = 0;  // counted from 1
    std::string reason;
};

// What a trace recorded in answer to one request.
struct ReplayAnswer {
    bool known = false;               // false: the trace never had this request
    std::vector<std::uint8_t> bytes;  // preambles and the reply as recorded; empty for silence
};

// The replies recorded for one request, in order (at least one), and how far
// the replay has come.
struct RecordedReplies {
    std::vector<std::vector<std::uint8_t>> replies;  // an empty one is a silence
    std::size_t next = 0;
};

// Recorded replies by request, each request from its delimiter on.
using ReplayTable = std::map<std::vector<std::uint8_t>, RecordedReplies>;

// The replies of a recorded session, looked up by request. A request is keyed
// by its bytes from the delimiter on, since a modem may add or lose preambles.
// Each arrival of a request takes the next reply recorded for it; once they
// are used up the last one comes again, as a tool keeps polling longer than
// the recorded session did.
class TraceReplay {
  public:
    static constexpr std::size_t kReplyPreambles = 5;

    // The replay of a trace's text, or nothing with the offending line in `error`.
    static std::optional<TraceReplay> parse(std::string_view text, TraceError& error);
    // The same from a file; `error` names the file and the line.
    static std::optional<TraceReplay> load(const std::string& path, std::string& error);

    // The next answer to a request as written, preambles or not.
    ReplayAnswer answer(const std::uint8_t* request, std::size_t size);
    // How many different requests the trace holds.
    std::size_t requestCount() const { return table_.size(); }

  private:
    explicit TraceReplay(ReplayTable table) : table_(std::move(table)) {}

    ReplayTable table_;
};

// Makes the loop answer every request from the replay instead of its devices;
// `unknown`, if set, hears each request the trace never had.
void answerFromReplay(Loop& loop, TraceReplay& replay,
                      std::function<void(const MasterFrame&)> unknown = {});

}  // namespace kvx::sim
