// The first run of a newly added app: a first pick of phrases mined from the
// listing is stored at once and checked in the app's first market while a
// second thread asks the store's hints, one rival search and the AI for more;
// once that thread is done the checks go on through the other markets. The
// job's row carries every message, so any process can follow and stop it.
#include <algorithm>
#include <functional>
#include <set>
#include <thread>

#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/db/WrenlowSettings.h"
#include "stillbrook/facade/OutsideReadError.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/store/RunMeter.h"
#include "stillbrook/store/StoreClient.h"
#include "stillbrook/store/StoreError.h"

namespace stillbrook {

namespace {

constexpr double pickMinScore = 0.12;
constexpr int pickMaxSingleWords = 2;
constexpr int minimumProbes = 4;

std::string cellKey(const CheckWork::CheckTarget& target) {
    return std::to_string(target.keyword.id) + "|" + target.storefront;
}

std::vector<std::string> labelsOf(KeywordRows& keywords, std::int64_t appId) {
    std::vector<std::string> labels;
    for (const auto& keyword : keywords.keywords(appId, true)) labels.push_back(keyword.label);
    return labels;
}

// What the check stage shares with the run: its counts, the phrases stored so
// far and whether the expansion has finished.
struct FirstRunState {
    std::int64_t appId;
    std::int64_t jobId;
    std::vector<std::string> markets;
    std::string market;
    KeywordWork::Shared<std::vector<std::int64_t>> ids{{}};
    KeywordWork::Shared<bool> expansionDone{false};
    int checked = 0;
    int failed = 0;
};

// Checks every cell of the stored phrases once: the first market while the
// expansion still runs (picking up its phrases as they land), then every
// market. Fails with a cancellation on a stop and with RunInterrupted when
// the store is unreachable twice without a success in between.
// `targets` lists the cells of the phrases given and `check` checks one;
// both work from the app as the run read it once.
using StageTargets = std::function<std::vector<CheckWork::CheckTarget>(const std::vector<std::int64_t>&)>;
using StageCheck = std::function<void(const CheckWork::CheckTarget&)>;
void checkStage(KeywordWork& w, JobRows& jobs, FirstRunState& s, const StageTargets& targetsOf,
                const StageCheck& check, std::stop_token stop) {
    std::set<std::string> done;
    int unreachable = 0;
    for (;;) {
        if (stop.stop_requested() || jobs.stopRequested(s.jobId)) throw CancellationError();
        bool all = s.expansionDone.get();
        auto ids = s.ids.get();
        auto targets = Starter::marketFirst(targetsOf(ids), s.markets,
                                            [](const CheckWork::CheckTarget& t) { return t.storefront; });
        std::vector<CheckWork::CheckTarget> wave;
        for (auto& t : targets)
            if (all || t.storefront == s.market) wave.push_back(std::move(t));
        jobs.updateJob(s.jobId, s.checked + s.failed, int(wave.size()));
        auto next = std::find_if(wave.begin(), wave.end(), [&](const CheckWork::CheckTarget& t) {
            return done.count(cellKey(t)) == 0;
        });
        if (next == wave.end()) {
            if (all) return;
            std::this_thread::sleep_for(w.firstRunWavePause);
            continue;
        }
        done.insert(cellKey(*next));
        jobs.updateJob(s.jobId, std::nullopt, std::nullopt,
                       KeywordWork::firstRunCheckingLine(next->phrase, next->storefront));
        try {
            check(*next);
            ++s.checked;
            unreachable = 0;
        } catch (const CancellationError&) {
            throw;
        } catch (const StoreError& error) {
            ++s.failed;
            if (error.isConnectivity() && ++unreachable >= 2)
                throw CheckWork::RunInterrupted(
                    error.description() + " Checked " + std::to_string(s.checked) + " of " +
                    std::to_string(wave.size()) + "; Check now picks up the rest.");
        } catch (const std::exception&) {
            // Counted as a failed cell: the run goes on with the others and says how many failed.
            ++s.failed;
        }
        jobs.updateJob(s.jobId, s.checked + s.failed);
    }
}

// The first phrases stored and checked: the best candidates of more than
// one word, none already tracked.
std::vector<Starter::Candidate> firstWave(const std::vector<Starter::Candidate>& candidates,
                                          const std::vector<std::string>& existing,
                                          const Starter::Profile& profile) {
    std::vector<Starter::Candidate> longer;
    for (const auto& c : candidates)
        if (c.words() > 1) longer.push_back(c);
    return Starter::pick(longer, std::min(Starter::suggestedCount, Starter::firstWave), existing,
                         profile.english, profile.stop, pickMinScore, pickMaxSingleWords);
}

// The expansion beside the checks: widens the candidates and stores the best
// of them as suggested phrases, up to the suggested count, which the check
// stage picks up as they land. Never fails the run; what it stored stays.
void addExpandedPhrases(KeywordWork& w, JobRows& jobs, KeywordRows& keywords, FirstRunState& state,
                        const Starter::ListingText& listing,
                        const std::vector<Starter::Candidate>& candidates,
                        const std::vector<std::string>& existing,
                        const std::vector<Starter::Candidate>& first, const Starter::Profile& profile,
                        const std::string& name, std::stop_token token) {
    try {
        std::vector<std::string> skip = existing;
        for (const auto& c : first) skip.push_back(c.phrase);
        int probes = std::max(Starter::rankProbes - int(first.size()), minimumProbes);
        auto report = w.expandStarters(state.appId, listing, candidates, state.market, skip, probes,
                                       state.jobId, token);
        if (!token.stop_requested() && !jobs.stopRequested(state.jobId)) {
            std::vector<std::string> labels;
            try {
                labels = labelsOf(keywords, state.appId);
            } catch (const std::exception& error) {
                Log::warn("first run of app " + std::to_string(state.appId) +
                          ": its phrases could not be read; a suggestion may repeat one: " +
                          PlainError::describe(error));
            }
            int room = Starter::suggestedCount - int(first.size());
            if (room > 0) {
                auto more = Starter::pick(report.candidates, room, labels, profile.english, profile.stop,
                                          pickMinScore, pickMaxSingleWords);
                std::vector<std::int64_t> added;
                try {
                    added = w.insertSuggested(state.appId, more);
                } catch (const std::exception& error) {
                    Log::warn("first run of app " + std::to_string(state.appId) +
                              ": the phrases Apple suggests were not added: " + PlainError::describe(error));
                }
                if (!added.empty()) {
                    state.ids.change([&](auto& ids) { ids.insert(ids.end(), added.begin(), added.end()); });
                    try {
                        jobs.updateJob(state.jobId, std::nullopt, std::nullopt,
                                       "Added " + counted(std::int64_t(added.size()), "phrase") +
                                           " Apple suggests \u00B7 checking " + name + " first");
                    } catch (const std::exception& error) {
                        Log::warn("first run: job #" + std::to_string(state.jobId) +
                                  ": progress was not stored: " + PlainError::describe(error));
                    }
                }
            }
        }
    } catch (const std::exception& error) {
        // The expansion never fails the run; what it stored stays.
        Log::warn("first run: job #" + std::to_string(state.jobId) + ": the phrases of " + name +
                  " were not widened: " + PlainError::describe(error));
    }
}

// How many of the phrases the app already ranks for in the market; 0 when
// the readings cannot be read.
int rankedCount(ReadingRows& readings, std::int64_t appId, const std::vector<std::int64_t>& ids,
                const std::string& market) {
    int ranked = 0;
    try {
        auto latest = readings.latestChecks(appId, "ios");
        for (auto id : ids) {
            auto byKeyword = latest.find(id);
            if (byKeyword == latest.end()) continue;
            auto reading = byKeyword->second.find(market);
            if (reading != byKeyword->second.end() && reading->second.rank) ++ranked;
        }
    } catch (const std::exception& error) {
        Log::warn("first run of app " + std::to_string(appId) +
                  ": its ranks could not be counted: " + PlainError::describe(error));
    }
    return ranked;
}

// The run's closing line: what was found and checked, where the app already
// ranks, and how many cells failed.
std::string closingSentence(std::size_t found, const FirstRunState& state, int ranked,
                            const std::string& name) {
    std::string closing = "Found " + counted(std::int64_t(found), "phrase") + " and checked " +
                          std::to_string(state.checked) + " of " +
                          std::to_string(state.checked + state.failed);
    if (ranked > 0) closing += ". You already rank for " + std::to_string(ranked) + " in " + name;
    if (state.failed > 0)
        closing += " (" + std::to_string(state.failed) + " failed; Check now tries them again)";
    return closing;
}

}  // namespace

std::string KeywordWork::firstRunCheckingLine(const std::string& phrase, const std::string& storefront) {
    return "Checking \u201C" + phrase + "\u201D \u00B7 " + Markets::displayCode(storefront);
}

std::int64_t KeywordWork::startFirstRun(std::int64_t appId) {
    auto app = appRows_.app(appId);
    if (!app) throw RefusalError(std::string(firstRunNoApp));
    if (app->kind == AppKind::brainstorm) throw RefusalError("Brainstorms get their phrases from the AI");
    // The test and the insert share one immediate transaction, so two
    // processes cannot both start a first run of the app.
    return db_->transaction([&]() -> std::int64_t {
        // A first run or a check of the app that is under way (an indexing
        // probe's run too) already holds the store; the caller follows that job.
        for (const auto& job : jobRows_.jobs(appId, true, 50))
            if (job.kind == firstRunKind || job.kind == "check") return job.id;
        return background_.startJob(
            appId, std::string(firstRunKind), 0, std::string("Reading your listing"), std::nullopt,
            [this, appId](std::int64_t jobId, std::stop_token stop) -> std::optional<std::string> {
                return runFirstRun(appId, jobId, stop);
            });
    });
}

std::string KeywordWork::runFirstRun(std::int64_t appId, std::int64_t jobId, std::stop_token stop) {
    store_->setSpeed(settingRows_.settingsOrDefaults().checkSpeed);
    auto app = appRows_.app(appId);
    if (!app) return "The app was removed";
    bool unread = listingRows_.listings(appId).empty() || !app->lastFetched;
    if (unread && app->storeId && !app->storeId->empty()) {
        try {
            fetchListing(appId, stop, jobId);
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception&) {
            // The listings stored before still serve.
        }
        if (listingRows_.listings(appId).empty()) throw OutsideReadError(std::string(firstRunUnreachable));
    }
    app = appRows_.app(appId);
    auto listing = starterListing(appId);
    if (!app || !listing) throw OutsideReadError(std::string(firstRunUnreachable));

    auto state = std::make_shared<FirstRunState>();
    state->appId = appId;
    state->jobId = jobId;
    state->markets = app->markets;
    state->market = app->markets.empty() ? std::string("us") : app->markets.front();
    const std::string name = Markets::name(state->market);

    Starter::Profile profile = Starter::profile(*listing);
    std::vector<std::string> existing = labelsOf(keywordRows_, appId);
    auto candidates = Starter::extract(*listing);
    auto first = firstWave(candidates, existing, profile);
    state->ids.set(insertSuggested(appId, first));
    jobRows_.updateJob(jobId, std::nullopt, std::nullopt,
                       first.empty() ? std::string("Asking Apple which phrases people type")
                                     : "Checking " + counted(std::int64_t(first.size()), "phrase") +
                                           " \u00B7 " + name + " first");

    // The expansion runs beside the checks; the job's stop and the end of the
    // run both end it, and the run waits for it to wind down so that nothing
    // of this facade outlives it.
    std::stop_source expansionStop;
    std::stop_callback forward(stop, [&] { expansionStop.request_stop(); });
    std::jthread expansion([this, state, listing = *listing, candidates, existing, first, profile, name,
                            token = expansionStop.get_token()] {
        addExpandedPhrases(*this, jobRows_, keywordRows_, *state, listing, candidates, existing, first,
                           profile, name, token);
        state->expansionDone.set(true);
    });
    auto endExpansion = [&] {
        expansionStop.request_stop();
        if (expansion.joinable()) expansion.join();
    };

    try {
        RunMeter::Scope bound(std::make_shared<RunMeter>(CheckWork::runHintBudget));
        // The app as read above serves every cell: its markets, store id
        // and listing facts are what the stage listed its cells by.
        CheckWork& checks = checks_;
        const TrackedApp& read = *app;
        const auto checkCell = checks.cellCheck(read, stop);
        checkStage(
            *this, jobRows_, *state,
            [&](const std::vector<std::int64_t>& ids) {
                return checks.checkTargetsOf(read, std::nullopt, ids);
            },
            [&](const CheckWork::CheckTarget& target) { checkCell(target); }, stop);
    } catch (...) {
        endExpansion();
        throw;
    }
    auto ids = state->ids.get();
    if (ids.empty()) {
        endExpansion();
        throw RefusalError(std::string(firstRunNothingFound));
    }
    if (state->checked > 0) {
        try {
            appRows_.updateApp(appId, {.lastChecked = Clock::nowISO()});
        } catch (...) {
            endExpansion();
            throw;
        }
        try {
            judgeChanges_(appId);
        } catch (const std::exception& error) {
            Log::warn("first run of app " + std::to_string(appId) +
                      ": rank changes were not judged: " + PlainError::describe(error));
        }
    }
    const int ranked = rankedCount(readingRows_, appId, ids, state->market);
    endExpansion();
    return closingSentence(ids.size(), *state, ranked, name);
}

}  // namespace stillbrook
