// Loading the shown app's data: a cache per app, store, hidden-keyword
// setting and day, stamped with the database's change stamp. A cached copy is
// shown at once; a stale one is reloaded in the background, and a load that
// lost the race to a newer one is cached but not shown.
#include "quillmere/model/AppModel.h"
#include "quillmere/model/Background.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/Perf.h"
#include "stillbrook/db/Repo.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/model/Clock.h"

namespace quillmere {

using stillbrook::Wrenlow;

// Joins every choice the loaded data depends on, so app 42 on ios with hidden keywords off gives
// "42|ios|false|" plus today's date. Because the day is part of the key, yesterday's entry no
// longer matches after midnight. Reads store_ and showHidden_ as they are at the call.
std::string AppModel::cacheKey(std::int64_t appId) const {
    return std::to_string(appId) + "|" + store_ + "|" + (showHidden_ ? "true" : "false") + "|" +
           stillbrook::Clock::today();
}

// Touches no member state, as the worker calls it without a model object; everything it needs
// comes in as arguments.
AppModel::AppData AppModel::load(Wrenlow& wrenlow, std::int64_t appId, const std::string& store, bool) {
    // Every read that fails leaves its field empty: a broken part of the
    // database empties one screen, not the window.
    AppData data;
    stillbrook::Repo& repo = wrenlow.repo();
    try {
        data.audit = repo.audit(appId);
    } catch (...) {
    }
    try {
        data.chat = repo.chat(appId);
    } catch (...) {
    }
    try {
        for (auto& change : repo.changes(appId)) {
            // The changes are read for the whole app, so the other stores' rows are dropped here;
            // the history read takes the store itself.
            if (change.store == store) data.changes.push_back(std::move(change));
        }
    } catch (...) {
    }
    try {
        data.history = repo.historyForApp(appId, store, false);
    } catch (...) {
    }
    return data;
}

// Equal data sends no signal, so a reload that confirms the cached copy already on show causes no
// second update.
void AppModel::apply(const AppData& data) {
    if (data == data_) return;
    data_ = data;
    emit dataChanged();
}

void AppModel::reloadAll() {
    background(
        [](Wrenlow& core) {
            struct Lists {
                std::vector<stillbrook::TrackedApp> apps;
                std::vector<stillbrook::Folder> folders;
                stillbrook::WrenlowSettings settings;
                std::vector<stillbrook::Job> jobs;
            } lists;
            // Each list has its own try, so one failed read does not cost the others.
            try {
                lists.apps = core.repo().apps();
            } catch (...) {
            }
            try {
                lists.folders = core.repo().folders();
            } catch (...) {
            }
            lists.settings = core.repo().settings();
            try {
                lists.jobs = core.repo().jobs(std::nullopt, false, 30);
            } catch (...) {
            }
            return lists;
        },
        [this](auto& lists) {
            setApps(lists.apps);
            if (lists.folders != folders_) {
                folders_ = lists.folders;
                emit foldersChanged();
            }
            if (!(lists.settings == settings_)) {
                settings_ = lists.settings;
                emit settingsChanged();
            }
            status_.setJobs(lists.jobs);
            // Comes last so that it works from the lists and settings just taken over.
            reloadCurrent();
        });
}

void AppModel::reloadCurrent() {
    auto app = currentApp();
    if (!app) return;
    // Must come before the key is built, since cacheKey reads store_.
    if (!app->playPackage && store_ != "ios") {
        store_ = "ios";
        emit storeChanged();
    }
    const std::string key = cacheKey(app->id);
    // Taken before the load: a write that lands during it leaves the entry with an older stamp,
    // and the next call reloads.
    const std::int64_t stamp = wrenlow_->db().changeStamp();
    auto cached = dataCache_.find(key);
    if (cached != dataCache_.end()) {
        apply(cached->second.data);
        // A stale copy stays on show while the code below reloads it.
        if (cached->second.stamp == stamp) return;
    }
    // With loads 5 and 6 under way, only the result of 6 still matches loadGeneration_.
    const int generation = ++loadGeneration_;
    const std::int64_t appId = app->id;
    const std::string store = store_;
    const bool hidden = showHidden_;
    ++loadCount_;
    if (snapshotMode_) {
        AppData data = load(*wrenlow_, appId, store, hidden);
        dataCache_[key] = {stamp, data};
        apply(data);
        return;
    }
    background(
        [appId, store, hidden](Wrenlow& core) {
            return stillbrook::Perf::measure("app data load", [&] { return "app " + std::to_string(appId) + " " + store; },
                                             [&] { return load(core, appId, store, hidden); });
        },
        [this, key, stamp, generation, appId](AppData& data) {
            dataCache_[key] = {stamp, data};
            auto now = currentApp();
            // The generation alone is not enough: switching to an app with a fresh cached copy
            // returns early without raising it, so the app and key are compared too.
            if (generation == loadGeneration_ && now && now->id == appId && cacheKey(appId) == key) apply(data);
        });
}

}  // namespace quillmere
