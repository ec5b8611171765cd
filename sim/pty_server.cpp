/*
 * Serves the simulator on a pseudo-terminal. open creates the pair, keeps the slave end open and
 * sets it to raw 1200-baud odd-parity two-stop-bit mode. start then runs serve on a thread. That
 * thread polls the master end, feeds the bytes it reads into the Loop with milliseconds since
 * serve began, and writes out the bytes the Loop says have arrived. Every use of loop_, including
 * withLoop from other threads, holds loopMutex_. stop, also called by the destructor, joins the
 * thread before the descriptors are closed.
 */
#include "sim/pty_server.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "sim/loop.h"

namespace kvx::sim {

namespace {

// The longest poll wait, so stopping_ is seen and due bytes are delivered within about 10 ms.
constexpr int kIdlePollMs = 10;

// The steady clock is used so that wall-clock changes cannot shift arrival times.
std::uint64_t steadyMs() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// HART modem line settings, so that a program looking at the terminal sees them.
void makeRaw(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        return;
    }
    cfmakeraw(&tio);
    // cfmakeraw leaves eight data bits; PARENB with PARODD adds odd parity and CSTOPB two stop
    // bits.
    tio.c_cflag |= PARENB | PARODD | CSTOPB | CLOCAL | CREAD;
    cfsetispeed(&tio, B1200);
    cfsetospeed(&tio, B1200);
    tcsetattr(fd, TCSANOW, &tio);
}

std::string systemError(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

PtyServer::~PtyServer() {
    stop();
    if (slave_ >= 0) {
        ::close(slave_);
    }
    if (master_ >= 0) {
        ::close(master_);
    }
}

bool PtyServer::open(std::string& error) {
    // A second call after a successful open does nothing.
    if (master_ >= 0) {
        return true;
    }
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) {
        error = systemError("posix_openpt");
        return false;
    }
    char name[128] = {};
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 ||
        ptsname_r(master_, name, sizeof name) != 0) {
        error = systemError("pseudo-terminal set-up");
        return false;
    }
    path_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY);
    if (slave_ < 0) {
        error = systemError(name);
        return false;
    }
    // Raw before anyone opens it: a terminal in cooked mode would echo the
    // replies back to us and hold bytes until a line end.
    makeRaw(slave_);
    // Non-blocking, so a read or a full write buffer on the master never stalls the serve loop.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    return true;
}

void PtyServer::start() {
    // Does nothing without an open terminal or while the thread already runs.
    if (master_ < 0 || thread_.joinable()) {
        return;
    }
    // Reset so that start works again after stop.
    stopping_ = false;
    thread_ = std::thread([this] { serve(); });
}

void PtyServer::stop() {
    stopping_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
}

void PtyServer::withLoop(const std::function<void(Loop&)>& action) {
    const std::lock_guard lock(loopMutex_);
    action(loop_);
}

void PtyServer::serve() {
    // Times given to the Loop count from this start, so each run of serve begins again at 0.
    const std::uint64_t origin = steadyMs();
    auto now = [origin] { return steadyMs() - origin; };
    std::uint8_t buffer[512];
    while (!stopping_) {
        int timeout = kIdlePollMs;
        std::unique_lock lock(loopMutex_);
        const std::optional<std::uint64_t> nextArrival = loop_.nextArrivalMs();
        // Released before polling so withLoop callers are not kept waiting for up to 10 ms.
        lock.unlock();
        if (auto next = nextArrival) {
            const std::uint64_t t = now();
            // Example: with the next arrival at 1003 and now at 1000 the wait is 3 ms; an overdue
            // arrival gives 0, so poll returns at once.
            timeout =
                *next > t ? static_cast<int>(std::min<std::uint64_t>(*next - t, kIdlePollMs)) : 0;
        }
        pollfd p{master_, POLLIN, 0};
        const int ready = ::poll(&p, 1, timeout);
        if (ready > 0 && (p.revents & POLLIN) != 0) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0) {
                const std::lock_guard heard(loopMutex_);
                loop_.hearMaster(buffer, static_cast<std::size_t>(n), now());
            }
        } else if (ready > 0) {
            // Hang-up or error while no one holds the port: wait for the next open.
            ::usleep(kIdlePollMs * 1000);
        }
        // Runs on every pass, whether or not bytes were read, so replies go out on time.
        deliver(now());
    }
}

void PtyServer::deliver(std::uint64_t nowMs) {
    std::uint8_t buffer[512];
    std::unique_lock lock(loopMutex_);
    // The bytes are taken under the lock, but written after releasing it, so a slow write does not
    // hold up the Loop.
    const std::size_t n = loop_.takeArrived(buffer, sizeof buffer, nowMs);
    lock.unlock();
    std::size_t written = 0;
    while (written < n) {
        const ssize_t w = ::write(master_, buffer + written, n - written);
        if (w <= 0) {
            return;  // nobody reads the port: the bytes are lost, as on a real line
        }
        written += static_cast<std::size_t>(w);
    }
}

}  // namespace kvx::sim
