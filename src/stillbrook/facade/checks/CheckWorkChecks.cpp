// The single App Store check of one cell and its autocomplete reading.
#include <condition_variable>
#include <mutex>
#include <numeric>

#include "stillbrook/db/DBError.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/db/WrenlowSettings.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/facade/checks/private/Readings.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/markets/ProbeReading.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/InstrumentAges.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/scoring/Coverage.h"
#include "stillbrook/scoring/Scoring.h"
#include "stillbrook/searchads/AppleAds.h"
#include "stillbrook/store/RunMeter.h"
#include "stillbrook/store/SharedPace.h"
#include "stillbrook/store/StoreClient.h"

namespace stillbrook {

namespace {

constexpr int topCount = 10;
constexpr int walkPrefixCap = 6;

std::optional<std::int64_t> wide(const std::optional<int>& value) {
    if (!value) return std::nullopt;
    return *value;
}

std::optional<int> narrow(const std::optional<std::int64_t>& value) {
    if (!value) return std::nullopt;
    return int(*value);
}

// The storefront's first listing locale, the language of its suggestions.
std::optional<std::string> walkLocale(const std::string& storefront) {
    auto front = Markets::find(storefront);
    if (!front || front->locales.empty()) return std::nullopt;
    return front->locales.front();
}

}  // namespace

void CheckWork::setLockBound(std::chrono::seconds bound) {
    lockWait_.setBound(bound);
}

void CheckWork::setLockRetry(std::string clause) {
    setLockRetry([clause = std::move(clause)] { return clause; });
}

void CheckWork::setLockRetry(std::function<std::string()> clause) {
    lockWait_.setRetry(std::move(clause));
}

std::chrono::seconds CheckWork::lockBound() const {
    return lockWait_.bound();
}

std::int64_t CheckWork::storeReading(const CheckRecord& record, const std::function<void()>& alongside,
                                     const std::string& source) {
    return db_->transaction([&] {
        // While the store was asked, the keyword may have been removed,
        // renamed or given another phrase in this market (here or by another
        // process): the reading belongs to the phrase searched, and is stored
        // only while its keyword still holds that phrase. The test and the
        // write share the transaction, so no change slips in between.
        auto keyword = keywordRows_.keyword(record.keywordId);
        if (!keyword || keywordRows_.phrase(*keyword, record.storefront, nullptr) != record.term)
            throw ReadingDiscarded();
        const std::int64_t id = readingRows_.saveCheck(record, source);
        if (alongside) alongside();
        // The slots a run's requests reserved meanwhile (SharedPace::Batch).
        if (const auto& pace = store_->sharedPace()) pace->writeBatched(*db_);
        return id;
    });
}

CheckRecord CheckWork::checkOne(std::int64_t appId, const CheckTarget& target, bool force,
                                std::stop_token stop, const std::function<void()>& alongside) {
    auto app = appRows_.app(appId);
    if (!app) throw RefusalError("No app");
    return checkCell(*app, target, force, stop, alongside, nullptr);
}

CheckRecord CheckWork::checkCell(const TrackedApp& app, const CheckTarget& target, bool force,
                                 std::stop_token stop, const std::function<void()>& alongside,
                                 const RunReads* reads) {
    const std::int64_t appId = app.id;
    // A keyword removed since the run listed its cells is not searched.
    if (!keywordRows_.keyword(target.keyword.id)) throw ReadingDiscarded();
    std::string day = Clock::day(Clock::now());
    if (!force) {
        if (auto stored = facade::todaysReading(readingRows_, target, "ios", day)) return *stored;
    }

    // The walk runs beside the search and stops with it: on the caller's stop
    // and when the search fails (the worker's destructor stops and joins it).
    std::optional<AutocompleteWalk> walk;
    std::jthread walker;
    {
        auto meter = RunMeter::current();
        walker = std::jthread([this, &walk, &target, meter](std::stop_token own) {
            RunMeter::Scope scope(meter);
            walk = autocomplete(target.phrase, target.storefront, own);
        });
    }
    std::stop_callback follow(stop, [&walker] { walker.request_stop(); });
    RankedSearch search = store_->rankedSearch(target.phrase, target.storefront, force, stop);
    walker.join();

    CheckRecord searched = facade::newReading(target, "ios", day);
    searched.rank = search.rank(app.storeId);
    searched.resultsSeen = int(search.apps.size());
    const std::vector<StoreApp> topSeen(
        search.apps.begin(), search.apps.begin() + std::min<std::size_t>(topCount, search.apps.size()));
    auto proxy = Scoring::ratingsProxy(search.apps, target.phrase);

    // What the reading is judged by (the phrase's other instruments, the
    // chart, the listings, the settings) is read in the transaction that
    // stores it: one read of the database's state instead of one for each
    // query, and the reading judged by the state it is stored against.
    // Another process's write lock met here is waited out: the store was
    // already asked, and its answer is kept until it can be stored.
    std::optional<CheckRecord> stored;
    lockWait_.outlast("the reading of \"" + target.phrase + "\" (" + target.storefront + ")", stop, [&] {
        stored = db_->transaction([&] {
            // Each try starts from the store's answer: one that met the lock
            // leaves nothing of its own behind.
            CheckRecord record = searched;
            std::vector<StoreApp> top = topSeen;
            auto astro =
                readingRows_.instrument(target.phrase, target.storefront, "astro", InstrumentAges::astroDays);
            auto appleAds = readingRows_.instrument(target.phrase, target.storefront, "appleads",
                                                    InstrumentAges::appleAdsDays);
            auto appleAdsWeb = readingRows_.instrument(target.phrase, target.storefront, "appleads_web",
                                                       InstrumentAges::appleAdsAccountDays);

            std::optional<DemandCalibration::Estimate> estimate;
            if (walk) {
                std::int64_t top10Ratings = 0;
                for (const auto& result : top) top10Ratings += result.ratingCount;
                record.autocomplete = int(walk->raw());
                estimate = autocompleteEstimate(*walk, target.storefront, top10Ratings);
            }
            auto floor =
                readingRows_.appleChartFloor(target.phrase, target.storefront, AppleAds::genre(app.category));

            Scoring::Instruments instruments;
            if (appleAdsWeb) instruments.appleAdsAccount = wide(appleAdsWeb->popularity);
            if (appleAds) instruments.appleAds = wide(appleAds->popularity);
            if (astro) {
                instruments.astro = wide(astro->popularity);
                instruments.astroDifficulty = wide(astro->difficulty);
            }
            instruments.autocomplete = wide(record.autocomplete);
            instruments.ratingsProxy = proxy;
            if (estimate) instruments.autocompleteEstimate = estimate->value;
            instruments.appleChartFloor = wide(floor);

            auto demand = Scoring::demand(instruments, record.resultsSeen, search.matchesComplete);
            auto difficulty = Scoring::difficulty(top, target.phrase);
            auto coverage =
                reads ? Coverage::phrase(target.phrase, target.storefront, reads->listings, app.primaryLocale,
                                         reads->probes)
                      : Coverage::phrase(target.phrase, target.storefront, listingRows_.listings(appId),
                                         app.primaryLocale, listingRows_.probes(appId));

            Scoring::VerdictInput input;
            input.rank = wide(record.rank);
            input.demand = demand;
            input.difficulty = difficulty;
            input.ourRatings = app.ratingCount;
            input.inListing = coverage.wholeIn.has_value();
            input.resultsSeen = record.resultsSeen;
            input.instruments = instruments;
            input.pushThreshold =
                reads ? reads->settings.pushThreshold : settingRows_.settingsOrDefaults().pushThreshold;
            input.matchesComplete = search.matchesComplete;
            auto [verdict, reason] = Scoring::verdict(input);

            record.demand = narrow(demand.value);
            record.demandSource = demand.source;
            record.ratingsProxy = int(proxy);
            record.difficulty = int(difficulty);
            record.verdict = verdict;
            record.reason = reason;
            record.topApps = std::move(top);
            if (estimate) {
                record.autocompleteEstimate = int(estimate->value);
                record.autocompleteNote = estimate->note;
            }
            record.note = facade::joinedNotes(search.notes);
            record.id = storeReading(record, alongside);
            return record;
        });
    });
    return std::move(*stored);
}

std::optional<AutocompleteWalk> CheckWork::autocomplete(const std::string& phrase,
                                                        const std::string& storefront, std::stop_token stop) {
    try {
        std::string key = TextTools::norm(phrase);
        auto locale = walkLocale(storefront);
        std::string localPhrase = TextTools::matchKey(phrase, locale);
        AutocompleteWalk walk{phrase, {}};
        for (const auto& prefix : Scoring::autocompletePrefixes(phrase, walkPrefixCap)) {
            if (stop.stop_requested()) return std::nullopt;
            auto hints = store_->hints(prefix, storefront, stop);
            bool found = std::any_of(hints.begin(), hints.end(), [&](const std::string& hint) {
                return TextTools::matchKey(hint, locale) == localPhrase;
            });
            walk.steps.push_back({prefix, std::move(hints)});
            if (found) break;
        }
        if (!walk.steps.empty() && walk.steps.back().prefix == key) return walk;
        if (stop.stop_requested()) return std::nullopt;
        walk.steps.push_back({key, store_->hints(key, storefront, stop)});
        return walk;
    } catch (...) {
        // The walk is extra to the reading: a cell whose walk fails or stops is kept without it.
        if (!stop.stop_requested())
            Log::warn(
                "the autocomplete walk of \"" + phrase + "\" in " + TextTools::asciiUpper(storefront) +
                " failed, so its reading goes without it: " + PlainError::describe(std::current_exception()));
        return std::nullopt;
    }
}

DemandCalibration::Estimate CheckWork::autocompleteEstimate(const AutocompleteWalk& walk,
                                                            const std::string& storefront,
                                                            std::int64_t top10Ratings) {
    std::optional<AutocompleteWalk::Anchors> anchors;
    if (readingRows_.hasAppleChart(storefront)) {
        anchors = walk.anchors([&](const std::string& term) -> std::optional<std::int64_t> {
            auto reading =
                readingRows_.instrument(term, storefront, "appleads", InstrumentAges::appleAdsDays);
            if (!reading) return std::nullopt;
            return wide(reading->popularity);
        });
    }
    return DemandCalibration::current().estimate(walk.features(), top10Ratings, anchors);
}

}  // namespace stillbrook
