#pragma once
// One rank change of one phrase in one market and store between two
// readings, with every text shown for it; and the digest of one check run.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "stillbrook/model/RawEnum.h"

namespace stillbrook {

struct RankChange {
    enum class Kind { enteredTop10, leftTop10, overtaken, movedUp, movedDown };

    Kind kind = Kind::movedUp;
    std::int64_t keywordId = 0;
    std::string keyword;
    std::string phrase;
    std::string storefront;
    std::string store;
    std::string day;
    std::optional<int> before;  // absent: not ranked
    std::optional<int> after;
    std::optional<std::string> competitorId;
    std::optional<std::string> competitor;

    // Kind, keyword id, storefront, store, day and competitor id joined by "|":
    // the same change on a later day is a new one.
    std::string id() const;
    bool isGood() const;
    static std::string rankText(const std::optional<int>& rank);
    std::string rankLine() const;
    int places() const;
    std::string what() const;
    std::string line() const;

    bool operator==(const RankChange&) const = default;

    nlohmann::json toJson() const;
    static std::optional<RankChange> fromJson(const nlohmann::json& json);
};

template <>
struct RawCases<RankChange::Kind> {
    static constexpr std::array<std::pair<RankChange::Kind, std::string_view>, 5> list{{
        {RankChange::Kind::enteredTop10, "enteredTop10"},
        {RankChange::Kind::leftTop10, "leftTop10"},
        {RankChange::Kind::overtaken, "overtaken"},
        {RankChange::Kind::movedUp, "movedUp"},
        {RankChange::Kind::movedDown, "movedDown"},
    }};
};

struct ChangeDigest {
    std::int64_t appId = 0;
    std::string appName;
    std::string store;
    std::string checkedAt;  // ISO 8601, UTC, to the second
    int compared = 0;
    std::vector<RankChange> changes;

    bool operator==(const ChangeDigest&) const = default;

    nlohmann::json toJson() const;
    static std::optional<ChangeDigest> fromJson(const nlohmann::json& json);
};

}  // namespace stillbrook

template <>
struct std::hash<stillbrook::RankChange> {
    std::size_t operator()(const stillbrook::RankChange& value) const noexcept;
};
template <>
struct std::hash<stillbrook::ChangeDigest> {
    std::size_t operator()(const stillbrook::ChangeDigest& value) const noexcept;
};
