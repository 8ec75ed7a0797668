// Widening the mined starter candidates against one live market: the
// store's search hints, one ranked search for the app's rivals, the AI's
// phrase ideas that the store offers back, and rank probes.
#include <condition_variable>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "stillbrook/ai/AILocator.h"
#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/ai/Prompts.h"
#include "stillbrook/db/Repo.h"
#include "stillbrook/db/WrenlowSettings.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/private/WorkLog.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/RankedSearch.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/store/RunMeter.h"
#include "stillbrook/store/StoreClient.h"

namespace stillbrook {

namespace {

// Grows a list of candidate phrases in stages that feed one another: seed hints lengthen it, a
// ranked search adds rival phrases and names the brands to filter by, and confirmed AI ideas join
// before the remaining searches go to rank probes. The AI run is started first, on a detached
// thread, and hands its result over through an IdeasBox. Both hint loops watch one RunMeter
// budget, and the ranked searches share one count in the report. A stop request cuts the stages
// short, and what was gathered by then is still returned.
constexpr int seedLimit = 18;
constexpr int ideaCount = 10;
constexpr std::size_t rivalCount = 10;
constexpr int rivalMinApps = 3;
constexpr double probeMinScore = 0.12;
constexpr int probeMaxSingleWords = 2;
constexpr auto stopLook = std::chrono::milliseconds(500);

// The ideas of one AI run, handed from its thread to the expansion. The run
// may outlive the wait; its late answer is then dropped here.
struct IdeasBox {
    std::mutex lock;
    std::condition_variable ready;
    // Guarded by lock together with ideas. It tells a run that ended without ideas from one that
    // has not ended yet.
    bool done = false;
    std::vector<std::string> ideas;
};

// The "ideas" array of the answer: of its first ten entries, each "phrase"
// that is text. Anything else in place of an array of objects gives none.
std::vector<std::string> readIdeas(const nlohmann::json& answer) {
    if (!answer.is_object()) return {};
    auto it = answer.find("ideas");
    if (it == answer.end() || !it->is_array()) return {};
    // Checks the whole array before reading it: with eleven entries of which the last is a number,
    // the result is empty, although that entry lies past the ten that would be used.
    for (const auto& entry : *it)
        if (!entry.is_object()) return {};
    std::vector<std::string> ideas;
    for (std::size_t i = 0; i < it->size() && i < std::size_t(ideaCount); ++i) {
        auto phrase = (*it)[i].find("phrase");
        if (phrase != (*it)[i].end() && phrase->is_string()) ideas.push_back(phrase->get<std::string>());
    }
    return ideas;
}

// Marks the first candidate with the phrase as searched, with the app's rank.
void markSearched(std::vector<Starter::Candidate>& candidates, const std::string& phrase,
                  std::optional<int> rank) {
    // A missing rank still sets searched, which keeps the phrase out of the later probes. Without
    // a match the list stays as it is.
    for (auto& c : candidates)
        if (Starter::sameText(c.phrase, phrase)) {
            c.searched = true;
            c.rank = rank;
            return;
        }
}

}  // namespace

// The probes argument caps ranked searches as a whole, yet the rivals search runs even when it is
// 0. The skip list goes only to the choice of probes; it does not remove phrases from the report.
Wrenlow::StarterReport Wrenlow::expandStarters(std::int64_t appId, const Starter::ListingText& listing,
                                               const std::vector<Starter::Candidate>& candidates,
                                               const std::string& market,
                                               const std::vector<std::string>& skip, int probes,
                                               std::optional<std::int64_t> jobId, std::stop_token stop) {
    StarterReport report;
    std::optional<TrackedApp> app;
    try {
        app = repo_->app(appId);
    } catch (const std::exception& error) {
        Log::warn("starter phrases: app " + std::to_string(appId) +
                  " could not be read: " + PlainError::describe(error));
    }
    // An app that is gone and one that could not be read end alike: the candidates go back
    // unchanged, with no store or AI call made.
    if (!app) {
        report.candidates = candidates;
        return report;
    }
    Starter::Profile profile = Starter::profile(listing);
    auto meter = std::make_shared<RunMeter>(Starter::hintBudget);
    WrenlowSettings settings = repo_->settings();
    // Looks at the caller's token and at the job's row, since a stop may be recorded in the row
    // alone. The store calls get just the token, so a stop in the row is noticed between calls.
    auto stopped = [&] { return stop.stop_requested() || (jobId && repo_->stopRequested(*jobId)); };

    // The ideas run beside the store work, on a thread of their own.
    bool askIdeas = bool(ai_->stub) || settings.aiProvider == "ollama" ||
                    (ai_->locator() && ai_->locator()->path(settings.aiProvider));
    // Stays null when no AI can be asked; the wait further down is then skipped and there are no
    // ideas.
    std::shared_ptr<IdeasBox> box;
    std::stop_source ideasStop;
    if (askIdeas) {
        std::vector<std::string> existing;
        try {
            for (const auto& keyword : repo_->keywords(appId, true)) existing.push_back(keyword.label);
        } catch (const std::exception& error) {
            Log::warn(
                "starter phrases: the phrases app " + std::to_string(appId) +
                " already has could not be read; the ideas may repeat them: " + PlainError::describe(error));
        }
        Listing shown{listing.locale,   "store",      listing.name, listing.subtitle,
                      listing.keywords, std::nullopt, std::nullopt, Clock::nowISO()};
        std::string prompt = Prompts::ideas(app->brief, existing, ideaCount, shown);
        std::optional<std::string> model;
        if (auto it = settings.aiModels.find(settings.aiProvider); it != settings.aiModels.end())
            model = it->second;
        box = std::make_shared<IdeasBox>();
        // Captures copies and neither this nor a local by reference, because the detached thread
        // may still be running after this method has returned. The shared_ptr keeps the box alive
        // for it.
        std::thread([box, ai = ai_, prompt, provider = settings.aiProvider, model, jobId,
                     token = ideasStop.get_token()] {
            std::vector<std::string> ideas;
            try {
                ideas = readIdeas(ai->runJSON(prompt, provider, model, jobId, token));
            } catch (const std::exception&) {
                // A failed, refused or stopped run gives no ideas.
            }
            // Reached after a failed run too, so the waiting side is released at once instead of
            // sitting out its deadline.
            std::lock_guard guard(box->lock);
            box->ideas = std::move(ideas);
            box->done = true;
            box->ready.notify_all();
        }).detach();
    }

    std::vector<Starter::Candidate> list = candidates;
    {
        RunMeter::Scope scope(meter);

        // Search hints for the best seeds.
        for (const auto& seed : Starter::hintSeeds(list, profile, seedLimit)) {
            // The seeds were chosen once, before the loop, so phrases absorbed on the way do not
            // become seeds themselves.
            if (stopped() || meter->budgetSpent()) break;
            try {
                auto hints = store_->hints(seed, market, stop);
                // The brands argument is empty because the rivals are not known yet; the filter
                // after the ranked search catches brand phrases let in here.
                list = Starter::absorb(hints, seed, list, profile, {}, listing.subtitle);
            } catch (const std::exception& error) {
                facade::warnUnlessStopped("starter phrases: the hints for \"" + seed + "\" were not read",
                                          error);
            }
        }

        // One ranked search: who the rivals are.
        if (!stopped() && !list.empty()) {
            // Phrases of several words are preferred as the search that shows the rivals.
            std::vector<Starter::Candidate> longer;
            for (const auto& c : list)
                if (c.words() > 1) longer.push_back(c);
            auto picked = Starter::pick(longer, 1, {}, profile.english, profile.stop, probeMinScore,
                                        probeMaxSingleWords);
            Starter::Candidate target = picked.empty() ? list.front() : picked.front();
            // Fallback over the whole list, single words included and with no minimum score. Ties
            // go to the earlier entry: scores 0.05, 0.09, 0.09 choose the second.
            if (picked.empty())
                for (const auto& c : list)
                    if (c.score() > target.score()) target = c;
            try {
                RankedSearch answer = store_->rankedSearch(target.phrase, market, false, stop);
                // Counted once the search has returned, so a search that throws uses up none of
                // the probe allowance.
                report.searches += 1;
                std::vector<StoreApp> rivals(
                    answer.apps.begin(),
                    answer.apps.begin() + long(std::min(rivalCount, answer.apps.size())));
                report.competitorBrands = Starter::competitorBrands(rivals, profile);
                // The rank is asked of the full answer, not of the shortened rivals list. Marking
                // the phrase keeps it from being searched again as a probe.
                markSearched(list, target.phrase, answer.rank(app->storeId));
                for (const auto& phrase : Starter::rivalPhrases(rivals, profile, rivalMinApps))
                    list.push_back(Starter::Candidate{phrase,
                                                      {Starter::Source::rivals},
                                                      Starter::relevance(phrase, profile, listing.subtitle)});
                list = Starter::dedupe(list, profile.english, profile.stop);
                std::vector<Starter::Candidate> kept;
                // Runs over the whole list, the caller's own candidates included, since the brands
                // have only now become known.
                for (auto& c : list)
                    if (Starter::acceptable(c.phrase, profile, report.competitorBrands))
                        kept.push_back(std::move(c));
                list = std::move(kept);
            } catch (const std::exception& error) {
                facade::warnUnlessStopped(
                    "starter phrases: the rivals for \"" + target.phrase + "\" were not read", error);
            }
        }

        // The ideas: wait for them, a job's stop or the caller's stop ending
        // the wait sooner; a late run is stopped with the job's AI processes.
        std::vector<std::string> ideas;
        if (box) {
            // The clock starts here, after the store work, so the AI run has had that time on top
            // of starterIdeasWait.
            auto deadline = std::chrono::steady_clock::now() + starterIdeasWait;
            std::unique_lock guard(box->lock);
            while (!box->done && std::chrono::steady_clock::now() < deadline) {
                // A stop request does not notify the condition variable, so the wait is cut into
                // slices of at most 500 ms with a look at stopped() after each. A finished run
                // still wakes it at once.
                auto next = std::min(deadline, std::chrono::steady_clock::now() + stopLook);
                box->ready.wait_until(guard, next, [&] { return box->done; });
                if (box->done) break;
                // The stop check may read the repository; without the lock held, the AI thread can
                // hand in its ideas meanwhile.
                guard.unlock();
                bool quit = stopped();
                guard.lock();
                if (quit) break;
            }
            // Looks at done again after the loop, so ideas that arrived during the last stop check
            // are still taken.
            if (box->done) {
                ideas = box->ideas;
            } else {
                guard.unlock();
                // Without a job id, this token is the only thing that asks the late run to end.
                ideasStop.request_stop();
                if (jobId) ai_->cancel(*jobId);
            }
        }
        for (const auto& idea : ideas) {
            if (stopped() || meter->budgetSpent()) break;
            std::string n = TextTools::norm(idea);
            // Tested before the hint call, so an unacceptable idea costs nothing from the budget.
            if (!Starter::acceptable(n, profile, report.competitorBrands)) {
                report.aiDropped += 1;
                continue;
            }
            std::vector<std::string> hints;
            try {
                hints = store_->hints(n, market, stop);
            } catch (const std::exception&) {
                report.aiDropped += 1;
                continue;
            }
            // Ideas and hints are compared by dedupe key, not by exact text, so a hint worded
            // differently but with the same key confirms the idea. The candidate keeps the idea's
            // normalized wording and the zero-based place of the first match: the third hint gives
            // 2.
            std::string key = Starter::dedupeKey(n, profile.english, profile.stop);
            bool confirmed = false;
            for (std::size_t i = 0; i < hints.size(); ++i)
                if (Starter::dedupeKey(hints[i], profile.english, profile.stop) == key) {
                    list.push_back(Starter::Candidate{n,
                                                      {Starter::Source::ai},
                                                      Starter::relevance(n, profile, listing.subtitle),
                                                      int(i),
                                                      n});
                    confirmed = true;
                    break;
                }
            (confirmed ? report.aiKept : report.aiDropped) += 1;
            // Done for unconfirmed ideas as well, so a dropped idea can still bring in phrases the
            // store offered for it.
            list = Starter::absorb(hints, n, list, profile, report.competitorBrands, listing.subtitle);
        }
        // Ideas and their hints came in after the last dedupe; a phrase left in twice could take
        // two probes.
        list = Starter::dedupe(list, profile.english, profile.stop);

        // Rank probes: where the app already stands for the best unsearched.
        int allowance = probes - report.searches;
        // With probes at 5 and the rivals search done, 4 remain; if that search failed, all 5 do.
        // With probes at 0 the allowance is 0 or -1 and nothing is probed.
        if (allowance > 0) {
            std::vector<Starter::Candidate> unsearched;
            for (const auto& c : list)
                if (!c.searched) unsearched.push_back(c);
            for (const auto& probe : Starter::pick(unsearched, allowance, skip, profile.english, profile.stop,
                                                   probeMinScore, probeMaxSingleWords)) {
                if (stopped()) break;
                try {
                    RankedSearch answer = store_->rankedSearch(probe.phrase, market, false, stop);
                    report.searches += 1;
                    // Updates list, while the loop walks a separate selection. A probe that throws
                    // leaves its phrase unsearched and without a new rank.
                    markSearched(list, probe.phrase, answer.rank(app->storeId));
                } catch (const std::exception& error) {
                    facade::warnUnlessStopped(
                        "starter phrases: the rank for \"" + probe.phrase + "\" was not read", error);
                }
            }
        }
    }
    report.candidates = std::move(list);
    report.hintCalls = meter->hintCalls();
    return report;
}

}  // namespace stillbrook
