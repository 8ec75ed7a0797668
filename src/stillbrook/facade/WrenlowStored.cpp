// Plain reads and writes of the stored records, for callers that never hold
// the query layer (the window, the tool modes).
#include "stillbrook/composer/ShotSetRepo.h"
#include "stillbrook/db/DataSafety.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/Denylist.h"
#include "stillbrook/db/Repo.h"
#include "stillbrook/db/StorageThread.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/WrenlowAudit.h"
#include "stillbrook/facade/private/Presence.h"
#include "stillbrook/markets/ProbeReading.h"
#include "stillbrook/model/ChangeEntry.h"
#include "stillbrook/model/ChatMessage.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/Folder.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"

namespace stillbrook {

std::string Wrenlow::defaultDatabasePath() {
    return Database::defaultPath();
}

const std::string& Wrenlow::databasePath() const {
    return db_->path();
}

std::int64_t Wrenlow::changeStamp() {
    return db_->changeStamp();
}

std::unique_ptr<StorageThread::Forbidden> Wrenlow::keepThisThreadOffStorage() const {
    return std::make_unique<StorageThread::Forbidden>(*db_);
}

std::optional<TrackedApp> Wrenlow::appWithStoreId(const std::string& storeId) {
    return repo_->app(storeId);
}

std::vector<Folder> Wrenlow::folders() {
    return repo_->folders();
}

void Wrenlow::removeApp(std::int64_t appId) {
    facade::appThere(*repo_, appId);
    DataSafety::backup(*db_, "before-delete");
    repo_->deleteApp(appId);
}

std::optional<std::string> Wrenlow::kv(const std::string& key) {
    return repo_->kv(key);
}

void Wrenlow::setKV(const std::string& key, const std::optional<std::string>& value) {
    repo_->setKV(key, value);
}

void Wrenlow::reapOrphanJobs() {
    repo_->reapOrphanJobs();
}

void Wrenlow::setKeywordHidden(std::int64_t keywordId, bool hidden) {
    updateKeyword(keywordId, std::nullopt, hidden);
}

void Wrenlow::setKeywordSection(std::int64_t keywordId, const std::string& section) {
    updateKeyword(keywordId, std::nullopt, std::nullopt, section);
}

void Wrenlow::renameKeyword(std::int64_t appId, std::int64_t keywordId, const std::string& label) {
    auto phrase = TextTools::phrase(label);
    if (!phrase) throw RefusalError(Keyword::blankLabel);
    const std::string& wanted = *phrase;
    db_->transaction([&] {
        facade::keywordThere(*repo_, keywordId);
        for (const auto& other : repo_->keywords(appId, true))
            if (other.id != keywordId && TextTools::norm(other.label) == wanted)
                throw RefusalError("\u201C" + wanted +
                                   "\u201D is already a keyword of this app. Nothing was changed.");
        repo_->updateKeyword(keywordId, label);
    });
}

std::map<std::string, std::string> Wrenlow::localPhrases(std::int64_t keywordId) {
    return repo_->terms(keywordId);
}

void Wrenlow::setLocalPhrase(std::int64_t keywordId, const std::string& storefront, const std::string& text) {
    setTerm(keywordId, storefront, text, "manual");
}

void Wrenlow::updateAudit(std::int64_t appId, const std::function<void(Audit&)>& change) {
    repo_->updateAudit(appId, change);
}

std::map<std::string, Listing> Wrenlow::listings(std::int64_t appId) {
    return repo_->listings(appId);
}

std::vector<ProbeReading> Wrenlow::probes(std::int64_t appId) {
    return repo_->probes(appId);
}

void Wrenlow::logUserChange(std::int64_t appId, const std::string& date, const std::string& store,
                            const std::string& locale, const std::string& field, const std::string& typed) {
    repo_->logChange(appId, date, store, locale, field, std::nullopt, typed, "user");
}

std::vector<CheckRecord> Wrenlow::historyForApp(std::int64_t appId, const std::string& store, bool topApps) {
    return repo_->historyForApp(appId, store, topApps);
}

std::optional<int> Wrenlow::appleChartFloor(const std::string& term, const std::string& storefront,
                                            const std::optional<std::string>& genre) {
    return repo_->appleChartFloor(term, storefront, genre);
}

int Wrenlow::instrumentCount(const std::string& source) {
    return repo_->instrumentCount(source);
}

NeverTrack Wrenlow::storedNeverTrack() {
    return repo_->storedNeverTrack();
}

void Wrenlow::setNeverTrack(const NeverTrack& list) {
    repo_->setNeverTrack(list);
}

std::filesystem::path Wrenlow::backupDatabase(const std::string& reason) {
    return DataSafety::backup(*db_, reason);
}

std::optional<std::filesystem::path> Wrenlow::restoreDatabaseWhenIdle(const std::string& path) {
    // Asked inside an immediate transaction, so that no other process can
    // start a job between this look and the copy; a look that fails
    // restores nothing.
    const bool busy = db_->transaction([&] { return !jobs(std::nullopt, true, 1).empty(); });
    if (busy) return std::nullopt;
    return DataSafety::restore(*db_, path).replacedBackup;
}

void Wrenlow::exportDatabase(const std::string& path) {
    db_->export_(path, true);
}

std::vector<ShotSet> Wrenlow::shotSets(std::int64_t appId) {
    return ShotSetRepo(*db_).shotSets(appId);
}

std::optional<ShotSet> Wrenlow::shotSet(std::int64_t setId) {
    return ShotSetRepo(*db_).shotSet(setId);
}

std::int64_t Wrenlow::createShotSet(std::int64_t appId, const std::string& name,
                                    const std::string& templateId, const std::vector<std::string>& locales,
                                    const std::vector<std::string>& sizes, int shots) {
    return ShotSetRepo(*db_).createShotSet(appId, name, templateId, locales, sizes, shots);
}

ShotSet Wrenlow::saveShotSet(const ShotSet& set) {
    return ShotSetRepo(*db_).saveShotSet(set);
}

}  // namespace stillbrook
