// The database file: its path, change stamp, schema and row counts, the
// write hold, backups, restore and export.
#include "stillbrook/facade/data/DataWork.h"

#include <sys/stat.h>

#include "stillbrook/db/DBError.h"
#include "stillbrook/db/DataSafety.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/DatabasePath.h"
#include "stillbrook/db/Migrations.h"
#include "stillbrook/db/SettingRows.h"
#include "stillbrook/db/StorageThread.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/model/Job.h"

namespace stillbrook {

namespace {

// A database file of more than one name is refused in every mode, also where
// it is only read to be copied: whoever works on it through its other name
// is working on the file this copy takes.
std::optional<std::string> hardLinked(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink > 1)
        return DatabasePath::hardLinkSentence(path);
    return std::nullopt;
}

}  // namespace

std::string DataWork::defaultDatabasePath() {
    return Database::defaultPath();
}

std::optional<std::filesystem::path> DataWork::folderLeftByDots(const std::filesystem::path& path) {
    return DatabasePath::missingFolderLeftByDots(path);
}

std::filesystem::path DataWork::folderOfDatabase(const std::string& path) {
    return DatabasePath::realFolder(path);
}

std::optional<std::string> DataWork::cannotHoldDatabase(const std::string& path) {
    if (auto refusal = DatabasePath::refusal(path)) return refusal->plainSentence();
    return std::nullopt;
}

std::optional<std::string> DataWork::cannotCopyDatabase(const std::string& path) {
    if (auto refusal = DatabasePath::refusal(path, DatabasePath::Use::read)) return refusal->plainSentence();
    return hardLinked(path);
}

bool DataWork::lockHeldElsewhere(const std::exception& error) {
    const auto* db = dynamic_cast<const DBError*>(&error);
    return db && db->isBusy();
}

const std::string& DataWork::databasePath() const {
    return db_->path();
}

std::int64_t DataWork::changeStamp() {
    return db_->changeStamp();
}

void DataWork::writeAlone(const std::function<void()>& body) {
    Database::WriteHold hold(*db_);
    body();
}

std::unique_ptr<StorageThread::Forbidden> DataWork::keepThisThreadOffStorage() const {
    return std::make_unique<StorageThread::Forbidden>(*db_);
}

std::filesystem::path DataWork::backupDatabase(const std::string& reason) {
    return DataSafety::backup(*db_, reason);
}

std::optional<std::filesystem::path> DataWork::restoreDatabaseWhenIdle(const std::string& path) {
    // A look that fails restores nothing. The safety copy and the restore
    // then hold the write lock together (DataSafety::restore), so no other
    // process's write falls between them.
    const bool busy = db_->transaction([&] { return !background_.jobs(std::nullopt, true, 1).empty(); });
    if (busy) return std::nullopt;
    return DataSafety::restore(*db_, path).replacedBackup;
}

void DataWork::exportDatabase(const std::string& path) {
    db_->export_(path, true);
}

int DataWork::schemaVersion() {
    return int(Migrations::schemaVersion(*db_));
}

std::int64_t DataWork::rowCount(std::string_view table) {
    return settingRows_.rowCount(table);
}

void DataWork::copyDatabase(const std::string& from, const std::string& to) {
    if (auto refusal = hardLinked(from)) throw DBError::ownSentence(*refusal);
    DataSafety::copyReadOnly(from, to);
}

}  // namespace stillbrook
