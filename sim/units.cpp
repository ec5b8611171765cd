#include "sim/units.h"

namespace kvx::sim {

namespace {

enum class Kind { Pressure, Temperature, VolumeFlow, Length, Mass, Volume, Time };

// value in the base unit of its kind = value × scale + offset
struct UnitRow {
    std::uint8_t code;
    Kind kind;
    double scale;
    double offset;
};

constexpr UnitRow kUnits[] = {
    // pressure, base Pa
    {1, Kind::Pressure, 248.84, 0},       // inH2O (68 °F)
    {2, Kind::Pressure, 3386.39, 0},      // inHg
    {3, Kind::Pressure, 2986.08, 0},      // ftH2O
    {4, Kind::Pressure, 9.7890, 0},       // mmH2O (68 °F)
    {5, Kind::Pressure, 133.322, 0},      // mmHg
    {6, Kind::Pressure, 6894.757, 0},     // psi
    {7, Kind::Pressure, 100000.0, 0},     // bar
    {8, Kind::Pressure, 100.0, 0},        // mbar
    {9, Kind::Pressure, 98.0665, 0},      // g/cm2
    {10, Kind::Pressure, 98066.5, 0},     // kg/cm2
    {11, Kind::Pressure, 1.0, 0},         // Pa
    {12, Kind::Pressure, 1000.0, 0},      // kPa
    {13, Kind::Pressure, 133.322, 0},     // Torr
    {14, Kind::Pressure, 101325.0, 0},    // atm
    {145, Kind::Pressure, 248.84, 0},     // inH2O (60 °F)
    {237, Kind::Pressure, 1000000.0, 0},  // MPa
    {238, Kind::Pressure, 249.089, 0},    // inH2O (4 °C)
    {239, Kind::Pressure, 9.80665, 0},    // mmH2O (4 °C)
    // temperature, base K
    {32, Kind::Temperature, 1.0, 273.15},          // °C
    {33, Kind::Temperature, 5.0 / 9.0, 255.3722},  // °F
    {34, Kind::Temperature, 5.0 / 9.0, 0},         // °R
    {35, Kind::Temperature, 1.0, 0},               // K
    // volume flow, base m3/s
    {15, Kind::VolumeFlow, 0.02831685 / 60, 0},      // ft3/min
    {16, Kind::VolumeFlow, 0.003785412 / 60, 0},     // gal/min
    {17, Kind::VolumeFlow, 0.001 / 60, 0},           // l/min
    {19, Kind::VolumeFlow, 1.0 / 3600, 0},           // m3/h
    {24, Kind::VolumeFlow, 0.001, 0},                // l/s
    {28, Kind::VolumeFlow, 1.0, 0},                  // m3/s
    {29, Kind::VolumeFlow, 1.0 / 86400, 0},          // m3/d
    {131, Kind::VolumeFlow, 1.0 / 60, 0},            // m3/min
    {136, Kind::VolumeFlow, 0.003785412 / 3600, 0},  // gal/h
    {138, Kind::VolumeFlow, 0.001 / 3600, 0},        // l/h
    // length, base m
    {44, Kind::Length, 0.3048, 0},  // ft
    {45, Kind::Length, 1.0, 0},     // m
    {47, Kind::Length, 0.0254, 0},  // in
    {48, Kind::Length, 0.01, 0},    // cm
    {49, Kind::Length, 0.001, 0},   // mm
    // mass, base kg
    {60, Kind::Mass, 0.001, 0},       // g
    {61, Kind::Mass, 1.0, 0},         // kg
    {62, Kind::Mass, 1000.0, 0},      // t
    {63, Kind::Mass, 0.45359237, 0},  // lb
    // volume, base m3
    {40, Kind::Volume, 0.003785412, 0},  // gal
    {41, Kind::Volume, 0.001, 0},        // l
    {43, Kind::Volume, 1.0, 0},          // m3
    // time, base s
    {50, Kind::Time, 60.0, 0},     // min
    {51, Kind::Time, 1.0, 0},      // s
    {52, Kind::Time, 3600.0, 0},   // h
    {53, Kind::Time, 86400.0, 0},  // d
};

const UnitRow* findUnit(std::uint8_t code) {
    for (const UnitRow& row : kUnits) {
        if (row.code == code) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace

std::optional<float> convertUnit(float value, std::uint8_t from, std::uint8_t to) {
    if (from == to) {
        return value;
    }
    const UnitRow* a = findUnit(from);
    const UnitRow* b = findUnit(to);
    if (a == nullptr || b == nullptr || a->kind != b->kind) {
        return std::nullopt;
    }
    const double base = value * a->scale + a->offset;
    return static_cast<float>((base - b->offset) / b->scale);
}

bool unitChangeAllowed(std::uint8_t from, std::uint8_t to) {
    const UnitRow* a = findUnit(from);
    const UnitRow* b = findUnit(to);
    return a == nullptr || b == nullptr || a->kind == b->kind;
}

}  // namespace kvx::sim
