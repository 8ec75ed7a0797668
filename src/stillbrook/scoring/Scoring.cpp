/*
 * Scores search phrases for an app and words a verdict on each. autocompletePrefixes chooses what
 * to type and autocompleteScore rates the hints that came back, while difficulty, ratingsProxy and
 * strength turn rating counts into scores on a logarithmic scale. demand takes an Instruments
 * record and settles on one reading, going from the preferred source to the weakest. verdict then
 * weighs that reading against difficulty and the app's own strength, and its checks run in a fixed
 * order in which the first match wins. Nothing here keeps state between calls.
 */
#include "stillbrook/scoring/Scoring.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "stillbrook/model/StoreApp.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/scoring/private/Chars.h"
#include "stillbrook/scoring/private/Hash.h"
#include "stillbrook/scoring/private/JsonInt.h"

namespace stillbrook::Scoring {

namespace {

std::int64_t nearest(double x) {
    return static_cast<std::int64_t>(std::round(x));
}

std::int64_t clamp100(std::int64_t v) {
    return std::clamp<std::int64_t>(v, 0, 100);
}

// These are the JSON keys. They pair by index with the field list in eachInstrument, so both lists
// and the loop bound of 8 have to change together.
constexpr const char* instrumentKeys[] = {"appleAdsAccount",      "appleAds",       "astro",
                                          "astroDifficulty",      "autocomplete",   "ratingsProxy",
                                          "autocompleteEstimate", "appleChartFloor"};

template <typename F>
void eachInstrument(Instruments& i, F&& f) {
    std::optional<std::int64_t>* fields[] = {&i.appleAdsAccount,      &i.appleAds,       &i.astro,
                                             &i.astroDifficulty,      &i.autocomplete,   &i.ratingsProxy,
                                             &i.autocompleteEstimate, &i.appleChartFloor};
    for (int k = 0; k < 8; ++k) f(instrumentKeys[k], *fields[k]);
}

}  // namespace

std::optional<std::int64_t> Instruments::astroCalibrated() const {
    // The threshold of 6 and the offset are applied again in demand, so a change belongs in both
    // places.
    if (astro && *astro >= 6) return *astro - astroCalibration;
    return std::nullopt;
}

nlohmann::json Instruments::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    // eachInstrument hands out mutable references, so a const object has to be copied before it
    // can be visited.
    Instruments copy = *this;
    eachInstrument(copy, [&](const char* key, std::optional<std::int64_t>& v) {
        if (v) j[key] = *v;
    });
    return j;
}

std::optional<Instruments> Instruments::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    Instruments out;
    bool ok = true;
    // A missing or null key leaves the field empty, but one value that integerOf rejects makes the
    // whole object fail. Unknown keys are ignored.
    eachInstrument(out, [&](const char* key, std::optional<std::int64_t>& v) {
        auto it = json.find(key);
        if (it == json.end() || it->is_null()) return;
        v = scoring_detail::integerOf(*it);
        if (!v) ok = false;
    });
    if (!ok) return std::nullopt;
    return out;
}

// ---- Metrics ----

std::int64_t difficulty(const std::vector<StoreApp>& top, std::string_view phrase) {
    const std::size_t n = std::min<std::size_t>(top.size(), 10);
    if (n == 0) return 0;
    // Puts ratings on a log scale that ends at a million: 999 ratings give log10(1000) / 6, about
    // 0.5.
    const double million = std::log10(1.0 + 1000000.0);
    double weighted = 0;
    double weights = 0;
    std::int64_t exact = 0;
    bool giant = false;
    for (std::size_t i = 0; i < n; ++i) {
        const StoreApp& app = top[i];
        // Weight falls with position: 1 for the first app, 0.8 for the second, about 0.31 for the
        // tenth.
        const double w = 1.0 / (1.0 + 0.25 * static_cast<double>(i));
        double s = 0;
        if (app.ratingCount >= 1) {
            s = std::min(1.0, std::log10(1.0 + static_cast<double>(app.ratingCount)) / million);
        }
        weighted += w * s;
        weights += w;
        if (TextTools::nameHasExact(app.name, phrase)) ++exact;
        // The share above is already full at a million ratings, so only this flag sets larger apps
        // apart.
        if (app.ratingCount >= 1000001) giant = true;
    }
    // The parts add up to at most 70 + 20 + 10. Ratings are averaged over the apps present, but
    // exact names are always divided by 10, so three exact names out of three apps earn 6, not 20.
    // A single app with 999 ratings and the exact name scores 35 + 2 = 37.
    const double ratingPart = 70.0 * weighted / weights;
    const double namePart = 20.0 * static_cast<double>(exact) / 10.0;
    const double giantBonus = giant ? 10.0 : 0.0;
    return clamp100(nearest(ratingPart + namePart + giantBonus));
}

