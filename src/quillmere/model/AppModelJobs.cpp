// Checks, jobs and the poll: the window learns about work only by reading
// the jobs table, so every process's jobs show alike.
#include <QTimer>
#include <algorithm>
#include <optional>
#include <vector>

#include "quillmere/model/AppModel.h"
#include "quillmere/model/Background.h"
#include "quillmere/model/SettingsModel.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/facade/data/DataWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/facade/setup/SettingsWork.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/telemetry/Telemetry.h"

namespace quillmere {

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

std::optional<Job> AppModel::activeJob(std::optional<std::int64_t> appId,
                                       const std::optional<std::string>& kind) const {
    for (const auto& job : status_.jobs()) {
        if (!job.isActive() || job.appId != appId) continue;
        if (kind && job.kind != *kind) continue;
        return job;
    }
    return std::nullopt;
}

void AppModel::detectLanded(const std::vector<std::int64_t>* only) {
    const auto& board = boardData_->board;
    if (!board) return;
    const auto now = std::chrono::steady_clock::now();
    auto signature = [](const stillbrook::CheckRecord& check) {
        return check.day + "|" + std::to_string(check.rank.value_or(-1)) + "|" + std::to_string(check.id);
    };
    LandedState::Cells cells = landed_.cells();
    if (only) {
        // The other rows are as they were: their readings and marks stand.
        const std::set<std::int64_t> ids(only->begin(), only->end());
        const bool first = lastSeenChecks_.empty();
        for (const auto& row : board->rows) {
            if (!ids.contains(row.keyword.id)) continue;
            for (const auto& [storefront, cell] : row.cells) {
                const CellRef ref{row.keyword.id, storefront};
                if (!cell.check) {
                    lastSeenChecks_.erase(ref);
                    continue;
                }
                std::string seen = signature(*cell.check);
                auto before = lastSeenChecks_.find(ref);
                if (!first && (before == lastSeenChecks_.end() || before->second != seen)) cells[ref] = now;
                lastSeenChecks_[ref] = std::move(seen);
            }
        }
        publishLanded(std::move(cells));
        return;
    }
    std::map<CellRef, std::string> seen;
    for (const auto& row : board->rows) {
        for (const auto& [storefront, cell] : row.cells) {
            if (!cell.check) continue;
            seen[CellRef{row.keyword.id, storefront}] = signature(*cell.check);
        }
    }
    // The first readings after a selection are what was there, not news.
    if (!lastSeenChecks_.empty()) {
        for (const auto& [cell, signature] : seen) {
            auto before = lastSeenChecks_.find(cell);
            if (before == lastSeenChecks_.end() || before->second != signature) cells[cell] = now;
        }
    }
    lastSeenChecks_ = std::move(seen);
    publishLanded(std::move(cells));
}

// Without a later apply the marks would stay: each is dropped once its hold
// is over, by one timer set for the oldest.
void AppModel::publishLanded(LandedState::Cells cells) {
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(cells, [&](const auto& entry) { return now - entry.second >= landedHold; });
    landed_.setCells(cells);
    if (cells.empty()) {
        landedTimer_.stop();
        return;
    }
    auto oldest = std::min_element(cells.begin(), cells.end(),
                                   [](const auto& a, const auto& b) { return a.second < b.second; });
    landedTimer_.start(std::chrono::ceil<std::chrono::milliseconds>(oldest->second + landedHold - now));
}

void AppModel::checkNow(bool force) {
    auto app = currentApp();
    if (!app) return;
    const bool play = store_ == "play";
    if (!play && activeJob(app->id, std::string("firstrun"))) {
        flash("Already checking: the first run is still going");
        return;
    }
    const std::int64_t appId = app->id;
    const std::string name = app->name;
    background(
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
            flash("Checking " + name + (play ? " on Google Play" : ""));
        });
}

std::optional<Job> AppModel::resumableJob() {
    auto app = currentApp();
    if (!app || activeJob(app->id)) return std::nullopt;
    const std::string key = std::to_string(app->id) + "|" + store_ + "|" + stillbrook::Clock::today();
    readResumable(app->id, key);
    if (resumableMemo_ && resumableMemo_->key == key) return resumableMemo_->job;
    return std::nullopt;
}

