// The single device commands of the pages against the simulated gateway.
#include "model/device_actions.h"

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
    gateway().faults().inject(sim::Fault::Silence, 1);
    EXPECT_EQ(SetLoopCurrent(context, 4.0f), STATUS_NO_REPLY);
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
