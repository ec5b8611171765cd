// Figures of the HART line and of the processor: the start-up read and the
// poll cycle of the communication worker, the writes and the Modbus
// procedures in virtual time against the line's own bound, then what they
// cost in real time (Google Benchmark).
//
//   kvx_bench            the figures, then the benchmarks
//   kvx_bench --short    the figures, then a few iterations of each (for CI)
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/line_budget.h"
#include "comm/comm_worker.h"
#include "comm/download_thread.h"
#include "model/byte_order_finder.h"
#include "model/param_keys.h"
#include "model/per_device_values.h"
#include "model/register_explorer.h"
#include "model/settings_finder.h"
#include "model/write_plan.h"
#include "sim/gateway_params.h"
#include "sim/instrument.h"
#include "tests/comm/gateway_world.h"

namespace kvx::bench {
namespace {

constexpr std::uint8_t kPollAddress = 3;
constexpr std::uint64_t kSteadyPollMs = 60'000;

// A gateway at address 3 (or another), identified, the worker ready for its
// start-up.
struct ConnectedGateway {
    explicit ConnectedGateway(std::uint32_t validVariables,
                              std::uint8_t pollAddress = kPollAddress) {
        world.AddGateway(pollAddress, 2, validVariables);
        world.Identify(pollAddress);
        world.ClearRecords();
    }