// The read runs on a worker, one at a time; it reads the run again only when
// the data changed since the answer kept for the same key. A changed answer
// is announced (resumableChanged), and whoever shows it asks again.
void AppModel::readResumable(std::int64_t appId, const std::string& key) {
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
    background(
        [appId, store = store_, seen](Wrenlow& core) {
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

void AppModel::resumeLast() {
    auto job = resumableJob();
    if (!job) return;
    const std::int64_t jobId = job->id;
    background([jobId](Wrenlow& core) { return core.checks().resumeCheck(jobId); },
               [this](std::int64_t jobId) {
                   watchJob(jobId);
                   flash("Resuming where the last check stopped");
               });
}

void AppModel::stopCurrent() {
    auto app = currentApp();
    if (!app) return;
    const std::int64_t appId = app->id;
    background(
        [appId](Wrenlow& core) { return attempt([&] { core.background().stopJobs(appId, std::nullopt); }); },
        // The poll that follows shows the real state of the jobs; a
        // stop that did not take is said, as the job still shows running.
        [this](Attempt<void>& stopped) {
            poll();
            if (!stopped) flash("Not stopped: " + *stopped.failure());
        });
}

void AppModel::poll() {
    const bool anyActive = std::any_of(status_.jobs().begin(), status_.jobs().end(),
                                       [](const Job& job) { return job.isActive(); });
    const int settingsWritesBefore = settingsModel_->settingsWrites();
    const int alertWritesBefore = settingsModel_->alertWrites();
    background(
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
            if (read.settings) settingsModel_->adoptStoredSettings(*read.settings, settingsWritesBefore);
            if (read.alertSettings && alertWritesBefore == settingsModel_->alertWrites())
                settingsModel_->setAlertSettings(*read.alertSettings);
            // An app another process added or removed shows without a job
            // of its own having changed; the board goes with a removed one.
            if (read.apps && *read.apps != apps_) {
                const bool hadApp = currentApp().has_value();
                setApps(*read.apps);
                if (hadApp && !currentApp()) reloadCurrent();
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
                const auto& shown = status_.jobs();
                const bool wasActive = std::any_of(shown.begin(), shown.end(), [&](const Job& before) {
                    return before.id == job.id && before.isActive();
                });
                if (ours || wasActive) finished.push_back(job);
            }
            const auto app = currentApp();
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
                if (app && store_ == "ios" && finished.empty() && (!apps || *apps == apps_))
                    moved = checkThatMoved(status_.jobs(), jobs, app->id);
                status_.setJobs(jobs);
                lastJobsKey_ = key;
                if (apps) setApps(*apps);
                // A check of the shown app whose readings were being brought
                // in has ended: its last ones show first, then the whole app
                // is read again.
                std::optional<Job> ended;
                if (!moved && app && store_ == "ios" && readingsWatch_)
                    for (const auto& job : finished)
                        if (job.kind == "check" && job.appId == app->id && job.params &&
                            job.params->store == "ios" && readingsWatch_->jobId == job.id &&
                            readingsWatch_->appId == app->id)
                            ended = job;
                for (const auto& job : finished) postedJobs_.erase(job.id);
                if (moved) {
                    // A check of this process tells each reading it stores
                    // at once (takeStoredReading): its progress brings
                    // nothing more.
                    if (!postedJobs_.contains(moved->id)) refreshReadings(*moved);
                } else if (ended) {
                    reloadAfterReadings_ = true;
                    refreshReadings(*ended);
                } else {
                    reloadCurrent();
                }
                if (!finished.empty()) flash(finished.front().message.value_or("Done"));
                return;
            }
            // An earlier poll already published the end of a job started here.
            if (!finished.empty()) flash(finished.front().message.value_or("Done"));
            bool checking = std::any_of(jobs.begin(), jobs.end(),
                                        [](const Job& job) { return job.isActive() && job.kind == "check"; });
            if (checking) status_.setJobs(jobs);
        });
}

// The poll runs every 1.5 seconds: a failure that lasts is logged and shown
// once, when it begins or its sentence changes, not on every tick.
// A failed reaping alone is only logged: the lists read fine, and the next
// tick reaps again.
void AppModel::notePollFailure(const PollRead& read) {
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
        flash("Jobs not refreshed: " + sentence);
    } else if (!read.apps) {
        flash("Apps not refreshed: " + sentence);
    } else if (!read.settings) {
        flash("Settings not refreshed: " + sentence);
    } else if (!read.alertSettings) {
        flash("Alert settings not refreshed: " + sentence);
    }
}

void AppModel::watchJob(std::int64_t jobId) {
    startedJobs_.insert(jobId);
    poll();
}

void AppModel::autoCheckTick() {
    if (autoChecksPaused_) return;
    background(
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
            for (const auto& app : apps_) {
                if (job->appId && app.id == *job->appId) flash("Auto-check: " + app.name);
            }
        });
}

}  // namespace quillmere
