/*
 * Works out which of an app's locales a storefront's search reads, by collecting claims from
 * several sources in falling order of trust. The function reads runs those steps through one
 * helper that keeps the first claim for a locale, so the order of the steps is the precedence. The
 * function storefronts asks the same question from the other side, by running reads for each
 * market. Claims also convert to JSON, with their enums stored as the words in the tables below.
 */
#include "stillbrook/markets/StorefrontIndex.h"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "stillbrook/markets/Markets.h"
#include "stillbrook/markets/private/HashStep.h"

namespace stillbrook {

namespace {

// These words must stay in the order of the enumerators: toRaw indexes by enum value and the
// readers cast the position back. A new enumerator also needs its word here and a higher loop
// bound in the matching reader.
constexpr std::string_view kStatusRaw[] = {"own", "measured", "assumed", "refuted", "fallback"};
constexpr std::string_view kDepthRaw[] = {"top", "deep"};

using Table = std::map<std::string, std::map<std::string, StorefrontIndexMap::Measurement>>;

Table buildMeasured() {
    using M = StorefrontIndexMap::Measurement;
    // A locale that did not rank is stored with no rank, which differs from a locale missing from
    // the row: the first leads to a refuted claim, the second to none from this table.
    const M no{false, std::nullopt};
    auto at = [](int rank) { return M{true, rank}; };
    // One probe word per locale, searched in each storefront on one day.
    return {
        {"au", {{"en-GB", at(96)}, {"en-US", no}}},
        {"br", {{"en-GB", at(83)}, {"en-US", no}}},
        {"ca", {{"en-GB", no}, {"en-US", no}, {"fr-CA", at(54)}}},
        {"cn", {{"en-GB", at(60)}, {"en-US", no}}},
        {"de", {{"en-GB", at(69)}, {"en-US", no}}},
        {"dk", {{"en-GB", at(144)}, {"en-US", no}}},
        {"es", {{"en-GB", at(86)}, {"en-US", no}, {"es-MX", at(15)}}},
        {"fi", {{"en-GB", at(119)}, {"en-US", no}}},
        {"fr", {{"en-GB", at(101)}, {"en-US", no}}},
        {"gb", {{"en-US", no}}},
        {"id", {{"en-GB", at(65)}, {"en-US", no}}},
        {"in", {{"en-GB", at(75)}, {"en-US", no}}},
        {"it", {{"en-GB", at(107)}, {"en-US", no}}},
        {"jp", {{"en-GB", no}, {"en-US", no}}},
        {"kr", {{"en-GB", at(48)}, {"en-US", no}}},
        {"mx", {{"en-GB", at(74)}, {"en-US", at(182)}, {"es-MX", at(6)}}},
        {"nl", {{"en-GB", at(87)}, {"en-US", no}}},
        {"no", {{"en-GB", at(68)}, {"en-US", no}}},
        {"pl", {{"en-GB", at(67)}, {"en-US", no}}},
        {"pt", {{"en-GB", at(78)}, {"en-US", no}}},
        {"sa", {{"en-GB", at(81)}, {"en-US", at(134)}}},
        {"se", {{"en-GB", at(98)}, {"en-US", no}}},
        {"th", {{"en-GB", at(83)}, {"en-US", no}}},
        {"tr", {{"en-GB", at(106)}, {"en-US", no}}},
        {"ua", {{"en-GB", at(146)}, {"en-US", no}}},
        {"us", {{"en-GB", no}, {"en-US", no}, {"es-MX", at(8)}, {"fr-CA", at(60)}}},
        {"vn", {{"en-GB", at(35)}, {"en-US", no}}},
    };
}

bool contains(const std::vector<std::string>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

std::string quoted(const std::string& word) {
    return "`" + word + "`";
}

}  // namespace

std::string_view toRaw(IndexClaim::Status status) {
    return kStatusRaw[static_cast<int>(status)];
}
std::string_view toRaw(IndexClaim::Depth depth) {
    return kDepthRaw[static_cast<int>(depth)];
}

// The match is exact, so "Own" is not accepted for "own".
std::optional<IndexClaim::Status> indexClaimStatusFromRaw(std::string_view raw) {
    for (int i = 0; i < 5; ++i) {
        if (kStatusRaw[i] == raw) return static_cast<IndexClaim::Status>(i);
    }
    return std::nullopt;
}

std::optional<IndexClaim::Depth> indexClaimDepthFromRaw(std::string_view raw) {
    for (int i = 0; i < 2; ++i) {
        if (kDepthRaw[i] == raw) return static_cast<IndexClaim::Depth>(i);
    }
    return std::nullopt;
}

nlohmann::json IndexClaim::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    j["storefront"] = storefront;
    j["locale"] = locale;
    j["status"] = std::string(toRaw(status));
    j["depth"] = std::string(toRaw(depth));
    j["note"] = note;
    return j;
}

std::optional<IndexClaim> IndexClaim::fromJson(const nlohmann::json& j) {
    if (!j.is_object()) return std::nullopt;
    for (const char* key : {"storefront", "locale", "status", "depth", "note"}) {
        if (!j.contains(key) || !j[key].is_string()) return std::nullopt;
    }
    auto status = indexClaimStatusFromRaw(j["status"].get<std::string>());
    auto depth = indexClaimDepthFromRaw(j["depth"].get<std::string>());
    // An unknown word refuses the whole claim; no default status or depth is put in its place.
    if (!status || !depth) return std::nullopt;
    return IndexClaim{j["storefront"].get<std::string>(), j["locale"].get<std::string>(), *status, *depth,
                      j["note"].get<std::string>()};
}

namespace StorefrontIndexMap {

const Table& measured() {
    // The table is built on the first call and lives until the program ends, so references to it
    // stay valid. Initialisation of a local static is thread-safe.
    static const Table table = buildMeasured();
    return table;
}

std::vector<IndexClaim> reads(std::string_view front, const std::vector<std::string>& appLocales,
                              std::string_view primaryLocale, const std::vector<ProbeReading>& probes) {
    std::vector<IndexClaim> claims;
    const Storefront* sf = Markets::find(front);
    if (!sf) return claims;
    // The set drops repeated locales, and std::less<> lets it be searched with the string_view
    // primaryLocale without building a string.
    const std::set<std::string, std::less<>> app(appLocales.begin(), appLocales.end());
    const std::string frontText(front);
    const std::string firstLocale = sf->locales.empty() ? std::string() : sf->locales.front();

    // A later claim for the same locale is dropped, even when the earlier one is refuted. So for
    // "jp", if its row does not list en-GB, the table's refuted en-GB claim keeps out the
    // assumption made further down. Moving a step changes which evidence wins.
    auto add = [&](const std::string& locale, IndexClaim::Status status, IndexClaim::Depth depth,
                   std::string note) {
        for (const auto& c : claims) {
            if (c.locale == locale) return;
        }
        claims.push_back(IndexClaim{frontText, locale, status, depth, std::move(note)});
    };

    // The app's own probes of this storefront.
    for (const auto& p : probes) {
        // Probes of locales the app does not list are passed over. Of two probes for the same
        // locale the earlier in the list wins, so the caller's order matters.
        if (p.storefront != front || !app.contains(p.locale)) continue;
        // Depth says whether the storefront lists the locale itself, and does not depend on the
        // rank found.
        auto depth = contains(sf->locales, p.locale) ? IndexClaim::Depth::top : IndexClaim::Depth::deep;
        if (p.reads) {
            // A successful probe counts as own just for the storefront's first locale; its other
            // locales and foreign ones become measured.
            auto status = (!sf->locales.empty() && p.locale == firstLocale) ? IndexClaim::Status::own
                                                                            : IndexClaim::Status::measured;
            std::string rank = p.rank ? "#" + std::to_string(*p.rank) : std::string();
            add(p.locale, status, depth,
                "Your probe " + quoted(p.probe) + " ranked " + rank + " here (" + p.measured + ")");
        } else {
            add(p.locale, IndexClaim::Status::refuted, depth,
                "Your probe " + quoted(p.probe) + " did not rank here (" + p.measured + ")");
        }
    }

    // The storefront's own languages.
    const bool multiLanguageFront = sf->code == "us" || sf->code == "ca";
    for (size_t i = 0; i < sf->locales.size(); ++i) {
        const std::string& locale = sf->locales[i];
        if (!app.contains(locale)) continue;
        // For "us" and "ca" the first locale alone is own and the further ones are measured.
        // Elsewhere each listed locale is own. A locale already probed above keeps the probe's
        // claim, so a failed probe outweighs the storefront's own list.
        if (i == 0 || !multiLanguageFront) {
            add(locale, IndexClaim::Status::own, IndexClaim::Depth::top, "This storefront's own language");
        } else {
            add(locale, IndexClaim::Status::measured, IndexClaim::Depth::top,
                "Measured " + std::string(measuredOn) + ": this storefront also searches " +
                    Locales::languageName(locale));
        }
    }

    // Built-in measurements of other locales.
    const auto& table = measured();
    if (auto it = table.find(frontText); it != table.end()) {
        for (const auto& [locale, m] : it->second) {
            // Locales the storefront lists were already claimed by the step above at depth top, so
            // this step adds just the foreign ones, all deep.
            if (!app.contains(locale) || contains(sf->locales, locale)) continue;
            if (m.reads) {
                add(locale, IndexClaim::Status::measured, IndexClaim::Depth::deep,
                    "Measured " + std::string(measuredOn) + ": a word only in " + locale + " ranked #" +
                        std::to_string(m.rank.value_or(0)) + " here, deep");
            } else {
                add(locale, IndexClaim::Status::refuted, IndexClaim::Depth::deep,
                    "Measured " + std::string(measuredOn) + ": words only in " + locale +
                        " did not rank here");
            }
        }
    }

    // English (UK) is read almost everywhere it was measured.
    if (app.contains("en-GB") && !sf->primaryLocale().starts_with("en")) {
        add("en-GB", IndexClaim::Status::assumed, IndexClaim::Depth::deep,
            "Assumed from 24 of 27 measured storefronts; probe to confirm");
    }

    // Nothing read: the store shows the primary-language listing.
    bool anyOwn = std::any_of(claims.begin(), claims.end(),
                              [](const IndexClaim& c) { return c.status == IndexClaim::Status::own; });
    // One shared locale is enough to rule out the fallback, even if a probe refuted that locale.
    bool hasFrontLocale = std::any_of(sf->locales.begin(), sf->locales.end(),
                                      [&](const std::string& l) { return app.contains(l); });
    // The fallback needs a primary listing to show, so an app that has locales but not the primary
    // one gets none. An empty locale list is let through: no step above can add a claim for it,
    // and the fallback is then the sole result.
    bool lacksPrimary = !app.empty() && !app.contains(primaryLocale);
    if (anyOwn || hasFrontLocale || lacksPrimary) return claims;
    // The helper's rule holds here too: if the primary locale already has a claim, that claim
    // stays and no fallback is added.
    add(std::string(primaryLocale), IndexClaim::Status::fallback, IndexClaim::Depth::top,
        "No listing in " + sf->languageName() + "; the store shows your primary language");
    return claims;
}

std::vector<std::string> storefronts(std::string_view readingLocale, const std::vector<std::string>& markets,
                                     const std::vector<std::string>& appLocales,
                                     std::string_view primaryLocale,
                                     const std::vector<ProbeReading>& probes) {
    std::vector<std::string> out;
    for (const auto& code : markets) {
        // Claims are worked out afresh for each market. An unknown code yields none and so drops
        // out, while a code repeated in markets is repeated in the result.
        auto claims = reads(code, appLocales, primaryLocale, probes);
        bool readsIt = std::any_of(claims.begin(), claims.end(), [&](const IndexClaim& c) {
            // Assumed and fallback claims count as reading as well, since just a refuted one does
            // not.
            return c.locale == readingLocale && c.reads();
        });
        if (readsIt) out.push_back(code);
    }
    return out;
}

std::vector<std::string> locales(const std::vector<std::string>& markets) {
    std::vector<std::string> out;
    for (const auto& code : markets) {
        const Storefront* sf = Markets::find(code);
        if (!sf || sf->locales.empty()) continue;
        // The linear search keeps the order in which the markets first name each locale; a sorted
        // set would lose it.
        if (!contains(out, sf->locales.front())) out.push_back(sf->locales.front());
    }
    return out;
}

}  // namespace StorefrontIndexMap

}  // namespace stillbrook

std::size_t std::hash<stillbrook::IndexClaim>::operator()(const stillbrook::IndexClaim& c) const noexcept {
    std::size_t h = std::hash<std::string>{}(c.storefront);
    stillbrook::markets::hashStep(h, std::hash<std::string>{}(c.locale));
    // Status and depth enter by their numeric value, so reordering the enumerators changes the
    // hashes.
    stillbrook::markets::hashStep(h, static_cast<std::size_t>(c.status));
    stillbrook::markets::hashStep(h, static_cast<std::size_t>(c.depth) + 7);
    stillbrook::markets::hashStep(h, std::hash<std::string>{}(c.note));
    return h;
}
