// App tracking and app settings: adding an app, its brief, Google Play
// package and kind, its markets and check frequency, re-reading its listing
// and removing it.
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/facade/publishing/PublishRecords.h"
#include "stillbrook/facade/publishing/PublishWork.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/mcp/MCPHandlers.h"
#include "stillbrook/model/Enums.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"

namespace stillbrook {

using nlohmann::json;

namespace {

// Collects the arguments and leaves the adding to addApp. A missing url or brief is passed as
// empty text, while missing markets and a missing folder stay absent, so addApp can tell them from
// given ones.
json appAdd(Wrenlow& w, const MCPHandlers::Args& args) {
    std::string input = MCPHandlers::text(args, "url").value_or("");
    AppKind kind = AppKind::mine;
    auto k = MCPHandlers::text(args, "kind");
    // Comparing an absent optional with a text is false, so a missing kind stays mine, as does any
    // text other than these two.
    if (k == "competitor") kind = AppKind::competitor;
    if (k == "brainstorm") kind = AppKind::brainstorm;
    auto markets = MCPHandlers::texts(args, "markets");
    std::string brief = MCPHandlers::text(args, "brief").value_or("");
    auto folder = MCPHandlers::wholeNumber(args, "folder");
    std::int64_t id = w.keywords().addApp(input, kind, markets, brief, folder, true);
    // Read back by id so that the reply shows the app as stored after addApp, not as the arguments
    // described it.
    auto app = w.keywords().app(id);
    // Another process may have removed the row in between: the id alone then.
    return {{"appId", id}, {"app", app ? MCPServer::appJSON(*app) : json(nullptr)}};
}

// The shared last step of the tools that change one field: each caller names just that field in
// the AppChange.
json appSet(Wrenlow& w, std::int64_t id, const AppChange& change) {
    w.keywords().updateApp(id, change);
    return MCPHandlers::ok();
}

// The raw value of an enumeration argument; a RefusalError naming the
// argument when it is none of them.
template <typename E>
E choice(const MCPHandlers::Args& args, const std::string& key, E fallback) {
    // Only a missing argument takes the fallback. One that is present but unknown goes on to the
    // refusal, so a misspelt value is not silently replaced.
    auto raw = MCPHandlers::text(args, key);
    if (!raw) return fallback;
    if (auto value = fromRaw<E>(*raw)) return *value;
    // Callers evaluate this while building the AppChange, before updateApp runs, which is what
    // makes the message's "was not changed" true.
    throw RefusalError("\"" + TextTools::nameInSentence(*raw, 40) + "\" is not a value " + key +
                       " takes, so the app was not changed.");
}

// The reply repeats the codes as marketCodes returned them and does not read the app again. A
// missing list is handled as an empty one.
json appMarkets(Wrenlow& w, const MCPHandlers::Args& args) {
    const std::vector<std::string> markets =
        MCPHandlers::marketCodes(args, "markets").value_or(std::vector<std::string>{});
    std::int64_t id = MCPServer::appId(args, "appId");
    w.keywords().updateApp(id, {.markets = markets});
    return {{"markets", markets}};
}

json appFetch(Wrenlow& w, const MCPHandlers::Args& args) {
    std::int64_t id = MCPServer::appId(args, "appId");
    // The work runs as a job, and the reply carries its id instead of the listing. The job holds
    // the facade by reference, so the facade must outlive it; the app id is copied because this
    // function's locals are gone by then.
    std::int64_t job = w.background().startJob(
        id, "fetch", 0, std::string("Reading the listing"), std::nullopt,
        [&w, id](std::int64_t jobId, std::stop_token stop) -> std::optional<std::string> {
            // The stop token is handed on so that a stop request can reach the reading itself, and
            // the job id ties that work to its job.
            w.keywords().fetchListing(id, stop, jobId);
            return "Listing read";
        });
    return {{"jobId", job}};
}

// One object per (account, app) pair, accounts in id order and each
// account's apps in App Store Connect's order.
json ascApps(Wrenlow& w) {
    json apps = json::array();
    for (const auto& [account, app] : w.publishing().ascApps())
        apps.push_back({{"accountId", account.id},
                        {"ascAppId", app.id},
                        {"name", app.name},
                        {"bundleId", app.bundleId},
                        {"primaryLocale", app.primaryLocale}});
    return {{"apps", std::move(apps)}};
}

}  // namespace

void MCPHandlers::addApps(Table& table, const FacadeSource& facade) {
    table["app_add"] = [facade](const Args& a) { return appAdd(facade(), a); };
    table["asc_apps"] = [facade](const Args&) { return ascApps(facade()); };
    table["app_addAll"] = [facade](const Args&) {
        return json{{"appIds", facade().publishing().ascAddAll()}};
    };
    // A missing brief is passed as empty text, not as an absent field, so a call without one asks
    // for an empty brief.
    table["app_context"] = [facade](const Args& a) {
        std::int64_t id = MCPServer::appId(a, "appId");
        return appSet(facade(), id, {.brief = text(a, "brief").value_or("")});
    };
    table["app_playPackage"] = [facade](const Args& a) {
        // Trimmed before the emptiness test, so a package of blanks counts as none, the same as a
        // missing one, and " com.example.app " is passed without its spaces.
        std::string package = TextTools::trimAsciiWhitespace(text(a, "package").value_or(""));
        std::int64_t id = MCPServer::appId(a, "appId");
        return appSet(facade(), id,
                      {.playPackage = package.empty() ? std::nullopt : std::optional<std::string>(package)});
    };
    table["app_kind"] = [facade](const Args& a) {
        std::int64_t id = MCPServer::appId(a, "appId");
        // Without a kind this sets the app to mine; it does not keep the kind the app has.
        return appSet(facade(), id, {.kind = choice(a, "kind", AppKind::mine)});
    };
    table["app_markets"] = [facade](const Args& a) { return appMarkets(facade(), a); };
    table["app_autoCheck"] = [facade](const Args& a) {
        std::int64_t id = MCPServer::appId(a, "appId");
        // Leaving the argument out puts the app on default_, whatever it was set to before.
        return appSet(facade(), id, {.autoCheck = choice(a, "autoCheck", AutoCheck::default_)});
    };
    table["app_fetch"] = [facade](const Args& a) { return appFetch(facade(), a); };
    table["app_remove"] = [facade](const Args& a) {
        // The id is read first, so an id that is refused ends the call before anything is deleted.
        std::int64_t id = MCPServer::appId(a, "appId");
        facade().keywords().deleteApp(id);
        return ok();
    };
}

}  // namespace stillbrook
