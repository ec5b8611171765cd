/*
 * Keeps the session's frames in a ring of LoggedFrame slots sized once at construction, and writes
 * each frame as a text line to the trace file while one is open. OnFrame fills the ring under the
 * mutex, while FramesAfter, lastSequence and Clear read or reset it from other threads under the
 * same mutex. The running sequence number both numbers each frame and picks its slot, so frame n
 * sits at slot (n - 1) mod capacity.
 */
#include "comm/frame_log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "comm/file_system.h"
#include "comm/trace_file.h"
#include "session/shared_state.h"

namespace kvx {

FrameLog::FrameLog(const SharedState& shared, std::size_t capacity)
    : shared_(shared), ring_(std::max<std::size_t>(capacity, 1)) {}

FrameLog::~FrameLog() {
    StopTrace();
}

void FrameLog::OnFrame(const FrameEvent& event) {
    const std::uint8_t revision = shared_.deviceRevision.load();
    std::lock_guard lock(mutex_);
    // The slot comes from the count before the increment: with capacity 3, frames 1, 2, 3 and 4
    // land in slots 0, 1, 2 and 0, and frame 4 overwrites the oldest.
    LoggedFrame& frame = ring_[sequence_ % ring_.size()];
    frame.sequence = ++sequence_;
    frame.timeMs = event.timeMs;
    frame.direction = event.direction;
    frame.failure = event.failure;
    frame.deviceRevision = revision;
    // Bytes beyond the slot's buffer are dropped, and length records only what was kept.
    frame.length = static_cast<std::uint16_t>(std::min(event.bytes.size(), frame.bytes.size()));
    std::copy_n(event.bytes.begin(), frame.length, frame.bytes.begin());
    kept_ = std::min(kept_ + 1, ring_.size());
    if (trace_ == nullptr) {
        return;
    }
    if (!traceStarted_) {
        traceStarted_ = true;
        // Trace times count from the first frame after StartTrace, so that frame's line shows 0.
        traceStartMs_ = event.timeMs;
    }
    const std::string line = TraceLine(event.timeMs - traceStartMs_, event.direction, event.failure,
                                       frame.view(), revision);
    // Each line reaches the file at once: a session that ends badly is the
    // one whose trace matters.
    std::fputs(line.c_str(), trace_);
    std::fflush(trace_);
}

std::vector<LoggedFrame> FrameLog::FramesAfter(std::uint64_t sequence) const {
    std::lock_guard lock(mutex_);
    // The oldest frame still held is sequence_ - kept_ + 1: with sequence_ 12 and kept_ 10, a
    // request after 0 gives first 3 and returns frames 3 to 12. After Clear, kept_ 0 makes first
    // sequence_ + 1, so nothing is returned while numbering goes on.
    const std::uint64_t first = std::max(sequence, sequence_ - kept_) + 1;
    std::vector<LoggedFrame> frames;
    frames.reserve(first <= sequence_ ? static_cast<std::size_t>(sequence_ - first + 1) : 0);
    for (std::uint64_t next = first; next <= sequence_; ++next) {
        frames.push_back(ring_[(next - 1) % ring_.size()]);
    }
    return frames;
}

std::uint64_t FrameLog::lastSequence() const {
    std::lock_guard lock(mutex_);
    return sequence_;
}

void FrameLog::Clear() {
    std::lock_guard lock(mutex_);
    kept_ = 0;
}

bool FrameLog::StartTrace(const std::string& path, const std::string& port, const std::string& date,
                          std::string& error) {
    // The file is opened and given its header outside the lock, so OnFrame waits only while the
    // pointer is swapped in.
    StopTrace();
    std::FILE* file = OpenFile(path, "wb");
    if (file == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    const std::string header = TraceHeader(port, date);
    std::fputs(header.c_str(), file);
    std::fflush(file);
    std::lock_guard lock(mutex_);
    trace_ = file;
    traceStarted_ = false;
    return true;
}

void FrameLog::StopTrace() {
    std::lock_guard lock(mutex_);
    if (trace_ != nullptr) {
        std::fclose(trace_);
        trace_ = nullptr;
    }
}

}  // namespace kvx
