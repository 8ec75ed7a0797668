// The first run of a newly added app: its starter phrases, found from the
// listing, then checked market by market as one job.
#include "stillbrook/db/Repo.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/markets/Markets.h"

namespace stillbrook {

std::int64_t Wrenlow::startFirstRun(std::int64_t appId) {
    auto app = repo_->app(appId);
    if (!app) throw Error("That app is no longer tracked. Nothing was changed.");
    if (app->kind == AppKind::brainstorm) throw Error("Brainstorms get their phrases from the AI");
    for (const auto& job : repo_->jobs(appId, true, 50))
        if (job.kind == firstRunKind || job.kind == "check") return job.id;
    return startJob(appId, std::string(firstRunKind), 0, std::string("Reading your listing"), std::nullopt,
                    [this, appId](std::int64_t jobId, std::stop_token stop) -> std::optional<std::string> {
                        auto ids = rebuildFromListing(appId, jobId, stop);
                        if (ids.empty()) throw Error(std::string(firstRunNothingFound));
                        auto cells = checkTargets(appId, std::nullopt, ids);
                        repo_->updateJob(jobId, 0, int(cells.size()));
                        int done = 0;
                        for (const auto& cell : cells) {
                            if (stop.stop_requested() || repo_->stopRequested(jobId)) throw CancellationError();
                            repo_->updateJob(jobId, done, std::nullopt,
                                             "Checking “" + cell.phrase + "” · " + Markets::displayCode(cell.storefront));
                            try {
                                checkOne(appId, cell, false, stop);
                            } catch (const CancellationError&) {
                                throw;
                            } catch (const std::exception&) {
                                // One failed cell does not cost the others theirs.
                            }
                            repo_->updateJob(jobId, ++done);
                        }
                        return "Found " + counted(std::int64_t(ids.size()), "starter phrase");
                    });
}

}  // namespace stillbrook
