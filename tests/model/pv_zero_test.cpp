// The PV zero below both front ends: each outcome recorded for the report.
#include "model/pv_zero.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/exchange.h"
#include "sim/device.h"
#include "tests/model/model_fixture.h"

namespace kvx::test {
namespace {

// Each case is one outcome: `name` becomes the test's suffix through the lambda given to
// INSTANTIATE_TEST_SUITE_P, `status` is what ZeroPv must return, and `outcome` is the text the
// procedure record must hold.
struct ZeroCase {
    const char* name;
    CommStatus status;
    std::string outcome;
};

class PvZero : public ModelFixture, public ::testing::WithParamInterface<ZeroCase> {};

TEST_P(PvZero, EveryOutcomeIsRecordedAsTheWindowShowsIt) {
    Connect();
    const ZeroCase& zero = GetParam();
    // Silence lasts kExchangeAttempts exchanges, so every attempt goes unanswered and ZeroPv
    // reports STATUS_NO_REPLY, which the recorded text shows as code 125.
    if (zero.status == STATUS_NO_REPLY) {
        gateway().faults().inject(sim::Fault::Silence, kExchangeAttempts);
    }
    // Status 7 is produced by setting the simulated gateway's write-protect flag.
    if (zero.status == 7) {
        gateway().state().writeProtect = true;
    }
    EXPECT_EQ(ZeroPv(context), zero.status);
    const std::vector<ProcedureStep> steps = context.record.steps();
    // A zero records exactly one step, with an empty point.
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].procedure, "主变量调零");
    EXPECT_EQ(steps[0].point, "");
    EXPECT_EQ(steps[0].outcome, zero.outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, PvZero,
    ::testing::Values(
        ZeroCase{"done", STATUS_SUCCESS, "完成"},
        ZeroCase{"writeProtected", 7, "主变量调零出错，错误代码：7（设备处于写保护状态）"},
        ZeroCase{"silent", STATUS_NO_REPLY, "主变量调零出错，错误代码：125（从机没有响应！）"}),
    [](const ::testing::TestParamInfo<ZeroCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvx::test
