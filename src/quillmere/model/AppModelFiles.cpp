// Actions on the database file and on tracked entries: backup, restore,
// export, moving entries between lists and folders, and stopping to track.
#include <QDesktopServices>
#include <QUrl>
#include <chrono>
#include <filesystem>
#include <thread>

#include "quillmere/model/AppModel.h"
#include "quillmere/model/Background.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/db/DataSafety.h"
#include "stillbrook/facade/BackgroundWork.h"
#include "stillbrook/facade/DataWork.h"
#include "stillbrook/facade/KeywordWork.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/platform/FileManager.h"

namespace quillmere {

using stillbrook::AppKind;
using stillbrook::Wrenlow;
namespace DataSafety = stillbrook::DataSafety;

void AppModel::backupNow() {
    background(
        [](Wrenlow& core) { return core.data().backupDatabase("manual"); },
        [this](std::filesystem::path& file) { flash("Backed up to Backups/" + file.filename().string()); },
        std::string("Backup failed"));
}

std::optional<std::string> AppModel::inspectBackup(const std::string& path) {
    try {
        return DataSafety::inspect(path).summary();
    } catch (...) {
        fail(std::current_exception());
        return std::nullopt;
    }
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

void AppModel::restore(const std::string& path, double waitSeconds) {
    // No automatic check may start between the wait and the restore.
    autoChecksPaused_ = true;
    background(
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
        [this](RestoreOutcome& outcome) {
            autoChecksPaused_ = false;
            if (outcome.refused) {
                flash(
                    "A check is still running (perhaps in an MCP server). Nothing was restored; try again "
                    "once "
                    "it stops.");
                return;
            }
            if (outcome.error) {
                fail(outcome.error, std::string("Restore failed"));
                return;
            }
            dataCache_.clear();
            // The reload below reads the lists again and says so when it cannot.
            if (outcome.appsUnread)
                stillbrook::Log::warn("restore: the restored apps not read: " + *outcome.appsUnread);
            setApps(outcome.apps);
            const std::optional<std::int64_t> pick = firstOwnApp(apps_);
            select(pick ? Selection::app(*pick) : Selection::none());
            reloadAll();
            flash("Restored. The data it replaced is in Backups/" +
                  outcome.replacedBackup->filename().string());
        });
}

void AppModel::exportDatabase(const std::string& path) {
    background(
        [path](Wrenlow& core) {
            core.data().exportDatabase(path);
            return std::filesystem::path(path).filename().string();
        },
        [this](std::string& name) { flash("Exported " + name); });
}

void AppModel::moveToKind(std::int64_t appId, AppKind kind) {
    background(
        [appId, kind](Wrenlow& core) {
            core.keywords().updateApp(appId, {.kind = kind});
            return true;
        },
        [this](bool) { reloadAll(); });
}

void AppModel::moveToFolder(std::int64_t appId, std::optional<std::int64_t> folderId) {
    background(
        [appId, folderId](Wrenlow& core) {
            try {
                core.keywords().updateApp(appId, {.folderId = folderId});
            } catch (...) {
                // The reload that follows shows the stored state.
            }
            return true;
        },
        [this](bool) { reloadAll(); });
}

void AppModel::moveToNewFolder(std::int64_t appId, AppKind kind) {
    background(
        [appId, kind](Wrenlow& core) {
            std::exception_ptr failure;
            try {
                std::int64_t folder = core.keywords().createFolder("New folder", kind);
                core.keywords().updateApp(appId, {.folderId = folder});
            } catch (...) {
                failure = std::current_exception();
            }
            return failure;
        },
        // The reload shows what was stored (a folder made before a refused
        // move among it); a refusal is said.
        [this](std::exception_ptr& failure) {
            reloadAll();
            if (failure) fail(failure);
        });
}

void AppModel::stopTracking(std::int64_t appId) {
    background(
        [appId](Wrenlow& core) {
            // The delete takes the entry's keywords, readings and chat with
            // it: keep a copy first, and delete nothing when it fails.
            core.keywords().removeApp(appId);
            return true;
        },
        [this](bool) {
            dataCache_.clear();
            select(Selection::none());
            reloadAll();
        });
}

}  // namespace quillmere

namespace quillmere {

namespace {

// The file manager with the file selected; without one that answers, its
// folder opened the desktop's way.
void reveal(const std::filesystem::path& file) {
    if (stillbrook::platform::revealInFileManager(file.string())) return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(qs(file.parent_path().string())));
}

}  // namespace

void AppModel::revealDataFolder() {
    reveal(databasePath());
}

void AppModel::revealLog() {
    auto file = stillbrook::Log::shared().fileURL();
    std::error_code error;
    if (!file || !std::filesystem::exists(*file, error)) {
        flash("No log yet");
        return;
    }
    reveal(*file);
}

}  // namespace quillmere
