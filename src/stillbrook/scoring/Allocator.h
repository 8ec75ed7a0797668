#pragma once
// Proposes the keyword field of every locale an app publishes: greedy and
// deterministic, phrases worth most first, placed word by word where the
// storefronts that want them read.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace stillbrook {

struct ProbeReading;

namespace Allocator {

struct Candidate {
    std::string phrase;
    std::string storefront;
    std::optional<std::int64_t> demand;
    std::int64_t difficulty = 0;
    // In the first pass: English locales only (true), non-English only
    // (false), or either (absent).
    std::optional<bool> isEnglish;

    // max((100 - difficulty) / 100, 0.05) x (0.5 without demand, else max(demand, 1)).
    double score() const;
    bool operator==(const Candidate&) const = default;
};

struct Field {
    std::string locale;
    std::string keywords;  // placed words joined by "," without blanks
    std::vector<std::string> phrases;
    std::vector<std::string> servedStorefronts;
    std::vector<std::string> notes;

    bool operator==(const Field&) const = default;
    nlohmann::json toJson() const;
    static std::optional<Field> fromJson(const nlohmann::json& json);
};

struct Visible {
    std::string name;
    std::string subtitle;
    bool operator==(const Visible&) const = default;
};

// One field per locale of `locales`; no field ever exceeds `limit`
// user-perceived characters.
std::map<std::string, Field> allocate(const std::vector<std::string>& markets,
                                      const std::vector<std::string>& locales,
                                      const std::string& primaryLocale,
                                      const std::map<std::string, Visible>& visible,
                                      const std::vector<Candidate>& candidates,
                                      const std::vector<ProbeReading>& probes, std::int64_t limit);

}  // namespace Allocator
}  // namespace stillbrook

template <>
struct std::hash<stillbrook::Allocator::Candidate> {
    std::size_t operator()(const stillbrook::Allocator::Candidate& value) const noexcept;
};

template <>
struct std::hash<stillbrook::Allocator::Field> {
    std::size_t operator()(const stillbrook::Allocator::Field& value) const noexcept;
};
