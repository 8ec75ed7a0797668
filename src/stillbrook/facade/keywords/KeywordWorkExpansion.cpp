// Widening the mined starter candidates against one live market: the
// store's search hints, one ranked search for the app's rivals, the AI's
// phrase ideas that the store offers back, and rank probes.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "stillbrook/ai/AILocator.h"
#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/ai/Prompts.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/db/WrenlowSettings.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/facade/private/WorkLog.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/RankedSearch.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/store/RunMeter.h"
#include "stillbrook/store/StoreClient.h"

namespace stillbrook {

namespace {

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
    bool done = false;
    std::vector<std::string> ideas;
};

// The "ideas" array of the answer: of its first ten entries, each "phrase"
// that is text. Anything else in place of an array of objects gives none.
std::vector<std::string> readIdeas(const nlohmann::json& answer) {
    if (!answer.is_object()) return {};
    auto it = answer.find("ideas");
    if (it == answer.end() || !it->is_array()) return {};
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
    for (auto& c : candidates)
        if (Starter::sameText(c.phrase, phrase)) {
            c.searched = true;
            c.rank = rank;
            return;
        }
}

// What the steps of one expansion share: the store and market asked, the
// app's listing and profile, the stop, and the report that they fill.
struct Expansion {
    StoreClient& store;
    const Starter::ListingText& listing;
    const Starter::Profile& profile;
    const std::string& market;
    const std::optional<std::string>& storeId;
    std::stop_token stop;
    std::function<bool()> stopped;
    const RunMeter& meter;
    KeywordWork::StarterReport& report;
};

// Starts the AI's phrase ideas on a thread of their own, beside the store
// work; the box is filled when the run ends.
std::shared_ptr<IdeasBox> startIdeas(KeywordRows& keywords, const std::shared_ptr<AIRunner>& ai,
                                     const WrenlowSettings& settings, const TrackedApp& app,
                                     const Starter::ListingText& listing, std::optional<std::int64_t> jobId,
                                     std::stop_token token) {
    std::vector<std::string> existing;
    try {
        for (const auto& keyword : keywords.keywords(app.id, true)) existing.push_back(keyword.label);
    } catch (const std::exception& error) {
        Log::warn(
            "starter phrases: the phrases app " + std::to_string(app.id) +
            " already has could not be read; the ideas may repeat them: " + PlainError::describe(error));
    }
    Listing shown{listing.locale,   "store",      listing.name, listing.subtitle,
                  listing.keywords, std::nullopt, std::nullopt, Clock::nowISO()};
    std::string prompt = Prompts::ideas(app.brief, existing, ideaCount, shown);
    std::optional<std::string> model;
    if (auto it = settings.aiModels.find(settings.aiProvider); it != settings.aiModels.end())
        model = it->second;
    auto box = std::make_shared<IdeasBox>();
    std::thread([box, ai, prompt, provider = settings.aiProvider, model, jobId, token] {
        std::vector<std::string> ideas;
        try {
            ideas = readIdeas(ai->runJSON(prompt, provider, model, jobId, token));
        } catch (const std::exception&) {
            // A failed, refused or stopped run gives no ideas.
        }
        std::lock_guard guard(box->lock);
        box->ideas = std::move(ideas);
        box->done = true;
        box->ready.notify_all();
    }).detach();
    return box;
}

// Search hints for the best seeds, each absorbed into the list.
void absorbSeedHints(const Expansion& x, std::vector<Starter::Candidate>& list) {
    for (const auto& seed : Starter::hintSeeds(list, x.profile, seedLimit)) {
        if (x.stopped() || x.meter.budgetSpent()) break;
        try {
            auto hints = x.store.hints(seed, x.market, x.stop);
            list = Starter::absorb(hints, seed, list, x.profile, {}, x.listing.subtitle);
        } catch (const std::exception& error) {
            facade::warnUnlessStopped("starter phrases: the hints for \"" + seed + "\" were not read", error);
        }
    }
}

// The phrase whose ranked search names the rivals: the best pick of more
// than one word, or else the best-scored candidate.
Starter::Candidate rivalTarget(const std::vector<Starter::Candidate>& list, const Starter::Profile& profile) {
    std::vector<Starter::Candidate> longer;
    for (const auto& c : list)
        if (c.words() > 1) longer.push_back(c);
    auto picked =
        Starter::pick(longer, 1, {}, profile.english, profile.stop, probeMinScore, probeMaxSingleWords);
    Starter::Candidate target = picked.empty() ? list.front() : picked.front();
    if (picked.empty())
        for (const auto& c : list)
            if (c.score() > target.score()) target = c;
    return target;
}

// One ranked search: who the rivals are. Their brands rule phrases out, and
// the phrases several of them share join the list.
void readRivals(const Expansion& x, std::vector<Starter::Candidate>& list) {
    if (x.stopped() || list.empty()) return;
    const Starter::Candidate target = rivalTarget(list, x.profile);
    try {
        RankedSearch answer = x.store.rankedSearch(target.phrase, x.market, false, x.stop);
        x.report.searches += 1;
        std::vector<StoreApp> rivals(answer.apps.begin(),
                                     answer.apps.begin() + long(std::min(rivalCount, answer.apps.size())));
        x.report.competitorBrands = Starter::competitorBrands(rivals, x.profile);
        markSearched(list, target.phrase, answer.rank(x.storeId));
        for (const auto& phrase : Starter::rivalPhrases(rivals, x.profile, rivalMinApps))
            list.push_back(Starter::Candidate{phrase,
                                              {Starter::Source::rivals},
                                              Starter::relevance(phrase, x.profile, x.listing.subtitle)});
        list = Starter::dedupe(list, x.profile.english, x.profile.stop);
        std::vector<Starter::Candidate> kept;
        for (auto& c : list)
            if (Starter::acceptable(c.phrase, x.profile, x.report.competitorBrands))
                kept.push_back(std::move(c));
        list = std::move(kept);
    } catch (const std::exception& error) {
        facade::warnUnlessStopped("starter phrases: the rivals for \"" + target.phrase + "\" were not read",
                                  error);
    }
}

// The ideas: waits for them, a job's stop or the caller's stop ending the
// wait sooner; a late run is stopped with the job's AI processes.
std::vector<std::string> waitForIdeas(IdeasBox& box, std::chrono::milliseconds wait,
                                      const std::function<bool()>& stopped, std::stop_source& ideasStop,
                                      AIRunner& ai, std::optional<std::int64_t> jobId) {
    auto deadline = std::chrono::steady_clock::now() + wait;
    std::unique_lock guard(box.lock);
    while (!box.done && std::chrono::steady_clock::now() < deadline) {
        auto next = std::min(deadline, std::chrono::steady_clock::now() + stopLook);
        box.ready.wait_until(guard, next, [&] { return box.done; });
        if (box.done) break;
        guard.unlock();
        bool quit = stopped();
        guard.lock();
        if (quit) break;
    }
    if (box.done) return box.ideas;
    guard.unlock();
    ideasStop.request_stop();
    if (jobId) ai.cancel(*jobId);
    return {};
}

// Each idea that the store offers back among its hints joins the list; the
// others are counted as dropped. Every idea's hints are absorbed too.
void confirmIdeas(const Expansion& x, const std::vector<std::string>& ideas,
                  std::vector<Starter::Candidate>& list) {
    for (const auto& idea : ideas) {
        if (x.stopped() || x.meter.budgetSpent()) break;
        std::string n = TextTools::norm(idea);
        if (!Starter::acceptable(n, x.profile, x.report.competitorBrands)) {
            x.report.aiDropped += 1;
            continue;
        }
        std::vector<std::string> hints;
        try {
            hints = x.store.hints(n, x.market, x.stop);
        } catch (const std::exception&) {
            // No hints for the phrase: it is dropped and counted with the AI's dropped ones.
            x.report.aiDropped += 1;
            continue;
        }
        std::string key = Starter::dedupeKey(n, x.profile.english, x.profile.stop);
        bool confirmed = false;
        for (std::size_t i = 0; i < hints.size(); ++i)
            if (Starter::dedupeKey(hints[i], x.profile.english, x.profile.stop) == key) {
                list.push_back(Starter::Candidate{n,
                                                  {Starter::Source::ai},
                                                  Starter::relevance(n, x.profile, x.listing.subtitle),
                                                  int(i),
                                                  n});
                confirmed = true;
                break;
            }
        (confirmed ? x.report.aiKept : x.report.aiDropped) += 1;
        list = Starter::absorb(hints, n, list, x.profile, x.report.competitorBrands, x.listing.subtitle);
    }
}

// Rank probes: where the app already stands for the best unsearched
// candidates, as many as the searches left allow.
void probeRanks(const Expansion& x, std::vector<Starter::Candidate>& list, int probes,
                const std::vector<std::string>& skip) {
    int allowance = probes - x.report.searches;
    if (allowance <= 0) return;
    std::vector<Starter::Candidate> unsearched;
    for (const auto& c : list)
        if (!c.searched) unsearched.push_back(c);
    for (const auto& probe : Starter::pick(unsearched, allowance, skip, x.profile.english, x.profile.stop,
                                           probeMinScore, probeMaxSingleWords)) {
        if (x.stopped()) break;
        try {
            RankedSearch answer = x.store.rankedSearch(probe.phrase, x.market, false, x.stop);
            x.report.searches += 1;
            markSearched(list, probe.phrase, answer.rank(x.storeId));
        } catch (const std::exception& error) {
            facade::warnUnlessStopped("starter phrases: the rank for \"" + probe.phrase + "\" was not read",
                                      error);
        }
    }
}

}  // namespace

