// The Google Play check of one cell and the filling of its top results'
// rating counts.
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/facade/checks/PlayRatingsMemo.h"
#include "stillbrook/facade/checks/private/Readings.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/store/StoreClient.h"
#include "stillbrook/store/StoreError.h"

namespace stillbrook {

namespace {

// Checks one Google Play cell: it searches the phrase, ranks the app's package among the results,
// and stores a reading whose verdict rests on that rank alone. The top results get missing rating
// counts from a memo shared by the whole process, and a limited number from their app pages. The
// memo is filled from stored readings once a day for each country, and it also marks the pages
// tried that day, so different cells do not ask for the same page again.
constexpr int topCount = 10;
constexpr int winRank = 3;
constexpr int storedDays = 30;

// Rating counts of Google Play top apps stored in the last 30 days, of every
// storefront, keyed to this one.
void loadStoredCounts(ReadingRows& readings, PlayRatingsMemo& memo, const std::string& country,
                      const std::string& day) {
    try {
        readings.eachPlayTopApps(Clock::addDays(day, -storedDays), [&](std::string&& text) {
            auto apps = JSON::decode<std::vector<StoreApp>>(text);
            // Text that does not decode is passed over. Counts of 0 are left out because
            // fillPlayRatings takes 0 as not yet known.
            if (!apps) return;
            for (const auto& app : *apps)
                if (app.ratingCount > 0) memo.set(country + "|" + app.id, app.ratingCount);
        });
    } catch (const std::exception&) {
        // Fewer known counts, nothing worse.
    }
}

// Only the rating count is overwritten; the other fields fill gaps and leave what the search
// returned. A name equal to the id counts as missing.
void takeDetails(StoreApp& app, const StoreApp& detail) {
    app.ratingCount = detail.ratingCount;
    if (app.name == app.id) app.name = detail.name;
    if (!app.developer) app.developer = detail.developer;
    if (!app.iconURL) app.iconURL = detail.iconURL;
    if (!app.rating) app.rating = detail.rating;
    if (!app.genre) app.genre = detail.genre;
}

}  // namespace

PlayRatingsMemo& PlayRatingsMemo::shared() {
    static PlayRatingsMemo memo;
    return memo;
}

// Keeps the larger count, so the order of writes does not matter: 120 followed by an older 90
// stays 120. A first write of 0 still creates the entry, which count() then reports as known.
void PlayRatingsMemo::set(const std::string& key, int count) {
    std::lock_guard guard(lock_);
    int& known = counts_[key];
    known = std::max(known, count);
}

std::optional<int> PlayRatingsMemo::count(const std::string& key) {
    std::lock_guard guard(lock_);
    auto it = counts_.find(key);
    if (it == counts_.end()) return std::nullopt;
    return it->second;
}

// True only for the first caller with this key. Test and mark happen under one lock, so two
// threads cannot both go on to read the same page.
bool PlayRatingsMemo::markTried(const std::string& key) {
    std::lock_guard guard(lock_);
    return tried_.insert(key).second;
}

bool PlayRatingsMemo::markLoaded(const std::string& key) {
    std::lock_guard guard(lock_);
    return loaded_.insert(key).second;
}

std::vector<StoreApp> CheckWork::fillPlayRatings(std::vector<StoreApp> apps, const std::string& country,
                                                 bool force, std::stop_token stop) {
    auto& memo = PlayRatingsMemo::shared();
    std::string day = Clock::day(Clock::now());
    // The mark is set before the load, so a load that fails is not repeated for this country until
    // the day changes.
    if (memo.markLoaded(country + "|" + day)) loadStoredCounts(readingRows_, memo, country, day);

    int reads = 0;
    for (std::size_t i = 0; i < apps.size() && i < std::size_t(topCount); ++i) {
        StoreApp& app = apps[i];
        if (app.ratingCount != 0) continue;
        std::string key = country + "|" + app.id;
        if (!force) {
            if (auto known = memo.count(key)) {
                app.ratingCount = *known;
                continue;
            }
        }
        // Goes on instead of breaking off, since later apps may still be answered by the memo.
        // Standing before markTried, it leaves the apps over the limit unmarked, free for another
        // cell to read today.
        if (reads >= playDetailReadsPerCell) continue;
        // Applies to forced checks too, and a page that failed stays marked for the day.
        if (!memo.markTried(country + "|" + day + "|" + app.id)) continue;
        reads += 1;
        try {
            if (auto detail = store_->playDetails(app.id, country, force, stop)) {
                memo.set(key, detail->ratingCount);
                takeDetails(app, *detail);
            }
        } catch (const CancellationError&) {
            // A stop ends the reading: the apps read so far are the answer.
            return apps;
        } catch (const std::exception& error) {
            Log::warn("Play app page " + app.id + " (" + country + "): " + PlainError::describe(error));
            // Throttling would meet the next pages as well, so the remaining apps keep the counts
            // they have. Other errors cost only this one app.
            auto storeError = dynamic_cast<const StoreError*>(&error);
            if (storeError && storeError->kind() == StoreError::Kind::throttled) return apps;
        }
    }
    return apps;
}

CheckRecord CheckWork::checkPlayOne(std::int64_t /*appId*/, const CheckTarget& target,
                                    const std::string& package, bool force, std::stop_token stop,
                                    const std::function<void()>& alongside) {
    if (!keywordRows_.keyword(target.keyword.id)) throw ReadingDiscarded();
    std::string day = Clock::day(Clock::now());
    if (!force) {
        // Returns without calling `alongside`, which is how runCells tells a reading answered from
        // today's from a fresh one.
        if (auto stored = facade::todaysReading(readingRows_, target, "play", day)) return *stored;
    }
    auto results = store_->playSearchApps(target.phrase, target.storefront, std::nullopt, force, stop).apps;

    CheckRecord record = facade::newReading(target, "play", day);
    // Searches the whole result list, before the cut to ten, so a rank of 37 is still found. Ranks
    // start at 1.
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (results[i].id == package) {
            record.rank = int(i + 1);
            break;
        }
    }
    record.resultsSeen = int(results.size());
    record.demandSource = DemandSource::none;
    std::string seen = std::to_string(results.size());
    if (record.rank) {
        // Rank 3 is a win, rank 4 a maybe.
        record.verdict = *record.rank <= winRank ? Verdict::win : Verdict::maybe;
        record.reason = "Google Play rank #" + std::to_string(*record.rank) + " of " + seen + " seen";
    } else {
        record.reason = "Not in the first " + seen + " Google Play results";
    }
    // Cut only after the rank and the number seen are taken. The minimum keeps a list of 4 at 4
    // instead of padding it with blank apps.
    results.resize(std::min<std::size_t>(results.size(), topCount));
    // The app pages are read before the storing step below, so no write transaction of
    // storeReading is held open while the store answers.
    record.topApps = fillPlayRatings(std::move(results), target.storefront, force, stop);
    // Another process's write lock met here is waited out: the store was
    // already asked, and its answer is kept until it can be stored.
    lockWait_.outlast("the Google Play reading of \"" + target.phrase + "\" (" + target.storefront + ")",
                      stop, [&] { record.id = storeReading(record, alongside); });
    return record;
}

}  // namespace stillbrook
