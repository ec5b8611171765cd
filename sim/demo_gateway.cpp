#include "sim/demo_gateway.h"

#include "sim/sim_options.h"

namespace kvx::sim {

DemoGateway::DemoGateway() {
    populateLoop(SimOptions{}, loop_);
}

bool DemoGateway::Start(std::string& error) {
    if (!server_.open(error)) {
        return false;
    }
    server_.start();
    return true;
}

}  // namespace kvx::sim
