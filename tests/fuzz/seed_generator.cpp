// Writes the fuzz targets' seed corpora from conversations with the simulated
// gateway: real replies to identification, to every command and to every
// parameter read, the controls' texts after a complete read, packed texts as
// the gateway sends them, and configuration files saved after a complete
// read. Run by hand when the formats change; the output is committed.
//
// Usage: kvx_fuzz_seeds <corpus directory>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "comm/comm_worker.h"
#include "comm/config_file.h"
#include "engine/device_identification.h"
#include "model/modbus_test.h"
#include "model/param_read_write.h"
#include "session/scripted_prompts.h"
#include "sim/loop.h"
#include "tests/fuzz/fuzz_link.h"
#include "tests/fuzz/fuzz_world.h"
#include "tests/support/sim_link.h"

namespace kvx::fuzz {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The gateway, the engine and the model on the simulated loop.
struct SimWorld {
    // Adds one simulated device with the given HART revision and device revision to the loop; this
    // runs only after loop, link and world are built, since members are built before the
    // constructor body.
    explicit SimWorld(std::uint8_t hartRevision, std::uint8_t deviceRevision) {
        sim::DeviceSetup setup;
        setup.hartRevision = hartRevision;
        setup.deviceRevision = deviceRevision;
        loop.addDevice(setup);
    }

    // What the device answered to each frame the master wrote since the
    // records were cleared: one segment of a FuzzLink script per frame.
    std::vector<Bytes> Replies() const {
        // Each frame from the master opens a new, empty segment, and the device's bytes are
        // appended to the latest one. For example, frames M, D, D, M give two segments: the two D
        // frames joined, then an empty one for the unanswered M. Device bytes before the first
        // master frame are dropped.
        std::vector<Bytes> replies;
        for (const test::WireFrame& frame : link.frames()) {
            if (frame.fromMaster) {
                replies.emplace_back();
            } else if (!replies.empty()) {
                replies.back().insert(replies.back().end(), frame.bytes.begin(), frame.bytes.end());
            }
        }
        return replies;
    }

    // Sends command 0 to the poll address; SelectDevice runs only when that command returns
    // STATUS_SUCCESS, so a failed command 0 leaves the device unselected.
    bool Connect(std::uint8_t deviceRevision) {
        return world.engine.ExecuteCommand(FuzzWorld::kPollAddress, 0) == STATUS_SUCCESS &&
               world.SelectDevice(deviceRevision);
    }

    // Declaration order matters: link takes loop and world takes link, so each must be declared
    // after what it is built from.
    sim::Loop loop;
    test::SimLink link{loop, 1000};
    FuzzWorld world{link};
};

class CorpusWriter {
  public:
    // Counts the files written under one root, with one subdirectory per fuzz target.
    explicit CorpusWriter(fs::path root) : root_(std::move(root)) {}

