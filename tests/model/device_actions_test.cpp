// The single device commands of the pages against the simulated gateway.
#include "model/device_actions.h"
#include "model/exchange.h"

#include <gtest/gtest.h>

#include <vector>

#include "sim/gateway_params.h"
#include "tests/model/model_fixture.h"

namespace kvx::test {
namespace {

class DeviceActions : public ModelFixture, public ::testing::WithParamInterface<std::uint8_t> {};

TEST_P(DeviceActions, FactoryFunctionsGoBehindTheGuardBytes) {
    Connect(7, GetParam());
    const std::uint8_t number = GetParam() >= 2 ? 192 : 131;
    sim::DeviceState& state = gateway().state();
    state.config.damping = 7.0f;
    EXPECT_EQ(RunDeviceCommand(context, FACTORY_SAVE_SETTINGS), STATUS_SUCCESS);
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0].number, number);
    EXPECT_EQ(Sent()[0].data, (std::vector<std::uint8_t>{0x5A, 0xA5, 0x3C, 0xC3, 3}));
    EXPECT_EQ(state.factory.damping, 7.0f);

    state.config.damping = 1.0f;
    EXPECT_EQ(RunDeviceCommand(context, FACTORY_RESTORE_SETTINGS), STATUS_SUCCESS);
    EXPECT_EQ(state.config.damping, 7.0f);
    EXPECT_EQ(RunDeviceCommand(context, FACTORY_RESTORE_DEFAULTS), STATUS_SUCCESS);
    EXPECT_EQ(state.config.damping, 0.5f);
    EXPECT_EQ(Sent().back().data.back(), 2);
}

TEST_P(DeviceActions, InvalidFactoryCodesSendNothing) {
    Connect(7, GetParam());
    for (const std::int32_t code : {0, 4, -1, 256 + 1}) {
        EXPECT_EQ(RunDeviceCommand(context, code), kInvalidFactoryFunction) << code;
    }
    EXPECT_TRUE(Sent().empty());
}

TEST_P(DeviceActions, ParameterTwentyEightIsWrittenByIndex) {
    Connect(7, GetParam());
    EXPECT_EQ(WriteEnumParam28(context, 2), STATUS_SUCCESS);
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0].number, GetParam() >= 2 ? 191 : 130);
    EXPECT_EQ(Sent()[0].data, (std::vector<std::uint8_t>{28, 2}));
    EXPECT_EQ(gateway().state().config.settings.raw(sim::param::kCalibrationState), 2u);
    EXPECT_EQ(WriteEnumParam28(context, 0), STATUS_SUCCESS);
    EXPECT_EQ(gateway().state().config.settings.raw(sim::param::kCalibrationState), 0u);
}

INSTANTIATE_TEST_SUITE_P(BothNumberings, DeviceActions, ::testing::Values(1, 2));

TEST_F(DeviceActions, LoopCurrentIsFixedAndLeft) {
    Connect();
    EXPECT_EQ(SetLoopCurrent(context, 12.5f), STATUS_SUCCESS);
    EXPECT_EQ(gateway().state().analog.fixedMa, 12.5f);
    EXPECT_EQ(SetLoopCurrent(context, 0.0f), STATUS_SUCCESS);
    EXPECT_EQ(gateway().state().analog.fixedMa, 0.0f);
    ASSERT_EQ(Sent().size(), 2u);
    EXPECT_EQ(Sent()[0].number, 40);
    EXPECT_EQ(Sent()[0].data, (std::vector<std::uint8_t>{0x41, 0x48, 0x00, 0x00}));
    EXPECT_EQ(Sent()[1].data, (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

TEST_F(DeviceActions, StatusOfTheDeviceIsPassedThrough) {
    Connect();
    gateway().state().writeProtect = true;
    EXPECT_NE(RunDeviceCommand(context, FACTORY_SAVE_SETTINGS), STATUS_SUCCESS);
    // Silence is asked again; silence to every attempt is the outcome.
    gateway().state().writeProtect = false;
    gateway().faults().inject(sim::Fault::Silence, 1);
    EXPECT_EQ(SetLoopCurrent(context, 4.0f), STATUS_SUCCESS);
    gateway().faults().inject(sim::Fault::Silence, kExchangeAttempts);
    EXPECT_EQ(SetLoopCurrent(context, 5.0f), STATUS_NO_REPLY);
    // The answers were lost, not the request: the device may hold 5 mA, and
    // the session goes on offering to leave it.
    EXPECT_EQ(context.shared.sessionFixedCurrent.load(), 5.0f);
    // Leaving counts only when the device confirms it.
    gateway().faults().inject(sim::Fault::Silence, kExchangeAttempts);
    EXPECT_EQ(SetLoopCurrent(context, kLeaveFixedCurrent), STATUS_NO_REPLY);
    EXPECT_EQ(context.shared.sessionFixedCurrent.load(), 5.0f);
}

// Busy means the device did not act: every procedure step asks again. A
// trim corrects the output by its reading, so after silence it is not sent
// twice; a loop test or a zero may be.
TEST_F(DeviceActions, ProcedureStepsAreRetriedByTheOutcomeRule) {
    Connect();
    gateway().faults().inject(sim::Fault::Busy, 2);
    EXPECT_EQ(SetLoopCurrent(context, 12.0f), STATUS_SUCCESS);
    gateway().faults().inject(sim::Fault::Busy, 1);
    EXPECT_EQ(SetPvZero(context), STATUS_SUCCESS);
    EXPECT_EQ(Sent().size(), 3u + 2u);
    gateway().faults().inject(sim::Fault::Busy, kExchangeAttempts);
    EXPECT_EQ(SetPvZero(context), STATUS_DEVICE_BUSY);
}

TEST_F(DeviceActions, DefaultUnitComesFromTheGatewayBlock) {
    blocks.gateway.writeUnsigned(gateway_offset::DefaultUnit(2), 1, 33);
    blocks.gateway.writeUnsigned(gateway_offset::DefaultUnit(5), 1, 12);
    EXPECT_EQ(DefaultUnitOf(context, 2), 33);
    EXPECT_EQ(DefaultUnitOf(context, 5), 12);
    EXPECT_EQ(DefaultUnitOf(context, 6), -1);
    EXPECT_EQ(DefaultUnitOf(context, -1), -1);
}

}  // namespace
}  // namespace kvx::test
