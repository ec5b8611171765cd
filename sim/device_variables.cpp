#include "sim/device_variables.h"

namespace kvx::sim {

namespace {

// clang-format off
constexpr DeviceVariableProfile kProfiles[kDeviceVariableCount] = {
    // class unit upper  lower  span  reg
    {65,    12,  100.f, 0.f,   1.f,  0},   // pressure, kPa: the PV
    {111,   57,  125.f, -25.f, 1.f,  2},   // valve position, %: the actuator
    {64,    32,  200.f, -50.f, 1.f,  4},   // temperature, °C
    {66,    19,  50.f,  0.f,   0.5f, 6},   // volume flow, m3/h
    {83,    58,  30.f,  0.f,   0.1f, 8},   // supply voltage, V
    {84,    39,  25.f,  0.f,   0.1f, 10},  // current, mA
};
// clang-format on

}  // namespace

const DeviceVariableProfile& deviceVariableProfile(int n) {
    return kProfiles[n >= 0 && n < kDeviceVariableCount ? n : 0];
}

}  // namespace kvx::sim
