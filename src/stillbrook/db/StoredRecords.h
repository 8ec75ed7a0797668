#pragma once
// Plain records the query layer reads and writes, for the areas that reach
// storage through the facade: they name these without the query layer itself.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace stillbrook {

// A connected App Store Connect account. The key material lives in the
// secret store, never in the database.
struct ASCAccount {
    std::int64_t id = 0;
    std::string name;
    std::string issuerId;
    std::string keyId;

    bool operator==(const ASCAccount&) const = default;
    nlohmann::json toJson() const;
    static std::optional<ASCAccount> fromJson(const nlohmann::json& json);
};

// One outside popularity reading (table instruments).
struct InstrumentReading {
    std::optional<int> popularity;
    std::optional<int> difficulty;
    std::string day;

    bool operator==(const InstrumentReading&) const = default;
};

}  // namespace stillbrook

template <>
struct std::hash<stillbrook::ASCAccount> {
    std::size_t operator()(const stillbrook::ASCAccount& account) const noexcept;
};
