#pragma once
// The facade's part for checks: an app's check cells, the single check of a cell in either store, check runs
// with their progress, stop and resume, the automatic checks and the stored readings (the
// files of this folder).
// Reached as `core.checks()` on the one Wrenlow of the process; the facade builds it from the parts
// below it that it calls and the services it uses (its private members).
// "Blocking" operations run on the caller's thread; a stop of the given token ends them
// with CancellationError.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "stillbrook/facade/Records.h"
#include "stillbrook/facade/checks/LockWait.h"
#include "stillbrook/facade/checks/ReadingSinks.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/Job.h"
#include "stillbrook/model/Keyword.h"
#include "stillbrook/model/StoreApp.h"
#include "stillbrook/scoring/DemandModel.h"

namespace stillbrook {

class Wrenlow;
class BackgroundWork;
class Database;
class StoreClient;
struct AlertNote;
class AppRows;
class KeywordRows;
class ReadingRows;
class JobRows;
class ListingRows;
class SettingRows;
class RunMeter;
class TimeSource;
struct TrackedApp;
struct WrenlowSettings;

// A reading a check run of this process has just stored: its cell, a
// moment no later than the one it was stored at (ISO 8601, as the stored
// readings' times), from which a read of the readings stored since finds it,
// and the reading itself as it was stored (with its row's id).
struct StoredReading {
    std::int64_t appId = 0;
    std::int64_t jobId = 0;
    std::int64_t keywordId = 0;
    std::string storefront;
    std::string store;  // "ios" or "play"
    std::string storedFrom;
    CheckRecord record;

    bool operator==(const StoredReading&) const = default;
};

class CheckWork final {
public:
    CheckWork(const CheckWork&) = delete;
    CheckWork& operator=(const CheckWork&) = delete;

    // One check cell: a tracked keyword in one storefront with the phrase
    // searched there.
    struct CheckTarget {
        Keyword keyword;
        std::string storefront;
        std::string phrase;

        bool operator==(const CheckTarget&) const = default;
    };

    // The cells a run still has to check, and how many earlier runs of its
    // chain already checked.
    struct PendingTargets {
        std::vector<CheckTarget> targets;
        int skipped = 0;
    };

    // The tally of one check run, read by its ticker while the run counts.
    class RunProgress {
    public:
        RunProgress(int total, int skipped, std::shared_ptr<TimeSource> time);
        int total() const { return total_; }
        int skipped() const { return skipped_; }
        void cellDone();
        void cellFailed();
        int done() const;
        int failed() const;
        // The live detail without the meter's and governors' parts; with
        // `moreDone`, as it reads once that many more cells are done.
        JobDetail snapshot(int moreDone = 0) const;

    private:
        mutable std::mutex lock_;
        const int total_;
        const int skipped_;
        std::shared_ptr<TimeSource> time_;
        const std::chrono::system_clock::time_point started_;
        int done_ = 0;
        int failed_ = 0;
    };

    // Ends a run that lost the network twice in a row; the job's message is
    // the sentence.
    class RunInterrupted : public Error {
    public:
        using Error::Error;
    };

    // A single check whose keyword was removed, or no longer holds the phrase
    // that was searched, while the store was asked: its reading is not stored.
    class ReadingDiscarded : public Error {
    public:
        ReadingDiscarded()
            : Error(
                  "That keyword was removed or changed while it was checked, so its reading was not "
                  "stored.") {}
    };

    // A check run that met another process's write lock for longer than the
    // lock bound, waiting to store a reading or its progress: the run ends
    // with this sentence (its message), and the readings it did not store
    // are left for a resume.
    class LockOutlasted : public Error {
    public:
        LockOutlasted(const std::string& sentence, std::exception_ptr lockError)
            : Error(sentence), lockError(std::move(lockError)) {}
        // The database's own error of the last try.
        std::exception_ptr lockError;
    };

    // How long a check waits, from the moment it meets another process's
    // write lock, for the lock to be let go before it gives up: as long as
    // the background check waits for it at its start.
    static constexpr std::chrono::seconds defaultLockBound{10 * 60};

    static constexpr int runHintBudget = 5000;
    static constexpr double stoppedRunQuietSeconds = 3600;
    static constexpr int playDetailReadsPerCell = 4;

    // ---- Check cells ---------------------------------------------------------

    std::vector<CheckTarget> checkTargets(std::int64_t appId,
                                          const std::optional<std::vector<std::string>>& storefronts,
                                          const std::optional<std::vector<std::int64_t>>& keywordIds);
    bool hasCheckTargets(std::int64_t appId);
    PendingTargets pendingTargets(std::int64_t appId, const CellRunParams& params);

    // ---- Single checks -------------------------------------------------------

