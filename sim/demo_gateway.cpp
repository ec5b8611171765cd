/*
 * Serves one simulated gateway on a pseudo-terminal in the calling process. Constructing it fills
 * a loop from default simulator options that carry the given instrument, and binds a pty server to
 * that loop. Start opens the terminal and only then starts serving. portPath forwards the server's
 * path.
 */
#include "sim/demo_gateway.h"

#include "sim/loop.h"
#include "sim/pty_server.h"
#include "sim/sim_options.h"

namespace kvx::sim {

struct DemoGateway::Served {
    explicit Served(const InstrumentSetup& instrument) {
        SimOptions options;
        options.instrument = instrument;
        populateLoop(options, loop);
    }

    Loop loop;
    // Declared after the loop, so the loop is built before the server binds to it and is destroyed
    // after the server.
    PtyServer server{loop};
};

DemoGateway::DemoGateway() : DemoGateway(InstrumentSetup{}) {}

DemoGateway::DemoGateway(const InstrumentSetup& instrument)
    : served_(std::make_unique<Served>(instrument)) {}

DemoGateway::~DemoGateway() = default;

bool DemoGateway::Start(std::string& error) {
    if (!served_->server.open(error)) {
        return false;
    }
    served_->server.start();
    return true;
}

const std::string& DemoGateway::portPath() const {
    return served_->server.portPath();
}

}  // namespace kvx::sim
