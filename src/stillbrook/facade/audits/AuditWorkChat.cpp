// The AI researcher: one turn of the chat about an app's board, and the
// one-click actions it proposes.

#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/ai/Prompts.h"
#include "stillbrook/audit/Audit.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/audits/AuditAnswers.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/facade/audits/private/AuditSupport.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/facade/private/Presence.h"
#include "stillbrook/facade/reports/ReportWork.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/ChatMessage.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/Job.h"
#include "stillbrook/model/Keyword.h"
#include "stillbrook/model/RawEnum.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"

namespace stillbrook {

namespace {

// Renders the audit as text for the researcher's prompt: the stage, then one line for each option.
// An option without a reach is written as reach 0, so the AI can't tell an unmeasured option from
// one that reaches nobody.
std::string auditBlock(const Audit& audit) {
    std::string out = "\nAudit stage: " + std::string(toRaw(audit.stage)) + "\n";
    for (std::size_t i = 0; i < audit.options.size(); ++i) {
        const auto& o = audit.options[i];
        if (i) out += "\n";
        out += "Option " + o.title + ": " + o.fields.name + " | " + o.fields.subtitle + " | " +
               o.fields.keywords + " (reach " + std::to_string(o.reach.value_or(0)) + ")";
    }
    return out;
}

// Without an id, keywordIds stays unset and the run isn't narrowed to one keyword. The store is
// fixed to "ios" for the actions below, and since is the moment of the call.
CellRunParams checkParams(std::optional<std::int64_t> keywordId) {
    CellRunParams params;
    params.store = "ios";
    if (keywordId) params.keywordIds = std::vector<std::int64_t>{*keywordId};
    params.since = Clock::nowISO();
    return params;
}

}  // namespace

// Collects the board text and the history, asks the AI, and then stores question and answer
// together. An exception before the transaction leaves the chat unchanged.
ChatMessage AuditWork::ask(std::int64_t appId, const std::string& message, const std::string& scope,
                           const std::optional<nlohmann::json>& ai, std::optional<std::int64_t> jobId,
                           std::stop_token stop) {
    const TrackedApp app = facade::appThere(appRows_, appId);
    std::string context = reports_.boardContext(appId);
    // The audit is loaded only for the "audit" scope; a chat in another scope gets the board
    // context alone.
    if (scope == "audit") context += auditBlock(auditRows_.audit(appId));
    auto [provider, model] = aiConfig(ai);
    // The history is the conversation before this message. The message is
    // stored with the answer, once there is one: a question the AI could
    // not answer leaves the chat as it was.
    const auto history = auditRows_.chat(appId, scope);
    // This slow call stays outside the transaction below, so the database isn't held while the AI
    // works.
    nlohmann::json answer = ai_->runJSON(Prompts::researcher(app.name, scope, context, history, message),
                                         provider, model, jobId, stop);
    const std::string reply = AuditAnswers::reply(answer);
    auto actions = AuditAnswers::actions(answer);
    // The app is looked up a second time because it can be removed while the AI is answering. Both
    // messages go into one transaction, so a question isn't stored without its answer. The id
    // handed out is that of the assistant's message, added second.
    const std::int64_t id = db_->transaction([&] {
        facade::appThere(appRows_, appId, "The answer was not kept.");
        auditRows_.addChat(appId, scope, "user", message, {});
        return auditRows_.addChat(appId, scope, "assistant", reply, actions);
    });
    // The time is taken here after the commit and not read back from the stored row.
    return ChatMessage{id, appId, scope, "assistant", reply, actions, Clock::nowISO()};
}

// Carries out one proposed action and returns the sentence to show for it. An unknown kind, or a
// keyword action whose data is missing or belongs to another app, gets a plain "Nothing to ..."
// reply instead of an exception. The action isn't marked as applied here; markActionApplied does
// that.
std::string AuditWork::apply(const ProposedAction& action, std::int64_t appId, std::stop_token stop) {
    // An action names a keyword by id; only the app's own keywords are acted on.
    auto ownKeyword = [&]() -> bool {
        // A true result also proves that keywordId holds a value, which the branches below rely on
        // when they dereference it.
        if (!action.keywordId) return false;
        auto keyword = keywordRows_.keyword(*action.keywordId);
        return keyword && keyword->appId == appId;
    };
    const std::string& kind = action.kind;
    if (kind == "add_keyword") {
        if (!action.label) return "Nothing to add";
        if (!appRows_.app(appId)) return "Nothing to do";
        std::int64_t id = keywords_.addKeyword(appId, *action.label, "all", "idea", {}, std::nullopt);
        // The run is narrowed to the new keyword, so adding one phrase doesn't recheck the whole
        // board.
        checks_.startCellRun(appId, checkParams(id));
        return "Added \"" + *action.label + "\" and started a check";
    }
    if (kind == "hide_keyword") {
        if (!ownKeyword()) return "Nothing to do";
        keywordRows_.updateKeyword(*action.keywordId, std::nullopt, true);
        return "Hidden";
    }
    if (kind == "localize") {
        if (!ownKeyword()) return "Nothing to do";
        // Localizing has to finish before the check starts, so that the check runs on the keyword
        // as localized. An exception here means no check is started.
        auto found = keywords_.localize(*action.keywordId, std::nullopt, stop);
        checks_.startCellRun(appId, checkParams(*action.keywordId));
        return "Localized " + counted(static_cast<std::int64_t>(found.size()), "market");
    }
    if (kind == "check") {
        if (!appRows_.app(appId)) return "Nothing to do";
        checks_.startCellRun(appId, checkParams(std::nullopt));
        return "Check started";
    }
    if (kind == "set_term") {
        // The text must be present but may be empty, since an empty phrase has a meaning of its
        // own below.
        if (!action.storefront || !action.text || !ownKeyword()) return "Nothing to do";
        // Only a storefront of the table ("uk" reads as "gb").
        const Storefront* storefront = Markets::find(*action.storefront);
        if (!storefront) return "Nothing to do";
        // The table's code is stored, while the reply repeats what the action said: "uk" is saved
        // under "gb" but answered as "Set UK phrase".
        const std::string code = storefront->code;
        // An empty phrase removes the market's own phrase.
        keywordRows_.setTerm(*action.keywordId, code, *action.text, "manual");
        std::string shown = *action.storefront;
        // The unsigned char parameter matters: std::toupper is undefined for the negative values a
        // plain char can hold.
        std::transform(shown.begin(), shown.end(), shown.begin(),
                       [](unsigned char c) { return char(std::toupper(c)); });
        return "Set " + shown + " phrase";
    }
    if (kind == "audit_field") {
        auditRows_.updateAudit(appId, [&](Audit& audit) {
            // The edit starts from the chosen listing, or else from the first option, or else from
            // empty fields. Changing just the subtitle with nothing chosen therefore also takes
            // over the first option's name and keywords.
            ListingFields fields = audit.chosen            ? *audit.chosen
                                   : audit.options.empty() ? ListingFields{}
                                                           : audit.options.front().fields;
            const std::string label = action.label.value_or("");
            if (label == "name") {
                if (action.text) fields.name = *action.text;
            } else if (label == "subtitle") {
                if (action.text) fields.subtitle = *action.text;
            } else {
                // A label other than "name" or "subtitle", or no label, means the keyword field.
                // With no text, the present keywords are kept and cleaned again.
                fields.keywords = TextTools::cleanKeywordField(action.text.value_or(fields.keywords));
            }
            audit.chosen = fields;
            // The stage moves up from the two early stages only; an audit already localized isn't
            // set back by an edit.
            if (audit.stage == Audit::Stage::empty || audit.stage == Audit::Stage::options)
                audit.stage = Audit::Stage::chosen;
        });
        return "Updated the chosen " + action.label.value_or("field");
    }
    return "Nothing to do";
}

// Records that a proposed action was carried out. The message is looked for in this app's own
// chat, so an id from another app's chat changes nothing.
void AuditWork::markActionApplied(std::int64_t appId, std::int64_t messageId, const std::string& actionId) {
    for (auto message : auditRows_.chat(appId)) {
        if (message.id != messageId) continue;
        // The loop holds a copy of the message, so the flag reaches the database only through the
        // update that follows, which writes the whole action list.
        for (auto& each : message.actions)
            if (each.id() == actionId) each.applied = true;
        auditRows_.updateChatActions(message.id, message.actions);
    }
}

}  // namespace stillbrook