    // A fresh reading is stored in one commit together with `alongside`, run
    // after it (a run's progress for the cell); a reading of today reused
    // without `force` stores nothing and does not run it.
    CheckRecord checkOne(std::int64_t appId, const CheckTarget& target, bool force, std::stop_token stop = {},
                         const std::function<void()>& alongside = {});
    // Never throws: absent when a hint request fails or the walk is stopped.
    std::optional<AutocompleteWalk> autocomplete(const std::string& phrase, const std::string& storefront,
                                                 std::stop_token stop = {});
    DemandCalibration::Estimate autocompleteEstimate(const AutocompleteWalk& walk,
                                                     const std::string& storefront,
                                                     std::int64_t top10Ratings);
    CheckRecord checkPlayOne(std::int64_t appId, const CheckTarget& target, const std::string& package,
                             bool force, std::stop_token stop = {},
                             const std::function<void()>& alongside = {});
    // Never throws (a stop ends the filling early).
    std::vector<StoreApp> fillPlayRatings(std::vector<StoreApp> apps, const std::string& country, bool force,
                                          std::stop_token stop = {});

    // ---- Check runs ----------------------------------------------------------

    // Hears each reading a check run of this process stores, on the run's
    // worker thread just after its commit; it must return quickly and never
    // throw. Removing a sink returns once no call of it is under way, and
    // none starts after.
    using ReadingSink = std::function<void(const StoredReading&)>;
    std::uint64_t addReadingSink(ReadingSink sink);
    void removeReadingSink(std::uint64_t id);

    // Each returns the job id as soon as the row exists. Asking for a run of
    // an app whose run of the same store and markets is still going returns
    // that run's id; a run of other cells is refused (RefusalError naming the
    // going run) until it ends. A check of chosen keywords always starts.
    std::int64_t runCheck(std::int64_t appId, const std::optional<std::vector<std::string>>& storefronts,
                          const std::optional<std::vector<std::int64_t>>& keywordIds, bool force);
    std::int64_t runPlayCheck(std::int64_t appId, const std::optional<std::vector<std::string>>& storefronts,
                              bool force);
    // With `ofApp`, the run must be one of that app's (and the app there).
    std::int64_t resumeCheck(std::int64_t jobId, std::optional<std::int64_t> ofApp = std::nullopt);
    std::int64_t startCellRun(std::int64_t appId, const CellRunParams& params);
    // The run's detail with the meter's and the governors' parts.
    JobDetail runDetail(const RunProgress& progress, const RunMeter& meter, int moreDone = 0);
    void writeDetail(std::int64_t jobId, const RunProgress& progress, const RunMeter& meter);
    // The run's count, line and detail in one write. A detail the row refuses
    // is left out and logged, as is the line of a failed cell (`lineMayFail`);
    // a refused count is thrown.
    void writeRunProgress(std::int64_t jobId, int handled, const std::optional<std::string>& line,
                          const JobDetail& detail, bool lineMayFail);
    // The lock bound of this process's checks (defaultLockBound unless set).
    void setLockBound(std::chrono::seconds bound);
    std::chrono::seconds lockBound() const;
    // What a run stopped by another process's lock says of its next try, the
    // end of its sentence: "Resume picks up from the next cell" unless set
    // (the background check names its next run).
    void setLockRetry(std::string clause);
    // The same, worked out when a run stops (a clause that names a time).
    void setLockRetry(std::function<std::string()> clause);
    // How the sentence of a run stopped by another process's lock begins.
    static constexpr std::string_view lockHeldOpening =
        "Another Tessarine process held the database for over ";

    // ---- Automatic checks ----------------------------------------------------

    std::vector<TrackedApp> dueApps(Moment now);
    std::optional<std::string> autoCheckHold(std::int64_t appId, Moment now);
    std::optional<std::int64_t> startNextDueCheck(Moment now);
    // Runs the due apps one after another, waiting for each run; the number
    // of runs this process started (a run of another process that a start
    // found going is neither waited for nor counted). `started`, when given,
    // receives those runs' job ids in order. A run that gave up on another
    // process's write lock (LockOutlasted) ends the walk: the lock's error is
    // thrown, with the run already in `started`, so that the caller says when
    // the apps still due are tried again.
    int runDue(Moment now, std::stop_token stop = {}, std::vector<std::int64_t>* started = nullptr);

    // ---- Cells checked one by one, and the localise job (CheckWorkCellChecks.cpp) --

    // What one pass over a few cells came to.
    struct CellsChecked {
        int checked = 0;
        int failed = 0;     // logged; the next check run tries them again
        int discarded = 0;  // the keyword went or changed while it was searched

        bool operator==(const CellsChecked&) const = default;
    };
    // Checks the cells one after another, reusing a reading of today, with
    // the job's total and progress following. Before each cell, a stop of
    // the token or of the job's row (a Stop in any process, the app removed)
    // ends the pass with CancellationError, as a stop inside a check does;
    // a cell whose check fails costs the others nothing.
    CellsChecked checkCells(std::int64_t appId, std::int64_t jobId, const std::vector<CheckTarget>& cells,
                            std::stop_token stop);

