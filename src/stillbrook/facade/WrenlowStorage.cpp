// The stored rows the areas above the facade read and write: each call is
// the query layer's of the same name, so that the MCP server, the demo and
// the support modes never hold the query layer or the database themselves.
#include "stillbrook/audit/Audit.h"
#include "stillbrook/db/DataSafety.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/Migrations.h"
#include "stillbrook/db/Repo.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/private/Presence.h"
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

std::vector<TrackedApp> Wrenlow::apps(std::optional<AppKind> kind) {
    return repo_->apps(kind);
}

std::optional<TrackedApp> Wrenlow::app(std::int64_t id) {
    return repo_->app(id);
}

std::int64_t Wrenlow::insertApp(const std::string& name, const std::optional<std::string>& storeId,
                                AppKind kind, const std::vector<std::string>& markets,
                                const std::string& brief, std::optional<std::int64_t> folderId,
                                const std::optional<std::string>& subtitle,
                                const std::optional<std::string>& developer,
                                const std::optional<std::string>& iconURL, int ratingCount,
                                std::optional<double> rating, const std::optional<std::string>& category,
                                const std::optional<std::string>& bundleId) {
    return repo_->insertApp(name, storeId, kind, markets, brief, folderId, subtitle, developer, iconURL,
                            ratingCount, rating, category, bundleId);
}

void Wrenlow::updateApp(std::int64_t id, const AppChange& change) {
    db_->transaction([&] {
        facade::appThere(*repo_, id);
        repo_->updateApp(id, change);
    });
}

void Wrenlow::moveApp(std::int64_t id, std::optional<std::int64_t> folderId,
                      std::optional<std::int64_t> before) {
    db_->transaction([&] {
        facade::appThere(*repo_, id);
        repo_->updateApp(id, {.folderId = folderId});
        if (!before) return;
        if (auto above = repo_->app(*before)) {
            // Everything from that place on moves one down, the moved entry included.
            repo_->shiftAppsFrom(above->sort);
            repo_->updateApp(id, {.sort = above->sort});
        }
    });
}

void Wrenlow::deleteApp(std::int64_t id) {
    db_->transaction([&] {
        facade::appThere(*repo_, id);
        repo_->deleteApp(id);
    });
}

std::int64_t Wrenlow::createFolder(const std::string& name, AppKind kind) {
    return repo_->createFolder(name, kind);
}

void Wrenlow::renameFolder(std::int64_t id, const std::string& name) {
    repo_->renameFolder(id, name);
}

void Wrenlow::deleteFolder(std::int64_t id) {
    repo_->deleteFolder(id);
}

// ---- Keywords and their phrases ----------------------------------------------

std::vector<Keyword> Wrenlow::keywords(std::int64_t appId, bool includeHidden) {
    return repo_->keywords(appId, includeHidden);
}

std::optional<Keyword> Wrenlow::keyword(std::int64_t id) {
    return repo_->keyword(id);
}

void Wrenlow::updateKeyword(std::int64_t id, const std::optional<std::string>& label,
                            std::optional<bool> hidden, const std::optional<std::string>& section) {
    // The label's rule comes first: a refused label leaves the other fields too.
    if (label && !TextTools::phrase(*label)) throw RefusalError(Keyword::blankLabel);
    db_->transaction([&] {
        facade::keywordThere(*repo_, id);
        repo_->updateKeyword(id, label, hidden, section);
    });
}

void Wrenlow::removeKeyword(std::int64_t id) {
    db_->transaction([&] {
        facade::keywordThere(*repo_, id);
        repo_->removeKeyword(id);
    });
}

void Wrenlow::setTerm(std::int64_t keywordId, const std::string& storefront, const std::string& text,
                      const std::string& source, const std::optional<std::string>& note) {
    db_->transaction([&] {
        facade::keywordThere(*repo_, keywordId);
        repo_->setTerm(keywordId, storefront, text, source, note);
    });
}

std::map<std::string, std::string> Wrenlow::terms(std::int64_t keywordId) {
    return repo_->terms(keywordId);
}

std::optional<std::string> Wrenlow::phrase(const Keyword& keyword, const std::string& storefront,
                                           const std::map<std::string, std::string>* terms) {
    return repo_->phrase(keyword, storefront, terms);
}

// ---- Readings and jobs ---------------------------------------------------------

void Wrenlow::saveCheck(const CheckRecord& check, const std::string& source) {
    repo_->saveCheck(check, source);
}

