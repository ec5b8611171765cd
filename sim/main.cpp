// kvx-gateway-sim: simulated KVX-2208 gateways, or the replies of a recorded
// trace, on a pseudo-terminal.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "sim/instrument_map.h"
#include "sim/loop.h"
#include "sim/pty_server.h"
#include "sim/sim_options.h"
#include "sim/trace_replay.h"

namespace {

// Replaces a stale link from an earlier run; never anything else.
bool makeLink(const std::string& link, const std::string& target) {
    // readlink succeeds only on a symbolic link, so a regular file at the path is left in place
    // and symlink then fails.
    char old[256];
    if (::readlink(link.c_str(), old, sizeof old) >= 0) {
        ::unlink(link.c_str());
    }
    return ::symlink(target.c_str(), link.c_str()) == 0;
}

void removeLink(const std::string& link, const std::string& target) {
    char old[256] = {};
    // readlink does not terminate the text, so n gives its length; the link is removed only if it
    // still points at this run's port, and a target over 255 characters would not compare equal.
    const ssize_t n = ::readlink(link.c_str(), old, sizeof old - 1);
    if (n >= 0 && target == std::string(old, static_cast<std::size_t>(n))) {
        ::unlink(link.c_str());
    }
}

void announce(const kvx::sim::SimOptions& options, const kvx::sim::TraceReplay* replay) {
    if (replay != nullptr) {
        std::fprintf(stderr,
                     "kvx-gateway-sim: replaying the replies to %zu request(s) recorded in %s; "
                     "stop with Ctrl+C\n",
                     replay->requestCount(), options.replay.c_str());
        return;
    }
    const std::string instrument =
        "; instrument at " + kvx::sim::describeInstrument(options.instrument.settings) +
        (options.instrumentMap.empty() ? "" : ", map " + options.instrumentMap);
    // The poll address range is address..address + devices - 1; the fault note appears only when
    // the schedule differs from a default-constructed one.
    std::fprintf(stderr,
                 "kvx-gateway-sim: %d gateway(s) at poll address %d..%d, HART revision %d, "
                 "device revision %d%s%s%s%s; stop with Ctrl+C\n",
                 options.devices, options.address, options.address + options.devices - 1,
                 options.hartRevision, options.deviceRevision,
                 options.writeProtect ? ", write-protected" : "",
                 options.noDeviceSpecific ? ", device-specific commands answered 64" : "",
                 options.faults == kvx::sim::FaultSchedule{} ? "" : ", with scheduled faults",
                 instrument.c_str());
}

void logFrame(const kvx::sim::FrameRecord& record) {
    std::printf("%s\n", kvx::sim::describeFrame(record).c_str());
    // Flushed on each line so the log keeps pace with the traffic when stdout is a pipe or file.
    std::fflush(stdout);
}

// Follows the request's own line in the traffic log.
void logUnknown(const kvx::sim::MasterFrame&) {
    // Twenty-one blank columns, so the note sits under the request's own log line.
    std::printf("%21s (not in the trace: no reply)\n", "");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kvx::sim;
    std::string error;
    auto options = parseSimOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        // Exit status 2 for bad options, a bad instrument map or an unreadable trace; 1 when the
        // port or the link cannot be set up.
        std::fprintf(stderr, "kvx-gateway-sim: %s\n%s", error.c_str(), kSimUsage);
        return 2;
    }
    if (options->help) {
        std::fputs(kSimUsage, stdout);
        return 0;
    }
    // Prints the built-in text before any map given with the options is loaded.
    if (options->printInstrumentMap) {
        std::fputs(kDefaultInstrumentMapText, stdout);
        return 0;
    }
    if (!loadInstrumentMapOption(*options, error)) {
        std::fprintf(stderr, "kvx-gateway-sim: %s\n", error.c_str());
        return 2;
    }

    Loop loop;
    const TrafficHook log = options->verbose ? TrafficHook(logFrame) : TrafficHook();
    std::optional<TraceReplay> replay;
    if (options->replay.empty()) {
        populateLoop(*options, loop, log);
    } else if ((replay = TraceReplay::load(options->replay, error))) {
        answerFromReplay(loop, *replay, options->verbose ? logUnknown : nullptr);
        // Set after answerFromReplay, with the same hook populateLoop receives in the device case.
        loop.setTrafficHook(log);
    } else {
        std::fprintf(stderr, "kvx-gateway-sim: %s\n", error.c_str());
        return 2;
    }

    // The server thread inherits this mask, so only sigwait below sees the signals.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    PtyServer server(loop);
    if (!server.open(error)) {
        std::fprintf(stderr, "kvx-gateway-sim: %s\n", error.c_str());
        return 1;
    }
    // The link is made only after open, when the port path exists to point at.
    if (!options->link.empty() && !makeLink(options->link, server.portPath())) {
        std::fprintf(stderr, "kvx-gateway-sim: cannot create link %s\n", options->link.c_str());
        return 1;
    }
    // The port path goes to stdout alone on the first line; the announcement goes to stderr.
    std::printf("%s\n", server.portPath().c_str());
    std::fflush(stdout);
    announce(*options, replay ? &*replay : nullptr);

    server.start();
    int received = 0;
    // Waits for any of the three blocked signals; then the server stops and the link is removed
    // only if it is still this run's.
    sigwait(&signals, &received);
    server.stop();
    if (!options->link.empty()) {
        removeLink(options->link, server.portPath());
    }
    return 0;
}
