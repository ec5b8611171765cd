#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/fault_schedule.h"
#include "sim/instrument.h"
#include "sim/loop.h"

namespace kvx::sim {

// Command line of kvx-gateway-sim.
struct SimOptions {
    int devices = 1;
    int address = 0;  // poll address of the first gateway; the others follow it
    int deviceRevision = 2;
    int hartRevision = 7;
    std::string link;    // symbolic link to create to the port, empty for none
    std::string replay;  // trace whose replies answer instead of gateways, empty for none
    bool writeProtect = false;
    bool noDeviceSpecific = false;  // 64 to the gateway's own commands
    FaultSchedule faults;
    // The instrument behind each gateway; its map is read from instrumentMap
    // by loadInstrumentMapOption.
    InstrumentSetup instrument;
    std::string instrumentMap;  // map file, empty for the built-in map
    bool printInstrumentMap = false;
    bool verbose = false;
    bool help = false;
};

extern const char* const kSimUsage;

// The options, or nothing with the reason in `error`.
std::optional<SimOptions> parseSimOptions(const std::vector<std::string>& args, std::string& error);

// Reads the map file the options name into options.instrument; false with
// the file, line and reason in `error`.
bool loadInstrumentMapOption(SimOptions& options, std::string& error);

// The instrument settings as the options give them, e.g. "address 1,
// 9600,none,1, order 0123".
std::string describeInstrument(const InstrumentSettings& settings);

// Puts the gateways the options ask for on the loop, with their faults;
// `log` sees the traffic.
void populateLoop(const SimOptions& options, Loop& loop, TrafficHook log = {});

// One line for the traffic log: time, direction and the bytes in hex.
std::string describeFrame(const FrameRecord& record);

}  // namespace kvx::sim
