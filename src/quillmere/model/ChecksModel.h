#pragma once
// The checks and jobs part of the window's model: starting, resuming and
// stopping checks, what the poll of every process's jobs (ProcessPoll.h)
// brings for them, the automatic-check tick and the listing read of an app
// never read. The published jobs and the toast are the feedback's
// (Feedback.h), which the header of every screen shows; the readings a
// running check brings into the shown board are the shown app's model's
// room (CheckReadings.h), which this model tells of each check the poll
// finds moved or ended.
//
// Built from the work hand-over, the feedback, the selection, the check
// readings' room and the poll; lives on the GUI thread.
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quillmere/model/ScreenWork.h"
#include "stillbrook/model/Job.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/searchads/AppleAdsWeb.h"

namespace quillmere {

class Feedback;
class Handover;
class ProcessPoll;
class SelectionState;
class CheckReadings;
struct PollRead;

class ChecksModel : public QObject {
    Q_OBJECT
public:
    ChecksModel(Handover& work, Feedback& feedback, SelectionState& selection, CheckReadings& readings,
                ProcessPoll& poll);

    // The first active job of the app (and kind) in the published list.
    std::optional<stillbrook::Job> activeJob(std::optional<std::int64_t> appId,
                                             const std::optional<std::string>& kind = std::nullopt) const;
    void checkNow(bool force);
    // ---- The inspector's outside instruments, each read on a worker ----
    // The lowest popularity that reaches the store's top chart for the term's
    // genre in the storefront; none where no chart was read.
    static ScreenWork<std::optional<int>> chartFloor(const std::string& term, const std::string& storefront,
                                                     const std::string& genre);
    // Whether the Search Ads web sign-in is kept, and for which account.
    static ScreenWork<stillbrook::AppleAdsWebStatus> searchAdsWebStatus();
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
    // One poll tick (ProcessPoll::poll); what it reads comes to takePoll.
    void poll();
    // Republishes the jobs read and reloads the shown app when they moved;
    // toasts a job that finished. Takes the apps another process changed.
    void takePoll(const PollRead& read);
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
    QTimer* pollTimer() const;
    // An app whose listing was never read gets it read once per run, unless
    // a job of the app already does.
    void readListing(std::int64_t appId);

Q_SIGNALS:
    // The answer of resumableJob() changed.
    void resumableChanged();

private:
    void readResumable(std::int64_t appId, const std::string& key);

    Handover& work_;
    Feedback& feedback_;
    SelectionState& selection_;
    CheckReadings& readings_;
    ProcessPoll& poll_;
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
    // Jobs this window started whose end it has not shown yet: one that is
    // over before the first poll sees it running still gets its toast.
    std::set<std::int64_t> startedJobs_;
    std::set<std::int64_t> fetchRequested_;
    bool autoChecksPaused_ = false;
    std::unique_ptr<QTimer> autoTimer_;
};

}  // namespace quillmere
