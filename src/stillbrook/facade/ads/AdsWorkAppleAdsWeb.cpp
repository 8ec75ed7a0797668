// The user's signed-in Search Ads web session: keeping it, its status, the
// app reads go through, the account popularity read with its job and the
// pre-read of check runs, and the calibration against the stored chart and
// Astro readings.
//
// Every change of the stored session (save, sign-out, expiry mark, the
// write-back at the end of a read) is a read-compare-write of the secret
// item inside one immediate database transaction, which orders it against
// the same changes of this and the system's other processes.
#include <fmt/format.h>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "stillbrook/db/Database.h"
#include "stillbrook/db/Denylist.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/ads/AdsWork.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/searchads/AppleAdsWebReader.h"
#include "stillbrook/searchads/RankStats.h"
#include "stillbrook/secrets/SecretStore.h"
#include "stillbrook/store/Governor.h"

namespace stillbrook {

namespace {

// One secret item holds the whole session, cookies and stamps together, so a save, an expiry mark
// and a write-back each replace all of it.
const std::string account(AppleAdsWeb::secretAccount);
// The setting for the app chosen by hand; absent or empty means appleAdsAdamId picks one itself.
constexpr std::string_view adamIdKey = "appleads.web.adamId";

// The terms at positions 0, n/k, 2n/k ... (k of them at most).
std::vector<std::string> evenSample(const std::vector<std::string>& terms, int k) {
    std::vector<std::string> out;
    if (k <= 0) return out;
    const std::size_t n = terms.size();
    // The division rounds down, so the tail may stay unsampled: 10 terms with k = 4 give step 2
    // and positions 0, 2, 4 and 6. With k above the number of terms the step is 1 and all are
    // taken. The step is at least 1, which the loop needs in order to advance.
    const std::size_t step = std::size_t(k) <= n ? n / std::size_t(k) : 1;
    for (std::size_t i = 0; i < n && out.size() < std::size_t(k); i += step) out.push_back(terms[i]);
    return out;
}

}  // namespace

// ---- Session ---------------------------------------------------------------------

std::optional<AppleAdsWebSession> AdsWork::appleAdsWebSession() {
    // A core opened without a secret store (tools, tests) keeps no session.
    if (!secrets_) return std::nullopt;
    // Nothing stored, an unreadable store and an undecodable text all give the same empty answer
    // here; appleAdsWebStatus reads the secret itself because it has to report a failing store.
    try {
        auto text = secrets_->read(account);
        if (!text) return std::nullopt;
        return AppleAdsWebSession::decode(*text);
    } catch (const std::exception&) {
        // A session that cannot be read or decoded is no session: the user signs in again.
        return std::nullopt;
    }
}

AppleAdsWebSession AdsWork::saveAppleAdsWebSession(const std::vector<AppleAdsWebCookie>& cookies,
                                                   const std::optional<std::string>& orgId) {
    // Completeness is judged on the cookies that are kept, not on all those given, and at the same
    // instant that becomes savedAt.
    auto kept = AppleAdsWebSession::keep(cookies);
    const Moment now = Clock::now();
    if (!AppleAdsWebSession::isComplete(kept, now))
        throw RefusalError(
            "The Apple Ads sign-in is not finished yet: Apple has not set its session cookies.");
    // savedAt also serves as the identity of this sign-in: a read compares it before writing
    // renewed cookies back. The session starts with no expiry mark and no last read.
    AppleAdsWebSession session{std::move(kept), orgId, Clock::isoText(now), std::nullopt, std::nullopt};
    db_->transaction([&] { secrets_->set(account, session.encode()); });
    return session;
}

void AdsWork::signOutAppleAdsWeb() {
    // Storing no value removes the session. A read still running then finds nothing at its
    // write-back and does not bring the session back.
    db_->transaction([&] { secrets_->set(account, std::nullopt); });
}

void AdsWork::markAppleAdsWebExpired() {
    try {
        db_->transaction([&] {
            // The session is read again inside the transaction, so the mark goes on what is stored
            // now. With none stored, a sign-out stays a sign-out; with one already marked, the
            // first time is kept.
            auto session = appleAdsWebSession();
            if (!session || session->isExpired()) return;
            session->expiredAt = Clock::nowISO();
            secrets_->set(account, session->encode());
        });
    } catch (const std::exception&) {
        // The next read is turned away again and tries once more.
    }
}

AppleAdsWebStatus AdsWork::appleAdsWebStatus() {
    AppleAdsWebStatus status;
    // The count of readings and the chosen app are filled in before the session is looked at, so
    // they are reported when signed out as well.
    status.readings = readingRows_.instrumentCount(std::string(AppleAdsWeb::source));
    // Having no usable app is a normal state for a status: adamId stays unset, a warning is logged
    // and the rest is still answered.
    try {
        auto [id, app] = appleAdsAdamId();
        status.adamId = id;
        status.adamIdApp = app;
    } catch (const std::exception& error) {
        Log::warn("Apple Ads account: the app its readings are for could not be chosen: " +
                  PlainError::describe(error));
    }
    std::optional<std::string> text;
    if (!secrets_) return status;
    try {
        text = secrets_->read(account);
    } catch (const std::exception& error) {
        // A store that fails is reported as a problem, so it can be told apart from a plain
        // signed-out state.
        status.problem = PlainError::describe(error);
        return status;
    }
    if (!text) return status;
    auto session = AppleAdsWebSession::decode(*text);
    if (!session) return status;
    status.signedIn = true;
    // A session without an xsrf value shows as expired even when no expiry mark was ever stored.
    status.expired = session->isExpired() || !session->xsrf();
    status.orgId = session->orgId;
    status.savedAt = session->savedAt;
    status.lastReadAt = session->lastReadAt;
    return status;
}

// A stored choice wins; otherwise the user's own app with the lowest row id is used. Throws
// badAdamId when the stored choice is malformed or there is no candidate. The candidates are
// gathered first because they also supply the name of a chosen app.
std::pair<std::string, std::optional<std::string>> AdsWork::appleAdsAdamId() {
    std::vector<TrackedApp> candidates;
    try {
        const NeverTrack never = appRows_.neverTrack();
        for (auto& app : appRows_.apps(AppKind::mine)) {
            // Every candidate has a well-formed store id from here on, which is why the code below
            // dereferences storeId without testing it.
            if (!app.storeId || !AppleAdsWeb::isAdamId(*app.storeId)) continue;
            if (never.isDenied(app.name, app.storeId, app.bundleId, std::nullopt)) continue;
            candidates.push_back(std::move(app));
        }
    } catch (const std::exception&) {
        Log::warn("Apple Ads: the apps to match not read: " + PlainError::describe(std::current_exception()));
        // A failure halfway would leave a partial list, and the lowest id in it could be a
        // different app than usual. An empty list still lets a stored choice through, only without
        // its name.
        candidates.clear();
    }
    const std::string chosen = settingRows_.kv(std::string(adamIdKey)).value_or("");
    if (!chosen.empty()) {
        if (!AppleAdsWeb::isAdamId(chosen)) throw AppleAdsWebError::badAdamId(chosen);
        for (const auto& app : candidates) {
            if (*app.storeId == chosen) return {chosen, app.name};
        }
        // The chosen id need not belong to a tracked app; it is then returned without a name.
        return {chosen, std::nullopt};
    }
    if (candidates.empty()) throw AppleAdsWebError::badAdamId("");
    // Taking the lowest row id makes the choice independent of the order in which the apps are
    // listed, so reads keep going through the same app while the candidates stay the same.
    auto first = std::min_element(candidates.begin(), candidates.end(),
                                  [](const TrackedApp& a, const TrackedApp& b) { return a.id < b.id; });
    return {*first->storeId, first->name};
}

void AdsWork::setAppleAdsAdamId(const std::optional<std::string>& id) {
    // Every space character goes (a no-break space pasted with the id
    // among them); line breaks stay, and fail the id test.
    const std::string text = TextTools::trimBlanks(id.value_or(""));
    // An empty or blank id clears the choice and brings back the automatic pick.
    if (text.empty()) {
        settingRows_.setKV(std::string(adamIdKey), std::nullopt);
        return;
    }
    if (!AppleAdsWeb::isAdamId(text)) throw AppleAdsWebError::badAdamId(text);
    // Only the id is known at this point, so the denylist is asked about it alone, without a name
    // or bundle id.
    if (appRows_.neverTrack().isDenied(std::nullopt, text, std::nullopt, std::nullopt)) Denylist::refuse();
    settingRows_.setKV(std::string(adamIdKey), text);
}

// ---- Account read -------------------------------------------------------------------

std::string AdsWork::AccountRead::text() const {
    // Terms answered from today's readings are part of this first number, while absent ones are
    // not: read 8, cached 4 and absent 3 give 12 terms, 4 from today's readings, and nothing for
    // 3.
    std::string line = "Read Apple Ads popularity for " + counted(read + cached, "term");
    if (cached >= 1) line += " (" + std::to_string(cached) + " from today's readings)";
    if (absent >= 1) line += "; Apple returned nothing for " + std::to_string(absent);
    return line;
}

// Works storefront by storefront: terms already read today are taken from the store, the rest are
// asked, and the answers are stored before the next storefront begins. A later failure therefore
// keeps the earlier storefronts' readings. The session travels along in `current`, as each answer
// may renew it, and is written back once at the end or on failure.
AdsWork::AccountRead AdsWork::readAccountPopularity(
    const std::map<std::string, std::vector<std::string>>& targets, bool force,
    std::optional<std::int64_t> jobId, std::stop_token stop) {
    auto start = appleAdsWebSession();
    if (!start) throw AppleAdsWebError::notSignedIn();
    if (start->isExpired()) throw AppleAdsWebError::expired();
    const std::string adamId = appleAdsAdamId().first;
    AppleAdsWebReader reader(*appleAdsWebTransport_, *appleAdsWebGovernor_, adamId);
    AccountRead result;
    // `start` stays as it was loaded, since the write-back compares against it; `current` takes
    // over the session of each answer.
    AppleAdsWebSession current = *start;
    // The day is fixed once, so a read that runs past midnight files all its readings under the
    // day it began.
    const std::string today = Clock::day(Clock::now());
    const std::string source(AppleAdsWeb::source);
    const std::string extra = JSON::string(nlohmann::json{{"adamId", adamId}}, false);
    // This polls the job's stop request and is always false without a job; the stop token is a
    // separate way to end the read.
    auto stopped = [&] { return jobId && jobRows_.stopRequested(*jobId); };

    // Writes the session the read ended with, only over the same sign-in:
    // a sign-out or a new sign-in meanwhile (another savedAt), or an expiry
    // mark, wins over what this read absorbed.
    auto writeBack = [&](const AppleAdsWebSession& renewed) {
        // No renewed cookies means nothing to store, which saves the transaction.
        if (renewed == *start) return;
        try {
            db_->transaction([&] {
                auto stored = appleAdsWebSession();
                if (!stored || stored->savedAt != start->savedAt || stored->isExpired()) return;
                secrets_->set(account, renewed.encode());
            });
        } catch (const std::exception&) {
            // The cookies renew again at the next read.
        }
    };

    try {
        for (const auto& [key, terms] : targets) {
            const std::string code = Markets::normalize(key);
            const auto clean = AppleAdsWeb::cleanTerms(terms);
            if (clean.empty()) continue;
            // Today's readings of the storefront's terms, in one read; a term
            // whose lookup fails counts as not read today and is asked.
            ReadingRows::InstrumentsLatest todays;
            if (!force)
                todays = readingRows_.instrumentsLatest(std::set<std::string>(clean.begin(), clean.end()),
                                                        {code}, source, 0);
            std::vector<std::string> ask;
            for (const auto& term : clean) {
                auto found = todays.latest.find(code + "|" + term);
                const ReadingRows::InstrumentReading* stored =
                    found == todays.latest.end() ? nullptr : &found->second;
                // A reading of an earlier day does not count, and its term is asked again. A
                // reading of today without a popularity is a recorded absence, so that term is not
                // asked again until tomorrow unless `force` is set.
                if (stored && stored->day == today) {
                    if (stored->popularity) {
                        result.values[code + "|" + term] = *stored->popularity;
                        ++result.cached;
                    } else {
                        ++result.absent;
                    }
                } else {
                    ask.push_back(term);
                }
            }
            // A storefront fully covered by today's readings costs no call and reports no job
            // progress.
            if (ask.empty()) continue;
            // A requested stop leaves the loop rather than throwing, so the session is still
            // written back and the partial result returned.
            if (stopped()) break;
            auto answer = reader.read(ask, code, current, stopped, stop);
            result.calls += answer.calls;
            current = answer.session;
            // A term without an answer is recorded as absent only if a call was made and no stop
            // was requested. After a stop it may never have been asked, and a false absence would
            // keep it from being read for the rest of the day.
            const bool recordAbsent = answer.calls > 0 && !stopped();
            int found = 0;
            db_->transaction([&] {
                for (const auto& term : ask) {
                    auto hit = answer.values.find(term);
                    if (hit != answer.values.end()) {
                        readingRows_.saveInstrument(term, code, source, today, hit->second, std::nullopt,
                                                    extra);
                        ++found;
                    } else if (recordAbsent) {
                        // Stored without a popularity, which is how the lookup above recognises an
                        // absence later the same day.
                        readingRows_.saveInstrument(term, code, source, today, std::nullopt, std::nullopt,
                                                    std::string(R"({"absent":true})"));
                    }
                }
            });
            // The result is counted in a second pass, after the transaction has gone through, so
            // it never claims readings that a failed transaction did not store.
            for (const auto& term : ask) {
                auto hit = answer.values.find(term);
                if (hit != answer.values.end()) {
                    result.values[code + "|" + term] = hit->second;
                    ++result.read;
                } else if (recordAbsent) {
                    ++result.absent;
                }
            }
            if (jobId) {
                // Progress is only a display: failing to store it is logged and must not end a
                // read whose answers are already saved.
                try {
                    std::string upper;
                    for (unsigned char c : code) upper += char(std::toupper(c));
                    jobRows_.updateJob(*jobId, result.calls, std::nullopt,
                                       upper + ": " + counted(found, "term"));
                } catch (const std::exception& error) {
                    Log::warn("Apple Ads account: job #" + std::to_string(*jobId) +
                              ": progress was not stored: " + PlainError::describe(error));
                }
            }
        }
    } catch (const AppleAdsWebError& error) {
        // A session that was turned away gets the expiry mark instead of a write-back. After other
        // errors of the web application the session is still good, so its renewed cookies are
        // kept; they come from the reader, because `current` is not updated by a read that throws.
        if (error.kind() == AppleAdsWebError::Kind::expired) {
            markAppleAdsWebExpired();
        } else {
            writeBack(reader.session());
        }
        throw;
    } catch (const std::exception&) {
        // The cookies the answers renewed before the failure stay usable.
        writeBack(reader.calls() > 0 ? reader.session() : current);
        throw;
    }
    // Reached both after the last storefront and after a stop requested through the job.
    writeBack(current);
    return result;
}

std::map<std::string, std::vector<std::string>> AdsWork::accountPopularityTargets(
    std::optional<std::int64_t> appId) {
    std::vector<std::int64_t> ids;
    if (appId) {
        ids.push_back(*appId);
    } else {
        // Without an app id the targets cover the user's own apps only.
        for (const auto& app : appRows_.apps(AppKind::mine)) ids.push_back(app.id);
    }
    std::map<std::string, std::vector<std::string>> targets;
    for (std::int64_t id : ids) {
        for (const auto& cell : checks_.checkTargets(id, std::nullopt, std::nullopt))
            targets[cell.storefront].push_back(cell.phrase);
    }
    // Cleaning waits until every app has added its phrases, since two apps may track the same
    // phrase in one storefront.
    for (auto& [code, terms] : targets) terms = AppleAdsWeb::cleanTerms(terms);
    return targets;
}

std::int64_t AdsWork::startAccountPopularityRead(std::optional<std::int64_t> appId, bool force) {
    // These checks run before the job exists, so a missing or expired sign-in is thrown to the
    // caller instead of ending a job. The read repeats them, because the session may change before
    // the job gets to it.
    auto session = appleAdsWebSession();
    if (!session) throw AppleAdsWebError::notSignedIn();
    if (session->isExpired()) throw AppleAdsWebError::expired();
    // Called only for its exception when no app can be chosen; the read looks the id up again.
    appleAdsAdamId();
    auto targets = accountPopularityTargets(appId);
    int total = 0;
    // The total is in calls, rounded up for each storefront because a call serves just one: if a
    // batch held 10 terms, 11 terms in one storefront and 3 in another would make 3 calls. Terms
    // already read today are counted too, so an unforced read may finish below the total.
    for (const auto& [code, terms] : targets)
        total += int((terms.size() + AppleAdsWeb::batchSize - 1) / AppleAdsWeb::batchSize);
    // The targets are copied into the job, which outlives this call.
    return background_.startJob(
        appId, std::string(AppleAdsWeb::source), total,
        std::string("Reading popularity from your Apple Ads account"), std::nullopt,
        [this, targets, force](std::int64_t jobId, std::stop_token stop) -> std::optional<std::string> {
            return readAccountPopularity(targets, force, jobId, stop).text();
        });
}

// A read that ends at its time bound leaves what it read stored; the run's
// cells use the popularity already there.
std::optional<std::string> AdsWork::prereadAccountPopularity(const std::vector<CheckWork::CheckTarget>& cells,
                                                             std::stop_token stop) {
    // Without a usable session or any cells there is nothing to report, and the check run goes on
    // silently.
    auto session = appleAdsWebSession();
    if (!session || session->isExpired() || cells.empty()) return std::nullopt;
    std::map<std::string, std::vector<std::string>> targets;
    for (const auto& cell : cells) targets[cell.storefront].push_back(cell.phrase);

    // One token for the read joins two reasons to end: the caller's stop, forwarded by the
    // callback, and the time limit, raised by the timer.
    std::stop_source bound;
    std::stop_callback forward(stop, [&bound] { bound.request_stop(); });
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    bool timedOut = false;
    // A negative setting counts as zero, which stops the read as soon as the timer runs, unless it
    // has finished by then.
    const auto limit = std::chrono::duration<double>(std::max(0.0, appleAdsPrereadSeconds));
    // Declared after the lock, the condition and the flags it uses, so it is gone before they are
    // destroyed.
    std::jthread timer([&] {
        std::unique_lock held(lock);
        // The wait tests `finished` before sleeping and after each wake-up, so neither a read that
        // ends before the timer starts nor a spurious wake-up is taken for a timeout.
        if (!done.wait_for(held, limit, [&] { return finished; })) {
            timedOut = true;
            bound.request_stop();
        }
    });
    // Each way out has to call this first. Otherwise the timer's destructor would wait out the
    // rest of the limit, up to 90 seconds by default. The lock is released before the join because
    // the timer needs it to wake, and `timedOut` is read only after the join, when nothing writes
    // it any more.
    auto finish = [&] {
        {
            std::lock_guard held(lock);
            finished = true;
        }
        done.notify_all();
        timer.join();
    };
    const std::string tooLong =
        "Reading popularity from your Apple Ads account took too long; this check uses the popularity "
        "already stored.";
    try {
        // Not forced, so terms already read today are taken from the store, and a second check run
        // on the same day asks only for what is left.
        readAccountPopularity(targets, false, std::nullopt, bound.get_token());
        finish();
        // When the caller stopped the run as well, the time limit is no news and no sentence is
        // given.
        if (timedOut && !stop.stop_requested()) return tooLong;
        return std::nullopt;
    } catch (const CancellationError&) {
        // The time bound or a stop ended the reading: what was read stays, and the answer says whether it
        // took too long.
        finish();
        if (timedOut && !stop.stop_requested()) return tooLong;
        return std::nullopt;
    } catch (const std::exception& error) {
        finish();
        return PlainError::describe(error);
    }
}

// ---- Calibration ----------------------------------------------------------------------

namespace {

struct Listed {
    std::vector<std::string> terms;  // by popularity, then term
    std::map<std::string, int> values;
};

// Keeps the order of the rows and does no sorting itself. A row without a term is dropped; a term
// without a popularity stays in `terms`, so it can be sampled, but has no entry in `values`.
Listed listOf(const std::vector<Row>& rows) {
    Listed listed;
    for (const auto& row : rows) {
        auto term = row["term"].string();
        if (!term) continue;
        listed.terms.push_back(*term);
        if (auto p = row["popularity"].int_()) listed.values[*term] = int(*p);
    }
    return listed;
}

// A missing figure becomes a dash, so it cannot be mistaken for a measured 0.
std::string decimals(const std::optional<double>& value, int places) {
    if (!value) return "\u2014";
    return fmt::format("{:.{}f}", *value, places);
}

}  // namespace

// Samples each storefront's chart terms, then its Astro terms, asks the account for them all and
// pairs every answer with the values the two references have stored.
AdsWork::AccountCalibration AdsWork::calibrateAppleAdsAccount(const std::vector<std::string>& storefronts,
                                                              int chartPerStorefront, int astroPerStorefront,
                                                              std::stop_token stop) {
    std::map<std::string, std::vector<std::string>> ask;
    std::map<std::string, std::map<std::string, int>> chart;
    std::map<std::string, std::map<std::string, int>> astro;
    std::vector<std::string> order;
    for (const auto& given : storefronts) {
        const std::string s = Markets::normalize(given);
        order.push_back(s);
        auto& asked = ask[s];
        // A storefront with no chart day contributes Astro terms only, and its pairs carry no
        // chart value.
        if (auto d = readingRows_.newestAppleAdsDay(s)) {
            auto listed = listOf(readingRows_.appleAdsPopularitiesOfDay(s, *d));
            chart[s] = listed.values;
            for (auto& term : evenSample(listed.terms, chartPerStorefront)) asked.push_back(term);
        }
        auto astroListed = listOf(readingRows_.newestAstroPopularities(s));
        astro[s] = astroListed.values;
        std::vector<std::string> candidates;
        // Terms already taken from the chart are removed before sampling, not after, so the Astro
        // share is filled with other terms instead of shrinking by the overlap.
        for (const auto& term : astroListed.terms) {
            if (std::find(asked.begin(), asked.end(), term) == asked.end()) candidates.push_back(term);
        }
        for (auto& term : evenSample(candidates, astroPerStorefront)) asked.push_back(term);
    }
    // Forced, so the account's figures are fresh and `calls` reflects what this calibration really
    // asked.
    auto read = readAccountPopularity(ask, true, std::nullopt, stop);
    AccountCalibration calibration;
    for (const auto& [s, terms] : ask) calibration.asked += int(terms.size());
    calibration.calls = read.calls;
    for (const auto& [s, terms] : ask) {
        for (const auto& term : terms) {
            auto hit = read.values.find(s + "|" + term);
            // A term the account gave nothing for makes no pair, which is why the report shows
            // terms asked and answered separately.
            if (hit == read.values.end()) continue;
            AccountCalibration::Pair pair{s, term, hit->second, std::nullopt, std::nullopt};
            // Both references are looked up whichever list the term was sampled from, so a term
            // drawn from Astro also counts for the chart if the chart has it.
            if (auto c = chart[s].find(term); c != chart[s].end()) pair.chart = c->second;
            if (auto a = astro[s].find(term); a != astro[s].end()) pair.astro = a->second;
            calibration.pairs.push_back(std::move(pair));
        }
    }
    return calibration;
}

AdsWork::AccountCalibration::Stats AdsWork::AccountCalibration::stats(
    Reference reference, const std::optional<std::string>& storefront, bool aboveFloor) const {
    std::vector<std::pair<double, double>> values;
    for (const auto& pair : pairs) {
        if (storefront && pair.storefront != *storefront) continue;
        const auto& other = reference == Reference::chart ? pair.chart : pair.astro;
        // Pairs lacking this reference are skipped, so n can differ between the chart and Astro
        // over the same pairs.
        if (!other) continue;
        // Both sides must be above the floor: with a floor of 5, an account value of 5 against a
        // chart value of 40 is left out, while 6 against 40 counts. A floor value means "too low
        // to show", so it would distort the ranks and the error.
        if (aboveFloor && (pair.account <= AppleAdsWeb::floor || *other <= AppleAdsWeb::floor)) continue;
        values.emplace_back(double(pair.account), double(*other));
    }
    return {int(values.size()), RankStats::spearman(values), RankStats::mae(values)};
}

std::string AdsWork::AccountCalibration::markdown() const {
    std::vector<std::string> lines{
        "## B10 \u2014 Apple Ads (account) vs Apple's chart and Astro",
        "",
        "Run " + Clock::nowISO() + ". " + std::to_string(asked) + " terms asked, " +
            std::to_string(pairs.size()) + " answered, " + std::to_string(calls) + " calls.",
        "",
        "| Reference | Market | Pairs | Spearman | MAE | Pairs above 5 | Spearman above 5 | "
        "MAE above 5 |",
        "|---|---|---|---|---|---|---|---|"};
    // A set gives the markets in sorted order, and only those with at least one answered term.
    std::set<std::string> markets;
    for (const auto& pair : pairs) markets.insert(pair.storefront);
    for (auto [reference, label] :
         {std::pair{Reference::chart, "Apple chart (1-100)"}, std::pair{Reference::astro, "Astro (raw)"}}) {
        std::vector<std::optional<std::string>> scopes(markets.begin(), markets.end());
        // The empty scope stands for all markets together and comes last, so each reference closes
        // with its "all" row.
        scopes.push_back(std::nullopt);
        for (const auto& scope : scopes) {
            auto all = stats(reference, scope, false);
            // A scope without pairs gets no row. One whose pairs all sit at the floor keeps its
            // row, with 0 pairs above it.
            if (all.n == 0) continue;
            auto above = stats(reference, scope, true);
            std::string market = "all";
            if (scope) {
                market.clear();
                // The unsigned type matters: toupper is undefined for negative values, which a
                // plain char may hold.
                for (unsigned char c : *scope) market += char(std::toupper(c));
            }
            lines.push_back("| " + std::string(label) + " | " + market + " | " + std::to_string(all.n) +
                            " | " + decimals(all.rho, 2) + " | " + decimals(all.mae, 1) + " | " +
                            std::to_string(above.n) + " | " + decimals(above.rho, 2) + " | " +
                            decimals(above.mae, 1) + " |");
        }
    }
    lines.push_back("");
    // Counts the account's own values, whatever the references say about the same terms.
    const auto atFloor = std::count_if(pairs.begin(), pairs.end(),
                                       [](const Pair& p) { return p.account <= AppleAdsWeb::floor; });
    lines.push_back(std::to_string(atFloor) + " of " + std::to_string(pairs.size()) +
                    " answers sit at Apple's floor (5 = below what Apple shows, not measured).");
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

}  // namespace stillbrook
