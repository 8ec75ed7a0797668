// Plain reads and writes of the stored records, for callers that never hold
// the query layer (the window, the tool modes).
#include "stillbrook/composer/ShotSetRepo.h"
#include "stillbrook/db/DBError.h"
#include "stillbrook/db/DataSafety.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/DatabasePath.h"
#include "stillbrook/db/Denylist.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/db/StorageThread.h"
#include "stillbrook/facade/AuditWork.h"
#include "stillbrook/facade/BackgroundWork.h"
#include "stillbrook/facade/CheckWork.h"
#include "stillbrook/facade/ComposerWork.h"
#include "stillbrook/facade/DataWork.h"
#include "stillbrook/facade/KeywordWork.h"
#include "stillbrook/facade/PublishWork.h"
#include "stillbrook/facade/SettingsWork.h"
#include "stillbrook/facade/ShownText.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/WrenlowAudit.h"
#include "stillbrook/facade/private/Presence.h"
#include "stillbrook/facade/private/WrenlowState.h"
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

std::string DataWork::defaultDatabasePath() {
    return Database::defaultPath();
}

// An empty answer means the path can hold a database; otherwise the text is a sentence ready to be
// shown.
std::optional<std::string> DataWork::cannotHoldDatabase(const std::string& path) {
    if (auto refusal = DatabasePath::refusal(path)) return refusal->plainSentence();
    return std::nullopt;
}

bool DataWork::lockHeldElsewhere(const std::exception& error) {
    // The cast is made on a pointer, so an error of another type gives null, and the answer false,
    // where a cast to a reference would throw. It needs the error as it was thrown: one caught by
    // value as std::exception has lost its DBError part.
    const auto* db = dynamic_cast<const DBError*>(&error);
    return db && db->isBusy();
}

const std::string& DataWork::databasePath() const {
    return shared_.db->path();
}

std::int64_t DataWork::changeStamp() {
    return shared_.db->changeStamp();
}

// The hold is taken before the body runs and released by its destructor, so it also ends when the
// body throws.
void DataWork::writeAlone(const std::function<void()>& body) {
    Database::WriteHold hold(*shared_.db);
    body();
}

// The caller owns the guard, and its lifetime is the length of the ban: a result that is not kept
// ends it at once.
std::unique_ptr<StorageThread::Forbidden> DataWork::keepThisThreadOffStorage() const {
    return std::make_unique<StorageThread::Forbidden>(*shared_.db);
}

std::optional<TrackedApp> KeywordWork::appWithStoreId(const std::string& storeId) {
    // The string argument selects the lookup by store id; the overload that takes an integer looks
    // up the app's own row id.
    return shared_.rows.apps.app(storeId);
}

std::vector<Folder> KeywordWork::folders() {
    return shared_.rows.apps.folders();
}

// The order matters: an unknown app is refused before a backup is written for nothing, and a
// backup that throws leaves the app in place.
void KeywordWork::removeApp(std::int64_t appId) {
    facade::appThere(shared_.rows, appId);
    DataSafety::backup(*shared_.db, "before-delete");
    shared_.rows.apps.deleteApp(appId);
}

std::optional<std::string> SettingsWork::kv(const std::string& key) {
    return shared_.rows.settings.kv(key);
}

void SettingsWork::setKV(const std::string& key, const std::optional<std::string>& value) {
    shared_.rows.settings.setKV(key, value);
}

// One transaction for the whole map, so settings that belong together are stored together or not
// at all. The values are plain strings, so unlike setKV this call cannot pass a missing value.
void SettingsWork::setKVs(const std::map<std::string, std::string>& values) {
    shared_.db->transaction([&] {
        for (const auto& [key, value] : values) shared_.rows.settings.setKV(key, value);
    });
}

void BackgroundWork::reapOrphanJobs() {
    shared_.rows.jobs.reapOrphanJobs();
}

void KeywordWork::setKeywordHidden(std::int64_t keywordId, bool hidden) {
    updateKeyword(keywordId, std::nullopt, hidden);
}

void KeywordWork::setKeywordSection(std::int64_t keywordId, const std::string& section) {
    // The two empty arguments are the label and the hidden switch, which keep their stored values.
    updateKeyword(keywordId, std::nullopt, std::nullopt, section);
}

