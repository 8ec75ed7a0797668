#pragma once
// Integers in the scoring records' JSON forms are read the way the system
// reads every stored integer: an integral number written with a fraction or
// an exponent ("12.0") is that integer; anything else, or a value outside the
// 64-bit range, does not fit.
#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "stillbrook/model/JSON.h"

namespace stillbrook::scoring_detail {

inline std::optional<std::int64_t> integerOf(const nlohmann::json& value) {
    return JSON::fromTree<std::int64_t>(value);
}

}  // namespace stillbrook::scoring_detail
