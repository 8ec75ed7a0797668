// The first run of a newly added app: its listing is read, starter phrases
// are proposed as "suggested" keywords, and each is checked, the app's first
// market first. The job's message names the phrase being checked, which the
// keyword map follows from market to market.
#include <algorithm>

#include "stillbrook/ai/AIError.h"
#include "stillbrook/db/Repo.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"

namespace stillbrook {

std::string Wrenlow::firstRunCheckingLine(const std::string& phrase, const std::string& storefront) {
    return "Checking \u201C" + phrase + "\u201D \u00B7 " + Markets::displayCode(storefront);
}

std::int64_t Wrenlow::startFirstRun(std::int64_t appId) {
    auto app = repo_->app(appId);
    if (!app || app->kind == AppKind::brainstorm) throw AIError("Brainstorms get their phrases from the AI");
    // A first run or a check of the app that is under way already does the
    // work; the caller follows that job.
    for (const auto& job : repo_->jobs(appId, true, 50))
        if (job.kind == firstRunKind || (job.kind == "check" && job.params)) return job.id;  // probes are no checks
    return startJob(appId, std::string(firstRunKind), 0, std::string("Reading your listing"), std::nullopt,
                    [this, appId](std::int64_t jobId, std::stop_token stop) -> std::optional<std::string> {
                        auto app = repo_->app(appId);
                        if (!app) return "The app was removed";
                        bool unread = repo_->listings(appId).empty() || !app->lastFetched;
                        if (unread && app->storeId) {
                            try {
                                fetchListing(appId, stop);
                            } catch (const CancellationError&) {
                                throw;
                            } catch (const std::exception&) {
                                // The listings stored before still serve.
                            }
                        }
                        if (repo_->listings(appId).empty()) throw AIError(std::string(firstRunUnreachable));

                        auto ids = buildStarters(appId, jobId, stop);
                        if (ids.empty()) throw AIError(std::string(firstRunNothingFound));

                        // The first market's cells land first, so its board
                        // fills before the others.
                        std::string market = app->markets.empty() ? "us" : app->markets.front();
                        auto cells = checkTargets(appId, std::nullopt, ids);
                        std::stable_partition(cells.begin(), cells.end(),
                                              [&](const CheckTarget& cell) { return cell.storefront == market; });
                        repo_->updateJob(jobId, 0, int(cells.size()));
                        int checked = 0;
                        int failed = 0;
                        for (const auto& cell : cells) {
                            if (repo_->stopRequested(jobId) || stop.stop_requested()) throw CancellationError();
                            repo_->updateJob(jobId, std::nullopt, std::nullopt,
                                             firstRunCheckingLine(cell.phrase, cell.storefront));
                            try {
                                checkOne(appId, cell, false, stop);
                                ++checked;
                            } catch (const CancellationError&) {
                                throw;
                            } catch (const std::exception&) {
                                ++failed;
                            }
                            repo_->updateJob(jobId, checked + failed);
                        }
                        if (checked > 0) repo_->updateApp(appId, {{"last_checked", SQLValue(Clock::nowISO())}});
                        std::string closing = "Found " + counted(std::int64_t(ids.size()), "phrase") +
                                              " and checked " + std::to_string(checked) + " of " +
                                              std::to_string(checked + failed);
                        if (failed > 0)
                            closing += " (" + std::to_string(failed) + " failed; Check now tries them again)";
                        return closing;
                    });
}

}  // namespace stillbrook