std::int64_t ratingsProxy(const std::vector<StoreApp>& results, std::string_view phrase) {
    const std::size_t n = std::min<std::size_t>(results.size(), 25);
    const TextTools::RelevanceProbe relevant(phrase);
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const StoreApp& app = results[i];
        if (relevant.matches(app.name, app.subtitle)) sum += app.ratingCount;
    }
    // Zero is kept for "no relevant ratings", which demand and lowDemandEvidence test for. Even a
    // sum of 1 scores 4, and 999 scores 45.
    if (sum < 1) return 0;
    const double share =
        std::min(1.0, std::log10(static_cast<double>(sum) + 1.0) / std::log10(1.0 + 5000000.0));
    return nearest(share * 100.0);
}

std::int64_t strength(std::int64_t ratings) {
    if (ratings < 1) return 0;
    const double share =
        std::min(1.0, std::log10(static_cast<double>(ratings) + 1.0) / std::log10(1.0 + 1000000.0));
    // The ceiling of 70 keeps the reach used in verdict, strength + 30, within 100. With 999
    // ratings the strength is 35.
    return nearest(share * 70.0);
}

std::int64_t autocompleteCalibrated(std::int64_t raw) {
    if (raw < 1) return 0;
    // Raw scores from 1 to 100 land between 10 and 55, for example 8 becomes 14. Zero skips the
    // formula, as its offset would otherwise turn "never offered" into 10.
    return nearest(0.45 * static_cast<double>(raw) + 10.0);
}

// ---- Demand ----

namespace {

DemandReading reading(std::int64_t value, DemandSource source) {
    return {value, source, false, std::nullopt};
}

DemandReading blindReading(std::optional<std::int64_t> below) {
    return {std::nullopt, DemandSource::none, true, below};
}

// A candidate at or above Apple's chart floor is capped just under it, or
// blind when that cap falls to Apple's own floor.
DemandReading capped(std::int64_t v, DemandSource source, std::optional<std::int64_t> floor) {
    // With a floor of 40, a candidate of 20 passes unchanged and 55 becomes 39. With a floor of 6
    // the cap would be 5, so the result is blind with 5 as its bound.
    if (!floor || v < *floor) return reading(v, source);
    const std::int64_t b = *floor - 1;
    if (b < 6) return blindReading(b);
    return reading(b, DemandSource::appleChartCap);
}

}  // namespace

// Tries the instruments in order and returns at the first usable one. The two Apple Ads readings
// must exceed 5 and skip the chart floor. The other positive readings go through capped.
DemandReading demand(const Instruments& in, std::int64_t resultsSeen, bool matchesComplete) {
    const auto floor = in.appleChartFloor;
    if (in.appleAdsAccount && *in.appleAdsAccount > 5) {
        return reading(*in.appleAdsAccount, DemandSource::appleAdsAccount);
    }
    if (in.appleAds && *in.appleAds > 5) return reading(*in.appleAds, DemandSource::appleAds);
    if (in.astro && *in.astro >= 6) return capped(*in.astro - astroCalibration, DemandSource::astro, floor);
    bool toRatings = false;
    if (in.autocompleteEstimate) {
        if (*in.autocompleteEstimate >= 1) {
            return capped(*in.autocompleteEstimate, DemandSource::autocomplete, floor);
        }
        // An estimate of 0 also rules out the raw autocomplete score, so only the ratings can
        // still give a positive value.
        toRatings = true;
    }
    if (!toRatings && in.autocomplete && *in.autocomplete >= 1) {
        return capped(autocompleteCalibrated(*in.autocomplete), DemandSource::autocomplete, floor);
    }
    if (in.ratingsProxy && *in.ratingsProxy >= 1)
        return capped(*in.ratingsProxy, DemandSource::ratings, floor);
    // Zero demand needs proof: autocomplete measured at exactly 0, no ratings signal, a complete
    // match list and fewer than 30 results. If any of these is missing the answer is blind,
    // meaning unknown. An absent autocomplete reading does not count as 0.
    if (in.autocomplete && *in.autocomplete == 0 && (!in.ratingsProxy || *in.ratingsProxy == 0) &&
        matchesComplete && resultsSeen < 30) {
        return reading(0, DemandSource::autocomplete);
    }
    if (floor) return blindReading(*floor - 1);
    return blindReading(std::nullopt);
}

