// term_get and store_search: one phrase in one market, and the App Store's
// own search. Both only read (the search goes through the day cache).
#include "stillbrook/facade/ShownText.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/mcp/MCPHandlers.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/InstrumentAges.h"
#include "stillbrook/model/Keyword.h"
#include "stillbrook/store/StoreClient.h"

namespace stillbrook {

using nlohmann::json;

namespace {

// Astro reads about 3 points high; 5 is its floor and means not measured.
constexpr int astroOffset = 3;
// Readings at or below this are dropped before the offset is taken off, so the lowest calibrated
// value is 6 - 3 = 3 and a floor reading never turns into a 2.
constexpr int astroFloor = 5;

// Built once, on the first call, and then shared; term_get copies it into its reply. The texts are
// prose for the agent and feed no calculation here, so a change to astroOffset or astroFloor has
// to be repeated by hand in the astro entry.
const json& formulas() {
    static const json texts = {
        {"difficulty",
         "Difficulty 0-100 = 70 \u00d7 position-weighted log ratings of the top 10 (weight "
         "1/(1+0.25\u00b7i), "
         "log10(1+ratings)/log10(1+1M)) + 20 \u00d7 share of the top 10 with the exact phrase in the name + "
         "10 if any "
         "app has over 1M ratings."},
        {"autocomplete",
         "Autocomplete, on Apple's scale (calibrated 2026-10-26 against Apple's chart and Astro, 1,251 "
         "phrases, 5 "
         "countries). Tessarine types the phrase into Apple's search hints one prefix at a time, stops at "
         "the first "
         "prefix that offers it, then types the whole phrase once. Estimate = \u221213.4 + 65.6\u00b7offered "
         "\u2212 "
         "26.2\u00b7offered\u00b7ln(characters typed) \u2212 25.0\u00b7offered\u00b7position/9 + "
         "11.6\u00b7only inside "
         "longer phrases + 7.5\u00b7longer phrases offered/10 + 35.4\u00b7log10(1 + ratings of the top "
         "10)/7. With an "
         "Apple chart stored for the market it also reads anchors: Apple lists hints roughly by popularity, "
         "so a "
         "charted phrase listed above this one caps it and one listed below floors it (separate "
         "coefficients, then "
         "clamped between them). Held out: Spearman 0.68-0.69 vs Apple (MAE 11), 0.66-0.71 vs Astro (MAE "
         "12-14). It "
         "sorts the head and tells \"some demand\" from \"none\" (AUC 0.84 against Astro's floor), but "
         "cannot order "
         "the deep tail (Astro 6-20: rho 0.1-0.2). Capped below Apple's chart floor when a pulled chart "
         "lacks the "
         "phrase. The raw walk score (0-100, the shorter the prefix and the higher in the list, the higher) "
         "is kept "
         "beside it."},
        {"ratingsProxy",
         "Ratings proxy 0-100 = log10(1 + sum of ratings of relevant apps in the top 25) / log10(1 + 5M) "
         "\u00d7 100. "
         "Relevant = every content word of the phrase in the app's name or subtitle. Popular apps imply "
         "searches; "
         "it is the weakest instrument."},
        {"astro",
         "Astro popularity minus 3: Astro's order agrees with Apple (Spearman 0.90 on 459 chart cells, "
         "2026-10-26) "
         "and its level reads about 3 points high (it read +8 in August). A 5 is Astro's floor and means not "
         "measured."},
    };
    return texts;
}

// Looks up one instrument's stored reading for a phrase in a storefront, with the caller's day
// limit. An empty result has two causes that the caller cannot tell apart: no reading was found,
// or the reading found carries no popularity.
std::optional<int> popularity(Wrenlow& w, const std::string& term, const std::string& storefront,
                              const std::string& source, int days) {
    auto reading = w.checks().instrument(term, storefront, source, days);
    return reading ? reading->popularity : std::nullopt;
}

// Tests the floor before subtracting, because a floor reading is no measurement and must stay
// empty. A raw 40 gives 37 and a raw 6 gives 3, while 5, anything lower or no reading gives
// nothing.
std::optional<int> calibratedAstro(std::optional<int> raw) {
    if (!raw || *raw <= astroFloor) return std::nullopt;
    return *raw - astroOffset;
}

// Joins two lookups in one reply: the check history is found by keyword id, the instruments by
// phrase. The id therefore has to be turned into the keyword's phrase for this storefront before
// any instrument is read.
json termGet(Wrenlow& w, const MCPHandlers::Args& args) {
    std::int64_t keywordId = MCPServer::appId(args, "keywordId");
    // Normalized once here, so the history, the phrase, the instruments and the reply share the
    // same storefront code. Without the argument the call reads the us market.
    std::string storefront = Markets::normalize(MCPHandlers::text(args, "storefront").value_or("us"));
    auto history = w.checks().history(keywordId, storefront, "ios");
    std::optional<CheckRecord> latest;
    // Takes the last entry as the newest, so it relies on the history being ordered oldest first.
    // The test comes first because back() on an empty vector is undefined.
    if (!history.empty()) latest = history.back();
    std::string phrase;
    // An unknown keyword, or one with no phrase for this storefront, leaves the phrase empty. The
    // call does not refuse: it still answers, with whatever the lookups return for an empty
    // phrase.
    if (auto keyword = w.keywords().keyword(keywordId))
        phrase = w.keywords().phrase(*keyword, storefront).value_or("");

    auto astro = popularity(w, phrase, storefront, "astro", InstrumentAges::astroDays);
    // The first four values come from stored readings, with a day limit set per source. The last
    // three come from the latest check, however old it is, and are null when the keyword was never
    // checked here. Raw and calibrated Astro stand side by side so that the agent can see the
    // correction.
    json instruments = {
        {"appleAdsAccount",
         nz(popularity(w, phrase, storefront, "appleads_web", InstrumentAges::appleAdsAccountDays))},
        {"appleAds", nz(popularity(w, phrase, storefront, "appleads", InstrumentAges::evidenceDays))},
        {"astroRaw", nz(astro)},
        {"astroCalibrated",
         nz(calibratedAstro(popularity(w, phrase, storefront, "astro", InstrumentAges::astroDays)))},
        {"autocomplete", latest ? nz(latest->autocomplete) : json(nullptr)},
        {"autocompleteEstimate", latest ? nz(latest->autocompleteEstimate) : json(nullptr)},
        {"ratingsProxy", latest ? nz(latest->ratingsProxy) : json(nullptr)}};
    // Keeps the order of the history, so the newest day comes last. Values that a day lacks stay
    // in the row as null rather than being left out.
    json days = json::array();
    for (const auto& r : history)
        days.push_back({{"day", r.day},
                        {"rank", nz(r.rank)},
                        {"demand", nz(r.demand)},
                        {"difficulty", nz(r.difficulty)}});
    // Filled from the latest check alone; with no history it stays an empty array, not null.
    json top = json::array();
    if (latest)
        for (const auto& app : latest->topApps)
            top.push_back({{"storeId", app.id}, {"name", app.name}, {"ratings", app.ratingCount}});
    // Without any check, latest is null and history and topApps are empty, but the keys are still
    // there, so a reader needs no test for missing ones.
    return {{"keywordId", keywordId},
            {"storefront", storefront},
            {"phrase", phrase},
            {"latest", MCPServer::checkJSON(latest)},
            {"instruments", instruments},
            {"formulas", formulas()},
            {"history", days},
            {"topApps", top}};
}

// Searches the store live through the facade's client and lists the apps in the order the client
// returns them. Nothing is tied to a tracked keyword, so any phrase that passes the checks can be
// tried.
json storeSearch(Wrenlow& w, const MCPHandlers::Args& args) {
    std::string term = MCPHandlers::text(args, "term").value_or("");
    // Both checks stand before the search, so a term that one of them refuses by throwing never
    // reaches the store client. A missing term arrives here as an empty string.
    ShownText::require(term, "A search");
    MCPHandlers::searchablePhrase(term);
    std::string storefront = Markets::normalize(MCPHandlers::text(args, "storefront").value_or("us"));
    json results = json::array();
    for (const auto& app : w.store().storeSearch(term, storefront)) {
        results.push_back({{"storeId", app.id},
                           {"name", app.name},
                           {"subtitle", app.subtitle.value_or("")},
                           {"developer", app.developer.value_or("")},
                           {"ratings", app.ratingCount},
                           {"icon", app.iconURL.value_or("")}});
    }
    return {{"results", results}};
}

}  // namespace

// Each handler keeps its own copy of the facade source and calls it per request, not at
// registration. The table can thus be filled before the facade exists, and an error from the
// source surfaces in the call that needed it.
void MCPHandlers::addSearch(Table& table, const FacadeSource& facade) {
    table["term_get"] = [facade](const Args& a) { return termGet(facade(), a); };
    table["store_search"] = [facade](const Args& a) { return storeSearch(facade(), a); };
}

}  // namespace stillbrook
