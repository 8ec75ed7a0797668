#pragma once
// Keyword metrics, the choice of one demand number among the demand
// instruments, keyword verdicts and the raw autocomplete score. Every metric
// is an integer from 0 to 100; a metric computed from a fraction takes the
// nearest integer with halves away from zero. Everything here is pure.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "stillbrook/model/Enums.h"

namespace stillbrook {

struct StoreApp;

namespace Scoring {

// Points by which Astro's popularity level reads above Apple's.
inline constexpr std::int64_t astroCalibration = 3;

inline constexpr std::string_view difficultyFormula =
    "Difficulty 0-100 = 70 \u00d7 position-weighted log ratings of the top 10 (weight 1/(1+0.25\u00b7i), "
    "log10(1+ratings)/log10(1+1M)) + 20 \u00d7 share of the top 10 with the exact phrase in the name + 10 if "
    "any app has over 1M ratings.";
inline constexpr std::string_view ratingsProxyFormula =
    "Ratings proxy 0-100 = log10(1 + sum of ratings of relevant apps in the top 25) / log10(1 + 5M) \u00d7 "
    "100. Relevant = every content word of the phrase in the app's name or subtitle. Popular apps imply "
    "searches; it is the weakest instrument.";
inline constexpr std::string_view autocompleteCalibrationNote =
    "Autocomplete is shown on Apple's scale by the 2026-10-26 calibration (walk features, top-10 ratings, "
    "chart anchors). Capped below Apple's chart floor when a pulled chart does not carry the phrase.";
inline constexpr std::string_view astroFormula =
    "Astro popularity minus 3: Astro's order agrees with Apple (Spearman 0.90 on 459 chart cells, "
    "2026-10-26) and its level reads about 3 points high (it read +8 in August). A 5 is Astro's floor and "
    "means not measured.";
inline constexpr std::string_view appleAdsAccountFormula =
    "Apple's own search popularity (5-100), read from your Apple Ads account with your sign-in: the number "
    "behind the popularity dots Apple shows when keywords are added to an ad group. Read-only; nothing is "
    "created. A 5 is Apple's floor: below what Apple shows, not measured, never zero.";
inline constexpr std::string_view appleAdsFormula =
    "Apple's own search popularity (1-100) from the Apple Ads top-500 charts. Absent from the chart means "
    "not measured, not zero.";
inline constexpr std::string_view strengthFormula =
    "Your strength = 70 \u00d7 log10(1 + your ratings)/log10(1 + 1M). A phrase is reachable when "
    "difficulty \u2264 strength + 30.";
inline constexpr std::string_view autocompleteFormula =
    "Autocomplete, on Apple's scale (calibrated 2026-10-26 against Apple's chart and Astro, 1,251 phrases, "
    "5 countries). Tessarine types the phrase into Apple's search hints one prefix at a time, stops at the "
    "first prefix that offers it, then types the whole phrase once. Estimate = \u221213.4 + "
    "65.6\u00b7offered \u2212 26.2\u00b7offered\u00b7ln(characters typed) \u2212 "
    "25.0\u00b7offered\u00b7position/9 + 11.6\u00b7only inside longer phrases + 7.5\u00b7longer phrases "
    "offered/10 + 35.4\u00b7log10(1 + ratings of the top 10)/7. With an Apple chart stored for the market it "
    "also reads anchors: Apple lists hints roughly by popularity, so a charted phrase listed above this one "
    "caps it and one listed below floors it (separate coefficients, then clamped between them). Held out: "
    "Spearman 0.68-0.69 vs Apple (MAE 11), 0.66-0.71 vs Astro (MAE 12-14). It sorts the head and tells "
    "\"some demand\" from \"none\" (AUC 0.84 against Astro's floor), but cannot order the deep tail (Astro "
    "6-20: rho 0.1-0.2). Capped below Apple's chart floor when a pulled chart lacks the phrase. The raw walk "
    "score (0-100, the shorter the prefix and the higher in the list, the higher) is kept beside it.";

// The demand instruments of one phrase in one market. Absent means no
// reading, never zero.
struct Instruments {
    std::optional<std::int64_t> appleAdsAccount;
    std::optional<std::int64_t> appleAds;
    std::optional<std::int64_t> astro;
    std::optional<std::int64_t> astroDifficulty;
    std::optional<std::int64_t> autocomplete;
    std::optional<std::int64_t> ratingsProxy;
    std::optional<std::int64_t> autocompleteEstimate;
    std::optional<std::int64_t> appleChartFloor;

    // astro - 3 when astro is 6 or more; absent at Astro's floor of 5 or below.
    std::optional<std::int64_t> astroCalibrated() const;

    bool operator==(const Instruments&) const = default;

    nlohmann::json toJson() const;
    // Missing keys read as absent; a value that is not an integer fails.
    static std::optional<Instruments> fromJson(const nlohmann::json& json);
};

// The demand chosen for one cell.
struct DemandReading {
    std::optional<std::int64_t> value;
    DemandSource source = DemandSource::none;
    bool blind = false;
    std::optional<std::int64_t> below;

    bool operator==(const DemandReading&) const = default;
};

struct VerdictInput {
    std::optional<std::int64_t> rank;
    DemandReading demand;
    std::int64_t difficulty = 0;
    std::int64_t ourRatings = 0;
    bool inListing = false;
    std::int64_t resultsSeen = 0;
    Instruments instruments;
    std::int64_t pushThreshold = 25;
    bool matchesComplete = false;

    bool operator==(const VerdictInput&) const = default;
};

std::int64_t difficulty(const std::vector<StoreApp>& top, std::string_view phrase);
std::int64_t ratingsProxy(const std::vector<StoreApp>& results, std::string_view phrase);
std::int64_t strength(std::int64_t ratings);
std::int64_t autocompleteCalibrated(std::int64_t raw);

DemandReading demand(const Instruments& instruments, std::int64_t resultsSeen, bool matchesComplete);
std::pair<Verdict, std::string> verdict(const VerdictInput& input);
std::string lowDemandEvidence(const DemandReading& demand, const Instruments& instruments,
                              std::int64_t resultsSeen, bool matchesComplete);
std::string unrankedText(std::int64_t resultsSeen);

// One typed prefix and the hints the store answered, in its order.
using WalkStep = std::pair<std::string, std::vector<std::string>>;

// The prefixes to type for a phrase, shortest first; at most `cap` of them
// (a negative cap counts as 0), except that a phrase of fewer than three
// characters is its own single prefix.
std::vector<std::string> autocompletePrefixes(std::string_view phrase, std::int64_t cap);
// Raw walk score: 0, 8 (only offered inside longer phrases), or 1-100.
std::int64_t autocompleteScore(std::string_view phrase, const std::vector<WalkStep>& walks);

}  // namespace Scoring
}  // namespace stillbrook

template <>
struct std::hash<stillbrook::Scoring::Instruments> {
    std::size_t operator()(const stillbrook::Scoring::Instruments& value) const noexcept;
};

template <>
struct std::hash<stillbrook::Scoring::DemandReading> {
    std::size_t operator()(const stillbrook::Scoring::DemandReading& value) const noexcept;
};
