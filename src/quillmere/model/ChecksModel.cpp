// Checks, jobs and the poll: the window learns about work only by reading
// the jobs table, so every process's jobs show alike.
#include <QTimer>
#include <algorithm>
#include <optional>
#include <vector>

#include "quillmere/model/ChecksModel.h"

#include "quillmere/model/AppModel.h"
#include "quillmere/model/Background.h"
#include "quillmere/model/SettingsModel.h"
#include "quillmere/model/ShownAppModel.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/facade/data/DataWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/facade/setup/SettingsWork.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/telemetry/Telemetry.h"

namespace quillmere {

// What one poll tick read, in the order read; each read that failed holds
// its sentence. The reaping runs only while a job is active.
struct ChecksModel::PollRead {
    std::optional<Attempt<void>> reaped;
    Attempt<std::vector<stillbrook::Job>> jobs;
    Attempt<std::vector<stillbrook::TrackedApp>> apps;
    Attempt<stillbrook::WrenlowSettings> settings;
    Attempt<stillbrook::AlertSettings> alertSettings;
};

using stillbrook::Job;
using stillbrook::Wrenlow;

namespace {

std::string fingerprint(const std::vector<Job>& jobs) {
    std::string key;
    for (const auto& job : jobs) {
        if (!key.empty()) key += ",";
        key += std::to_string(job.id) + ":" + job.status + ":" + std::to_string(job.progress);
    }
    return key;
}

// The one job of the lists (the same jobs before and after) whose progress
// alone moved, when it is a running App Store check of the app; none when
// anything else differs or no such job moved.
std::optional<Job> checkThatMoved(const std::vector<Job>& before, const std::vector<Job>& after,
                                  std::int64_t appId) {
    auto readsTheShownBoard = [&](const Job& job) {
        return job.kind == "check" && job.status == "running" && job.appId == appId && job.params &&
               job.params->store == "ios";
    };
    // A check of the shown app that has just begun: one new job at the head
    // of the list (newest first) and the others as they were, the oldest
    // perhaps gone from its end. Its start changes nothing the app's data
    // holds; the readings it stored already are brought in like any others.
    if (!after.empty() && (after.size() == before.size() + 1 || after.size() == before.size()) &&
        std::none_of(before.begin(), before.end(),
                     [&](const Job& job) { return job.id == after.front().id; }) &&
        std::equal(after.begin() + 1, after.end(), before.begin()))
        return readsTheShownBoard(after.front()) ? std::optional<Job>(after.front()) : std::nullopt;
    if (before.size() != after.size()) return std::nullopt;
    std::optional<Job> moved;
    for (std::size_t i = 0; i < after.size(); ++i) {
        const Job& job = after[i];
        if (before[i] == job) continue;
        Job same = before[i];
        same.progress = job.progress;
        same.detail = job.detail;
        same.message = job.message;
        if (!(same == job) || moved || !readsTheShownBoard(job)) return std::nullopt;
        moved = job;
    }
    return moved;
}

// The poll's pace: while a check of the shown app runs, each reading it
// stores shows within a second and a half of its storing.
constexpr int pollMilliseconds = 1500;
constexpr int checkPollMilliseconds = 1000;

}  // namespace

ChecksModel::ChecksModel(AppModel& model) : model_(model) {}

std::optional<Job> ChecksModel::activeJob(std::optional<std::int64_t> appId,
                                          const std::optional<std::string>& kind) const {
    for (const auto& job : model_.status().jobs()) {
        if (!job.isActive() || job.appId != appId) continue;
        if (kind && job.kind != *kind) continue;
        return job;
    }
    return std::nullopt;
}

void ChecksModel::checkNow(bool force) {
    auto app = model_.currentApp();
    if (!app) return;
    const bool play = model_.store() == "play";
    if (!play && activeJob(app->id, std::string("firstrun"))) {
        model_.flash("Already checking: the first run is still going");
        return;
    }
    const std::int64_t appId = app->id;
    const std::string name = app->name;
    model_.inBackground(
        [appId, play, force](Wrenlow& core) {
            // A Google Play check always starts with force off.
            std::int64_t id = play ? core.checks().runPlayCheck(appId, std::nullopt, false)
                                   : core.checks().runCheck(appId, std::nullopt, std::nullopt, force);
            std::int64_t cells = 0;
            try {
                if (auto job = core.background().job(id)) cells = job->total;
            } catch (...) {
                // The check runs either way; only the usage event's size is missing.
                stillbrook::Log::warn("check: the started job not read for its usage event: " +
                                      stillbrook::PlainError::describe(std::current_exception()));
            }
            stillbrook::Telemetry::send(stillbrook::TelemetryEvent::checkRun(cells));
            return id;
        },
        [this, name, play](std::int64_t jobId) {
            watchJob(jobId);
            model_.flash("Checking " + name + (play ? " on Google Play" : ""));
        });
}

std::optional<Job> ChecksModel::resumableJob() {
    auto app = model_.currentApp();
    if (!app || activeJob(app->id)) return std::nullopt;
    const std::string key = std::to_string(app->id) + "|" + model_.store() + "|" + stillbrook::Clock::today();
    readResumable(app->id, key);
    if (resumableMemo_ && resumableMemo_->key == key) return resumableMemo_->job;
    return std::nullopt;
}

// The read runs on a worker, one at a time; it reads the run again only when
// the data changed since the answer kept for the same key. A changed answer
// is announced (resumableChanged), and whoever shows it asks again.
void ChecksModel::readResumable(std::int64_t appId, const std::string& key) {
    if (readingResumable_) {
        resumableAgain_ = true;
        return;
    }
    readingResumable_ = true;
    struct Read {
        std::optional<std::int64_t> stamp;
        bool unchanged = false;
        std::optional<Job> job;
    };
    std::optional<std::int64_t> seen;
    if (resumableMemo_ && resumableMemo_->key == key) seen = resumableMemo_->stamp;
    model_.inBackground(
        [appId, store = model_.store(), seen](Wrenlow& core) {
            Read read;
            try {
                read.stamp = core.data().changeStamp();
                if (seen && *seen == *read.stamp) {
                    read.unchanged = true;
                    return read;
                }
                read.job = core.checks().resumableJob(appId, store, 3);
            } catch (...) {
                // Without it the header offers no Resume; kept for the data
                // as it stands, so logged once.
                stillbrook::Log::warn("resume: the last unfinished check not read: " +
                                      stillbrook::PlainError::describe(std::current_exception()));
            }
            return read;
        },
        [this, key](Read& read) {
            readingResumable_ = false;
            if (!read.unchanged) {
                const bool sameKey = resumableMemo_ && resumableMemo_->key == key;
                const bool changed = !sameKey || resumableMemo_->job != read.job;
                resumableMemo_ = ResumableMemo{key, read.stamp, read.job};
                if (changed) emit resumableChanged();
            }
            if (std::exchange(resumableAgain_, false)) resumableJob();
        });
}

void ChecksModel::resumeLast() {
    auto job = resumableJob();
    if (!job) return;
    const std::int64_t jobId = job->id;
    model_.inBackground([jobId](Wrenlow& core) { return core.checks().resumeCheck(jobId); },
                        [this](std::int64_t jobId) {
                            watchJob(jobId);
                            model_.flash("Resuming where the last check stopped");
                        });
}

void ChecksModel::stopCurrent() {
    auto app = model_.currentApp();
    if (!app) return;
    const std::int64_t appId = app->id;
    model_.inBackground(
        [appId](Wrenlow& core) -> std::optional<std::string> {
            try {
                core.background().stopJobs(appId, std::nullopt);
                return std::nullopt;
            } catch (const stillbrook::PartlyWrittenError& partly) {
                // Some did stop: the sentence says which, on its own.
                return stillbrook::PlainError::describe(partly);
            } catch (...) {
                return "Not stopped: " + stillbrook::PlainError::describe(std::current_exception());
            }
        },
        // The poll that follows shows the real state of the jobs; a
        // stop that did not take is said, as the job still shows running.
        [this](std::optional<std::string>& failure) {
            poll();
            if (failure) model_.flash(*failure);
        });
}

void ChecksModel::poll() {
    const bool anyActive = std::any_of(model_.status().jobs().begin(), model_.status().jobs().end(),
                                       [](const Job& job) { return job.isActive(); });
    const int settingsWritesBefore = model_.settingsModel().settingsWrites();
    const int alertWritesBefore = model_.settingsModel().alertWrites();
    model_.inBackground(
        [anyActive](Wrenlow& core) {
            std::optional<Attempt<void>> reaped;
            if (anyActive) reaped = attempt([&] { core.background().reapOrphanJobs(); });
            // Read in this order (a braced list runs left to right); another
            // process (an agent, another window) may change the settings.
            return PollRead{std::move(reaped),
                            attempt([&] { return core.background().jobs(std::nullopt, false, 30); }),
                            attempt([&] { return core.keywords().apps(); }),
                            attempt([&] { return core.setup().settings(); }),
                            attempt([&] { return core.setup().alertSettings(); })};
        },
        [this, settingsWritesBefore, alertWritesBefore](PollRead& read) {
            notePollFailure(read);
            if (read.settings)
                model_.settingsModel().adoptStoredSettings(*read.settings, settingsWritesBefore);
            if (read.alertSettings && alertWritesBefore == model_.settingsModel().alertWrites())
                model_.settingsModel().setAlertSettings(*read.alertSettings);
            // An app another process added or removed shows without a job
            // of its own having changed; the board goes with a removed one.
            if (read.apps && *read.apps != model_.apps()) {
                const bool hadApp = model_.currentApp().has_value();
                model_.setApps(*read.apps);
                if (hadApp && !model_.currentApp()) model_.reloadCurrent();
            }
            // A failed read says nothing about the jobs: the header keeps
            // the last list it knew, so a running check neither vanishes nor
            // misses its end once the reads work again.
            if (!read.jobs) return;
            auto& jobs = *read.jobs;
            auto& apps = read.apps;
            const std::string key = fingerprint(jobs);
            std::vector<Job> finished;
            for (const auto& job : jobs) {
                if (job.isActive()) continue;
                const bool ours = startedJobs_.erase(job.id) > 0;
                const auto& shown = model_.status().jobs();
                const bool wasActive = std::any_of(shown.begin(), shown.end(), [&](const Job& before) {
                    return before.id == job.id && before.isActive();
                });
                if (ours || wasActive) finished.push_back(job);
            }
            const auto app = model_.currentApp();
            if (pollTimer_) {
                const bool watching =
                    app && std::any_of(jobs.begin(), jobs.end(), [&](const Job& job) {
                        return job.isActive() && job.kind == "check" && job.appId == app->id;
                    });
                const int interval = watching ? checkPollMilliseconds : pollMilliseconds;
                if (pollTimer_->interval() != interval) pollTimer_->setInterval(interval);
            }
            if (key != lastJobsKey_) {
                // Only a running check of the shown app moved on: the cells
                // it read since are brought in, not the whole app again.
                std::optional<Job> moved;
                if (app && model_.store() == "ios" && finished.empty() && (!apps || *apps == model_.apps()))
                    moved = checkThatMoved(model_.status().jobs(), jobs, app->id);
                model_.status().setJobs(jobs);
                lastJobsKey_ = key;
                if (apps) model_.setApps(*apps);
                // A check of the shown app whose readings were being brought
                // in has ended: its last ones show first, then the whole app
                // is read again.
                std::optional<Job> ended;
                ShownAppModel& shown = model_.shown();
                if (!moved && app && model_.store() == "ios")
                    for (const auto& job : finished)
                        if (job.kind == "check" && job.appId == app->id && job.params &&
                            job.params->store == "ios" && shown.followsCheck(job.id, app->id))
                            ended = job;
                for (const auto& job : finished) shown.forgetPosted(job.id);
                if (moved) {
                    // A check of this process tells each reading it stores
                    // at once (takeStoredReading): its progress brings
                    // nothing more.
                    if (!shown.postsReadingsOf(moved->id)) shown.followCheck(*moved);
                } else if (ended) {
                    shown.followCheck(*ended, true);
                } else {
                    model_.reloadCurrent();
                }
                if (!finished.empty()) model_.flash(finished.front().message.value_or("Done"));
                return;
            }
            // An earlier poll already published the end of a job started here.
            if (!finished.empty()) model_.flash(finished.front().message.value_or("Done"));
            bool checking = std::any_of(jobs.begin(), jobs.end(),
                                        [](const Job& job) { return job.isActive() && job.kind == "check"; });
            if (checking) model_.status().setJobs(jobs);
        });
}

// The poll runs every 1.5 seconds: a failure that lasts is logged and shown
// once, when it begins or its sentence changes, not on every tick.
// A failed reaping alone is only logged: the lists read fine, and the next
// tick reaps again.
void ChecksModel::notePollFailure(const PollRead& read) {
    // The first failure of the tick, with what was being done.
    const char* doing = nullptr;
    const std::string* failure = nullptr;
    auto first = [&](const char* what, const std::string* sentence) {
        if (!failure && sentence) {
            doing = what;
            failure = sentence;
        }
    };
    if (read.reaped) first("reaping ended jobs", read.reaped->failure());
    first("reading the jobs", read.jobs.failure());
    first("reading the apps", read.apps.failure());
    first("reading the settings", read.settings.failure());
    first("reading the alert settings", read.alertSettings.failure());
    if (!failure) {
        pollFailure_.reset();
        return;
    }
    const std::string& sentence = *failure;
    const std::string said = std::string(doing) + "|" + sentence;
    if (pollFailure_ == said) return;
    pollFailure_ = said;
    stillbrook::Log::warn("poll: " + std::string(doing) + " failed: " + sentence);
    if (!read.jobs) {
        model_.flash("Jobs not refreshed: " + sentence);
    } else if (!read.apps) {
        model_.flash("Apps not refreshed: " + sentence);
    } else if (!read.settings) {
        model_.flash("Settings not refreshed: " + sentence);
    } else if (!read.alertSettings) {
        model_.flash("Alert settings not refreshed: " + sentence);
    }
}

void ChecksModel::watchJob(std::int64_t jobId) {
    startedJobs_.insert(jobId);
    poll();
}

void ChecksModel::autoCheckTick() {
    if (autoChecksPaused_) return;
    model_.inBackground(
        [](Wrenlow& core) -> std::optional<Job> {
            std::optional<std::int64_t> id;
            try {
                id = core.checks().startNextDueCheck(stillbrook::Clock::now());
            } catch (...) {
                stillbrook::Log::warn("due check: the next due check not started: " +
                                      stillbrook::PlainError::describe(std::current_exception()));
                return std::nullopt;
            }
            if (!id) return std::nullopt;
            try {
                return core.background().job(*id);
            } catch (...) {
                stillbrook::Log::warn("due check: the started job not read: " +
                                      stillbrook::PlainError::describe(std::current_exception()));
                return std::nullopt;
            }
        },
        [this](std::optional<Job>& job) {
            if (!job) return;
            poll();
            if (job->total < 1) return;
            for (const auto& app : model_.apps()) {
                if (job->appId && app.id == *job->appId) model_.flash("Auto-check: " + app.name);
            }
        });
}

// An app whose listing was never read gets it read once per run, unless a
// job of the app already does.
void ChecksModel::readListing(std::int64_t id) {
    auto app = model_.currentApp();
    bool unread = app && app->storeId && !app->lastFetched && !fetchRequested_.contains(id) &&
                  !activeJob(id, std::string("fetch")) && !activeJob(id, std::string("firstrun"));
    if (!unread) return;
    fetchRequested_.insert(id);
    model_.inBackground(
        [id](Wrenlow& core) {
            try {
                core.background().startJob(
                    id, "fetch", 0, std::string("Reading the listing in every market"), std::nullopt,
                    [&core, id](std::int64_t jobId, std::stop_token stop) -> std::optional<std::string> {
                        core.keywords().fetchListing(id, stop, jobId);
                        return std::string("Listing read");
                    });
            } catch (...) {
                // Nobody asked for this read; the app shows what it holds.
                stillbrook::Log::warn("listing: the read of app " + std::to_string(id) + " not started: " +
                                      stillbrook::PlainError::describe(std::current_exception()));
            }
            return true;
        },
        [](bool) {});
}

void ChecksModel::startTimers() {
    pollTimer_ = std::make_unique<QTimer>();
    pollTimer_->setInterval(1500);
    connect(pollTimer_.get(), &QTimer::timeout, this, &ChecksModel::poll);
    pollTimer_->start();
    // The first automatic check 30 seconds after start, then every 300.
    QTimer::singleShot(30'000, this, &ChecksModel::autoCheckTick);
    autoTimer_ = std::make_unique<QTimer>();
    autoTimer_->setInterval(300'000);
    connect(autoTimer_.get(), &QTimer::timeout, this, &ChecksModel::autoCheckTick);
    autoTimer_->start();
}

void ChecksModel::knowPollFailure(const std::string& doing, const std::string& sentence) {
    pollFailure_ = doing + "|" + sentence;
}

}  // namespace quillmere
