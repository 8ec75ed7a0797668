// The stored rows the areas above the facade read and write: each call is
// the query layer's of the same name, so that the MCP server, the demo and
// the support modes never hold the query layer or the database themselves.
#include "stillbrook/audit/Audit.h"
#include "stillbrook/db/DataSafety.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/Migrations.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/AuditWork.h"
#include "stillbrook/facade/CheckWork.h"
#include "stillbrook/facade/DataWork.h"
#include "stillbrook/facade/KeywordWork.h"
#include "stillbrook/facade/PublishWork.h"
#include "stillbrook/facade/ReportWork.h"
#include "stillbrook/facade/ShownText.h"
#include "stillbrook/facade/private/Presence.h"
#include "stillbrook/facade/private/WrenlowState.h"
#include "stillbrook/imports/Importers.h"
#include "stillbrook/markets/ProbeReading.h"
#include "stillbrook/model/ChangeEntry.h"
#include "stillbrook/model/ChatMessage.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"

namespace stillbrook {

// ---- Apps and folders --------------------------------------------------------

std::vector<TrackedApp> KeywordWork::apps(std::optional<AppKind> kind) {
    return shared_.rows.apps.apps(kind);
}

// An id without an app is an ordinary answer here, an empty optional. The writes below use
// facade::appThere instead, which hands back an app and not an optional.
std::optional<TrackedApp> KeywordWork::app(std::int64_t id) {
    return shared_.rows.apps.app(id);
}

std::int64_t KeywordWork::insertApp(const std::string& name, const std::optional<std::string>& storeId,
                                    AppKind kind, const std::vector<std::string>& markets,
                                    const std::string& brief, std::optional<std::int64_t> folderId,
                                    const std::optional<std::string>& subtitle,
                                    const std::optional<std::string>& developer,
                                    const std::optional<std::string>& iconURL, int ratingCount,
                                    std::optional<double> rating, const std::optional<std::string>& category,
                                    const std::optional<std::string>& bundleId) {
    return shared_.rows.apps.insertApp(name, storeId, kind, markets, brief, folderId, subtitle, developer,
                                       iconURL, ratingCount, rating, category, bundleId);
}

// The checks come in two steps: the name needs no stored row and is judged before the transaction
// opens, while the brief's rule depends on the app's kind and has to wait for the row. A refusal
// in either step comes before the write, so no part of the change is stored.
void KeywordWork::updateApp(std::int64_t id, const AppChange& change) {
    if (change.name) ShownText::require(*change.name, "An app's name");
    // Reading the app and writing the change share one transaction, so the kind that decides
    // whether the brief may be empty is still the app's kind when the change is written.
    shared_.db->transaction([&] {
        const TrackedApp app = facade::appThere(shared_.rows, id);
        // A brainstorm is its topic: it is never emptied.
        if (change.brief && app.kind == AppKind::brainstorm)
            ShownText::require(*change.brief, ShownText::brainstormTopic);
        // An empty brief reaches this line for every kind but a brainstorm.
        shared_.rows.apps.updateApp(id, change);
    });
}

// Sets the folder first and the place second. Without `before` the app keeps the sort value it
// had; with it, the app takes the place of that entry and pushes it down by one.
void KeywordWork::moveApp(std::int64_t id, std::optional<std::int64_t> folderId,
                          std::optional<std::int64_t> before) {
    // The shift touches many rows, and until the last write the wanted place is empty; one
    // transaction keeps others from seeing or keeping a half-made order.
    shared_.db->transaction([&] {
        facade::appThere(shared_.rows, id);
        shared_.rows.apps.updateApp(id, {.folderId = folderId});
        // This leaves only the lambda, and normally, so the folder written above stands.
        if (!before) return;
        // A `before` that names no app any more is not an error: the app is then in its new folder
        // with its old sort value.
        if (auto above = shared_.rows.apps.app(*before)) {
            // Everything from that place on moves one down, the moved entry included.
            shared_.rows.apps.shiftAppsFrom(above->sort);
            // `above` was read before the shift and still holds the old sort value, which the
            // shift has just freed. With `before` at 4 and the moved app at 7, the shift makes
            // them 5 and 8, and this write puts the moved app at 4, directly ahead. Reading
            // `above` again after the shift would give 5 and a tie.
            shared_.rows.apps.updateApp(id, {.sort = above->sort});
        }
    });
}

// Deletes without writing a backup of the database; removeApp is the call that makes one first.
void KeywordWork::deleteApp(std::int64_t id) {
    shared_.db->transaction([&] {
        facade::appThere(shared_.rows, id);
        shared_.rows.apps.deleteApp(id);
    });
}

std::int64_t KeywordWork::createFolder(const std::string& name, AppKind kind) {
    return shared_.rows.apps.createFolder(name, kind);
}

void KeywordWork::renameFolder(std::int64_t id, const std::string& name) {
    shared_.rows.apps.renameFolder(id, name);
}

void KeywordWork::deleteFolder(std::int64_t id) {
    shared_.rows.apps.deleteFolder(id);
}

bool KeywordWork::hasFolder(std::int64_t id) {
    return shared_.rows.apps.hasFolder(id);
}

// ---- Keywords and their phrases ----------------------------------------------

std::vector<Keyword> KeywordWork::keywords(std::int64_t appId, bool includeHidden) {
    return shared_.rows.keywords.keywords(appId, includeHidden);
}

std::optional<Keyword> KeywordWork::keyword(std::int64_t id) {
    return shared_.rows.keywords.keyword(id);
}

// Each field is optional, and a caller names only those it wants changed: setKeywordHidden and
// setKeywordSection both come through here with the label empty. A new label is not compared with
// the app's other keywords; renameKeyword does that.
void KeywordWork::updateKeyword(std::int64_t id, const std::optional<std::string>& label,
                                std::optional<bool> hidden, const std::optional<std::string>& section) {
    // The label's rule comes first: a refused label leaves the other fields too.
    if (label) Keyword::storedLabel(*label);
    // The look for the keyword and the write belong together, so that the keyword cannot be
    // removed by another connection between the two.
    shared_.db->transaction([&] {
        facade::keywordThere(shared_.rows, id);
        // The label is passed on as the caller gave it. The form that storedLabel returned above
        // is dropped, as that call serves only as the check.
        shared_.rows.keywords.updateKeyword(id, label, hidden, section);
    });
}

// The presence check makes a keyword that is already gone an error to the caller, not a removal
// that quietly did nothing.
void KeywordWork::removeKeyword(std::int64_t id) {
    shared_.db->transaction([&] {
        facade::keywordThere(shared_.rows, id);
        shared_.rows.keywords.removeKeyword(id);
    });
}

// Stores the phrase of one keyword in one storefront, with the source it came from. setLocalPhrase
// ends here too, with the source "manual" and no note, so a rule added here also holds for phrases
// typed by hand.
void KeywordWork::setTerm(std::int64_t keywordId, const std::string& storefront, const std::string& text,
                          const std::string& source, const std::optional<std::string>& note) {
    shared_.db->transaction([&] {
        facade::keywordThere(shared_.rows, keywordId);
        shared_.rows.keywords.setTerm(keywordId, storefront, text, source, note);
    });
}

std::map<std::string, std::string> KeywordWork::terms(std::int64_t keywordId) {
    return shared_.rows.keywords.terms(keywordId);
}

std::optional<std::string> KeywordWork::phrase(const Keyword& keyword, const std::string& storefront,
                                               const std::map<std::string, std::string>* terms) {
    // `terms` is a borrowed pointer and may be null. A caller that asks for many storefronts of
    // one keyword can read the map once with terms() and pass it each time.
    return shared_.rows.keywords.phrase(keyword, storefront, terms);
}

// ---- Readings and jobs ---------------------------------------------------------

void CheckWork::saveCheck(const CheckRecord& check, const std::string& source) {
    // Goes through storeReading and not straight to the row store as the reads below do, so
    // whatever that method does around a write also happens for readings saved from here.
    storeReading(check, nullptr, source);
}

std::map<std::int64_t, std::map<std::string, CheckRecord>> CheckWork::latestChecks(std::int64_t appId,
                                                                                   const std::string& store) {
    return shared_.rows.readings.latestChecks(appId, store);
}

std::vector<CheckRecord> CheckWork::history(std::int64_t keywordId,
                                            const std::optional<std::string>& storefront,
                                            const std::string& store) {
    return shared_.rows.readings.history(keywordId, storefront, store);
}

std::optional<InstrumentReading> CheckWork::instrument(const std::string& term, const std::string& storefront,
                                                       const std::string& source, int days) {
    return shared_.rows.readings.instrument(term, storefront, source, days);
}

// Popularity and difficulty are optional separately, so a source that knows only one of them can
// still be stored.
void CheckWork::saveInstrument(const std::string& term, const std::string& storefront,
                               const std::string& source, const std::string& day,
                               std::optional<int> popularity, std::optional<int> difficulty,
                               const std::optional<std::string>& extra) {
    shared_.rows.readings.saveInstrument(term, storefront, source, day, popularity, difficulty, extra);
}

std::optional<Job> CheckWork::resumableJob(std::int64_t appId, const std::optional<std::string>& store,
                                           int days) {
    // The id of the job found is what a resume needs: the scheduler's startDueRun asks the same
    // question and hands the id to resumeCheck, and starts a new run when the answer is empty.
    return shared_.rows.jobs.resumableJob(appId, store, days);
}

// ---- Listings, audits, chat, probes, funnel, changes, accounts -----------------

void KeywordWork::saveListing(std::int64_t appId, const Listing& listing) {
    shared_.rows.listings.saveListing(appId, listing);
}

Audit AuditWork::audit(std::int64_t appId) {
    return shared_.rows.audits.audit(appId);
}

void AuditWork::saveAudit(std::int64_t appId, const Audit& audit) {
    shared_.rows.audits.saveAudit(appId, audit);
}

void AuditWork::clearAudit(std::int64_t appId) {
    // Called for its check alone; the app it returns is not used. Without it, clearing under a
    // wrong id could pass for a success.
    facade::appThere(shared_.rows, appId);
    shared_.rows.audits.clearAudit(appId);
}

std::vector<ChatMessage> AuditWork::chat(std::int64_t appId) {
    return shared_.rows.audits.chat(appId);
}

// The actions are stored with their message. markActionApplied later finds them by message id and
// action id and writes the whole list back.
std::int64_t AuditWork::addChat(std::int64_t appId, const std::string& scope, const std::string& role,
                                const std::string& text, const std::vector<ProposedAction>& actions) {
    return shared_.rows.audits.addChat(appId, scope, role, text, actions);
}

void AuditWork::clearChat(std::int64_t appId) {
    // The same check as in clearAudit, made before anything is cleared.
    facade::appThere(shared_.rows, appId);
    shared_.rows.audits.clearChat(appId);
}

void AuditWork::saveProbe(std::int64_t appId, const ProbeReading& reading) {
    // Probe readings are kept by the listings store, although AuditWork offers them; probes()
    // reads them from the same place.
    shared_.rows.listings.saveProbe(appId, reading);
}

// The four counts have the same type, so the compiler accepts them in any order: impressions, page
// views, page views after an impression, downloads.
void PublishWork::saveFunnel(std::int64_t appId, const std::string& date, const std::string& territory,
                             const std::string& source, std::int64_t impressions, std::int64_t pageViews,
                             std::int64_t pageViewsAfterImpression, std::int64_t downloads) {
    shared_.rows.funnel.saveFunnel(appId, date, territory, source, impressions, pageViews,
                                   pageViewsAfterImpression, downloads);
}

// Only the source "user" is held to the rule below; with any other source a missing new value is
// stored as missing. logUserChange writes to the row store directly and makes the same check
// itself, so a change to the rule belongs in both.
std::int64_t AuditWork::logChange(std::int64_t appId, const std::string& date, const std::string& store,
                                  const std::optional<std::string>& locale, const std::string& field,
                                  const std::optional<std::string>& old,
                                  const std::optional<std::string>& new_, const std::string& source) {
    // A change the user records by hand says what the field became.
    if (source == "user") ShownText::require(new_.value_or(""), ShownText::changeText);
    return shared_.rows.audits.logChange(appId, date, store, locale, field, old, new_, source);
}

std::vector<ChangeEntry> AuditWork::changes(std::int64_t appId) {
    return shared_.rows.audits.changes(appId);
}

std::vector<ChangeEntry> AuditWork::allChanges() {
    return shared_.rows.audits.allChanges();
}

void AuditWork::setVerdict(std::int64_t changeId, const std::string& verdict, const std::string& reason) {
    shared_.rows.audits.setVerdict(changeId, verdict, reason);
}

std::vector<ASCAccount> PublishWork::ascAccounts() {
    return shared_.rows.settings.ascAccounts();
}

// ---- Outside popularity files ----------------------------------------------------

ImportSummary ReportWork::importAstro(std::string_view text, const std::string& defaultStorefront,
                                      const std::string& day, std::optional<std::int64_t> addToApp,
                                      bool preview) {
    // The importer is given the row stores and does its own reading and writing. `preview` and the
    // app to add to are passed on untouched, so their meaning is settled there.
    return Importers::astro(text, shared_.rows, defaultStorefront, day, addToApp, preview);
}

// Takes no text but a function that produces it: the importer passes in a callback, and `lines`
// calls it with one piece after another. A large file therefore need not be held in memory whole,
// as importAstro's text is.
ImportSummary ReportWork::importAppleAdsPopularity(
    const std::function<void(const std::function<void(std::string_view)>&)>& lines) {
    return Importers::appleAdsPopularity(lines, shared_.rows, std::nullopt);
}

// ---- The database file -------------------------------------------------------------

int DataWork::schemaVersion() {
    return int(Migrations::schemaVersion(*shared_.db));
}

std::int64_t DataWork::rowCount(std::string_view table) {
    return shared_.rows.settings.rowCount(table);
}

// Works on the two paths alone and does not use the database this facade has open.
void DataWork::copyDatabase(const std::string& from, const std::string& to) {
    DataSafety::copyReadOnly(from, to);
}

}  // namespace stillbrook