    // Stores a reading under the rule every reading meets (storeReading):
    // only while its keyword is there and still holds the phrase searched in
    // that market; ReadingDiscarded otherwise, with nothing stored.
    void saveCheck(const CheckRecord& check, const std::string& source);
    std::map<std::int64_t, std::map<std::string, CheckRecord>> latestChecks(std::int64_t appId,
                                                                            const std::string& store);
    std::vector<CheckRecord> history(std::int64_t keywordId, const std::optional<std::string>& storefront,
                                     const std::string& store);
    std::optional<InstrumentReading> instrument(const std::string& term, const std::string& storefront,
                                                const std::string& source, int days);
    void saveInstrument(const std::string& term, const std::string& storefront, const std::string& source,
                        const std::string& day, std::optional<int> popularity, std::optional<int> difficulty,
                        const std::optional<std::string>& extra);
    std::optional<Job> resumableJob(std::int64_t appId, const std::optional<std::string>& store, int days);

    // Installs (on) or removes the background check's timer through `runner`
    // (systemctl's arguments in, its exit status out) and stores the switch
    // only when that worked; a refused install stores it off and throws.
    void applyBackgroundChecks(bool on, const std::string& executable, const std::filesystem::path& home,
                               const std::function<int(const std::vector<std::string>&)>& runner);

    // apps.
    // Every reading of the app in the store, by day and then as stored.
    std::vector<CheckRecord> historyForApp(std::int64_t appId, const std::string& store, bool topApps);
    // The readings checks (not imports) stored of the app in the store at or
    // after a moment (ISO text), without their result lists, in no set order.
    std::vector<CheckRecord> checkedSince(std::int64_t appId, const std::string& store,
                                          const std::string& since);
    std::optional<int> appleChartFloor(const std::string& term, const std::string& storefront,
                                       const std::optional<std::string>& genre);
    int instrumentCount(const std::string& source);

    // checkTargets of an app already read, for work that checks its cells itself.
    std::vector<CheckTarget> checkTargetsOf(const TrackedApp& app,
                                            const std::optional<std::vector<std::string>>& storefronts,
                                            const std::optional<std::vector<std::int64_t>>& keywordIds);

    // Checks one cell of `app` at a time (as the caller read it, and keeps it
    // while it checks), with the settings, listings and probes read once now
    // for all of them, as a run does.
    std::function<void(const CheckTarget&)> cellCheck(const TrackedApp& app, std::stop_token stop);

private:
    friend class Wrenlow;
    CheckWork(BackgroundWork& background, AppRows& appRows, KeywordRows& keywordRows,
              ReadingRows& readingRows, JobRows& jobRows, ListingRows& listingRows, SettingRows& settingRows,
              std::shared_ptr<Database> db, std::shared_ptr<StoreClient> store,
              const std::function<bool(const AlertNote&)>& alertSink)
        : background_(background),
          appRows_(appRows),
          keywordRows_(keywordRows),
          readingRows_(readingRows),
          jobRows_(jobRows),
          listingRows_(listingRows),
          settingRows_(settingRows),
          db_(std::move(db)),
          store_(std::move(store)),
          alertSink_(alertSink) {}

    // What a run reads once for all its cells (facade/checks/private/Readings.h).
    struct RunReads;
    // checkOne of a cell of `app` as read at the start of the work that
    // checks it. A run reads the settings, listings and probes once and gives
    // them; without them they are read in the transaction that stores the
    // reading.
    CheckRecord checkCell(const TrackedApp& app, const CheckTarget& target, bool force, std::stop_token stop,
                          const std::function<void()>& alongside, const RunReads* reads);

    PendingTargets pendingTargetsOf(const TrackedApp& app, const CellRunParams& params);
    std::optional<std::string> runCells(std::int64_t jobId, const TrackedApp& app,
                                        const CellRunParams& params, const PendingTargets& pending,
                                        std::stop_token stop);
    // Stores a fresh reading, with `alongside` (when given) in the same
    // commit, while its keyword still holds the phrase searched; throws
    // ReadingDiscarded otherwise. The id of the row written.
    std::int64_t storeReading(const CheckRecord& record, const std::function<void()>& alongside,
                              const std::string& source = "check");
    std::int64_t startDueRun(const TrackedApp& app);
    // Follow-ups a run asks of the parts above it, wired by the facade when it
    // makes its parts, so this part never names them: the account popularity
    // read before an App Store run (its warning, if any) and the judging of
    // rank changes after a run that stored readings.
    std::function<std::optional<std::string>(const std::vector<CheckTarget>&, std::stop_token)>
        prereadPopularity_;
    std::function<void(std::int64_t appId)> judgeChanges_;

    // How its runs wait on another process's write lock (LockWait.h).
    LockWait lockWait_{defaultLockBound};

    // The parts below this one that it calls.
    BackgroundWork& background_;
    // The row stores it reads and writes.
    AppRows& appRows_;
    KeywordRows& keywordRows_;
    ReadingRows& readingRows_;
    JobRows& jobRows_;
    ListingRows& listingRows_;
    SettingRows& settingRows_;
    // The database, for its transactions, holds and file.
    std::shared_ptr<Database> db_;
    // The store client.
    std::shared_ptr<StoreClient> store_;
    // Where rank-change notes are shown, set at start-up.
    const std::function<bool(const AlertNote&)>& alertSink_;

    // Who hears the readings this process's runs store (ReadingSinks.h).
    ReadingSinks readingSinks_;
};

}  // namespace stillbrook
