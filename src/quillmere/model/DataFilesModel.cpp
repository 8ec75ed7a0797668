// The database files' room: backup, restore, export, and showing the
// database's and the log's folders.
#include <QDesktopServices>
#include <QUrl>
#include <chrono>
#include <filesystem>
#include <thread>

#include "quillmere/model/DataFilesModel.h"

#include "quillmere/model/Attempt.h"
#include "quillmere/model/Background.h"
#include "quillmere/model/Feedback.h"
#include "quillmere/model/Handover.h"
#include "quillmere/model/SelectionState.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/db/DataSafety.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/facade/data/DataWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/platform/FileManager.h"

namespace quillmere {

using stillbrook::Wrenlow;
namespace DataSafety = stillbrook::DataSafety;

DataFilesModel::DataFilesModel(Handover& work, Feedback& feedback, SelectionState& selection)
    : work_(work), feedback_(feedback), selection_(selection) {}

void DataFilesModel::backupNow() {
    work_.inBackground([](Wrenlow& core) { return core.data().backupDatabase("manual"); },
                       [this](std::filesystem::path& file) {
                           feedback_.flash("Backed up to Backups/" + file.filename().string());
                       },
                       std::string("Backup failed"));
}

void DataFilesModel::inspectBackup(const std::string& path,
                                   std::function<void(std::optional<std::string>)> done) {
    work_.inBackground(
        [path](Wrenlow&) { return attempt([&] { return DataSafety::inspect(path).summary(); }); },
        [this, done = std::move(done)](Attempt<std::string>& summary) {
            if (!summary) {
                feedback_.flash(*summary.failure());
                done(std::nullopt);
                return;
            }
            done(*summary);
        });
}

namespace {

struct RestoreOutcome {
    bool refused = false;
    std::optional<std::filesystem::path> replacedBackup;
    std::exception_ptr error;
    // The restored apps, read on the worker; the sentence of why not.
    std::vector<stillbrook::TrackedApp> apps;
    std::optional<std::string> appsUnread;
};

// A read that fails throws: it must not pass for a look that found no job.
bool anyActiveJob(Wrenlow& core) {
    return !core.background().jobs(std::nullopt, true, 1).empty();
}

}  // namespace

void DataFilesModel::restore(const std::string& path, double waitSeconds, std::function<void()> finished) {
    // No automatic check may start between the wait and the restore.
    Q_EMIT autoChecksPaused(true);
    work_.inBackground(
        [path, waitSeconds](Wrenlow& core) {
            RestoreOutcome outcome;
            try {
                core.background().stopJobs(std::nullopt, std::nullopt);
            } catch (...) {
                // The wait and the look below decide: a job that did not
                // stop refuses the restore.
                stillbrook::Log::warn("restore: the jobs not asked to stop: " +
                                      stillbrook::PlainError::describe(std::current_exception()));
            }
            auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(waitSeconds);
            try {
                while (std::chrono::steady_clock::now() < deadline && anyActiveJob(core)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(250));
                }
                // Asked again with the copy, so that no other process can
                // start a job between that look and the copy.
                outcome.replacedBackup = core.data().restoreDatabaseWhenIdle(path);
                if (!outcome.replacedBackup) {
                    outcome.refused = true;
                    return outcome;
                }
            } catch (...) {
                outcome.error = std::current_exception();
                return outcome;
            }
            try {
                outcome.apps = core.keywords().apps();
            } catch (...) {
                outcome.appsUnread = stillbrook::PlainError::describe(std::current_exception());
            }
            return outcome;
        },
        [this, finished = std::move(finished)](RestoreOutcome& outcome) {
            // Told on every road out, after what this answer says.
            struct Finish {
                const std::function<void()>& finished;
                ~Finish() {
                    if (finished) finished();
                }
            } finish{finished};
            Q_EMIT autoChecksPaused(false);
            if (outcome.refused) {
                feedback_.flash(
                    "A check is still running (perhaps in an MCP server). Nothing was restored; try again "
                    "once "
                    "it stops.");
                return;
            }
            if (outcome.error) {
                feedback_.fail(outcome.error, std::string("Restore failed"));
                return;
            }
            Q_EMIT dataReplaced();
            // The reload below reads the lists again and says so when it cannot.
            if (outcome.appsUnread)
                stillbrook::Log::warn("restore: the restored apps not read: " + *outcome.appsUnread);
            selection_.setApps(outcome.apps);
            const std::optional<std::int64_t> pick = SelectionState::firstOwnApp(selection_.apps());
            selection_.select(pick ? Selection::app(*pick) : Selection::none());
            Q_EMIT reloadAllWanted();
            feedback_.flash("Restored. The data it replaced is in Backups/" +
                            outcome.replacedBackup->filename().string());
        });
}

void DataFilesModel::exportDatabase(const std::string& path) {
    work_.inBackground(
        [path](Wrenlow& core) {
            core.data().exportDatabase(path);
            return std::filesystem::path(path).filename().string();
        },
        [this](std::string& name) { feedback_.flash("Exported " + name); });
}

namespace {

// The file manager with the file selected; without one that answers, its
// folder opened the desktop's way.
void reveal(const std::filesystem::path& file) {
    if (stillbrook::platform::revealInFileManager(file.string())) return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(qs(file.parent_path().string())));
}

}  // namespace

void DataFilesModel::revealDataFolder() {
    reveal(databasePath());
}

void DataFilesModel::revealLog() {
    auto file = stillbrook::Log::shared().fileURL();
    std::error_code error;
    if (!file || !std::filesystem::exists(*file, error)) {
        feedback_.flash("No log yet");
        return;
    }
    reveal(*file);
}

std::string DataFilesModel::databasePath() const {
    return work_.wrenlow().data().databasePath();
}

}  // namespace quillmere
