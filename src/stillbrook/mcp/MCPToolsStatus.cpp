// status, overview, ai_status and wait: what an agent reads first and most
// often. All four only read.
#include <algorithm>

#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/audit/Audit.h"
#include "stillbrook/db/WrenlowSettings.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/facade/data/DataWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/facade/publishing/PublishWork.h"
#include "stillbrook/facade/setup/SettingsWork.h"
#include "stillbrook/mcp/MCPHandlers.h"
#include "stillbrook/model/Job.h"
#include "stillbrook/model/Keyword.h"
#include "stillbrook/model/TrackedApp.h"

namespace stillbrook {

using nlohmann::json;

namespace {

// Gathers read-only snapshots for an agent: the whole setup, one row per app, the AI providers,
// and the jobs after a bounded wait. The handlers ask the facade's work objects for data and build
// JSON from it, keeping no state between calls. Jobs pass through this helper wherever they are
// reported in full, so status and wait show them in the same shape, while overview names just
// their kinds.
json jobList(const std::vector<Job>& jobs) {
    json out = json::array();
    for (const auto& job : jobs) out.push_back(MCPServer::jobJSON(job));
    return out;
}

// Collects everything in one reply so that an agent can start from a single call. Jobs are asked
// for across all apps with a limit of 10, so a longer list has to come from elsewhere.
json status(Wrenlow& w) {
    json apps = json::array();
    for (const auto& app : w.keywords().apps()) apps.push_back(MCPServer::appJSON(app));
    json ai = json::array();
    for (const auto& p : w.ai().detect(false))
        ai.push_back({{"provider", p.provider}, {"installed", p.installed}});
    json accounts = json::array();
    for (const auto& a : w.publishing().ascAccounts())
        accounts.push_back({{"accountId", a.id}, {"name", a.name}, {"keyId", a.keyId}});
    // Falls back to defaults, so the reply has a provider to name even when no settings can be
    // read.
    WrenlowSettings settings = w.setup().settingsOrDefaults();
    return {{"apps", apps},
            {"ascAccounts", accounts},
            {"ai", ai},
            {"aiProvider", settings.aiProvider},
            {"jobs", jobList(w.background().jobs(std::nullopt, false, 10))},
            {"database", w.data().databasePath()}};
}

json overview(Wrenlow& w, const MCPHandlers::Args& args) {
    // Stays empty when no kind is passed, and the listing then covers apps of all kinds.
    std::optional<AppKind> kind;
    if (auto k = MCPHandlers::text(args, "kind")) kind = fromRaw<AppKind>(*k);
    json entries = json::array();
    for (const auto& app : w.keywords().apps(kind)) {
        // Hidden keywords have to be in this list, because they are counted from it. The keywords
        // total below includes them: 12 keywords of which 3 are hidden are reported as 12 and 3,
        // not 9 and 3.
        auto keywords = w.keywords().keywords(app.id, true);
        auto hidden =
            std::count_if(keywords.begin(), keywords.end(), [](const Keyword& k) { return k.hidden; });
        // Holds job kinds only, with at most 20 jobs asked for per app. Two jobs of the same kind
        // appear twice.
        json running = json::array();
        for (const auto& job : w.background().jobs(app.id, true, 20)) running.push_back(job.kind);
        entries.push_back({{"appId", app.id},
                           {"name", app.name},
                           {"kind", std::string(toRaw(app.kind))},
                           {"markets", app.markets},
                           {"keywords", keywords.size()},
                           {"hidden", hidden},
                           {"lastChecked", nz(app.lastChecked)},
                           {"auditStage", std::string(toRaw(w.audits().audit(app.id).stage))},
                           {"runningJobs", running}});
    }
    return {{"entries", entries}};
}

json aiStatus(Wrenlow& w) {
    json providers = json::array();
    for (const auto& p : w.ai().detect(false)) {
        providers.push_back({{"provider", p.provider},
                             {"installed", p.installed},
                             {"path", p.path.value_or("")},
                             {"version", p.version.value_or("")},
                             {"models", p.models}});
    }
    WrenlowSettings settings = w.setup().settingsOrDefaults();
    // Looked up with find, so a provider without a chosen model gives an empty string and adds no
    // entry to the settings map.
    auto model = settings.aiModels.find(settings.aiProvider);
    return {{"providers", providers},
            {"selected", settings.aiProvider},
            {"model", model == settings.aiModels.end() ? std::string() : model->second}};
}

// Lets an agent follow jobs without polling in a tight loop. A missing or unusable app id widens
// the wait to all apps instead of failing the call.
json wait(Wrenlow& w, const MCPHandlers::Args& args) {
    std::optional<std::int64_t> app;
    try {
        app = MCPServer::appId(args, "appId");
    } catch (const std::exception&) {
        // No usable app id: every app's jobs.
    }
    // Any whole number is taken, past 64 bits too, and held to the 1 to 50
    // seconds the wait blocks at most.
    const int seconds = static_cast<int>(MCPHandlers::clampedNumber(args, "seconds", 1, 50).value_or(20));
    // Blocks this request for up to the given seconds: 20 by default, while 0 becomes 1 and 900
    // becomes 50.
    auto jobs = w.background().waitForJobs(app, seconds);
    // The list may hold finished jobs too, so the active ones are counted apart. While the count
    // is above zero, the agent can call again.
    auto running = std::count_if(jobs.begin(), jobs.end(), [](const Job& j) { return j.isActive(); });
    return {{"jobs", jobList(jobs)}, {"running", running}};
}

}  // namespace

// The handlers for status and ai_status ignore their arguments; the other two pass them on.
void MCPHandlers::addStatus(Table& table, const FacadeSource& facade) {
    table["status"] = [facade](const Args&) { return status(facade()); };
    table["overview"] = [facade](const Args& a) { return overview(facade(), a); };
    table["ai_status"] = [facade](const Args&) { return aiStatus(facade()); };
    table["wait"] = [facade](const Args& a) { return wait(facade(), a); };
}

}  // namespace stillbrook
