#pragma once
// The checks and jobs part of the window's model: starting, resuming and
// stopping checks, the poll that reads every process's jobs (the window
// learns about work only by reading the jobs table), the automatic-check
// tick and the listing read of an app never read. The published jobs and
// the toast are the shared model's (AppModel::status()), which the header of
// every screen shows; the readings a running check brings into the shown
// board are the shown app's model's (ShownAppModel.h).
//
// Lives on the GUI thread, beside the AppModel that owns it; every call into
// the facade runs through that model's work pool.
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quillmere/model/Attempt.h"
#include "stillbrook/alerts/AlertSettings.h"
#include "stillbrook/model/Job.h"
#include "stillbrook/model/TrackedApp.h"

namespace quillmere {

class AppModel;

class ChecksModel : public QObject {
    Q_OBJECT
public:
    explicit ChecksModel(AppModel& model);

    // The first active job of the app (and kind) in the published list.
    std::optional<stillbrook::Job> activeJob(std::optional<std::int64_t> appId,
                                             const std::optional<std::string>& kind = std::nullopt) const;
    void checkNow(bool force);
    // Asks every job of the current app to stop, then polls.
    void stopCurrent();
    // ---- Resuming an unfinished check (the header's Resume) ----
    // The current app's last check run of the current store from the last 3
    // days that ended with cells left; none without a current app or while
    // one of its jobs is active. The answer kept for the app, store and day:
    // each call reads it again on a worker when the data changed since, and
    // a changed answer is announced by resumableChanged.
    std::optional<stillbrook::Job> resumableJob();
    // Resumes that run, polls and confirms; a failure is one toast.
    void resumeLast();
    // One poll tick: reads the jobs, republishes them and reloads the shown
    // app when they moved; toasts a job that finished.
    void poll();
    // Remembers a job this window just started and polls for it: its end,
    // a failure's sentence too, is toasted however soon it comes.
    void watchJob(std::int64_t jobId);
    // The automatic-check tick; does nothing while paused (during a restore).
    void autoCheckTick();
    bool autoChecksPaused() const { return autoChecksPaused_; }
    void setAutoChecksPaused(bool paused) { autoChecksPaused_ = paused; }
    // Starts the poll and automatic-check timers (not in snapshot mode).
    void startTimers();
    // The poll's timer; none in snapshot mode (tests slow it down).
    QTimer* pollTimer() const { return pollTimer_.get(); }
    // An app whose listing was never read gets it read once per run, unless
    // a job of the app already does.
    void readListing(std::int64_t appId);
    // A read the start made failed as the poll's would: the poll that fails
    // the same way after it stays quiet.
    void knowPollFailure(const std::string& doing, const std::string& sentence);

signals:
    // The answer of resumableJob() changed.
    void resumableChanged();

private:
    // What one poll tick read (ChecksModel.cpp).
    struct PollRead;
    // Logs and shows a failure of the poll once while it lasts.
    void notePollFailure(const PollRead& read);
    void readResumable(std::int64_t appId, const std::string& key);

    AppModel& model_;
    // The last answer of resumableJob(), the key it was read for and the
    // data's change stamp it was read at (none when that failed).
    struct ResumableMemo {
        std::string key;
        std::optional<std::int64_t> stamp;
        std::optional<stillbrook::Job> job;
    };
    std::optional<ResumableMemo> resumableMemo_;
    bool readingResumable_ = false;
    bool resumableAgain_ = false;
    std::string lastJobsKey_;
    // What failed in the poll and its sentence, while it keeps failing.
    std::optional<std::string> pollFailure_;
    // Jobs this window started whose end it has not shown yet: one that is
    // over before the first poll sees it running still gets its toast.
    std::set<std::int64_t> startedJobs_;
    std::set<std::int64_t> fetchRequested_;
    bool autoChecksPaused_ = false;
    std::unique_ptr<QTimer> pollTimer_;
    std::unique_ptr<QTimer> autoTimer_;
};

}  // namespace quillmere
