// The worker's parameter operations and the pages' use of the stored values
// on two real threads: the block mutex keeps the bindings and the blocks
// consistent (run under ThreadSanitizer in CI).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "model/device_actions.h"
#include "model/param_controls.h"
#include "model/param_read_write.h"
#include "tests/model/model_fixture.h"

namespace kvx::test {
namespace {

constexpr std::size_t kRowDamping = 22;
constexpr int kCycles = 4;

using ParamBlockThreads = ModelFixture;

TEST_F(ParamBlockThreads, PagesShowStoredValuesWhileTheWorkerReadsAndWrites) {
    Connect();
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::thread worker([&] {
        for (int cycle = 0; cycle < kCycles; ++cycle) {
            for (std::size_t row = 0; row < ParamRows().size(); ++row) {
                if (!ReadParameter(context, row, true, cycle % 2 == 1)) {
                    ++failures;
                }
            }
            window.TypeText(PageId::Configuration, static_cast<int>(ParamTable[kRowDamping].ctrlId),
                            cycle % 2 == 0 ? "1.5" : "2.5");
            if (!WriteParameter(context, kRowDamping, false, false)) {
                ++failures;
            }
        }
        done = true;
    });
    int showings = 0;
    // At least one round even when the worker's reads all come from the store
    // and it is done before this thread gets going.
    do {
        for (const std::int32_t group :
             {kGroupDeviceInfo, kGroupPvConfig, kGroupGatewaySettings, kGroupDeviceVariable0}) {
            ShowGroupFromBlocks(context, group);
        }
        InitControls(context);
        EXPECT_GE(DefaultUnitOf(context, 0), 0);
        ++showings;
    } while (!done);
    worker.join();
    EXPECT_EQ(failures, 0);
    EXPECT_GT(showings, 0);
    EXPECT_EQ(gateway().state().config.damping, 2.5f);
    EXPECT_EQ(blocks.hart.readFloat(hart_offset::kPvDamping), 2.5f);
}

}  // namespace
}  // namespace kvx::test
