// download: the batch download of a saved file into one gateway or each of
// several on a loop, all or only what differs, each value read back.
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_output.h"
#include "cli/cli_world.h"
#include "cli/commands.h"
#include "cli/device_session.h"
#include "cli/exit_status.h"
#include "cli/key_arguments.h"
#include "comm/download_thread.h"
#include "model/param_compare.h"
#include "model/param_list.h"
#include "model/storage_blocks.h"
#include "model/write_plan.h"

namespace kvx::cli {
namespace {

// The poll address's row of the parameter table.
constexpr std::size_t kPollAddressRow = 0;

// The parameters a download writes that differ between the file and the
// device.
std::vector<ParamComparison> WritableDifferences(const std::vector<ParamEntry>& file,
                                                 const std::vector<ParamEntry>& device) {
    std::vector<ParamComparison> differences = CompareParameters(file, device);
    std::erase_if(differences, [](const ParamComparison& comparison) {
        return !comparison.differs || !comparison.writable;
    });
    return differences;
}

// Reads the device back and names each parameter that differs from the file
// on standard error; true when none does.
bool Verify(CliWorld& world, const std::vector<ParamEntry>& file, std::int32_t address) {
    if (!world.Connect(address) || !world.BlocksComplete()) {
        std::cerr << "kvxctl download: the read-back did not bring every parameter\n";
        return false;
    }
    const std::vector<ParamComparison> differences =
        WritableDifferences(file, ListParameters(world.params().blocks, world.params().codec));
    for (const ParamComparison& difference : differences) {
        std::cerr << difference.key << "（" << difference.label << "）：文件 " << difference.left
                  << "，设备 " << difference.right << '\n';
    }
    if (!differences.empty()) {
        std::cerr << "kvxctl download: " << differences.size()
                  << " parameter(s) differ from the file\n";
    }
    return differences.empty();
}

// The configuration file as it goes into the gateways.
struct DownloadFile {
    StorageBlocks blocks;
    std::vector<ParamEntry> entries;
};

// The poll address the device answers at after the plan: the file's when
// the plan moved it there.
std::int32_t AddressAfter(const WritePlanResult& result, const DownloadFile& file,
                          std::int32_t address) {
    for (const WrittenParameter& parameter : result.parameters) {
        if (parameter.row == kPollAddressRow && parameter.verdict == WriteVerdict::Confirmed) {
            return static_cast<std::int32_t>(
                file.blocks.hart.readUnsigned(hart_offset::kPollAddress, 1));
        }
    }
    return address;
}

// The batch download of the file into the gateway at `address` on the open
// port through one write plan (each value read back), then with --verify a
// whole read compared with the file.
int DownloadInto(DeviceSession& session, const Options& options, const DownloadFile& file,
                 std::int32_t address) {
    CliWorld& world = session.world;
    ParamContext& params = world.params();
    {
        std::lock_guard lock(params.blockMutex);
        params.blocks = file.blocks;
    }
    // --changed-only reads what the device holds first.
    const Reach reach = options.changedOnly ? Reach::Read : Reach::Identified;
    if (const int status = session.ReachDevice(address, reach); status != kDone) {
        return status;
    }
    const bool movePollAddress = options.setAddress.has_value();
    WritePlanResult result;
    std::string summary;
    const std::uint64_t before = params.shared.commCount.load();
    if (options.changedOnly) {
        // Then only the parameters that differ are written.
        if (!world.BlocksComplete()) {
            std::cerr << "kvxctl download: the first read did not bring every parameter\n";
            return kIncomplete;
        }
        const std::vector<std::size_t> rows = RowsToDownload(
            CompareParameters(file.entries, ListParameters(params.blocks, params.codec)));
        result = DownloadDifferences(params, file.blocks, rows);
        summary = std::to_string(rows.size()) + " parameter(s) differed, ";
    } else {
        result = world.Download(movePollAddress);
    }
    // --quiet leaves only what went wrong.
    if (!options.quiet || !result.AllConfirmed()) {
        std::cerr << "kvxctl download: " << summary << WriteSummary(result, Language::English)
                  << ", " << params.shared.commCount.load() - before
                  << " transaction(s) with the read-back\n";
    }
    if (options.json) {
        PrintWriteResultJson(std::cout, result, address);
    }
    ReportUnconfirmed(result, options.quiet);
    if (!result.AllConfirmed()) {
        return kIncomplete;
    }
    if (options.verify && !Verify(world, file.entries, AddressAfter(result, file, address))) {
        return kIncomplete;
    }
    if (options.verify && !options.quiet) {
        std::cerr << "kvxctl download: verified, the device holds the file's values\n";
    }
    return kDone;
}

}  // namespace

int Download(const Options& options) {
    if (options.arguments.size() != 1) {
        std::cerr << "kvxctl download: one configuration file, please\n";
        return kUsage;
    }
    const std::vector<std::int32_t> addresses =
        options.addresses.empty() ? std::vector<std::int32_t>{options.address} : options.addresses;
    if (addresses.size() > 1 && options.setAddress) {
        std::cerr << "kvxctl download: --set-address moves one gateway; gateways sharing a loop "
                     "keep their own poll addresses\n";
        return kUsage;
    }
    const std::optional<std::vector<Assignment>> assignments =
        ParseAssignments(options.assignments, "download --set");
    if (!assignments) {
        return kUsage;
    }
    if (std::any_of(assignments->begin(), assignments->end(), [](const Assignment& assignment) {
            return assignment.row == kPollAddressRow;
        })) {
        std::cerr << "kvxctl download: the poll address moves with --set-address N\n";
        return kUsage;
    }
    DeviceSession session(options);
    CliWorld& world = session.world;
    ParamContext& params = world.params();
    if (!world.ReadConfigFile(options.arguments.front())) {
        return kIncomplete;
    }
    StorageBlocks fileBlocks = params.blocks;
    if (!StoreAssignments(*assignments, fileBlocks, params.codec, "download")) {
        return kUsage;
    }
    if (const int status = session.Open(options, Reach::Port); status != kDone) {
        return status;
    }
    int worst = kDone;
    for (const std::int32_t address : addresses) {
        if (Interrupted()) {
            break;
        }
        DownloadFile file{fileBlocks, {}};
        // A gateway keeps its poll address unless --set-address asks for the
        // file's or a given one: the file's may be another gateway's.
        const std::int32_t target = options.setAddress.value_or(address);
        if (!options.setAddress || *options.setAddress != kAddressFromFile) {
            file.blocks.hart.writeUnsigned(hart_offset::kPollAddress, 1,
                                           static_cast<std::uint64_t>(target));
        }
        file.entries = ListParameters(file.blocks, params.codec);
        if (addresses.size() > 1 && !options.quiet) {
            std::cerr << "kvxctl download: poll address " << address << '\n';
        }
        worst = std::max(worst, DownloadInto(session, options, file, address));
    }
    return worst;
}

}  // namespace kvx::cli
