#pragma once
// Which of an app's listing locales a storefront's search reads, how strongly,
// and on what evidence: the app's own probe readings first, then the
// storefront's own locales, then measurements built into the program.
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "stillbrook/markets/ProbeReading.h"

namespace stillbrook {

struct IndexClaim {
    enum class Status { own, measured, assumed, refuted, fallback };
    enum class Depth { top, deep };

    std::string storefront;
    std::string locale;
    Status status = Status::own;
    Depth depth = Depth::top;
    std::string note;

    bool operator==(const IndexClaim&) const = default;

    // True unless the claim is refuted.
    bool reads() const { return status != Status::refuted; }

    nlohmann::json toJson() const;
    // Strict: all five keys required, raw values known.
    static std::optional<IndexClaim> fromJson(const nlohmann::json& json);
};

std::string_view toRaw(IndexClaim::Status status);
std::string_view toRaw(IndexClaim::Depth depth);
std::optional<IndexClaim::Status> indexClaimStatusFromRaw(std::string_view raw);
std::optional<IndexClaim::Depth> indexClaimDepthFromRaw(std::string_view raw);

namespace StorefrontIndexMap {

struct Measurement {
    bool reads = false;
    std::optional<int> rank;
    bool operator==(const Measurement&) const = default;
};

// Day of the built-in measurements.
inline constexpr std::string_view measuredOn = "2026-08-27";

// Storefront code -> locale -> measurement, for the 27 measured storefronts.
const std::map<std::string, std::map<std::string, Measurement>>& measured();

// The claims for one storefront, at most one per locale, first claim wins.
// Empty for a code the storefront table does not hold.
std::vector<IndexClaim> reads(std::string_view front, const std::vector<std::string>& appLocales,
                              std::string_view primaryLocale, const std::vector<ProbeReading>& probes);

// The codes of `markets`, in order, whose claims for `locale` read.
std::vector<std::string> storefronts(std::string_view readingLocale, const std::vector<std::string>& markets,
                                     const std::vector<std::string>& appLocales,
                                     std::string_view primaryLocale, const std::vector<ProbeReading>& probes);

// The primary locale of each known market that lists one, without repeats.
std::vector<std::string> locales(const std::vector<std::string>& markets);

}  // namespace StorefrontIndexMap

}  // namespace stillbrook

template <>
struct std::hash<stillbrook::IndexClaim> {
    std::size_t operator()(const stillbrook::IndexClaim& c) const noexcept;
};