std::map<std::int64_t, std::map<std::string, CheckRecord>> Wrenlow::latestChecks(std::int64_t appId,
                                                                                 const std::string& store) {
    return repo_->latestChecks(appId, store);
}

std::vector<CheckRecord> Wrenlow::history(std::int64_t keywordId,
                                          const std::optional<std::string>& storefront,
                                          const std::string& store) {
    return repo_->history(keywordId, storefront, store);
}

std::optional<InstrumentReading> Wrenlow::instrument(const std::string& term, const std::string& storefront,
                                                     const std::string& source, int days) {
    return repo_->instrument(term, storefront, source, days);
}

void Wrenlow::saveInstrument(const std::string& term, const std::string& storefront,
                             const std::string& source, const std::string& day, std::optional<int> popularity,
                             std::optional<int> difficulty, const std::optional<std::string>& extra) {
    repo_->saveInstrument(term, storefront, source, day, popularity, difficulty, extra);
}

std::optional<Job> Wrenlow::resumableJob(std::int64_t appId, const std::optional<std::string>& store,
                                         int days) {
    return repo_->resumableJob(appId, store, days);
}

// ---- Listings, audits, chat, probes, funnel, changes, accounts -----------------

void Wrenlow::saveListing(std::int64_t appId, const Listing& listing) {
    repo_->saveListing(appId, listing);
}

Audit Wrenlow::audit(std::int64_t appId) {
    return repo_->audit(appId);
}

void Wrenlow::saveAudit(std::int64_t appId, const Audit& audit) {
    repo_->saveAudit(appId, audit);
}

void Wrenlow::clearAudit(std::int64_t appId) {
    facade::appThere(*repo_, appId);
    repo_->clearAudit(appId);
}

std::vector<ChatMessage> Wrenlow::chat(std::int64_t appId) {
    return repo_->chat(appId);
}

std::int64_t Wrenlow::addChat(std::int64_t appId, const std::string& scope, const std::string& role,
                              const std::string& text, const std::vector<ProposedAction>& actions) {
    return repo_->addChat(appId, scope, role, text, actions);
}

void Wrenlow::clearChat(std::int64_t appId) {
    facade::appThere(*repo_, appId);
    repo_->clearChat(appId);
}

void Wrenlow::saveProbe(std::int64_t appId, const ProbeReading& reading) {
    repo_->saveProbe(appId, reading);
}

void Wrenlow::saveFunnel(std::int64_t appId, const std::string& date, const std::string& territory,
                         const std::string& source, std::int64_t impressions, std::int64_t pageViews,
                         std::int64_t pageViewsAfterImpression, std::int64_t downloads) {
    repo_->saveFunnel(appId, date, territory, source, impressions, pageViews, pageViewsAfterImpression,
                      downloads);
}

std::int64_t Wrenlow::logChange(std::int64_t appId, const std::string& date, const std::string& store,
                                const std::optional<std::string>& locale, const std::string& field,
                                const std::optional<std::string>& old, const std::optional<std::string>& new_,
                                const std::string& source) {
    return repo_->logChange(appId, date, store, locale, field, old, new_, source);
}

std::vector<ChangeEntry> Wrenlow::changes(std::int64_t appId) {
    return repo_->changes(appId);
}

std::vector<ChangeEntry> Wrenlow::allChanges() {
    return repo_->allChanges();
}

void Wrenlow::setVerdict(std::int64_t changeId, const std::string& verdict, const std::string& reason) {
    repo_->setVerdict(changeId, verdict, reason);
}

std::vector<ASCAccount> Wrenlow::ascAccounts() {
    return repo_->ascAccounts();
}

// ---- Outside popularity files ----------------------------------------------------

ImportSummary Wrenlow::importAstro(std::string_view text, const std::string& defaultStorefront,
                                   const std::string& day, std::optional<std::int64_t> addToApp,
                                   bool preview) {
    return Importers::astro(text, *repo_, defaultStorefront, day, addToApp, preview);
}

ImportSummary Wrenlow::importAppleAdsPopularity(
    const std::function<void(const std::function<void(std::string_view)>&)>& lines) {
    return Importers::appleAdsPopularity(lines, *repo_, std::nullopt);
}

// ---- The database file -------------------------------------------------------------

int Wrenlow::schemaVersion() {
    return int(Migrations::schemaVersion(*db_));
}

std::int64_t Wrenlow::rowCount(std::string_view table) {
    return repo_->rowCount(table);
}

void Wrenlow::copyDatabase(const std::string& from, const std::string& to) {
    DataSafety::copyReadOnly(from, to);
}

}  // namespace stillbrook