std::string lowDemandEvidence(const DemandReading& demand, const Instruments& in, std::int64_t resultsSeen,
                              bool matchesComplete) {
    std::vector<std::string> parts;
    if (in.autocomplete && *in.autocomplete == 0) parts.emplace_back("Apple's autocomplete never offers it");
    if (in.ratingsProxy && *in.ratingsProxy == 0) parts.emplace_back("no relevant app has ratings");
    // A zero or absent value adds no number here, since the other parts already say why demand is
    // low.
    if (demand.value && *demand.value >= 1) {
        if (demand.source == DemandSource::appleChartCap) {
            parts.push_back(fmt::format("under Apple's weekly chart, so at most {}", *demand.value));
        } else {
            parts.push_back(fmt::format("{} reads {}", label(demand.source), *demand.value));
        }
    }
    // The limit of 29 mirrors the "fewer than 30" test in demand. The else branch guarantees at
    // least one part, so the sentences built in verdict never have a gap.
    if (matchesComplete && resultsSeen <= 29) {
        parts.push_back(resultsSeen == 1 ? std::string("only 1 app matches")
                                         : fmt::format("only {} apps match", resultsSeen));
    } else if (parts.empty()) {
        parts.push_back(fmt::format("demand reads {}", demand.value.value_or(0)));
    }
    return fmt::format("{}", fmt::join(parts, ", "));
}

std::string unrankedText(std::int64_t resultsSeen) {
    if (resultsSeen <= 0) return "no results seen";
    if (resultsSeen == 1) return "not the 1 result seen";
    // The exact count is named up to 179. From 180 on the text speaks of the top 200.
    if (resultsSeen < 180) return fmt::format("not in the {} results seen", resultsSeen);
    return "not in the top 200";
}

