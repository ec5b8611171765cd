/*
 * Splits a recorded run's wire frames into transactions, each a master request with the device
 * frames that follow it, and gives each the time the line itself needs for it. BudgetOf then sums
 * those transactions and separates the engine's fixed waits from whatever is left. BudgetOf only
 * adds up what TransactionsOf produced, so TransactionsOf runs first.
 */
#include "bench/line_budget.h"

#include <optional>

#include "tests/comm/gateway_world.h"

namespace kvx::bench {
namespace {

// The engine's fixed waits: the modem keying inside each write and the
// delay after each command.
constexpr double kKeyingMs = 2.0;
constexpr double kPostCommandDelayMs = 100.0;

}  // namespace

std::vector<Transaction> TransactionsOf(const std::vector<test::WireFrame>& frames,
                                        std::uint64_t endMs, std::uint32_t turnaroundMs) {
    std::vector<Transaction> transactions;
    for (const test::WireFrame& frame : frames) {
        if (frame.fromMaster) {
            const std::optional<std::uint8_t> command = test::CommandOf(frame);
            if (!transactions.empty()) {
                // A transaction's elapsed time runs until the next master request starts, so its
                // reply, the turnaround and any waits all land in it.
                transactions.back().elapsedMs = frame.atMs - transactions.back().startMs;
            }
            // A request whose command cannot be read counts as command 0.
            transactions.push_back({command.value_or(0), frame.atMs, 0, frame.bytes.size(), 0, 0});
        } else if (!transactions.empty()) {
            transactions.back().replyChars += frame.bytes.size();
        }
    }
    if (!transactions.empty()) {
        transactions.back().elapsedMs = endMs - transactions.back().startMs;
    }
    for (Transaction& t : transactions) {
        // Worked number: 20 request characters and 15 reply characters make 35 × 9.17 ≈ 320.8 ms,
        // plus the turnaround and the 73 ms grant.
        t.boundMs = static_cast<double>(t.requestChars + t.replyChars) * kCharacterMs +
                    turnaroundMs + kLinkGrantMs;
    }
    return transactions;
}

LineBudget BudgetOf(const std::vector<Transaction>& transactions) {
    LineBudget budget;
    budget.transactions = transactions.size();
    for (const Transaction& t : transactions) {
        budget.elapsedMs += t.elapsedMs;
        budget.boundMs += t.boundMs;
    }
    const auto n = static_cast<double>(transactions.size());
    budget.keyingMs = kKeyingMs * n;
    // Only the part of the 100 ms post-command delay beyond the 73 ms grant counts as extra, which
    // is 27 ms a transaction.
    budget.delayOverGrantMs = (kPostCommandDelayMs - kLinkGrantMs) * n;
    // The remainder is the elapsed time that neither the bound nor the two fixed costs explain.
    budget.otherMs = static_cast<double>(budget.elapsedMs) - budget.boundMs - budget.keyingMs -
                     budget.delayOverGrantMs;
    return budget;
}

}  // namespace kvx::bench
