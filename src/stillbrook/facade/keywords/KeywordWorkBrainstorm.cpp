// The brainstorm job: AI ideas for an entry, stored as keyword ideas,
// localised and checked in every market of the entry.
#include <cctype>
#include <mutex>

#include <nlohmann/json.hpp>

#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/ai/Prompts.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/facade/private/WorkLog.h"
#include "stillbrook/facade/setup/SettingsWork.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"

namespace stillbrook {

namespace {

// The idea objects of an answer, in order; none unless the answer is an
// object whose "ideas" is a list of objects only.
std::vector<nlohmann::json> ideaObjects(const nlohmann::json& answer) {
    if (!answer.is_object()) return {};
    auto ideas = answer.find("ideas");
    if (ideas == answer.end() || !ideas->is_array()) return {};
    std::vector<nlohmann::json> out;
    for (const auto& idea : *ideas) {
        if (!idea.is_object()) return {};
        out.push_back(idea);
    }
    return out;
}

bool needsLocalising(const TrackedApp& app) {
    return std::any_of(app.markets.begin(), app.markets.end(), [](const std::string& code) {
        auto front = Markets::find(code);
        return front && !front->isEnglish();
    });
}

// The AI's failure as the brainstorm's own outcome. The AI's sentence says
// nothing was changed, but the entry stands (made just before, or earlier),
// only without new ideas; the sentence says so and how to ask again.
std::string withoutIdeas(std::string sentence) {
    static const std::string unchanged = "Nothing was changed";
    if (auto at = sentence.rfind(" " + unchanged + ".");
        at != std::string::npos && at + unchanged.size() + 2 == sentence.size()) {
        sentence.erase(at);
    } else if (auto mid = sentence.find(unchanged + "; "); mid != std::string::npos) {
        sentence.erase(mid, unchanged.size() + 2);
        if (mid < sentence.size())
            sentence[mid] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[mid])));
    }
    while (!sentence.empty() && sentence.back() == ' ') sentence.pop_back();
    if (!sentence.empty() && sentence.back() != '.') sentence += '.';
    return sentence + " The brainstorm is kept without new ideas; press More ideas to ask again.";
}

// Two starts at once in this process must not both find no running job.
std::mutex brainstormStart;

}  // namespace

std::int64_t KeywordWork::brainstorm(std::int64_t appId, int count) {
    // One brainstorm per entry at a time: a second start (another window
    // click, an MCP call) joins the one that runs.
    std::lock_guard guard(brainstormStart);
    for (const auto& job : jobRows_.jobs(appId, true, 50))
        if (job.kind == "brainstorm") return job.id;
    return background_.startJob(
        appId, "brainstorm", 0, std::string("Asking for ideas"), std::nullopt,
        [this, appId, count](std::int64_t jobId, std::stop_token stop) -> std::optional<std::string> {
            auto entry = appRows_.app(appId);
            if (!entry) return std::nullopt;
            std::vector<std::string> existing;
            for (const auto& keyword : keywordRows_.keywords(appId, true)) existing.push_back(keyword.label);
            auto [provider, model] = setup_.aiRoute();
            nlohmann::json answer;
            try {
                answer = ai_->runJSON(Prompts::ideas(entry->brief, existing, count, std::nullopt), provider,
                                      model, jobId, stop);
            } catch (const CancellationError&) {
                throw;
            } catch (const std::exception& error) {
                throw Error(withoutIdeas(PlainError::describe(error)));
            }

            // Every idea of the answer is kept (the count only
            // shapes the prompt), up to a cap that bounds what an
            // overlong answer can store and check.
            std::vector<std::int64_t> ideas;
            for (const auto& idea : ideaObjects(answer)) {
                if (ideas.size() >= brainstormIdeaCap) break;
                auto phrase = idea.find("phrase");
                if (phrase == idea.end() || !phrase->is_string()) continue;
                std::optional<std::string> why;
                if (auto w = idea.find("why"); w != idea.end() && w->is_string()) why = w->get<std::string>();
                ideas.push_back(
                    keywordRows_.addKeyword(appId, phrase->get<std::string>(), "all", "idea", why));
            }

            for (auto id : ideas) {
                std::optional<TrackedApp> current;
                try {
                    current = appRows_.app(appId);
                } catch (const std::exception& error) {
                    Log::warn("brainstorm of app " + std::to_string(appId) +
                              ": the entry could not be read; its ideas are not localised: " +
                              PlainError::describe(error));
                }
                if (!current || !needsLocalising(*current)) continue;
                if (jobRows_.stopRequested(jobId)) break;
                try {
                    localize(id, jobId, stop);
                } catch (const std::exception& error) {
                    facade::warnUnlessStopped("brainstorm of app " + std::to_string(appId) + ": idea #" +
                                                  std::to_string(id) + " was not localised",
                                              error);
                }
            }

            auto cells = checks_.checkTargets(appId, std::nullopt, ideas);
            jobRows_.updateJob(jobId, std::nullopt, std::nullopt,
                               "Checking " + counted(std::int64_t(cells.size()), "phrase"));
            const int failed = checks_.checkCells(appId, jobId, cells, stop).failed;
            // When every check failed the entry is not stamped as checked: the
            // next check tries them again.
            if (cells.empty() || failed < int(cells.size()))
                appRows_.updateApp(appId, {.lastChecked = Clock::nowISO()});
            std::string outcome = counted(std::int64_t(ideas.size()), "idea") + " checked";
            if (failed > 0) outcome += " (" + std::to_string(failed) + " failed; Check now tries them again)";
            return outcome;
        });
}

}  // namespace stillbrook
