// Checks, jobs and the poll: the window learns about work only by reading
// the jobs table, so every process's jobs show alike.
#include <QTimer>
#include <algorithm>
#include <optional>
#include <vector>

#include "quillmere/model/ChecksModel.h"

#include "quillmere/model/Background.h"
#include "quillmere/model/CheckReadings.h"
#include "quillmere/model/Feedback.h"
#include "quillmere/model/Handover.h"
#include "quillmere/model/ProcessPoll.h"
#include "quillmere/model/SelectionState.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/ads/AdsWork.h"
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

ChecksModel::ChecksModel(Handover& work, Feedback& feedback, SelectionState& selection,
                         CheckReadings& readings, ProcessPoll& poll)
    : work_(work), feedback_(feedback), selection_(selection), readings_(readings), poll_(poll) {
    connect(&poll_, &ProcessPoll::read, this, &ChecksModel::takePoll);
}

std::optional<Job> ChecksModel::activeJob(std::optional<std::int64_t> appId,
                                          const std::optional<std::string>& kind) const {
    for (const auto& job : feedback_.status().jobs()) {
        if (!job.isActive() || job.appId != appId) continue;
        if (kind && job.kind != *kind) continue;
        return job;
    }
    return std::nullopt;
}

void ChecksModel::checkNow(bool force) {
    auto app = selection_.currentApp();
    if (!app) return;
    const bool play = selection_.store() == "play";
    if (!play && activeJob(app->id, std::string("firstrun"))) {
        feedback_.flash("Already checking: the first run is still going");
        return;
    }
    const std::int64_t appId = app->id;
    const std::string name = app->name;
    work_.inBackground(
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
            feedback_.flash("Checking " + name + (play ? " on Google Play" : ""));
        });
}

std::optional<Job> ChecksModel::resumableJob() {
    auto app = selection_.currentApp();
    if (!app || activeJob(app->id)) return std::nullopt;
    const std::string key =
        std::to_string(app->id) + "|" + selection_.store() + "|" + stillbrook::Clock::today();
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
    work_.inBackground(
        [appId, store = selection_.store(), seen](Wrenlow& core) {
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
                if (changed) Q_EMIT resumableChanged();
            }
            if (std::exchange(resumableAgain_, false)) resumableJob();
        });
}

void ChecksModel::resumeLast() {
    auto job = resumableJob();
    if (!job) return;
    const std::int64_t jobId = job->id;
    work_.inBackground([jobId](Wrenlow& core) { return core.checks().resumeCheck(jobId); },
                       [this](std::int64_t jobId) {
                           watchJob(jobId);
                           feedback_.flash("Resuming where the last check stopped");
                       });
}

void ChecksModel::stopCurrent() {
    auto app = selection_.currentApp();
    if (!app) return;
    const std::int64_t appId = app->id;
    work_.inBackground(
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
            if (failure) feedback_.flash(*failure);
        });
}

void ChecksModel::poll() {
    poll_.poll();
}

QTimer* ChecksModel::pollTimer() const {
    return poll_.timer();
}

void ChecksModel::takePoll(const PollRead& read) {
    // An app another process added or removed shows without a job
    // of its own having changed; the board goes with a removed one.
    if (read.apps && *read.apps != selection_.apps()) {
        const bool hadApp = selection_.currentApp().has_value();
        selection_.setApps(*read.apps);
        if (hadApp && !selection_.currentApp()) selection_.reloadCurrent();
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
        const auto& shown = feedback_.status().jobs();
        const bool wasActive = std::any_of(shown.begin(), shown.end(), [&](const Job& before) {
            return before.id == job.id && before.isActive();
        });
        if (ours || wasActive) finished.push_back(job);
    }
    const auto app = selection_.currentApp();
    if (poll_.timer()) {
        const bool watching = app && std::any_of(jobs.begin(), jobs.end(), [&](const Job& job) {
                                  return job.isActive() && job.kind == "check" && job.appId == app->id;
                              });
        const int interval = watching ? checkPollMilliseconds : pollMilliseconds;
        if (poll_.timer()->interval() != interval) poll_.timer()->setInterval(interval);
    }
    if (key != lastJobsKey_) {
        // Only a running check of the shown app moved on: the cells
        // it read since are brought in, not the whole app again.
        std::optional<Job> moved;
        if (app && selection_.store() == "ios" && finished.empty() && (!apps || *apps == selection_.apps()))
            moved = checkThatMoved(feedback_.status().jobs(), jobs, app->id);
        feedback_.status().setJobs(jobs);
        lastJobsKey_ = key;
        if (apps) selection_.setApps(*apps);
        // A check of the shown app whose readings were being brought
        // in has ended: its last ones show first, then the whole app
        // is read again.
        std::optional<Job> ended;
        CheckReadings& readings = readings_;
        if (!moved && app && selection_.store() == "ios")
            for (const auto& job : finished)
                if (job.kind == "check" && job.appId == app->id && job.params && job.params->store == "ios" &&
                    readings.followsCheck(job.id, app->id))
                    ended = job;
        for (const auto& job : finished) readings.forgetPosted(job.id);
        if (moved) {
            // A check of this process tells each reading it stores
            // at once (takeStoredReading): its progress brings
            // nothing more.
            if (!readings.postsReadingsOf(moved->id)) readings.followCheck(*moved);
        } else if (ended) {
            readings.followCheck(*ended, true);
        } else {
            selection_.reloadCurrent();
        }
        if (!finished.empty()) feedback_.flash(finished.front().message.value_or("Done"));
        return;
    }
    // An earlier poll already published the end of a job started here.
    if (!finished.empty()) feedback_.flash(finished.front().message.value_or("Done"));
    bool checking = std::any_of(jobs.begin(), jobs.end(),
                                [](const Job& job) { return job.isActive() && job.kind == "check"; });
    if (checking) feedback_.status().setJobs(jobs);
}

void ChecksModel::watchJob(std::int64_t jobId) {
    startedJobs_.insert(jobId);
    poll();
}

void ChecksModel::autoCheckTick() {
    if (autoChecksPaused_) return;
    work_.inBackground(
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
            for (const auto& app : selection_.apps()) {
                if (job->appId && app.id == *job->appId) feedback_.flash("Auto-check: " + app.name);
            }
        });
}

// An app whose listing was never read gets it read once per run, unless a
// job of the app already does.
void ChecksModel::readListing(std::int64_t id) {
    auto app = selection_.currentApp();
    bool unread = app && app->storeId && !app->lastFetched && !fetchRequested_.contains(id) &&
                  !activeJob(id, std::string("fetch")) && !activeJob(id, std::string("firstrun"));
    if (!unread) return;
    fetchRequested_.insert(id);
    work_.inBackground(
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
    poll_.start();
    // The first automatic check 30 seconds after start, then every 300.
    QTimer::singleShot(30'000, this, &ChecksModel::autoCheckTick);
    autoTimer_ = std::make_unique<QTimer>();
    autoTimer_->setInterval(300'000);
    connect(autoTimer_.get(), &QTimer::timeout, this, &ChecksModel::autoCheckTick);
    autoTimer_->start();
}

ScreenWork<std::optional<int>> ChecksModel::chartFloor(const std::string& term, const std::string& storefront,
                                                       const std::string& genre) {
    return [term, storefront, genre](stillbrook::Wrenlow& core) {
        return core.checks().appleChartFloor(term, storefront, genre);
    };
}

ScreenWork<stillbrook::AppleAdsWebStatus> ChecksModel::searchAdsWebStatus() {
    return [](stillbrook::Wrenlow& core) { return core.ads().appleAdsWebStatus(); };
}

}  // namespace quillmere
