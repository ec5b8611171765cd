/*
 * Windows build of the demo gateway: it ignores the instrument, Start always fails with a message
 * asking for a COM port, and portPath returns a string member that is never filled, so it stays
 * empty.
 */
#include "sim/demo_gateway.h"

namespace kvx::sim {

struct DemoGateway::Served {
    std::string noPort;
};

DemoGateway::DemoGateway() : served_(std::make_unique<Served>()) {}

DemoGateway::DemoGateway(const InstrumentSetup&) : served_(std::make_unique<Served>()) {}

DemoGateway::~DemoGateway() = default;

bool DemoGateway::Start(std::string& error) {
    error = "Windows has no pseudo-terminal to serve it on; give a COM port instead";
    return false;
}

const std::string& DemoGateway::portPath() const {
    return served_->noPort;
}

}  // namespace kvx::sim
