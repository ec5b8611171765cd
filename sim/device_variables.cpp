#include "sim/device_variables.h"

namespace kvx::sim {

namespace {

// clang-format off
constexpr DeviceVariableProfile kProfiles[kDeviceVariableCount] = {
    // class unit upper  lower  span  reg base   swing period
    {65,    12,  100.f, 0.f,   1.f,  0,  50.f,  30.f, 120},  // pressure, kPa: the PV
    {111,   57,  125.f, -25.f, 1.f,  2,  50.f,  0.f,  0},    // valve position, %: the actuator
    {64,    32,  200.f, -50.f, 1.f,  4,  25.f,  5.f,  300},  // temperature, °C
    {66,    19,  50.f,  0.f,   0.5f, 6,  12.f,  3.f,  90},   // volume flow, m3/h
    {83,    58,  30.f,  0.f,   0.1f, 8,  24.f,  0.2f, 60},   // supply voltage, V
    {84,    39,  25.f,  0.f,   0.1f, 10, 12.f,  4.f,  45},   // current, mA
};
// clang-format on

}  // namespace

const DeviceVariableProfile& deviceVariableProfile(int n) {
    return kProfiles[n >= 0 && n < kDeviceVariableCount ? n : 0];
}

}  // namespace kvx::sim
