#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace kvx::sim {

class Loop;

// Serves a loop on a pseudo-terminal, for the real serial path: the tool opens
// the terminal's path like a serial port. The server keeps its own handle on
// the terminal, so the tool may close and reopen the port at will.
class PtyServer {
  public:
    explicit PtyServer(Loop& loop) : loop_(loop) {}
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // Creates the pseudo-terminal in raw mode; false with the reason in `error`.
    bool open(std::string& error);
    // The path the tool opens, e.g. /dev/pts/3.
    const std::string& portPath() const { return path_; }

    // Serves on a thread of its own until stop().
    void start();
    void stop();

    // Runs `action` on the loop between two steps of the serving thread, e.g.
    // to inject faults into the next replies while the tool polls.
    void withLoop(const std::function<void(Loop&)>& action);

  private:
    void serve();
    void deliver(std::uint64_t nowMs);

    Loop& loop_;
    int master_ = -1;
    int slave_ = -1;  // held open so that the terminal outlives the tool's handle
    std::string path_;
    std::mutex loopMutex_;  // the serving thread and withLoop take turns on the loop
    std::thread thread_;
    std::atomic<bool> stopping_{false};
};

}  // namespace kvx::sim
