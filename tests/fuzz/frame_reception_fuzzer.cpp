// Frame reception and check: whatever bytes come back, in whatever pieces,
// the link layer, identification and the block family's raw transfers stay
// inside their buffers and end with a status.
//
// Input: operation, poll address, command, expected data length, then the
// FuzzLink script of the device's answers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/comm_status.h"
#include "engine/device_identification.h"
#include "engine/hart_engine.h"
#include "session/shared_state.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_link.h"
#include "tests/fuzz/fuzz_world.h"

namespace kvx::fuzz {
namespace {

constexpr std::size_t kHeaderSize = 4;
constexpr int kExchanges = 3;

enum class Operation : std::uint8_t {
    ShortFrame,      // command 0 in a short frame
    LongFrame,       // any command in a long frame
    Identification,  // the dispatcher's command 0
    BlockFamily,     // raw transfers of a device of the block family
    VendorCommand,   // command 254, sent without identification
    kCount,
};

enum class BlockOperation : std::uint8_t { ReadB, ReadA, WriteVar, SubModel, Raw, kCount };

struct Header {
    Operation operation;
    std::uint8_t pollAddress;
    std::uint8_t command;
    std::uint8_t expected;
};

Header ReadHeader(std::span<const std::uint8_t, kHeaderSize> bytes) {
    return {static_cast<Operation>(bytes[0] % static_cast<std::uint8_t>(Operation::kCount)),
            bytes[1], bytes[2], bytes[3]};
}

std::uint8_t XorOfFirst(const LinkLayer& link, std::size_t count) {
    std::uint8_t sum = 0;
    for (std::uint8_t b : link.receiveBuffer().first(count)) {
        sum ^= b;
    }
    return sum;
}

// A frame the link layer accepted checks out over bytes of this reply only:
// its byte count's length, or two more when those arrived too.
void RequireAcceptedFrame(const LinkLayer& link) {
    const std::size_t received = link.receivedLength();
    Require(received <= LinkLayer::kBufferSize, "received length fits the buffer");
    Require(link.CheckFrame(), "an accepted frame passes the check");
    const std::size_t countAt = link.ByteCountIndex();
    Require(received > countAt, "an accepted frame holds its byte count");
    const std::size_t length = link.receiveBuffer()[countAt] + countAt + 2;
    const bool checksOut = (length <= received && XorOfFirst(link, length) == 0) ||
                           (length + 2 <= received && XorOfFirst(link, length + 2) == 0);
    Require(checksOut, "an accepted frame checks out over received bytes");
}

void RequireInsideBuffer(const LinkLayer& link) {
    Require(link.receivedLength() <= LinkLayer::kBufferSize, "received length fits the buffer");
}

// The statuses of an exchange that never took a reply in.
bool IsReceptionFailure(CommStatus status) {
    return status == STATUS_REQUEST_NOT_BUILT || status == STATUS_REPLY_INVALID ||
           status == STATUS_NO_REPLY;
}

void RunBlockFamily(HartEngine& engine, const Header& header) {
    const std::uint8_t address = header.pollAddress % kPollAddressCount;
    engine.link().slot(address).longAddress = {0xE6, 0xB0, 0x00, 0x00, 0x01};
    engine.store().setExpandedDeviceType(address, DEVICE_TYPE_BLOCK_FAMILY);
    DeviceIdentification& identification = engine.identification();
    const auto which = static_cast<BlockOperation>(
        header.command % static_cast<std::uint8_t>(BlockOperation::kCount));
    switch (which) {
        case BlockOperation::ReadB:
            engine.ExecuteCommand(address, CMD_READ_BLOCK_B);
            return;
        case BlockOperation::ReadA:
            engine.ExecuteCommand(address, CMD_READ_BLOCK_A);
            return;
        case BlockOperation::WriteVar: {
            const auto& table = engine.store().blockTableA();
            if (!table.empty()) {
                const BlockEntry& entry = table[header.expected % table.size()];
                const std::array<std::uint8_t, kVarValueCapacity> value{};
                engine.store().setCurrentDeviceAddress(address);
                engine.SetVar(entry.name,
                              std::span(value).first(static_cast<std::size_t>(entry.size)));
            }
            engine.ExecuteCommand(address, CMD_WRITE_BLOCK_VAR);
            return;
        }
        case BlockOperation::SubModel:
            identification.ReadSubModelCode(address);
            return;
        case BlockOperation::Raw: {
            // A request whose third byte names a data length, as the variable
            // requests of the transfer table do.
            std::array<std::uint8_t, 8> request{};
            request.fill(header.expected);
            std::array<std::uint8_t, 64> output{};
            std::size_t outputLength = 0;
            const bool done = identification.RawTransfer(
                header.pollAddress, header.command, std::span(request).first(header.expected % 9),
                output, &outputLength);
            Require(!done || outputLength + 11 <= LinkLayer::kBufferSize,
                    "a raw reply fits the receive buffer");
            return;
        }
        case BlockOperation::kCount:
            return;
    }
}

void Run(std::span<const std::uint8_t> data) {
    if (data.size() < kHeaderSize) {
        return;
    }
    const Header header = ReadHeader(data.first<kHeaderSize>());
    FuzzLink io(data.subspan(kHeaderSize));
    SharedState shared([](std::chrono::milliseconds) {});
    HartEngine engine(io, shared);
    engine.EnsureInitialised();
    LinkLayer& link = engine.link();

    switch (header.operation) {
        case Operation::ShortFrame:
            // Several exchanges: what an earlier reply left in the buffer
            // must not help a later one pass.
            for (int exchange = 0; exchange < kExchanges; ++exchange) {
                if (link.ExchangeShortFrame(header.pollAddress)) {
                    RequireAcceptedFrame(link);
                }
                RequireInsideBuffer(link);
            }
            return;
        case Operation::LongFrame: {
            link.slot(header.pollAddress).longAddress = FuzzWorld::kGatewayLongAddress;
            const std::array<std::uint8_t, 3> request = {header.command, header.expected, 0};
            for (int exchange = 0; exchange < kExchanges; ++exchange) {
                const CommStatus status = link.ExchangeCommand(
                    header.pollAddress, header.command,
                    std::span(request).first(header.expected % 4), header.expected);
                // Any other status is the response code of an accepted reply.
                if (!IsReceptionFailure(status)) {
                    RequireAcceptedFrame(link);
                }
                RequireInsideBuffer(link);
            }
            return;
        }
        case Operation::Identification:
            engine.ExecuteCommand(header.pollAddress, 0);
            RequireInsideBuffer(link);
            return;
        case Operation::BlockFamily:
            RunBlockFamily(engine, header);
            RequireInsideBuffer(link);
            return;
        case Operation::VendorCommand:
            engine.ExecuteCommand(header.pollAddress, 254);
            RequireInsideBuffer(link);
            return;
        case Operation::kCount:
            return;
    }
}

}  // namespace
}  // namespace kvx::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kvx::fuzz::Run(std::span(data, size));
    return 0;
}
