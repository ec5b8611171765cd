/*
 * Builds a test world: a headless main window holding a control for every bound parameter, shared
 * state attached to that window, and simulated gateways on a loop. Identify runs a one-address
 * scan to completion on the caller's thread. The free helpers decode master frames recorded by the
 * link and build the worker event records that tests compare against.
 */
#include "tests/comm/gateway_world.h"

#include <algorithm>
#include <thread>

#include "comm/scan_session.h"
#include "comm/scan_state.h"
#include "comm/scan_thread.h"
#include "sim/gateway_params.h"

namespace kvx::test {
namespace {

constexpr std::uint8_t kPreamble = 0xFF;
constexpr std::uint8_t kShortMasterDelimiter = 0x02;
constexpr std::uint8_t kLongMasterDelimiter = 0x82;

// Index of the delimiter after the preambles, or the frame's size.
std::size_t DelimiterAt(const std::vector<std::uint8_t>& bytes) {
    // Counts leading 0xFF preamble bytes. A frame made only of preambles returns its size, which
    // the callers treat as no delimiter.
    std::size_t at = 0;
    while (at < bytes.size() && bytes[at] == kPreamble) {
        ++at;
    }
    return at;
}

}  // namespace

void ShortSleep(std::chrono::milliseconds) {
    // The requested pause is ignored, so worker waits cost the tests 1 ms each.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void AddParameterControls(HeadlessMainWindow& window) {
    // Only rows with a nonzero control id get a control, placed on their group's page.
    for (const ParamBinding& row : ParamRows()) {
        if (row.ctrlId != 0) {
            window.AddControl(PageOfGroup(row.group), static_cast<int>(row.ctrlId));
        }
    }
}

GatewayWorld::GatewayWorld(HeadlessMainWindow::Delivery delivery) : window(delivery) {
    AddParameterControls(window);
    // Paired with the detach in the destructor, so the shared state never keeps a pointer to a
    // destroyed window.
    shared.AttachMainWindow(&window);
}

GatewayWorld::~GatewayWorld() {
    shared.DetachMainWindow();
}

sim::Device& GatewayWorld::AddGateway(std::uint8_t pollAddress, std::uint8_t deviceRevision,
                                      std::uint32_t validVariables) {
    sim::DeviceSetup setup;
    setup.pollAddress = pollAddress;
    setup.deviceRevision = deviceRevision;
    sim::Device* device = loop.addDevice(setup);
    device->state().config.settings.setRaw(sim::param::kValidVariables, validVariables);
    return *device;
}

void GatewayWorld::Identify(std::int32_t pollAddress) {
    ScanState scan;
    // Start and end are equal, so only this address is scanned. ScanThread is called directly and
    // returns when the scan is over.
    scan.scanStart.store(pollAddress);
    scan.scanEnd.store(pollAddress);
    ScanSession session(scan, shared);
    ScanThread(context, scan, session);
}

std::vector<WorkerEventRecord> GatewayWorld::Events() const {
    std::vector<WorkerEventRecord> events = window.Events();
    // Statistics events are dropped so event lists compare the same however often they are posted.
    std::erase_if(events, [](const WorkerEventRecord& e) { return e.code == EV_STATISTICS; });
    return events;
}

void GatewayWorld::ClearRecords() {
    window.ClearJournal();
    link.clearRecords();
}

std::optional<std::string> GatewayWorld::ControlText(PageId page, int controlId) const {
    const std::optional<ControlState> control = window.Control(page, controlId);
    if (!control) {
        return std::nullopt;
    }
    return control->text;
}

std::optional<std::uint8_t> CommandOf(const WireFrame& frame) {
    const std::vector<std::uint8_t>& bytes = frame.bytes;
    const std::size_t at = DelimiterAt(bytes);
    // A short master frame is delimiter, address, command, so the command is at +2. A long one has
    // a five-byte address, putting the command at +6. Any other delimiter, such as a reply's,
    // gives no command.
    if (at < bytes.size() && bytes[at] == kShortMasterDelimiter && at + 2 < bytes.size()) {
        return bytes[at + 2];
    }
    if (at < bytes.size() && bytes[at] == kLongMasterDelimiter && at + 6 < bytes.size()) {
        return bytes[at + 6];
    }
    return std::nullopt;
}

std::vector<std::uint8_t> DataOf(const WireFrame& frame) {
    const std::vector<std::uint8_t>& bytes = frame.bytes;
    const std::size_t at = DelimiterAt(bytes);
    // Only long frames carry data here: the byte count sits at +7 and the data starts at +8. If
    // the delimiter sits at 5, the count is at 12 and the data starts at 13. A count that runs
    // past the frame gives empty data.
    if (at >= bytes.size() || bytes[at] != kLongMasterDelimiter || at + 7 >= bytes.size()) {
        return {};
    }
    const std::size_t count = bytes[at + 7];
    const std::size_t first = at + 8;
    if (first + count > bytes.size()) {
        return {};
    }
    return {bytes.begin() + static_cast<std::ptrdiff_t>(first),
            bytes.begin() + static_cast<std::ptrdiff_t>(first + count)};
}

std::vector<std::uint8_t> SentCommands(const SimLink& link) {
    std::vector<std::uint8_t> commands;
    for (const WireFrame& frame : link.sentFrames()) {
        if (const std::optional<std::uint8_t> command = CommandOf(frame)) {
            commands.push_back(*command);
        }
    }
    return commands;
}

WorkerEventRecord Progress(std::int32_t position) {
    return {position, EV_PROGRESS};
}

WorkerEventRecord GroupRead(std::int32_t group) {
    return {group, EV_GROUP_READ};
}

WorkerEventRecord GroupWritten(std::int32_t group) {
    return {group, EV_GROUP_WRITTEN};
}

WorkerEventRecord ConnectionReady() {
    return {0, EV_CONNECTION_READY};
}

WorkerEventRecord LoopCurrentFixed(bool fixed) {
    return {fixed ? 1 : 0, EV_LOOP_CURRENT_FIXED};
}

WorkerEventRecord ConnectionEnded() {
    return {0, EV_CONNECTION_ENDED};
}

WorkerEventRecord ValuesRefreshed(std::int32_t rowsRead) {
    // The polled flag is ORed with the number of rows read.
    return {kRefreshPolled | rowsRead, EV_VALUES_REFRESHED};
}

}  // namespace kvx::test