    // Creates the target's directory if needed and replaces any existing file of that name.
    void Write(const std::string& target, const std::string& name, const Bytes& bytes) {
        const fs::path directory = root_ / target;
        fs::create_directories(directory);
        std::ofstream file(directory / name, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        ++written_;
    }

    // A file written by other means.
    void Count() { ++written_; }

    // Creates the directory and returns its path, for files another writer produces; such files
    // are tallied through Count.
    fs::path Directory(const std::string& target) {
        fs::create_directories(root_ / target);
        return root_ / target;
    }

    int written() const { return written_; }

  private:
    fs::path root_;
    int written_ = 0;
};

// Builds a fuzz input: the header bytes, then the FuzzLink script of the replies. parse_response
// seeds use two header bytes (mode, index), which is the layout its fuzzer reads; frame_reception
// seeds use four.
Bytes WithHeader(std::initializer_list<std::uint8_t> header, const std::vector<Bytes>& replies) {
    Bytes input(header);
    const Bytes script = FuzzLink::Script(replies);
    input.insert(input.end(), script.begin(), script.end());
    return input;
}

// Pads the number to at least three digits, so ("rev1_row", 7) gives "rev1_row007". snprintf
// truncates a longer name to 63 characters.
std::string Numbered(const char* prefix, unsigned number) {
    std::array<char, 64> name{};
    std::snprintf(name.data(), name.size(), "%s%03u", prefix, number);
    return name.data();
}

// A long reply as a device of the block family sends it; the simulated
// gateway is no such device.
Bytes BlockFamilyReply(std::uint8_t command, const Bytes& data) {
    // Five 0xFF bytes come first. The count byte is the data size plus two, which covers the two
    // zero bytes placed before the data.
    Bytes frame = {0xFF,
                   0xFF,
                   0xFF,
                   0xFF,
                   0xFF,
                   0x86,
                   0xE6,
                   0xB0,
                   0x00,
                   0x00,
                   0x01,
                   command,
                   static_cast<std::uint8_t>(data.size() + 2),
                   0x00,
                   0x00};
    frame.insert(frame.end(), data.begin(), data.end());
    // The checksum is the XOR of every byte from index 5 to the end, so the leading 0xFF bytes are
    // left out.
    std::uint8_t checksum = 0;
    for (std::size_t i = 5; i < frame.size(); ++i) {
        checksum ^= frame[i];
    }
    frame.push_back(checksum);
    return frame;
}

// Replies to reading `length` bytes of a block in chunks of 100: the echoed
// offset and length, then the chunk.
std::vector<Bytes> BlockReadReplies(std::uint8_t command, std::size_t length) {
    std::vector<Bytes> replies;
    // For example, a chunk size of 100 and a length of 250 give offsets 0, 100 and 200, with
    // chunks of 100, 100 and 50.
    for (std::size_t offset = 0; offset < length; offset += DeviceIdentification::kBlockChunk) {
        const std::size_t chunk = std::min(DeviceIdentification::kBlockChunk, length - offset);
        // Echo: the offset's low byte, then its high byte, then the chunk length and a zero. The
        // offset keeps only 16 bits, and the chunk must fit in one byte.
        Bytes data = {static_cast<std::uint8_t>(offset & 0xFF),
                      static_cast<std::uint8_t>(offset >> 8), static_cast<std::uint8_t>(chunk), 0};
        for (std::size_t i = 0; i < chunk; ++i) {
            // Filler depends on the absolute position, truncated to 8 bits: position 37 gives 259,
            // stored as 0x03.
            data.push_back(static_cast<std::uint8_t>((offset + i) * 7));
        }
        replies.push_back(BlockFamilyReply(command, data));
    }
    return replies;
}

// The gateway's identity reply turned into one of the block family: its
// device type bytes replaced, the checksum made good again.
Bytes AsBlockFamilyIdentity(Bytes reply) {
    std::size_t at = 0;
    // Skips the 0xFF bytes at the start; a reply with fewer than 10 bytes after them is returned
    // unchanged.
    while (at < reply.size() && reply[at] == 0xFF) {
        ++at;
    }
    if (reply.size() < at + 10) {
        return reply;
    }
    // Because the checksum is an XOR, XORing out the two old bytes and XORing in the new ones
    // keeps it valid without recomputing. This must happen before the bytes are overwritten, since
    // it reads their old values.
    reply[reply.size() - 1] ^= reply[at + 7] ^ reply[at + 8] ^ 0xE6 ^ 0xB0;
    reply[at + 7] = 0xE6;
    reply[at + 8] = 0xB0;
    return reply;
}

// Frame reception: identification at each HART revision, long frames with
// the replies to the commands every connection sends, the vendor command
// and a raw transfer the gateway refuses.
void WriteFrameSeeds(CorpusWriter& out) {
    // Identification at HART revisions 5, 6 and 7, each against device revision 2. The first
    // header byte differs per seed kind: 0 here, 2 for identification, 1 for long frames, 4 for
    // command 254, and 3 for raw transfers.
    for (std::uint8_t revision : {5, 6, 7}) {
        SimWorld sim(revision, 2);
        sim.link.clearRecords();
        sim.world.engine.link().ExchangeShortFrame(FuzzWorld::kPollAddress);
        // at(0) throws std::out_of_range if the exchange recorded no frame, which ends the run.
        const Bytes identity = sim.Replies().at(0);
        out.Write("frame_reception", Numbered("short_frame_hart", revision),
                  WithHeader({0, 0, 0, 0}, {identity, identity, identity}));

        sim.link.clearRecords();
        // The Connect result is not checked; the seed holds whatever replies the exchange
        // produced.
        sim.Connect(2);
        out.Write("frame_reception", Numbered("identification_hart", revision),
                  WithHeader({2, 0, 0, 0}, sim.Replies()));
    }

    SimWorld sim(7, 2);
    sim.Connect(2);
    // Commands with no built-in definition are skipped. For each of the rest, only the first reply
    // segment is used, repeated three times, or an empty reply if there was none.
    for (std::uint8_t command : {1, 2, 3, 12, 13, 15, 16, 48, 254}) {
        const HartCommandDef* definition = sim.world.engine.dictionary().FindBuiltin(command);
        if (definition == nullptr) {
            continue;
        }
        sim.world.MakeRequestBuildable(*definition);
        sim.link.clearRecords();
        sim.world.engine.ExecuteCommand(FuzzWorld::kPollAddress, command);
        const std::vector<Bytes> replies = sim.Replies();
        const Bytes reply = replies.empty() ? Bytes{} : replies.front();
        // ResponseLength is cast to one byte, so a length above 255 would wrap.
        const auto expected = static_cast<std::uint8_t>(definition->ResponseLength());
        const std::uint8_t operation = command == 254 ? 4 : 1;
        out.Write("frame_reception", Numbered("long_frame_command", command),
                  WithHeader({operation, 0, command, expected}, {reply, reply, reply}));
    }

    sim.link.clearRecords();
    sim.world.engine.identification().ReadSubModelCode(FuzzWorld::kPollAddress);
    out.Write("frame_reception", "raw_transfer_refused", WithHeader({3, 0, 3, 0}, sim.Replies()));

    // A fresh world with no Connect: its first reply is the short-frame identity, which is
    // rewritten into the block family. It is followed by a constructed sub-model reply carrying
    // the byte 0x03.
    SimWorld hart7(7, 2);
    hart7.world.engine.link().ExchangeShortFrame(FuzzWorld::kPollAddress);
    const Bytes subModel = BlockFamilyReply(CMD_RAW_SUB_MODEL, {0x03});
    out.Write("frame_reception", "identification_block_family",
              WithHeader({2, 0, 0, 0}, {AsBlockFamilyIdentity(hart7.Replies().at(0)), subModel}));
    out.Write("frame_reception", "block_family_read_b",
              WithHeader({3, 0, 0, 0}, BlockReadReplies(CMD_RAW_READ_BLOCK_B,
                                                        DeviceIdentification::kBlockBReadLength)));
    out.Write("frame_reception", "block_family_read_a",
              WithHeader({3, 0, 1, 0}, BlockReadReplies(CMD_RAW_READ_BLOCK_A, kBlockASize)));
    out.Write("frame_reception", "block_family_write",
              WithHeader({3, 0, 2, 0}, {BlockFamilyReply(CMD_RAW_WRITE_BLOCK_A, {0, 0, 1, 0})}));
}

// ParseResponse: every definition in both revisions, and every row's read.
void WriteResponseSeeds(CorpusWriter& out) {
    for (std::uint8_t revision : {1, 2}) {
        // Revision 2 sets mode bit 0, which the parse_response fuzzer reads as revision 2.
        const std::uint8_t revisionBit = revision == 2 ? 1 : 0;
        SimWorld sim(7, revision);
        sim.Connect(revision);
        const std::vector<const HartCommandDef*> definitions = sim.world.Definitions();
        for (std::size_t i = 0; i < definitions.size(); ++i) {
            sim.world.MakeRequestBuildable(*definitions[i]);
            sim.link.clearRecords();
            sim.world.engine.dictionary().SendDefinition(FuzzWorld::kPollAddress, *definitions[i]);
            const std::string name = Numbered(revision == 2 ? "rev2_definition" : "rev1_definition",
                                              static_cast<unsigned>(i));
            // The fuzzer picks definitions[index % count], so seed i replays the definition it
            // recorded here as long as i fits in a byte.
            out.Write("parse_response", name,
                      WithHeader({revisionBit, static_cast<std::uint8_t>(i)}, sim.Replies()));
        }
        // Each test function once, and the register functions with a float.
        for (std::uint8_t index : {0, 1, 2, 3, 4, 2 + 5 * 16, 4 + 5 * 17}) {
            sim.link.clearRecords();
            // This chain follows the order of the fuzzer's kTestFunctions, so index % 5 picks the
            // same function on both sides.
            const std::uint8_t function = index % 5 == 0   ? MODBUS_READ_COILS
                                          : index % 5 == 1 ? MODBUS_READ_DISCRETE_INPUTS
                                          : index % 5 == 2 ? MODBUS_READ_HOLDING_REGISTER
                                          : index % 5 == 3 ? MODBUS_WRITE_SINGLE_COIL
                                                           : MODBUS_WRITE_REGISTER;
            SendModbusTest(sim.world.context(), function, 100, index / 5, 8, 1, 1.5f);
            std::int64_t value = 0;
            float floatValue = 0;
            std::uint8_t testStatus = 0;
            ReadModbusTestResult(sim.world.context(), value, floatValue, testStatus);
            const std::string name =
                Numbered(revision == 2 ? "rev2_modbus_test" : "rev1_modbus_test", index);
            out.Write(
                "parse_response", name,
                WithHeader({static_cast<std::uint8_t>(6 | revisionBit), index}, sim.Replies()));
        }
        for (std::size_t row = 0; row < ParamRows().size(); ++row) {
            sim.link.clearRecords();
            // Mode 4 | bit gives 4 / 2 = 2, which is ReadParameterRow. Bit 3 is clear, so the
            // fuzzer's force flag is true, matching the true, true used here.
            ReadParameter(sim.world.context(), row, true, true);
            const std::vector<Bytes> replies = sim.Replies();
            // Rows whose read exchanged no frame produce no seed.
            if (replies.empty()) {
                continue;
            }
            const std::string name =
                Numbered(revision == 2 ? "rev2_row" : "rev1_row", static_cast<unsigned>(row));
            out.Write("parse_response", name,
                      WithHeader({static_cast<std::uint8_t>(4 | revisionBit),
                                  static_cast<std::uint8_t>(row)},
                                 replies));
        }
    }
}

// Configuration files saved after a complete read, and the controls' texts
// the read left on the pages.
void WriteReadSeeds(CorpusWriter& out) {
    for (std::uint8_t revision : {1, 2}) {
        SimWorld sim(7, revision);
        sim.Connect(revision);
        // The worker gets a callable that ignores its milliseconds argument.
        CommWorker worker(sim.world.context(), sim.link, [](std::chrono::milliseconds) {});
        // StartUp must run before WriteConfigFile and before the page texts are read, so both come
        // from what it left in the context.
        worker.StartUp();

        ScriptedPrompts prompts;
        ConfigFiles files(sim.world.context(), prompts);
        const fs::path path = out.Directory("config_file") /
                              (revision == 2 ? "gateway_rev2.qcf" : "gateway_rev1.qcf");
        // ConfigFiles writes this file itself, so the writer is only told to count it, and only
        // when the save succeeds.
        if (files.WriteConfigFile(path.string())) {
            out.Count();
        }
        // Control-text seeds come only from the revision 2 read.
        if (revision != 2) {
            continue;
        }
        const std::span<const ParamBinding> rows = ParamRows();
        for (std::size_t row = 0; row < rows.size(); ++row) {
            const std::optional<std::string> text = sim.world.shared.PageControlText(
                rows[row].group, static_cast<int>(rows[row].ctrlId));
            // Rows with no page text, or with ctrlId 0, are skipped. Each seed is the row byte,
            // then 1, then the text's bytes.
            if (!text || rows[row].ctrlId == 0) {
                continue;
            }
            Bytes input = {static_cast<std::uint8_t>(row), 1};
            input.insert(input.end(), text->begin(), text->end());
            out.Write("control_text", Numbered("row", static_cast<unsigned>(row)), input);
        }
    }
}

// Packed texts: a few to pack, and the gateway's tag, descriptor and
// message as its replies to commands 13 and 12 carry them.
void WritePackedSeeds(CorpusWriter& out) {
    const auto text = [](std::uint8_t size, std::string_view chars) {
        // Pack seeds start with 0, then the field size, then the characters; unpack seeds start
        // with 1.
        Bytes input = {0, size};
        input.insert(input.end(), chars.begin(), chars.end());
        return input;
    };
    out.Write("packed_ascii", "pack_tag", text(6, "KVX-2208"));
    out.Write("packed_ascii", "pack_message", text(24, "Gateway on loop 3, line @ A [B]"));
    out.Write("packed_ascii", "pack_partial_group", text(4, "ABCDEFGH"));

    SimWorld sim(7, 2);
    sim.Connect(2);
    // Commands 12 and 13 fill the store's variables that the unpack seeds are taken from.
    sim.world.engine.ExecuteCommand(FuzzWorld::kPollAddress, 12);
    sim.world.engine.ExecuteCommand(FuzzWorld::kPollAddress, 13);
    for (std::string_view name : {"D_TAG_PKD", "D_DES_PKD", "D_MESSAGE"}) {
        const HartVar* var = sim.world.engine.store().FindVar(name);
        // Missing or invalid variables are skipped. A kept variable contributes its first size
        // bytes, with the size cast to one byte.
        if (var == nullptr || !var->valid) {
            continue;
        }
        Bytes input = {1, static_cast<std::uint8_t>(var->size)};
        input.insert(input.end(), var->value.begin(), var->value.begin() + var->size);
        out.Write("packed_ascii", "unpack_" + std::string(name), input);
    }
}

}  // namespace
}  // namespace kvx::fuzz

int main(int argc, char** argv) {
    // Any argument count other than one corpus directory prints the usage and exits with 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }
    kvx::fuzz::CorpusWriter out{std::filesystem::path(argv[1])};
    kvx::fuzz::WriteFrameSeeds(out);
    kvx::fuzz::WriteResponseSeeds(out);
    kvx::fuzz::WriteReadSeeds(out);
    kvx::fuzz::WritePackedSeeds(out);
    // The total includes the files counted through Count as well as those written by Write.
    std::printf("%d seed files written under %s\n", out.written(), argv[1]);
    return 0;
}
