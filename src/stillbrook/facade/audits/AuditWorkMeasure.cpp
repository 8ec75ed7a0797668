// Measuring the phrases a listing option would reach: rank, demand and
// difficulty in the storefront of the audit's main listing.
#include <algorithm>
#include <set>
#include <unordered_set>

#include "stillbrook/audit/Audit.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/ShownText.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/facade/audits/private/AuditSupport.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/InstrumentAges.h"
#include "stillbrook/model/RawEnum.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/scoring/Scoring.h"
#include "stillbrook/searchads/AppleAds.h"
#include "stillbrook/store/StoreClient.h"

namespace stillbrook {

namespace {

// How many of the first search results count towards difficulty and the ratings total.
constexpr std::size_t topCount = 10;

// A missing reading and a reading without a popularity both come out as unset, so neither passes
// for a popularity of 0.
std::optional<std::int64_t> popularity(const std::optional<ReadingRows::InstrumentReading>& reading) {
    if (!reading || !reading->popularity) return std::nullopt;
    return *reading->popularity;
}

// Clamps instead of letting the cast wrap: 3000000000 becomes 2147483647, not a negative number.
// Unset stays unset.
std::optional<int> narrow(const std::optional<std::int64_t>& value) {
    if (!value) return std::nullopt;
    return static_cast<int>(std::clamp<std::int64_t>(*value, INT32_MIN, INT32_MAX));
}

// Neighbouring word pairs of one field, fillers left out.
void addPairs(std::set<std::string>& out, const std::string& field) {
    // Fillers are removed before pairing, so the words on both sides of one become neighbours:
    // "rain", a filler, "sleep", "sounds" gives "rain sleep" and "sleep sounds".
    std::vector<std::string> kept;
    for (auto& word : TextTools::words(field))
        if (!TextTools::fillers().contains(word)) kept.push_back(std::move(word));
    // Written as i + 1 < size because size() - 1 would wrap around for an empty list. A single
    // word gives no pair.
    for (std::size_t i = 0; i + 1 < kept.size(); ++i) out.insert(kept[i] + " " + kept[i + 1]);
}

}  // namespace

// Suggests what to measure for an option: the app's keywords that its indexed words cover, plus
// word pairs from the name and the subtitle. The keyword field isn't paired, as its neighbouring
// words don't form a phrase. The set removes repeats and sorts the result.
std::vector<std::string> AuditWork::candidatePhrases(const AuditOption& option, std::int64_t appId) {
    const auto indexed = option.fields.indexedWords();
    std::set<std::string> out;
    for (const auto& keyword : keywordRows_.keywords(appId, false))
        if (TextTools::covers(indexed, keyword.label, true)) out.insert(keyword.label);
    addPairs(out, option.fields.name);
    addPairs(out, option.fields.subtitle);
    return {out.begin(), out.end()};
}

// Measures the phrases one at a time and writes all results in a single update at the end. A stop
// keeps what was measured so far; a search that fails for another reason ends the call before that
// update.
Audit AuditWork::auditMeasure(std::int64_t appId, const std::vector<std::string>& phrases,
                              std::optional<std::int64_t> jobId, std::stop_token stop) {
    ShownText::requireAny(phrases, ShownText::phraseToMeasure);
    auto app = appRows_.app(appId);
    if (!app) throw RefusalError("No app");
    const Audit start = auditRows_.audit(appId);
    // The storefront is the first one serving the main locale, or else the app's first market, or
    // else "us".
    std::string storefront = app->markets.empty() ? "us" : app->markets.front();
    if (auto served = Markets::storefronts(start.mainLocale); !served.empty())
        storefront = served.front().code;
    const auto genre = AppleAds::genre(app->category);

    std::map<std::string, PhraseMeasure> measured;
    const int total = static_cast<int>(phrases.size());
    for (int i = 0; i < total; ++i) {
        // The normalized phrase is both the search text and the map key, so two spellings that
        // normalize alike end as one measure, the later one.
        const std::string phrase = TextTools::norm(phrases[static_cast<std::size_t>(i)]);
        // A blank phrase among others is passed over: none is searched for.
        if (!TextTools::hasVisible(phrase)) continue;
        if (jobId) {
            if (jobRows_.stopRequested(*jobId) || stop.stop_requested()) break;
            auditsupport::reportItem(jobRows_, *jobId, i, total, phrase);
        }
        // No lock is held while the store answers. A stop of the job that
        // cuts a search short ends the loop like a stop between phrases.
        RankedSearch search;
        try {
            search = store_->rankedSearch(phrase, storefront, false, stop);
        } catch (...) {
            // The exception may just be the stop cutting the search short, so the stop is checked
            // before the failure is passed on.
            if (stop.stop_requested()) break;
            throw;
        }
        auto walk = checks_.autocomplete(phrase, storefront, stop);
        // The smaller of the two counts keeps the end iterator within the list when there are
        // fewer than ten results.
        std::vector<StoreApp> top(search.apps.begin(),
                                  search.apps.begin() + std::min(topCount, search.apps.size()));
        Scoring::Instruments instruments;
        // Each source has its own age limit, and one without a usable reading stays unset for the
        // demand calculation.
        instruments.appleAdsAccount = popularity(
            readingRows_.instrument(phrase, storefront, "appleads_web", InstrumentAges::appleAdsAccountDays));
        instruments.appleAds =
            popularity(readingRows_.instrument(phrase, storefront, "appleads", InstrumentAges::appleAdsDays));
        instruments.astro =
            popularity(readingRows_.instrument(phrase, storefront, "astro", InstrumentAges::astroDays));
        // This looks at all the results, while the difficulty and the ratings total below use just
        // the top ones.
        instruments.ratingsProxy = Scoring::ratingsProxy(search.apps, phrase);
        // Without an autocomplete result both of its values stay unset. The estimate also needs
        // the summed ratings of the top results, so they are added up only here.
        if (walk) {
            std::int64_t top10Ratings = 0;
            for (const auto& result : top) top10Ratings += result.ratingCount;
            instruments.autocomplete = walk->raw();
            instruments.autocompleteEstimate =
                checks_.autocompleteEstimate(*walk, storefront, top10Ratings).value;
        }
        if (auto floor = readingRows_.appleChartFloor(phrase, storefront, genre))
            instruments.appleChartFloor = *floor;
        auto reading = Scoring::demand(instruments, static_cast<std::int64_t>(search.apps.size()),
                                       search.matchesComplete);
        measured[phrase] = PhraseMeasure{phrase,
                                         storefront,
                                         search.rank(app->storeId),
                                         narrow(reading.value),
                                         std::string(toRaw(reading.source)),
                                         static_cast<int>(Scoring::difficulty(top, phrase)),
                                         Clock::day(Clock::now())};
    }
    // Measures of phrases not covered by this run are kept. The reach is recomputed in the same
    // update, so it isn't stored out of step with the measures.
    return auditRows_.updateAudit(appId, [&](Audit& audit) {
        for (const auto& [phrase, m] : measured) audit.measures[phrase] = m;
        recomputeReach(audit);
        return audit;
    });
}

// Joins the audit's own measures with the board's latest readings. The audit's come first, so they
// win when a phrase is in both. Nothing is stored.
std::vector<PhraseMeasure> AuditWork::measuredForAudit(std::int64_t appId, const Audit& audit) {
    std::vector<PhraseMeasure> out;
    // The phrases measured so far, looked up once per reading (a large
    // board's hundreds of readings each walked the whole list).
    std::unordered_set<std::string> known;
    for (const auto& [key, m] : audit.measures) {
        out.push_back(m);
        known.insert(m.phrase);
    }
    auto app = appRows_.app(appId);
    if (!app) return out;
    // This is the app's first market, whereas auditMeasure prefers a storefront of the main
    // locale, so the two halves of the list can come from different storefronts.
    const std::string storefront = app->markets.empty() ? "us" : app->markets.front();
    // Only the first market's newest readings are weighed, and without their
    // result lists: every market's were most of a large board's read.
    for (const auto& [keywordId, check] : readingRows_.latestInStorefront(appId, "ios", storefront)) {
        // The insert fails for a term already taken, which also drops a second keyword checked
        // with the same term.
        if (!known.insert(check.term).second) continue;
        // A missing difficulty becomes 0 here, unlike in the Step 2 candidates, where it becomes
        // 50.
        out.push_back(PhraseMeasure{check.term, storefront, check.rank, check.demand,
                                    std::string(toRaw(check.demandSource)), check.difficulty.value_or(0),
                                    check.day});
    }
    return out;
}

}  // namespace stillbrook
