#pragma once
// A sidebar folder grouping entries of one list; one row of table `folders`.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "stillbrook/model/Enums.h"

namespace stillbrook {

struct Folder {
    std::int64_t id = 0;
    std::string name;
    AppKind kind = AppKind::mine;  // its entries are of this kind
    int sort = 0;

    bool operator==(const Folder&) const = default;

    nlohmann::json toJson() const;
    // Strict: all four keys are required.
    static std::optional<Folder> fromJson(const nlohmann::json& json);
};

}  // namespace stillbrook

template <>
struct std::hash<stillbrook::Folder> {
    std::size_t operator()(const stillbrook::Folder& value) const noexcept;
};
