// Brainstorm sessions: making one from a topic, renaming it, and asking for
// keyword ideas (or, for an app with a listing, starter keywords).
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/mcp/MCPHandlers.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"

namespace stillbrook {

using nlohmann::json;

namespace {

// Creates and renames brainstorm sessions and starts the jobs that fill them with keywords. A
// session is stored as an app entry of the brainstorm kind, so the handlers share app ids and tell
// sessions from other apps by that kind. Slow work is answered with a job id at once, and the
// agent follows the job from there. This count is the number of ideas asked for per brainstorm,
// for a new session and an existing one alike.
constexpr int ideaCount = 20;

json sessionCreate(Wrenlow& w, const MCPHandlers::Args& args) {
    std::string brief = MCPHandlers::text(args, "brief").value_or("");
    std::int64_t id =
        w.keywords().createSession(brief, MCPHandlers::marketCodes(args, "markets"), std::nullopt);
    // The session must exist first, since the job is started on its id. Both ids go back to the
    // agent.
    std::int64_t job = w.keywords().brainstorm(id, ideaCount);
    return {{"appId", id}, {"jobId", job}};
}

json sessionUpdate(Wrenlow& w, const MCPHandlers::Args& args) {
    std::int64_t id = MCPServer::appId(args, "appId");
    auto entry = w.keywords().app(id);
    // An unknown id and an app of another kind get the same refusal, before anything is written.
    if (!entry || entry->kind != AppKind::brainstorm)
        throw RefusalError("That id is not a brainstorm session. session_update renames sessions only.");
    // An argument that was not passed stays an empty optional, which keeps it distinct from an
    // empty text.
    w.keywords().updateApp(
        id, {.name = MCPHandlers::text(args, "name"), .brief = MCPHandlers::text(args, "brief")});
    return MCPHandlers::ok();
}

// Checks the cells of the new keywords one by one; a failed search is left
// for a later check run.
std::optional<std::string> rebuild(Wrenlow& w, std::int64_t appId, std::int64_t jobId, std::stop_token stop) {
    // The list of added keywords narrows the check targets below, so the run is aimed at the new
    // phrases and not at the app's whole list.
    auto added = w.keywords().buildStarters(appId, jobId, stop);
    w.checks().checkCells(appId, jobId, w.checks().checkTargets(appId, std::nullopt, added), stop);
    return counted(static_cast<std::int64_t>(added.size()), "phrase");
}

json keywordsBrainstorm(Wrenlow& w, const MCPHandlers::Args& args) {
    std::int64_t id = MCPServer::appId(args, "appId");
    auto entry = w.keywords().app(id);
    if (entry && entry->kind == AppKind::brainstorm)
        return {{"jobId", w.keywords().brainstorm(id, ideaCount)}};
    // The job can outlive this call, so the id is captured by value; the facade is captured by
    // reference and must outlive the job.
    std::int64_t job = w.background().startJob(
        id, "brainstorm", 0, std::string("Rebuilding from the listing"), std::nullopt,
        [&w, id](std::int64_t jobId, std::stop_token stop) { return rebuild(w, id, jobId, stop); });
    return {{"jobId", job}};
}

}  // namespace

void MCPHandlers::addSessions(Table& table, const FacadeSource& facade) {
    table["session_create"] = [facade](const Args& a) { return sessionCreate(facade(), a); };
    table["session_update"] = [facade](const Args& a) { return sessionUpdate(facade(), a); };
    table["keywords_brainstorm"] = [facade](const Args& a) { return keywordsBrainstorm(facade(), a); };
}

}  // namespace stillbrook
