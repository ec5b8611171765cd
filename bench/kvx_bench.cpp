// Figures of the HART line and of the processor: the start-up read and the
// poll cycle of the communication worker in virtual time against the line's
// own bound, then what they cost in real time (Google Benchmark).
//
//   kvx_bench            the figures, then the benchmarks
//   kvx_bench --short    the figures, then a few iterations of each (for CI)
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/line_budget.h"
#include "comm/comm_worker.h"
#include "comm/download_thread.h"
#include "model/param_keys.h"
#include "model/per_device_values.h"
#include "model/write_plan.h"
#include "tests/comm/gateway_world.h"

namespace kvx::bench {
namespace {

constexpr std::uint8_t kPollAddress = 3;
constexpr std::uint64_t kSteadyPollMs = 60'000;

// A gateway at address 3, identified, the worker ready for its start-up.
struct ConnectedGateway {
    explicit ConnectedGateway(std::uint32_t validVariables) {
        world.AddGateway(kPollAddress, 2, validVariables);
        world.Identify(kPollAddress);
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
    return oneRead && sixRead && downloaded && tagSet && connectedDownload ? 0 : 1;
}