std::pair<Verdict, std::string> verdict(const VerdictInput& in) {
    // S is the app's strength (0 to 70), R its reach, T the rank or the reason there is none, and
    // L the name of the demand source.
    const std::int64_t S = strength(in.ourRatings);
    const std::int64_t R = S + 30;
    const std::string T = in.rank ? fmt::format("#{}", *in.rank) : unrankedText(in.resultsSeen);
    const std::int64_t d = in.difficulty;
    const std::int64_t P = in.pushThreshold;
    const std::string L(label(in.demand.source));
    const auto& dm = in.demand;

    // Comes first so that a top 3 rank wins even when demand is blind or zero.
    if (in.rank && *in.rank <= 3) {
        return {Verdict::win, fmt::format("Ranked {} \u2014 hold the words that put you there.", T)};
    }
    if (dm.blind) {
        // below holds the chart floor minus 1, so adding 1 prints the floor itself.
        if (dm.below) {
            return {Verdict::maybe,
                    fmt::format("Below Apple's chart here (under {}), so not measured, not zero; {}.",
                                *dm.below + 1, T)};
        }
        if (!in.inListing) {
            return {Verdict::maybe,
                    "Not measured: every instrument is at its floor here. Demand is unknown, not zero."};
        }
        return {
            Verdict::maybe,
            fmt::format("No instrument can see this phrase here, so demand is unknown, not zero; {}.", T)};
    }
    if (dm.value && *dm.value >= 5) {
        const std::int64_t D = *dm.value;
        // S + 45 is 15 points past the reach. With 999 ratings (S 35, R 65), difficulty 81 is
        // hard, 66 to 80 falls to the last maybe of this block, and 65 or less can become a push.
        if (d > S + 45) {
            return {Verdict::hard,
                    fmt::format(
                        "Difficulty {} is far beyond your reach {} \u2014 the top 10 hold too many ratings.",
                        d, R)};
        }
        // A rank beyond 50 matches neither inner branch and drops to the maybe below, which is why
        // that text names the rank as well as the push line.
        if (D >= P && d <= R) {
            if (in.rank && *in.rank <= 50) {
                return {
                    Verdict::push,
                    fmt::format("Demand {} ({}) and within reach (difficulty {}, your reach {}); you sit #{} "
                                "\u2014 push into the top 3.",
                                D, L, d, R, *in.rank)};
            }
            if (!in.rank) {
                return {Verdict::push,
                        fmt::format("Demand {} ({}) and within reach (difficulty {}, your reach {}); {} yet "
                                    "\u2014 put it whole in one field.",
                                    D, L, d, R, unrankedText(in.resultsSeen))};
            }
        }
        if (d <= R) {
            return {
                Verdict::maybe,
                fmt::format("Demand {} below the push line {} or rank {} \u2014 worth watching.", D, P, T)};
        }
        const std::string C =
            TextTools::compactCount(in.ourRatings) + (in.ourRatings == 1 ? " rating" : " ratings");
        return {Verdict::maybe,
                fmt::format(
                    "Demand {}, but difficulty {} sits above what {} reach today (reach {}); within range "
                    "as ratings grow.",
                    D, d, C, R)};
    }
    // Not blind, and demand absent or below 5.
    if (in.inListing) {
        // Tested before the dead verdict, so a phrase already in the listing is marked for a swap
        // even at zero demand.
        const std::string E = lowDemandEvidence(dm, in.instruments, in.resultsSeen, in.matchesComplete);
        return {Verdict::swap,
                fmt::format("In your listing but {} \u2014 swap it for a phrase with demand.", E)};
    }
    if (dm.value && *dm.value == 0) {
        const std::string E = lowDemandEvidence(dm, in.instruments, in.resultsSeen, in.matchesComplete);
        return {Verdict::dead, fmt::format("No demand: {}.", E)};
    }
    // Left for phrases outside the listing whose demand is 1 to 4, or absent without being blind,
    // which prints as 0.
    return {Verdict::maybe, fmt::format("Barely any demand ({} {}); {}.", L, dm.value.value_or(0), T)};
}

// ---- Autocomplete ----

std::vector<std::string> autocompletePrefixes(std::string_view phrase, std::int64_t cap) {
    const std::string normed = TextTools::norm(phrase);
    const std::vector<std::size_t> bounds = scoring_detail::charBoundaries(normed);
    const std::int64_t N = static_cast<std::int64_t>(bounds.size()) - 1;
    // A phrase of one or two characters is returned whole, whatever the cap.
    if (N < 3) return {normed};

    // Lengths count characters, and the set sorts them and removes duplicates. "habit tracker app"
    // gives 3, 5, 7, 13, 15 and 17: the opening, each word end, and each point one letter into the
    // next word.
    std::set<std::int64_t> lengths{3};
    std::vector<std::string> words;
    for (std::size_t start = 0; start <= normed.size();) {
        std::size_t end = normed.find(' ', start);
        if (end == std::string::npos) end = normed.size();
        words.push_back(normed.substr(start, end - start));
        start = end + 1;
    }
    std::int64_t e = 0;
    for (std::size_t k = 0; k < words.size(); ++k) {
        const auto len = static_cast<std::int64_t>(scoring_detail::charCount(words[k]));
        // The extra 1 is the space before the word.
        e = k == 0 ? len : e + len + 1;
        lengths.insert(e);
        if (k + 1 < words.size()) lengths.insert(std::min(e + 2, N));
    }
    const auto firstLength = static_cast<std::int64_t>(scoring_detail::charCount(words.front()));
    // A long first word is also tried two letters short, so "tracker" adds "track".
    if (firstLength >= 6) lengths.insert(firstLength - 2);
    lengths.insert(N);

    std::vector<std::int64_t> kept;
    for (std::int64_t L : lengths) {
        if (L >= 2 && L <= N) kept.push_back(L);
    }
    // Trims from the middle, so for a cap of 2 or more the shortest prefix and the full phrase
    // both survive. Cutting the six lengths above to 4 drops 13, then 7, and leaves 3, 5, 15 and
    // 17. A negative cap counts as 0 and gives an empty list.
    const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(cap, 0));
    while (kept.size() > limit) kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(kept.size() / 2));

    std::vector<std::string> out;
    out.reserve(kept.size());
    // bounds turns a character count into a byte offset, so a multi-byte character is not cut in
    // half.
    for (std::int64_t L : kept) out.push_back(normed.substr(0, bounds[static_cast<std::size_t>(L)]));
    return out;
}

