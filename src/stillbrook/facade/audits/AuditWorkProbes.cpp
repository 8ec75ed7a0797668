// Indexing probes: one made-up word per locale, published in that locale's
// keyword field, then searched in every storefront of the app to learn which
// locales each storefront reads.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/KnownCodes.h"
#include "stillbrook/facade/audits/AuditRecords.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/facade/private/Presence.h"
#include "stillbrook/markets/ProbeReading.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/StoreApp.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/store/StoreClient.h"

namespace stillbrook {

namespace {

// Plain words no listing uses together; their order matters, since a plan
// is a seeded shuffle of them.
const std::vector<std::string>& wordPool() {
    // Built once and shared by all callers, so a caller that wants another order shuffles a copy.
    static const std::vector<std::string> pool{"quokka",   "marimba", "tamarind", "obsidian", "kestrel",
                                               "juniper",  "saffron", "zephyr",   "basalt",   "lupine",
                                               "mandolin", "cobalt",  "verbena",  "falcon",   "pumice",
                                               "garnet",   "heron",   "ocelot",   "papyrus",  "quartz"};
    return pool;
}

constexpr int probeSearchLimit = 200;
constexpr std::size_t controlStorefronts = 3;

// Ranks count from 1: a match at index 0 gives 1. No match and no store id both give none.
std::optional<int> rankOf(const std::vector<StoreApp>& found, const std::optional<std::string>& storeId) {
    if (!storeId) return std::nullopt;
    for (std::size_t i = 0; i < found.size(); ++i)
        if (found[i].id == *storeId) return static_cast<int>(i + 1);
    return std::nullopt;
}

}  // namespace

// The three keys are the ones fromJson requires; rename them in both places, or stored plans stop
// being readable.
nlohmann::json ProbePlan::toJson() const {
    return nlohmann::json{{"words", words}, {"controls", controls}, {"created", created}};
}

// Fields are read first and the reader is asked once at the end, so a single missing or mistyped
// field rejects the whole plan.
std::optional<ProbePlan> ProbePlan::fromJson(const nlohmann::json& json) {
    JSON::ObjectReader r(json);
    ProbePlan plan;
    plan.words = r.required<std::map<std::string, std::string>>("words");
    plan.controls = r.required<std::vector<std::string>>("controls");
    plan.created = r.required<std::string>("created");
    if (!r.ok()) return std::nullopt;
    return plan;
}

// The shuffle is seeded by the app id, so the same app with the same locales in the same order
// gets the same words again. Saving comes last, after the locale and app checks have passed.
ProbePlan AuditWork::planProbe(std::int64_t appId, const std::vector<std::string>& locales) {
    KnownCodes::requireLocales(locales);
    facade::appThere(appRows_, appId);
    TextTools::SeededRandom random("probe-" + std::to_string(appId));
    auto pool = wordPool();
    random.shuffle(pool);
    ProbePlan plan;
    // The last two words are held back as controls: 20 words leave 18 for locales. A control
    // therefore never doubles as a locale's word, and locales past the 18th get none.
    const std::size_t wordSlots = pool.size() - 2;
    for (std::size_t i = 0; i < locales.size() && i < wordSlots; ++i) plan.words[locales[i]] = pool[i];
    plan.controls = {pool[pool.size() - 2], pool[pool.size() - 1]};
    plan.created = Clock::today();
    listingRows_.saveProbePlan(appId, JSON::encode(plan.toJson()), plan.created);
    return plan;
}

std::optional<ProbePlan> AuditWork::probePlan(std::int64_t appId) {
    try {
        auto value = listingRows_.probePlanData(appId);
        if (!value) return std::nullopt;
        // With exceptions switched off, broken JSON comes back as a discarded value, which is
        // tested next. The catch below is for errors thrown by the row read or by reading the
        // fields.
        auto json = nlohmann::json::parse(*value, nullptr, false);
        if (json.is_discarded()) return std::nullopt;
        return ProbePlan::fromJson(json);
    } catch (const std::exception&) {
        // A plan that cannot be read is no plan: the caller plans the probes anew.
        return std::nullopt;
    }
}

// Runs in two passes. The control words must first fail to find the app; only then is each planned
// word searched in each market and its reading stored.
std::vector<ProbeReading> AuditWork::runProbe(std::int64_t appId, std::optional<std::int64_t> jobId,
                                              std::stop_token stop) {
    auto app = appRows_.app(appId);
    // A missing app also yields no plan, so one refusal covers both cases and app may be
    // dereferenced after it.
    auto plan = app ? probePlan(appId) : std::nullopt;
    if (!plan) throw RefusalError("Plan a probe first");
    // Without its store id the app can never be found, so every cell would
    // read as refuted; nothing is searched or stored.
    if (!app->storeId || app->storeId->empty())
        throw RefusalError(app->name +
                           " has no App Store id, so a probe cannot find it. Nothing was measured.");

    const auto& markets = app->markets;
    // Keeps the index inside a short market list. Two markets mean 2 controls x 2 = 4 searches,
    // ten markets 2 x 3 = 6.
    const std::size_t controlFronts = std::min(controlStorefronts, markets.size());
    for (const auto& control : plan->controls) {
        for (std::size_t i = 0; i < controlFronts; ++i) {
            auto found = store_->apiSearch(control, markets[i], probeSearchLimit, false, stop);
            // A control word was not assigned to any locale, so finding the app by it shows that a
            // hit proves nothing about the keyword field. The run ends before any reading is
            // stored.
            if (rankOf(found, app->storeId))
                throw RefusalError("Negative control \"" + control + "\" found the app in " + markets[i] +
                                   " \u2014 the probe is not clean");
        }
    }
    std::vector<std::pair<std::string, std::string>> words(plan->words.begin(), plan->words.end());
    std::stable_sort(words.begin(), words.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ProbeReading> readings;
    // One search per market and word: 5 markets and 4 locales make 20.
    for (const auto& front : markets) {
        for (const auto& [locale, word] : words) {
            // Asked before each search, so a stopped job returns the readings finished so far,
            // which are already stored.
            if (jobId && (jobRows_.stopRequested(*jobId) || stop.stop_requested())) return readings;
            auto found = store_->apiSearch(word, front, probeSearchLimit, false, stop);
            auto rank = rankOf(found, app->storeId);
            ProbeReading reading{front, locale, word, rank, rank.has_value(), Clock::today()};
            // Saved one at a time, so a later search that throws does not lose the earlier
            // readings. A miss is saved too, with no rank, because it is evidence as well.
            listingRows_.saveProbe(appId, reading);
            readings.push_back(std::move(reading));
        }
    }
    return readings;
}

}  // namespace stillbrook
