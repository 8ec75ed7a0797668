// The listing audit over MCP: reading and editing the audit, its AI steps as
// background jobs, App Store Connect versions, publishing (only where the
// owner allows agents to publish) and the researcher chat. The work is the
// facade's; these read the arguments and shape the replies.
#include <algorithm>

#include "stillbrook/asc/PublishPlan.h"
#include "stillbrook/asc/Publisher.h"
#include "stillbrook/audit/Audit.h"
#include "stillbrook/facade/KnownCodes.h"
#include "stillbrook/facade/ShownText.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/facade/publishing/PublishRecords.h"
#include "stillbrook/facade/publishing/PublishWork.h"
#include "stillbrook/mcp/AIOverride.h"
#include "stillbrook/mcp/MCPHandlers.h"
#include "stillbrook/model/ChatMessage.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"

namespace stillbrook {

using MCPHandlers::Args;
using nlohmann::json;

namespace {

// Options that the first AI step writes, and the default of later ones.
constexpr int firstOptions = 3;
// Used only when audit_more is called without a count.
constexpr int moreOptions = 2;

// A record as the database stores it, read back as an object; an empty
// object when it does not read back as one.
template <typename T>
json storedJSON(const T& value) {
    auto tree = JSON::object(JSON::encode(value));
    return tree && tree->is_object() ? *tree : json::object();
}

json jobReply(std::int64_t jobId) {
    return {{"jobId", jobId}};
}

// A call without "ai" still yields the dictionary of a default AIOverride, so the facade gets its
// choice in one form. Job handlers call this before starting the job and copy the result into it,
// as the arguments belong to the call.
std::optional<json> aiChoice(const Args& args) {
    auto found = args.find("ai");
    return found == args.end() ? AIOverride().dict() : AIOverride(*found).dict();
}

json auditGet(Wrenlow& w, const Args& args) {
    const std::int64_t appId = MCPServer::appId(args, "appId");
    const Audit audit = w.audits().audit(appId);
    // The result changes type with this flag: Markdown as one JSON string when export is true,
    // otherwise the stored audit as an object. If the app is not found, the Markdown is made with
    // an empty name.
    if (MCPHandlers::flag(args, "export").value_or(false)) {
        auto app = w.keywords().app(appId);
        return audit.markdown(app ? app->name : "");
    }
    return storedJSON(audit);
}

// Serves audit_english and audit_more. With more set, a locale argument is ignored and the count
// is taken from the arguments; without it, the locale is used and a count argument is ignored.
json auditOptions(Wrenlow& w, const Args& args, bool more) {
    const std::int64_t appId = MCPServer::appId(args, "appId");
    const auto locale = more ? std::nullopt : MCPHandlers::text(args, "locale");
    // The facade's work checks the code too; here no job starts for it.
    if (locale) KnownCodes::requireLocale(*locale, "The main locale");
    const auto request = MCPHandlers::text(args, "request");
    const auto ai = aiChoice(args);
    // Clamped while still 64 bits wide, so the narrowing to int cannot change the number:
    // 5000000000 becomes 1000 instead of wrapping. The range is only a guard for the cast, as 0
    // and negative counts still go through to the facade. A missing count becomes 2.
    const int count = more ? int(std::clamp<std::int64_t>(
                                 MCPHandlers::wholeNumber(args, "count").value_or(moreOptions), -1000, 1000))
                           : firstOptions;
    // Everything but the facade is captured by value, since the job may run after this function
    // has returned.
    return jobReply(w.background().startJob(
        appId, "audit", 0, std::string(more ? "Writing more options" : "Writing listing options"),
        std::nullopt,
        [&w, appId, locale, request, ai, count, more](std::int64_t jobId,
                                                      std::stop_token stop) -> std::optional<std::string> {
            w.audits().auditEnglish(appId, locale, request, count, ai, jobId, more, stop);
            return more ? "More options ready" : "Options ready";
        }));
}

json auditMeasure(Wrenlow& w, const Args& args) {
    const std::int64_t appId = MCPServer::appId(args, "appId");
    // A missing list becomes an empty one, so both meet the same check below.
    const auto phrases = MCPHandlers::texts(args, "phrases").value_or(std::vector<std::string>{});
    // The work's own rules, before its job is started.
    ShownText::requireAny(phrases, ShownText::phraseToMeasure);
    // Run for its check alone: the job is given the phrases as they were passed.
    for (const auto& phrase : phrases) MCPHandlers::searchablePhrase(phrase);
    // The number of phrases is known up front and passed here, where the other audit jobs pass 0.
    return jobReply(w.background().startJob(
        appId, "audit", int(phrases.size()), std::string("Measuring"), std::nullopt,
        [&w, appId, phrases](std::int64_t jobId, std::stop_token stop) -> std::optional<std::string> {
            w.audits().auditMeasure(appId, phrases, jobId, stop);
            // Counts the phrases asked for, repeats included, and not the readings obtained: three
            // phrases of which two are equal still count as 3.
            return "Measured " + counted(std::int64_t(phrases.size()), "phrase");
        }));
}

json auditLocalize(Wrenlow& w, const Args& args) {
    const std::int64_t appId = MCPServer::appId(args, "appId");
    const auto locales = MCPHandlers::texts(args, "locales");
    // Checked only when given. Missing locales are passed on as absent, not as an empty list,
    // which leaves the choice of locales to the facade.
    if (locales) KnownCodes::requireLocales(*locales);
    const auto request = MCPHandlers::text(args, "request");
    const auto ai = aiChoice(args);
    return jobReply(w.background().startJob(
        appId, "auditLocalize", 0, std::string("Localizing the listing"), std::nullopt,
        [&w, appId, locales, request, ai](std::int64_t jobId,
                                          std::stop_token stop) -> std::optional<std::string> {
            // The closing text comes from the audit the work returns, so it can tell of locales
            // that failed, where a fixed text would always report success.
            return w.audits().auditLocalize(appId, locales, request, ai, jobId, stop).localizeOutcome();
        }));
}

// Rewrites one locale around a picked phrase. The three texts default to empty, so a missing
// argument goes through the same checks as an empty one, before a job exists.
json auditLocalePick(Wrenlow& w, const Args& args) {
    const std::int64_t appId = MCPServer::appId(args, "appId");
    const std::string locale = MCPHandlers::text(args, "locale").value_or("");
    const std::string keyword = MCPHandlers::text(args, "keyword").value_or("");
    const std::string text = MCPHandlers::text(args, "text").value_or("");
    KnownCodes::requireLocale(locale);
    ShownText::requireEach({keyword, text}, ShownText::corePhrase);
    // Shares the job kind "auditLocalize" with the full localization, so job_stop called with that
    // kind covers both.
    return jobReply(w.background().startJob(
        appId, "auditLocalize", 0, "Rewriting " + locale, std::nullopt,
        [&w, appId, locale, keyword, text](std::int64_t, std::stop_token stop) -> std::optional<std::string> {
            const Audit audit = w.audits().auditLocalePick(appId, locale, keyword, text, stop);
            // An absent list of failures and an empty one both mean success. The test looks at the
            // whole audit returned and not at this locale alone, so any failure recorded there
            // gives the longer outcome text instead.
            if (!audit.localizeFailed || audit.localizeFailed->empty()) return "Rewritten";
            return audit.localizeOutcome();
        }));
}

json nextVersion(Wrenlow& w, const Args& args) {
    const auto next = w.publishing().nextVersion(MCPServer::appId(args, "appId"));
    // Stays null when there is no editable version, so the key is present in each reply and the
    // agent can test it directly.
    json editable = nullptr;
    if (next.editable)
        editable = {{"versionString", next.editable->versionString}, {"state", next.editable->state}};
    return {{"editable", std::move(editable)}, {"next", next.next}, {"live", nz(next.live)}};
}

// The order of the steps is the rule here: the app must exist and its owner must allow agents
// before the plan is made, and the plan must be unblocked before anything is published. A refusal
// throws, while a blocked plan is a normal reply.
json auditPublish(Wrenlow& w, const Args& args) {
    const std::int64_t appId = MCPServer::appId(args, "appId");
    auto app = w.keywords().app(appId);
    if (!app) throw RefusalError("No app");
    // Dry runs are refused too: a plan reads the app's App Store Connect
    // account, which the owner has not opened to agents.
    if (!app->allowMCPPublish)
        throw RefusalError("Refused: \"Allow agents to publish\" is off for " + app->name +
                           ". Turn it on in the app's Optimize tab.");
    const PublishPlan plan = w.publishing().planPublish(appId, MCPHandlers::text(args, "versionString"));
    // Publishing takes an explicit dryRun of false; leaving the argument out gives a dry run.
    const bool dryRun = MCPHandlers::flag(args, "dryRun").value_or(true);
    // A blocked plan is returned even when dryRun is false, in the same form as a dry run, so the
    // caller finds the reason in the plan and not in an error.
    if (dryRun || plan.blocked()) return {{"plan", storedJSON(plan)}, {"published", false}};
    // Passes on the very plan tested above instead of making a second one, which could differ from
    // what was found unblocked.
    const auto outcome = w.publishing().publish(appId, plan, true);
    // True as soon as one step succeeded: 5 attempted and 2 failed gives true, 5 and 5 gives
    // false, and so does 0 and 0. A partial failure shows only in the failed count and the log.
    return {{"published", outcome.attempted - outcome.failed > 0},
            {"attempted", outcome.attempted},
            {"failed", outcome.failed},
            {"log", outcome.log}};
}

// Missing texts become empty strings, so an agent reads the same keys whatever the kind of action.
json actionJSON(const ProposedAction& action) {
    return {{"kind", action.kind},
            {"label", action.label.value_or("")},
            {"keywordId", nz(action.keywordId)},
            {"storefront", action.storefront.value_or("")},
            {"text", action.text.value_or("")}};
}

json agentAsk(Wrenlow& w, const Args& args) {
    const std::int64_t appId = MCPServer::appId(args, "appId");
    // Unlike the writing steps this starts no job: the call waits for the answer and returns it. A
    // missing scope means "keywords".
    const ChatMessage answer =
        w.audits().ask(appId, MCPHandlers::text(args, "text").value_or(""),
                       MCPHandlers::text(args, "scope").value_or("keywords"), aiChoice(args), std::nullopt);
    json actions = json::array();
    // The actions are only listed as proposals in the reply; nothing here carries them out.
    for (const auto& action : answer.actions) actions.push_back(actionJSON(action));
    return {{"reply", answer.text}, {"actions", std::move(actions)}};
}

}  // namespace

// The editing tools below answer with the audit call's result as storedJSON shapes it, so the
// agent sees the new state without a second audit_get. Each reads the app id before it asks for
// the facade.
void MCPHandlers::addAudit(Table& table, const FacadeSource& facade) {
    table["audit_get"] = [facade](const Args& a) { return auditGet(facade(), a); };
    table["audit_english"] = [facade](const Args& a) { return auditOptions(facade(), a, false); };
    table["audit_more"] = [facade](const Args& a) { return auditOptions(facade(), a, true); };
    table["audit_measure"] = [facade](const Args& a) { return auditMeasure(facade(), a); };
    table["audit_option_add"] = [facade](const Args& a) {
        const std::int64_t appId = MCPServer::appId(a, "appId");
        // A new option gets empty text for a missing title or why, while explain stays optional.
        return storedJSON(facade().audits().auditOptionAdd(appId, text(a, "title").value_or(""),
                                                           text(a, "why").value_or(""), text(a, "explain"),
                                                           MCPServer::fields(a)));
    };
    table["audit_option_update"] = [facade](const Args& a) {
        const std::int64_t appId = MCPServer::appId(a, "appId");
        // Title, why and explain are passed as optionals here, so an argument left out stays
        // distinct from one given as empty text. Defaulting them as audit_option_add does would
        // lose that difference.
        return storedJSON(facade().audits().auditOptionUpdate(appId, text(a, "optionId").value_or(""),
                                                              text(a, "title"), text(a, "why"),
                                                              text(a, "explain"), MCPServer::fields(a)));
    };
    table["audit_option_remove"] = [facade](const Args& a) {
        const std::int64_t appId = MCPServer::appId(a, "appId");
        return storedJSON(facade().audits().auditOptionRemove(appId, text(a, "optionId").value_or("")));
    };
    table["audit_choose"] = [facade](const Args& a) {
        const std::int64_t appId = MCPServer::appId(a, "appId");
        // Missing core phrases become an empty list, but a missing optionId stays absent, so the
        // fields can be chosen without naming an option.
        return storedJSON(facade().audits().auditChoose(appId, MCPServer::fields(a),
                                                        texts(a, "core").value_or(std::vector<std::string>{}),
                                                        text(a, "optionId")));
    };
    table["audit_localize"] = [facade](const Args& a) { return auditLocalize(facade(), a); };
    table["audit_locale_set"] = [facade](const Args& a) {
        const std::int64_t appId = MCPServer::appId(a, "appId");
        return storedJSON(
            facade().audits().auditLocaleSet(appId, text(a, "locale").value_or(""), MCPServer::fields(a)));
    };
    table["audit_locale_pick"] = [facade](const Args& a) { return auditLocalePick(facade(), a); };
    table["audit_clear"] = [facade](const Args& a) {
        const std::int64_t appId = MCPServer::appId(a, "appId");
        facade().audits().clearAudit(appId);
        return ok();
    };
    table["next_version"] = [facade](const Args& a) { return nextVersion(facade(), a); };
    table["audit_publish"] = [facade](const Args& a) { return auditPublish(facade(), a); };
    table["agent_ask"] = [facade](const Args& a) { return agentAsk(facade(), a); };
    table["agent_clear"] = [facade](const Args& a) {
        const std::int64_t appId = MCPServer::appId(a, "appId");
        // Clears the chat through its own call; audit_clear uses a different one, so the two are
        // cleared separately.
        facade().audits().clearChat(appId);
        return ok();
    };
}

}  // namespace stillbrook
