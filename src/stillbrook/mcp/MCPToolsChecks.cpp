// check_run and check_resume: start a rank-check run (or continue one) and
// answer its job id at once; the run itself belongs to the facade.
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/mcp/MCPHandlers.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/Job.h"

namespace stillbrook {

using nlohmann::json;

namespace {

// A run found without a job id is resumed only within this many days.
constexpr int resumeDays = 3;

json checkRun(Wrenlow& w, const MCPHandlers::Args& args) {
    std::int64_t appId = MCPServer::appId(args, "appId");
    auto storefronts = MCPHandlers::texts(args, "storefronts");
    bool force = MCPHandlers::flag(args, "force").value_or(false);
    if (MCPHandlers::text(args, "store") == "play")
        return {{"jobId", w.checks().runPlayCheck(appId, storefronts, force)}};
    CellRunParams params;
    params.store = "ios";
    params.storefronts = storefronts;
    params.force = force;
    params.since = Clock::nowISO();
    return {{"jobId", w.checks().startCellRun(appId, params)}};
}

json checkResume(Wrenlow& w, const MCPHandlers::Args& args) {
    std::int64_t appId = MCPServer::appId(args, "appId");
    auto jobId = MCPHandlers::wholeNumber(args, "jobId");
    if (!jobId) {
        auto last = w.checks().resumableJob(appId, MCPHandlers::text(args, "store"), resumeDays);
        if (!last) throw RefusalError("No stopped or interrupted check run to resume for this app");
        jobId = last->id;
    }
    return {{"jobId", w.checks().resumeCheck(*jobId, appId)}};
}

}  // namespace

void MCPHandlers::addChecks(Table& table, const FacadeSource& facade) {
    table["check_run"] = [facade](const Args& a) { return checkRun(facade(), a); };
    table["check_resume"] = [facade](const Args& a) { return checkResume(facade(), a); };
}

}  // namespace stillbrook