    test::GatewayWorld world;
    CommWorker worker{world.context, world.link, test::ShortSleep};
};

struct Run {
    std::vector<Transaction> transactions;
    std::uint64_t elapsedMs = 0;
};

// Runs `step` and returns what went over the wire meanwhile.
template <typename Step>
Run Record(test::GatewayWorld& world, Step step) {
    world.ClearRecords();
    const std::uint64_t start = world.link.tickMs();
    step();
    const std::uint64_t end = world.link.tickMs();
    return {TransactionsOf(world.link.frames(), end, sim::Loop::kDefaultTurnaroundMs), end - start};
}

std::string CommandList(const std::vector<Transaction>& transactions) {
    std::string list;
    for (const Transaction& t : transactions) {
        list += (list.empty() ? "" : " ") + std::to_string(t.command);
    }
    return list;
}

// Requests sent twice with the same command and data: the store held the
// answer already.
std::size_t RepeatedRequests(const test::GatewayWorld& world) {
    std::map<std::vector<std::uint8_t>, int> seen;
    std::size_t repeats = 0;
    for (const test::WireFrame& frame : world.link.sentFrames()) {
        if (++seen[frame.bytes] > 1) {
            ++repeats;
        }
    }
    return repeats;
}

void PrintBudget(const char* title, const Run& run) {
    const LineBudget b = BudgetOf(run.transactions);
    std::printf("%s\n", title);
    std::printf("  transactions       %zu\n", b.transactions);
    std::printf("  commands           %s\n", CommandList(run.transactions).c_str());
    std::printf("  virtual time       %llu ms\n", static_cast<unsigned long long>(run.elapsedMs));
    std::printf("  line bound         %.0f ms\n", b.boundMs);
    std::printf("  ratio              %.3f (target 1.15 at most)\n", b.ratio());
    std::printf(
        "  over the bound     %.0f ms = modem keying %.0f + post-command delay beyond "
        "the link grant %.0f + reply awaited in 10 ms steps %.0f\n",
        static_cast<double>(b.elapsedMs) - b.boundMs, b.keyingMs, b.delayOverGrantMs, b.otherMs);
    std::printf("  per transaction    cmd  req  reply  elapsed  bound\n");
    for (const Transaction& t : run.transactions) {
        std::printf("                     %3u  %3zu  %5zu  %7llu  %5.0f\n", t.command,
                    t.requestChars, t.replyChars, static_cast<unsigned long long>(t.elapsedMs),
                    t.boundMs);
    }
}

// False when the start-up did not read everything.
bool PrintStartUp(std::uint32_t validVariables) {
    ConnectedGateway gateway(validVariables);
    const Run run = Record(gateway.world, [&] { gateway.worker.StartUp(); });
    const std::string title = "Start-up read, " + std::to_string(validVariables) +
                              " valid device variable" + (validVariables == 1 ? "" : "s");
    PrintBudget(title.c_str(), run);
    std::printf("  repeated requests  %zu (the freshness rule should have saved them)\n\n",
                RepeatedRequests(gateway.world));
    return gateway.world.blocks.hart.readUnsigned(hart_offset::kBlockComplete, 1) == 1 &&
           gateway.world.link.errors().empty();
}

void PrintPoll() {
    ConnectedGateway gateway(6);
    gateway.worker.StartUp();
    const Run first = Record(gateway.world, [&] { gateway.worker.RunCycle(); });
    PrintBudget("First poll cycle after the start-up", first);

    // The steady state: the freshness rule (500 ms for process values)
    // decides which of commands 2 and 3 a cycle sends.
    std::map<std::size_t, std::size_t> cyclesBySize;
    std::map<unsigned, std::size_t> byCommand;
    std::size_t cycles = 0;
    std::size_t transactions = 0;
    const std::uint64_t start = gateway.world.link.tickMs();
    while (gateway.world.link.tickMs() - start < kSteadyPollMs) {
        const Run cycle = Record(gateway.world, [&] { gateway.worker.RunCycle(); });
        ++cycles;
        ++cyclesBySize[cycle.transactions.size()];
        transactions += cycle.transactions.size();
        for (const Transaction& t : cycle.transactions) {
            ++byCommand[t.command];
        }
    }
    const double seconds = static_cast<double>(gateway.world.link.tickMs() - start) / 1000.0;
    std::printf("\nSteady polling, %.0f s of virtual time\n", seconds);
    std::printf("  cycles             %zu (%.1f ms each on average)\n", cycles,
                seconds * 1000.0 / static_cast<double>(cycles));
    for (const auto& [size, count] : cyclesBySize) {
        std::printf("    with %zu transaction%s  %zu\n", size, size == 1 ? " " : "s", count);
    }
    std::printf("  transactions       %zu (%.2f a second, %.0f ms each)\n", transactions,
                static_cast<double>(transactions) / seconds,
                seconds * 1000.0 / static_cast<double>(transactions));
    for (const auto& [command, count] : byCommand) {
        std::printf("    command %-3u      %zu (every %.0f ms)\n", command, count,
                    seconds * 1000.0 / static_cast<double>(count));
    }
    std::printf("\n");
}

// Write commands sent more than once with the same payload.
std::size_t RepeatedWrites(const Run& run) {
    std::map<unsigned, std::size_t> byCommand;
    for (const Transaction& t : run.transactions) {
        ++byCommand[t.command];
    }
    std::size_t repeats = 0;
    for (const auto& [command, count] : byCommand) {
        // The gateway's indexed writes (191) carry one parameter each; the
        // identification (0) and the reads are no writes.
        const bool sharedWrite = command == 17 || command == 18 || command == 19 || command == 34 ||
                                 command == 35 || command == 44 || command == 51;
        if (sharedWrite && count > 1) {
            repeats += count - 1;
        }
    }
    return repeats;
}

// The batch download of a complete read back into the same gateway: every
// writable parameter through one write plan, then read back.
bool PrintBatchDownload() {
    ConnectedGateway gateway(6);
    gateway.worker.StartUp();
    gateway.world.shared.MarkWorkerStarting();
    WritePlanResult result;
    const Run run = Record(gateway.world, [&] {
        result = DownloadThread(gateway.world.context, DownloadOptions{false});
    });
    PrintBudget("Batch download, 6 valid device variables, each value read back", run);
    std::printf("  write commands sent again  %zu\n", RepeatedWrites(run));
    std::printf("  parameters confirmed       %zu of %zu\n\n",
                result.Count(WriteVerdict::Confirmed), result.parameters.size());
    return result.AllConfirmed();
}

// 下载到当前设备…: a file with a tag of this gateway's own written into the
// connected gateway through one write plan, each value read back; nothing
// is read again afterwards. The path it replaces adds a search of sixteen
// addresses, the batch download above and a second start-up read.
bool PrintDownloadToConnected() {
    ConnectedGateway gateway(6);
    gateway.worker.StartUp();
    StorageBlocks file = gateway.world.blocks;
    const TypedValue tag{*RowOfKey("tag"), "PT-102"};
    if (StoreTypedValues(std::span(&tag, 1), file, gateway.world.codec)) {
        return false;
    }
    DownloadRun downloadRun;
    WritePlanResult result;
    const Run run = Record(gateway.world, [&] {
        result = DownloadToConnected(gateway.world.context, file, downloadRun);
    });
    PrintBudget(
        "Download into the connected gateway, 6 valid device variables, each value read back", run);
    std::printf("  write commands sent again  %zu\n", RepeatedWrites(run));
    std::printf("  parameters confirmed       %zu of %zu\n\n",
                result.Count(WriteVerdict::Confirmed), result.parameters.size());
    return result.AllConfirmed();
}

// kvxctl set tag=X once the device is read: the identity checked, one
// write, the identity again and one read-back.
bool PrintSetTag() {
    ConnectedGateway gateway(6);
    gateway.worker.StartUp();
    WritePlanResult result;
    const Run run = Record(gateway.world, [&] {
        WritePlan plan(gateway.world.context);
        plan.Add(*RowOfKey("tag"), "PT-102");
        result = plan.Execute();
    });
    PrintBudget("Set one parameter (the tag)", run);
    std::printf("\n");
    return result.AllConfirmed();
}

// A Modbus procedure's run in one line each: transactions by command, virtual
// time against the line's bound, and per unit of work (a register, a try).
void PrintProcedure(const char* title, const Run& run, std::size_t units, const char* unit) {
    const LineBudget b = BudgetOf(run.transactions);
    std::map<unsigned, std::size_t> byCommand;
    for (const Transaction& t : run.transactions) {
        ++byCommand[t.command];
    }
    std::string commands;
    for (const auto& [command, count] : byCommand) {
        commands += (commands.empty() ? "" : ", ") + std::to_string(count) + " x " +
                    std::to_string(command);
    }
    const auto perUnit = [units](double value) {
        return units == 0 ? 0.0 : value / static_cast<double>(units);
    };
    std::printf("%s\n", title);
    std::printf("  transactions       %zu (%s)\n", b.transactions, commands.c_str());
    std::printf("  virtual time       %llu ms, line bound %.0f ms, ratio %.3f\n",
                static_cast<unsigned long long>(run.elapsedMs), b.boundMs, b.ratio());
    std::printf("  per %-14s %.1f transactions, %.0f ms (bound %.0f ms)\n\n", unit,
                perUnit(static_cast<double>(b.transactions)),
                perUnit(static_cast<double>(run.elapsedMs)), perUnit(b.boundMs));
}

// The register explorer over the instrument's built-in map: a stretch of
// pairs, a stretch with a gap (its pair read again register by register) and
// 32 coils, which one test reads.
bool PrintExplorer() {
    struct Stretch {
        const char* title;
        ModbusReadTable table;
        std::uint16_t first;
        std::uint32_t count;
    };
    constexpr Stretch kStretches[] = {
        {"Register explorer, holding registers 0 to 11 (six pairs)",
         ModbusReadTable::HoldingRegisters, 0, 12},
        {"Register explorer, holding registers 20 to 31 (gaps at 24 to 29 and 31)",
         ModbusReadTable::HoldingRegisters, 20, 12},
        {"Register explorer, coils 0 to 31", ModbusReadTable::Coils, 0, 32},
    };
    bool complete = true;
    for (const Stretch& stretch : kStretches) {
        ConnectedGateway gateway(6);
        ExploreEnd end = ExploreEnd::Stopped;
        const Run run = Record(gateway.world, [&] {
            end = ExploreAddresses(gateway.world.context, stretch.table, stretch.first,
                                   stretch.count, [](const AddressReading&) { return true; });
        });
        PrintProcedure(stretch.title, run, stretch.count, "address");
        complete = complete && end == ExploreEnd::Complete;
    }
    return complete;
}

// The byte-order finder on device variable 0 as kvxctl modbus order --apply
// runs it: read with function 3, the source, the pair through the tests, the
// variable over HART, a format written and the variable again; read with
// function 4, the source and the gateway's own trial of the four formats with
// the loop current held, then the format and the current put back.
bool PrintByteOrderFinder() {
    bool complete = true;
    {
        ConnectedGateway gateway(6);
        ParamContext& context = gateway.world.context;
        bool found = false;
        const Run run = Record(gateway.world, [&] {
            const std::optional<VariableSource> source = ReadVariableSource(context, 0);
            found = source && ReadRegisterPair(context, source->address).pair &&
                    ReadVariableOverHart(context, 0).read() &&
                    WriteFloatFormat(context, 3, false).AllConfirmed() &&
                    ReadVariableOverHart(context, 0).read();
        });
        PrintProcedure("Byte-order finder, function 3 (holding registers), the order applied", run,
                       1, "variable");
        complete = complete && found;
    }
    {
        // At address 0: a gateway in multidrop cannot hold its loop current.
        ConnectedGateway gateway(6, 0);
        ParamContext& context = gateway.world.context;
        gateway.world.loop.device(0).state().config.settings.setRaw(sim::param::kVariableFunction,
                                                                    kInputRegisterFunction);
        FormatTrial trial;
        bool read = false;
        const Run run = Record(gateway.world, [&] {
            const std::optional<VariableSource> source = ReadVariableSource(context, 0);
            read = source.has_value();
            if (read) {
                trial = TryFloatFormats(context, *source);
            }
        });
        PrintProcedure(
            "Byte-order finder, function 4 (input registers), four formats tried on the gateway",
            run, kFloatOrderCount, "format");
        complete = complete && read && trial.end == TrialEnd::Completed && trial.formatRestored &&
                   trial.currentReleased;
    }
    return complete;
}

// The settings finder with no instrument on the line: every candidate
// tried, one write of the settings that differ and one test read each, then
// the gateway's own settings put back.
bool PrintSettingsFinder(std::uint32_t lastAddress) {
    ConnectedGateway gateway(6);
    ParamContext& context = gateway.world.context;
    gateway.world.loop.device(0).state().modbus.slaveOnline = false;
    const std::atomic<std::uint32_t> stop{0};
    SettingsFinder finder(context, stop);
    const bool originalRead = finder.ReadOriginal();
    FinderRequest request;
    request.lastAddress = lastAddress;
    request.parities = {0, 1, 2};
    FinderResult result;
    const Run search =
        Record(gateway.world, [&] { result = originalRead ? finder.Search(request) : result; });
    const std::string title = "Settings finder, slave addresses 1 to " +
                              std::to_string(lastAddress) + " with three parities, nothing answers";
    PrintProcedure(title.c_str(), search, result.tries, "setting tried");
    WritePlanResult restored;
    const Run restore = Record(gateway.world, [&] { restored = finder.Restore(); });
    PrintProcedure("Settings finder, the gateway's own settings put back", restore, 1, "restore");
    return result.end == FinderEnd::NotFound && result.tries == lastAddress * 3 &&
           restored.AllConfirmed();
}

// Real time the processor spends on a whole start-up read.
void StartUpRead(benchmark::State& state) {
    const auto validVariables = static_cast<std::uint32_t>(state.range(0));
    std::uint64_t virtualMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ConnectedGateway gateway(validVariables);
        const std::uint64_t start = gateway.world.link.tickMs();
        state.ResumeTiming();
        gateway.worker.StartUp();
        virtualMs = gateway.world.link.tickMs() - start;
    }
    state.counters["virtual_ms"] = static_cast<double>(virtualMs);
}

// Real time the processor spends on one poll cycle.
void PollCycle(benchmark::State& state) {
    ConnectedGateway gateway(6);
    gateway.worker.StartUp();
    const std::uint64_t start = gateway.world.link.tickMs();
    for (auto _ : state) {
        gateway.worker.RunCycle();
        gateway.world.ClearRecords();
    }
    state.counters["virtual_ms_per_cycle"] =
        static_cast<double>(gateway.world.link.tickMs() - start) /
        static_cast<double>(state.iterations());
}

void RegisterBenchmarks(bool shortRun) {
    auto* startUp = benchmark::RegisterBenchmark("StartUpRead/valid_variables", StartUpRead)
                        ->Arg(1)
                        ->Arg(6)
                        ->Unit(benchmark::kMillisecond);
    auto* poll =
        benchmark::RegisterBenchmark("PollCycle", PollCycle)->Unit(benchmark::kMicrosecond);
    if (shortRun) {
        startUp->Iterations(2);
        poll->Iterations(100);
    }
}

}  // namespace
}  // namespace kvx::bench

int main(int argc, char** argv) {
    bool shortRun = false;
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--short") == 0) {
            shortRun = true;
        } else {
            arguments.push_back(argv[i]);
        }
    }
    const bool oneRead = kvx::bench::PrintStartUp(1);
    const bool sixRead = kvx::bench::PrintStartUp(6);
    kvx::bench::PrintPoll();
    const bool downloaded = kvx::bench::PrintBatchDownload();
    const bool tagSet = kvx::bench::PrintSetTag();
    const bool connectedDownload = kvx::bench::PrintDownloadToConnected();
    const bool explored = kvx::bench::PrintExplorer();
    const bool ordersFound = kvx::bench::PrintByteOrderFinder();
    const bool settingsSearched = kvx::bench::PrintSettingsFinder(4);
    std::fflush(stdout);

    kvx::bench::RegisterBenchmarks(shortRun);
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The figures are worth nothing unless the simulated reads went through.
    return oneRead && sixRead && downloaded && tagSet && connectedDownload && explored &&
                   ordersFound && settingsSearched
               ? 0
               : 1;
}
