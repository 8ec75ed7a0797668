// The listing audit of an app (one JSON document per app), researcher chat,
// the change log with its verdicts, and held-out experiments.
#include "stillbrook/db/AuditRows.h"
#include "stillbrook/audit/Audit.h"
#include "stillbrook/db/AppRows.h"
#include "stillbrook/db/AuditRows.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/SettingRows.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/ChangeEntry.h"
#include "stillbrook/model/ChatMessage.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/MissingRow.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/scoring/Tactics.h"

namespace stillbrook {

// The three references are kept, not owned, so the database, settings and app rows must outlive
// this object.
AuditRows::AuditRows(Database& db, SettingRows& settings, AppRows& apps)
    : db_(db), settings_(settings), apps_(apps) {}

// One key per app: app 42 gives "audit.42.unreadable". audit() uses it both for the copy and in
// its log line, so the two always agree.
std::string AuditRows::unreadableAuditKey(int64_t app) {
    return "audit." + std::to_string(app) + ".unreadable";
}

void AuditRows::saveAudit(int64_t app, const Audit& audit) {
    // The second save for an app replaces its row instead of adding one. The whole document is
    // overwritten without merging, so an audit read earlier and saved here drops whatever was
    // stored in between; updateAuditWith avoids that by reading and saving in one transaction.
    db_.run(
        "INSERT INTO audits(app_id,data,updated) VALUES(?,?,?) ON CONFLICT(app_id) DO UPDATE SET "
        "data=excluded.data, updated=excluded.updated",
        {app, JSON::encode(audit), Clock::nowISO()});
}

Audit AuditRows::audit(int64_t app) {
    auto row = db_.one("SELECT data FROM audits WHERE app_id=?", {app});
    // No row and a NULL document both read as a default Audit, without a log line. The caller
    // cannot tell them from a stored audit that is still blank.
    if (!row) return Audit();
    auto text = (*row)["data"].string();
    if (!text) return Audit();
    if (auto decoded = JSON::decode<Audit>(*text)) return std::move(*decoded);
    // A stored document that no longer decodes reads as a fresh start; its
    // text is kept aside first, so the next save cannot lose the owner's work.
    Log::warn("audit: the stored audit of app " + std::to_string(app) + " does not decode; kept aside as " +
              unreadableAuditKey(app));
    try {
        // The broken row stays in place until a save or a delete, so every read of it comes
        // through here again. Comparing first means the same text is not written again each time.
        if (settings_.kv(unreadableAuditKey(app)) != *text) settings_.setKV(unreadableAuditKey(app), *text);
    } catch (...) {
        Log::warn("audit: the unreadable audit of app " + std::to_string(app) + " could not be kept aside");
    }
    return Audit();
}

// The part of updateAudit that does not depend on the body's type. The template dereferences its
// result as soon as this returns, so a normal return must mean that the body has run.
void AuditRows::updateAuditWith(int64_t app, const std::function<void(Audit&)>& body) {
    // Immediate: no other process can write the audit between read and save.
    db_.transaction([&] {
        // An app removed meanwhile has no audit to change, whatever the body
        // would refuse first.
        if (!apps_.app(app)) throw MissingRowError("app", app);
        // An app without an audit hands the body a default one, and the save below then inserts
        // its first row.
        Audit current = audit(app);
        body(current);
        saveAudit(app, current);
    });
}

void AuditRows::clearAudit(int64_t app) {
    // Only the audits row goes; a text kept under unreadableAuditKey is not touched.
    db_.run("DELETE FROM audits WHERE app_id=?", {app});
}

// ---- Chat --------------------------------------------------------------------

int64_t AuditRows::addChat(int64_t app, const std::string& scope, const std::string& role,
                           const std::string& text, const std::vector<ProposedAction>& actions) {
    return db_.run("INSERT INTO chat(app_id,scope,role,text,actions,created) VALUES(?,?,?,?,?,?)",
                   {app, scope, role, text, JSON::encode(actions), Clock::nowISO()});
}

// Without a scope the messages of all scopes are returned. An empty string is still a filter and
// matches only rows whose scope is empty.
std::vector<ChatMessage> AuditRows::chat(int64_t app, const std::optional<std::string>& scope) {
    std::string sql = "SELECT * FROM chat WHERE app_id=?";
    SQLArguments args{app};
    if (scope) {
        sql += " AND scope=?";
        // The placeholder and its argument are added in the same branch, which keeps their number
        // and order in step: the app first, then the scope.
        args.emplace_back(*scope);
    }
    // Ordered by id, not by the created text, so equal times or a clock set back cannot reorder a
    // conversation.
    sql += " ORDER BY id";
    std::vector<ChatMessage> out;
    for (const auto& row : db_.query(sql, args)) {
        ChatMessage message;
        message.id = row.int_("id").value_or(0);
        message.appId = app;
        message.scope = row.str("scope").value_or("");
        message.role = row.str("role").value_or("");
        message.text = row.str("text").value_or("");
        // Actions that do not decode become an empty list, so one bad row costs its proposals but
        // not its message or the rest of the chat.
        message.actions = JSON::decode<std::vector<ProposedAction>>(row.str("actions"))
                              .value_or(std::vector<ProposedAction>{});
        message.created = row.str("created").value_or("");
        out.push_back(std::move(message));
    }
    return out;
}

void AuditRows::updateChatActions(int64_t id, const std::vector<ProposedAction>& actions) {
    // The stored list is replaced as a whole, so pass every action that should remain, not just
    // the changed one.
    db_.run("UPDATE chat SET actions=? WHERE id=?", {JSON::encode(actions), id});
}

void AuditRows::clearChat(int64_t app) {
    db_.run("DELETE FROM chat WHERE app_id=?", {app});
}

// ---- Change log --------------------------------------------------------------

int64_t AuditRows::logChange(int64_t app, const std::string& date, const std::string& store,
                             const std::optional<std::string>& locale, const std::string& field,
                             const std::optional<std::string>& old, const std::optional<std::string>& new_,
                             const std::string& source, std::optional<int64_t> experimentId, bool heldOut,
                             const std::optional<std::string>& cells) {
    // A change's texts may be a whole description: line breaks and tabs
    // stay in them, never in the field's name.
    const auto clean = [](const std::optional<std::string>& text) -> std::optional<std::string> {
        // A missing text stays missing and is stored as NULL, distinct from an empty text.
        if (!text) return std::nullopt;
        return TextTools::cleanText(*text, true);
    };
    const std::string cleanField = TextTools::cleanText(field);
    const std::optional<std::string> cleanOld = clean(old);
    std::optional<std::string_view> oldText;
    // This is a view into cleanOld, which therefore has to be a named local that lives until
    // Tactics::of has returned.
    if (cleanOld) oldText = *cleanOld;
    // The arguments follow the column order, twelve of each. The tactic is worked out from the
    // cleaned field and old text, the same values the row stores, and is fixed at insertion. The
    // verdict columns are left to setVerdict.
    return db_.run(
        "INSERT INTO "
        "changelog(app_id,date,store,locale,field,old,new,tactic,source,experiment_id,held_out,cells)\n"
        "VALUES(?,?,?,?,?,?,?,?,?,?,?,?)",
        {app, date, store, locale, cleanField, cleanOld, clean(new_), Tactics::of(cleanField, oldText),
         source, experimentId, heldOut, cells});
}

namespace {

std::vector<ChangeEntry> entries(const std::vector<Row>& rows) {
    std::vector<ChangeEntry> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(ChangeEntry::fromRow(row));
    return out;
}

}  // namespace

std::vector<ChangeEntry> AuditRows::changes(int64_t app) {
    // The caller supplies the date, so a change logged late sorts into its own day: entry 9 dated
    // a day before entry 5 comes first. The id settles the order within one date.
    return entries(db_.query("SELECT * FROM changelog WHERE app_id=? ORDER BY date, id", {app}));
}

std::vector<ChangeEntry> AuditRows::allChanges() {
    return entries(db_.query("SELECT * FROM changelog ORDER BY date, id"));
}

void AuditRows::setVerdict(int64_t change, const std::string& verdict, const std::string& reason) {
    // A new verdict overwrites the earlier one, and judged_at becomes the day of this call.
    db_.run("UPDATE changelog SET verdict=?, verdict_reason=?, judged_at=? WHERE id=?",
            {verdict, reason, Clock::today(), change});
}

void AuditRows::clearVerdict(int64_t change) {
    // Clears the same three columns that setVerdict fills, so no reason or judging day is left
    // without its verdict.
    db_.run("UPDATE changelog SET verdict=NULL, verdict_reason=NULL, judged_at=NULL WHERE id=?", {change});
}

int64_t AuditRows::addExperiment(int64_t app, const std::string& created, const std::string& hypothesis,
                                 const std::string& seed, const std::string& treated,
                                 const std::string& control) {
    // The two locale lists are stored as given, without being parsed here. The returned id is what
    // logChange takes as experimentId, so add the experiment before logging its changes.
    return db_.run(
        "INSERT INTO experiments(app_id,created,hypothesis,seed,treated,control) VALUES(?,?,?,?,?,?)",
        {app, created, hypothesis, seed, treated, control});
}

}  // namespace stillbrook