// The first step that offers the exact phrase decides the score, so the walk must be in typing
// order, shortest prefix first.
std::int64_t autocompleteScore(std::string_view phrase, const std::vector<WalkStep>& walks) {
    // Match keys compare by canonical equivalence: a hint written with
    // decomposed accents is the same text.
    const std::string p = scoring_detail::nfc(TextTools::matchKey(phrase));
    const auto N = static_cast<std::int64_t>(scoring_detail::charCount(p));
    const std::int64_t m = std::min<std::int64_t>(N, 3);
    if (walks.empty()) return 0;
    // The trailing space admits only longer phrases that begin with the whole phrase: for "habit",
    // "habit tracker" counts and "habits" does not.
    const std::string longer = p + " ";
    bool inside = false;
    for (const auto& [prefix, hints] : walks) {
        std::optional<std::size_t> exactAt;
        bool stepInside = false;
        for (std::size_t i = 0; i < hints.size(); ++i) {
            const std::string key = scoring_detail::nfc(TextTools::matchKey(hints[i]));
            if (key == p) {
                exactAt = i;
                break;
            }
            if (key.starts_with(longer)) stepInside = true;
        }
        if (exactAt) {
            const auto t = static_cast<double>(scoring_detail::charCount(prefix));
            // Early hits score higher. For a 13-character phrase, x is 1 at 3 typed characters and
            // 1 - 10/11, about 0.09, once it is fully typed. The + 1 keeps the divisor above zero
            // and lets a hit at full length still count.
            double x = 1.0 - (t - static_cast<double>(m)) / static_cast<double>(N - m + 1);
            if (x < 0) x = 0;
            // Each place down the hint list costs 6 percent, with a lowest factor of 0.4 from the
            // eleventh hint on.
            const double f = std::max(0.4, 1.0 - 0.06 * static_cast<double>(*exactAt));
            // The lower bound of 1 keeps an exact hit distinct from 0, which means never offered.
            // The 13-character phrase found first in the list only when fully typed scores 15.
            return std::clamp<std::int64_t>(nearest(f * 100.0 * std::pow(x, 0.8)), 1, 100);
        }
        if (stepInside) inside = true;
    }
    // Being offered only as the start of longer hints earns a fixed low score.
    return inside ? 8 : 0;
}

}  // namespace stillbrook::Scoring

// Equal values must hash equally, so list a field here only if operator== compares it too.
std::size_t std::hash<stillbrook::Scoring::Instruments>::operator()(
    const stillbrook::Scoring::Instruments& value) const noexcept {
    return stillbrook::scoring_detail::hashFields(
        value.appleAdsAccount, value.appleAds, value.astro, value.astroDifficulty, value.autocomplete,
        value.ratingsProxy, value.autocompleteEstimate, value.appleChartFloor);
}

std::size_t std::hash<stillbrook::Scoring::DemandReading>::operator()(
    const stillbrook::Scoring::DemandReading& value) const noexcept {
    return stillbrook::scoring_detail::hashFields(value.value, value.source, value.blind, value.below);
}
