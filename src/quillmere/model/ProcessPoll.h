#pragma once
// The poll that brings what other processes changed: every process's jobs
// (the window learns about work only by reading the jobs table), the app
// list, the settings and the alert settings. One tick reads them on a
// worker and tells each what it read; a failure that lasts is logged and
// shown once. It calls no model: whoever owns it wires what it tells.
//
// Lives on the GUI thread; its reads run through the work hand-over.
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quillmere/model/Attempt.h"
#include "stillbrook/alerts/AlertSettings.h"
#include "stillbrook/facade/Records.h"
#include "stillbrook/model/Job.h"
#include "stillbrook/model/TrackedApp.h"

namespace quillmere {

class Feedback;
class Handover;

// What one poll tick read, in the order read; each read that failed holds
// its sentence. The reaping runs only while a job is active.
struct PollRead {
    std::optional<Attempt<void>> reaped;
    Attempt<std::vector<stillbrook::Job>> jobs;
    Attempt<std::vector<stillbrook::TrackedApp>> apps;
    Attempt<stillbrook::WrenlowSettings> settings;
    Attempt<stillbrook::AlertSettings> alertSettings;
};

// How many writes of the settings and of the alert settings this window has
// made so far: a read begun before one reported back may be older than it.
struct WritesMade {
    int settings = 0;
    int alerts = 0;
};

class ProcessPoll : public QObject {
    Q_OBJECT
public:
    // `writesMade` counts this window's writes at the start of each tick.
    ProcessPoll(Handover& work, Feedback& feedback, std::function<WritesMade()> writesMade);

    // One tick: reads on a worker, then tells settingsRead, alertSettingsRead
    // and read, in that order.
    void poll();
    // Starts the timer (not in snapshot mode).
    void start();
    // The timer; none before start (tests slow it down).
    QTimer* timer() const { return timer_.get(); }
    // A read the start made failed as the poll's would: the poll that fails
    // the same way after it stays quiet.
    void knowFailure(const std::string& doing, const std::string& sentence);

Q_SIGNALS:
    void settingsRead(const stillbrook::WrenlowSettings& settings, int writesBefore);
    void alertSettingsRead(const stillbrook::AlertSettings& settings, int writesBefore);
    void read(const PollRead& read);

private:
    // Logs and shows a failure of the poll once while it lasts.
    void noteFailure(const PollRead& read);

    Handover& work_;
    Feedback& feedback_;
    std::function<WritesMade()> writesMade_;
    // What failed in the poll and its sentence, while it keeps failing.
    std::optional<std::string> failure_;
    std::unique_ptr<QTimer> timer_;
};

}  // namespace quillmere