KeywordWork::StarterReport KeywordWork::expandStarters(std::int64_t appId,
                                                       const Starter::ListingText& listing,
                                                       const std::vector<Starter::Candidate>& candidates,
                                                       const std::string& market,
                                                       const std::vector<std::string>& skip, int probes,
                                                       std::optional<std::int64_t> jobId,
                                                       std::stop_token stop) {
    StarterReport report;
    std::optional<TrackedApp> app;
    try {
        app = appRows_.app(appId);
    } catch (const std::exception& error) {
        Log::warn("starter phrases: app " + std::to_string(appId) +
                  " could not be read: " + PlainError::describe(error));
    }
    if (!app) {
        report.candidates = candidates;
        return report;
    }
    Starter::Profile profile = Starter::profile(listing);
    auto meter = std::make_shared<RunMeter>(Starter::hintBudget);
    WrenlowSettings settings = settingRows_.settings();
    std::function<bool()> stopped = [&] {
        return stop.stop_requested() || (jobId && jobRows_.stopRequested(*jobId));
    };

    bool askIdeas = bool(ai_->stub) || settings.aiProvider == "ollama" ||
                    (ai_->locator() && ai_->locator()->path(settings.aiProvider));
    std::stop_source ideasStop;
    std::shared_ptr<IdeasBox> box;
    if (askIdeas) box = startIdeas(keywordRows_, ai_, settings, *app, listing, jobId, ideasStop.get_token());

    const Expansion x{*store_, listing, profile, market, app->storeId, stop, stopped, *meter, report};
    std::vector<Starter::Candidate> list = candidates;
    {
        RunMeter::Scope scope(meter);
        absorbSeedHints(x, list);
        readRivals(x, list);
        std::vector<std::string> ideas;
        if (box) ideas = waitForIdeas(*box, starterIdeasWait, stopped, ideasStop, *ai_, jobId);
        confirmIdeas(x, ideas, list);
        list = Starter::dedupe(list, profile.english, profile.stop);
        probeRanks(x, list, probes, skip);
    }
    report.candidates = std::move(list);
    report.hintCalls = meter->hintCalls();
    return report;
}

}  // namespace stillbrook
