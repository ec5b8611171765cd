#pragma once

#include <cstdint>
#include <optional>

namespace kvx::sim {

// Converts a value between two HART engineering units of the same kind
// (pressure, temperature, volume flow, length, mass, ...). No value when the
// units are of different kinds or either one is not in the conversion table.
std::optional<float> convertUnit(float value, std::uint8_t from, std::uint8_t to);

// A unit change is refused only when both units are known and of different
// kinds; a unit the device cannot convert is taken as it is.
bool unitChangeAllowed(std::uint8_t from, std::uint8_t to);

}  // namespace kvx::sim
