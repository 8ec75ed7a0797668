#pragma once
// The hash step of the markets' records. The markets floor lies below the
// model and includes no other area, so it keeps this one copy of the step
// of model/Hashing.h (Hashing::combine), with the same values.
#include <cstddef>

namespace stillbrook::markets {

inline void hashStep(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace stillbrook::markets
