#pragma once
// Plain records the query layer stores and hands out, for areas that take
// them without reaching the query layer itself (through the facade).
#include <cstddef>
#include <cstdint>
#include <functional>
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

}  // namespace stillbrook

template <>
struct std::hash<stillbrook::ASCAccount> {
    std::size_t operator()(const stillbrook::ASCAccount& account) const noexcept;
};
