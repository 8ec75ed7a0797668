// Starter keywords of a newly added app.
#include "stillbrook/ai/AIError.h"
#include "stillbrook/db/Repo.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"

namespace stillbrook {

std::vector<std::int64_t> Wrenlow::buildStarters(std::int64_t /*appId*/, std::optional<std::int64_t> /*jobId*/,
                                                 std::stop_token /*stop*/) {
    throw AIError("Starter keywords can't be built from the listing yet. Nothing was changed.");
}

std::int64_t Wrenlow::startFirstRun(std::int64_t appId) {
    // The checks here throw before startJob is called, so an unknown app or a brainstorm leaves no
    // job behind and the caller hears of it at once.
    auto app = repo_->app(appId);
    if (!app) throw AIError("No app " + std::to_string(appId));
    if (app->kind == AppKind::brainstorm) throw AIError("Brainstorms get their phrases from the AI");
    // The work runs later with the job's own id and stop token. It captures appId by value,
    // because this call has returned by then, and `this`, so the facade must outlive the job.
    return startJob(appId, "firstrun", 0, std::string("Reading your listing"), std::nullopt,
                    [this, appId](std::int64_t jobId, std::stop_token stop) -> std::optional<std::string> {
                        fetchListing(appId, stop);
                        auto added = buildStarters(appId, jobId, stop);
                        return "Added " + counted(static_cast<std::int64_t>(added.size()), "keyword");
                    });
}

}  // namespace stillbrook