// Renames only when no other keyword of the app has the same label once both are brought to their
// normal form. The refusal is thrown before the write, as its text promises.
void KeywordWork::renameKeyword(std::int64_t appId, std::int64_t keywordId, const std::string& label) {
    // A label that is refused by itself throws here, before the database is touched.
    const std::string wanted = Keyword::storedLabel(label);
    // The search for a duplicate and the write share one transaction; otherwise another connection
    // could add the same label between them.
    shared_.db->transaction([&] {
        facade::keywordThere(shared_.rows, keywordId);
        // `true` includes hidden keywords, so a label held by a hidden one is refused as well. The
        // keyword itself is passed over, which lets a rename change just the spelling of its own
        // label.
        for (const auto& other : shared_.rows.keywords.keywords(appId, true))
            if (other.id != keywordId && TextTools::norm(other.label) == wanted)
                throw RefusalError("\u201C" + wanted +
                                   "\u201D is already a keyword of this app. Nothing was changed.");
        // Stores the label as typed; `wanted` serves the comparison and the message only.
        shared_.rows.keywords.updateKeyword(keywordId, label);
    });
}

std::map<std::string, std::string> KeywordWork::localPhrases(std::int64_t keywordId) {
    return shared_.rows.keywords.terms(keywordId);
}

void KeywordWork::setLocalPhrase(std::int64_t keywordId, const std::string& storefront,
                                 const std::string& text) {
    // Through setTerm, for its presence check and transaction. "manual" records that the phrase
    // was typed by hand.
    setTerm(keywordId, storefront, text, "manual");
}

// The caller edits the audit in place through the reference and leaves the reading and saving to
// the store, instead of pairing audit() with saveAudit() itself.
void AuditWork::updateAudit(std::int64_t appId, const std::function<void(Audit&)>& change) {
    shared_.rows.audits.updateAudit(appId, change);
}

std::map<std::string, Listing> KeywordWork::listings(std::int64_t appId) {
    return shared_.rows.listings.listings(appId);
}

std::vector<ProbeReading> AuditWork::probes(std::int64_t appId) {
    return shared_.rows.listings.probes(appId);
}

void AuditWork::logUserChange(std::int64_t appId, const std::string& date, const std::string& store,
                              const std::string& locale, const std::string& field, const std::string& typed) {
    // The typed text is checked before the entry is logged. No old value is recorded, since the
    // user states only what the field became.
    ShownText::require(typed, ShownText::changeText);
    shared_.rows.audits.logChange(appId, date, store, locale, field, std::nullopt, typed, "user");
}

std::vector<CheckRecord> CheckWork::historyForApp(std::int64_t appId, const std::string& store,
                                                  bool topApps) {
    return shared_.rows.readings.historyForApp(appId, store, topApps);
}

std::optional<int> CheckWork::appleChartFloor(const std::string& term, const std::string& storefront,
                                              const std::optional<std::string>& genre) {
    return shared_.rows.readings.appleChartFloor(term, storefront, genre);
}

int CheckWork::instrumentCount(const std::string& source) {
    return shared_.rows.readings.instrumentCount(source);
}

NeverTrack KeywordWork::storedNeverTrack() {
    return shared_.rows.apps.storedNeverTrack();
}

void KeywordWork::setNeverTrack(const NeverTrack& list) {
    shared_.rows.apps.setNeverTrack(list);
}

std::filesystem::path DataWork::backupDatabase(const std::string& reason) {
    return DataSafety::backup(*shared_.db, reason);
}

std::optional<std::filesystem::path> DataWork::restoreDatabaseWhenIdle(const std::string& path) {
    // Asked inside an immediate transaction, so that no other process can
    // start a job between this look and the copy; a look that fails
    // restores nothing.
    const bool busy =
        shared_.db->transaction([&] { return !core_.background().jobs(std::nullopt, true, 1).empty(); });
    // Empty tells the caller that a job was still active and nothing was replaced. One job is
    // enough to know that, hence the limit of 1 in the question above.
    if (busy) return std::nullopt;
    // The path returned is that of the backup made of the replaced database, not of the file
    // restored from.
    return DataSafety::restore(*shared_.db, path).replacedBackup;
}

void DataWork::exportDatabase(const std::string& path) {
    shared_.db->export_(path, true);
}

std::vector<ShotSet> ComposerWork::shotSets(std::int64_t appId) {
    // The repo is made for this one call over the shared database, as in the three methods below,
    // so this class keeps no shot sets between calls.
    return ShotSetRepo(*shared_.db).shotSets(appId);
}

std::optional<ShotSet> ComposerWork::shotSet(std::int64_t setId) {
    return ShotSetRepo(*shared_.db).shotSet(setId);
}

std::int64_t ComposerWork::createShotSet(std::int64_t appId, const std::string& name,
                                         const std::string& templateId,
                                         const std::vector<std::string>& locales,
                                         const std::vector<std::string>& sizes, int shots) {
    return ShotSetRepo(*shared_.db).createShotSet(appId, name, templateId, locales, sizes, shots);
}

// Gives back the set as the repo returns it from saving; a caller should go on with that one and
// not with the set it passed in.
ShotSet ComposerWork::saveShotSet(const ShotSet& set) {
    return ShotSetRepo(*shared_.db).saveShotSet(set);
}

}  // namespace stillbrook
