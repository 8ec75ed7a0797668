// The check-run driver: one job walks an app's cells in one store, with live
// progress, stop and resume, the run's hint budget and the lost-network stop.
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <set>
#include <shared_mutex>

#include "stillbrook/alerts/RankAlerts.h"
#include "stillbrook/db/DBError.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/db/WrenlowSettings.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/facade/checks/private/Readings.h"
#include "stillbrook/facade/private/Presence.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/store/Hosts.h"
#include "stillbrook/store/RunMeter.h"
#include "stillbrook/store/SharedPace.h"
#include "stillbrook/store/StoreClient.h"
#include "stillbrook/store/StoreError.h"
#include "stillbrook/store/TimeSource.h"

namespace stillbrook {

namespace {

constexpr auto tickerPause = std::chrono::seconds(2);
// How long the progress of cells answered from today's reading may wait to
// be written with a later one.
constexpr auto progressPause = std::chrono::milliseconds(250);

std::string startMessage(const CellRunParams& params, int pending, int skipped) {
    if (params.resumeOf)
        return "Resuming: " + counted(pending, "cell") + " left, " + std::to_string(skipped) +
               " already done";
    if (params.store == "play") return "Checking Google Play: " + counted(pending, "phrase");
    return "Checking " + counted(pending, "phrase");
}

// The first two labels of a host ("search.itunes.apple.com" -> "search.itunes").
std::string firstTwoLabels(const std::string& host) {
    auto first = host.find('.');
    if (first == std::string::npos) return host;
    auto second = host.find('.', first + 1);
    return second == std::string::npos ? host : host.substr(0, second);
}

// The markets of a run as a set: absent and empty both mean every market.
std::set<std::string> marketSet(const std::optional<std::vector<std::string>>& storefronts) {
    std::set<std::string> out;
    if (!storefronts) return out;
    for (const std::string& code : *storefronts) out.insert(TextTools::asciiLower(code));
    return out;
}

// Whether a request asks for exactly the cells of a going run.
bool sameCells(const CellRunParams& going, const CellRunParams& asked) {
    return going.store == asked.store && marketSet(going.storefronts) == marketSet(asked.storefronts);
}

// "Run #12 is still checking this app on Google Play in US, GB; ..."
std::string goingRunSentence(std::int64_t id, const CellRunParams& going) {
    std::string where = going.store == "play" ? "on Google Play" : "on the App Store";
    auto markets = marketSet(going.storefronts);
    if (markets.empty()) {
        where += " in all its markets";
    } else {
        std::string list;
        for (const auto& code : markets) list += (list.empty() ? "" : ", ") + TextTools::asciiUpper(code);
        where += " in " + list;
    }
    return "Run #" + std::to_string(id) + " is still checking this app " + where +
           "; wait for it to end or stop it first.";
}

// Writes the detail once 2 seconds pass without a write of the run's
// progress (a cell's commit carries the detail), so a run whose cells come
// quickly leaves the write lock to others; a slow cell's wait still shows.
// end() and the destructor stop and join it, so the run's own last write
// always comes after the ticker's.
class Ticker {
public:
    explicit Ticker(std::function<void()> tick)
        : thread_([this, tick = std::move(tick)](std::stop_token stop) {
              std::mutex mutex;
              std::condition_variable_any wake;
              std::unique_lock lock(mutex);
              for (;;) {
                  wake.wait_until(lock, stop, lastWrite() + tickerPause, [] { return false; });
                  if (stop.stop_requested()) return;
                  if (std::chrono::steady_clock::now() < lastWrite() + tickerPause) continue;
                  tick();
                  wrote();
              }
          }) {}
    // The run wrote its progress and detail: the next tick waits from now.
    void wrote() { lastWrite_.store(std::chrono::steady_clock::now().time_since_epoch().count()); }
    void end() {
        thread_.request_stop();
        if (thread_.joinable()) thread_.join();
    }

private:
    std::chrono::steady_clock::time_point lastWrite() const {
        return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(lastWrite_.load()));
    }

    std::atomic<std::chrono::steady_clock::rep> lastWrite_{
        std::chrono::steady_clock::now().time_since_epoch().count()};
    std::jthread thread_;
};

std::string detailFigures(const JobDetail& detail) {
    return std::to_string(detail.done) + " done, " + std::to_string(detail.failed) + " failed, " +
           std::to_string(detail.left) + " left";
}

}  // namespace

// ---- Run progress ------------------------------------------------------------

CheckWork::RunProgress::RunProgress(int total, int skipped, std::shared_ptr<TimeSource> time)
    : total_(total), skipped_(skipped), time_(std::move(time)), started_(time_->now()) {}

void CheckWork::RunProgress::cellDone() {
    std::lock_guard guard(lock_);
    done_ += 1;
}

void CheckWork::RunProgress::cellFailed() {
    std::lock_guard guard(lock_);
    failed_ += 1;
}

int CheckWork::RunProgress::done() const {
    std::lock_guard guard(lock_);
    return done_;
}

int CheckWork::RunProgress::failed() const {
    std::lock_guard guard(lock_);
    return failed_;
}

JobDetail CheckWork::RunProgress::snapshot(int moreDone) const {
    int done, failed;
    {
        std::lock_guard guard(lock_);
        done = done_ + moreDone;
        failed = failed_;
    }
    JobDetail detail;
    detail.done = done;
    detail.failed = failed;
    detail.skipped = skipped_;
    detail.left = std::max(0, total_ - done - failed);
    double minutes = secondsBetween(started_, time_->now()) / 60;
    if (minutes > 0.05 && done + failed >= 1) {
        double perMinute = (done + failed) / minutes;
        detail.perMinute = perMinute;
        detail.etaSeconds = int(detail.left / perMinute * 60);
    }
    return detail;
}

// ---- Starting runs -----------------------------------------------------------

std::int64_t CheckWork::runCheck(std::int64_t appId,
                                 const std::optional<std::vector<std::string>>& storefronts,
                                 const std::optional<std::vector<std::int64_t>>& keywordIds, bool force) {
    return startCellRun(appId,
                        CellRunParams{"ios", storefronts, keywordIds, force, Clock::nowISO(), std::nullopt});
}

std::int64_t CheckWork::runPlayCheck(std::int64_t appId,
                                     const std::optional<std::vector<std::string>>& storefronts, bool force) {
    auto app = appRows_.app(appId);
    if (!app || !app->playPackage || app->playPackage->empty())
        throw RefusalError("Set the app's Google Play package first (App details)");
    return startCellRun(
        appId, CellRunParams{"play", storefronts, std::nullopt, force, Clock::nowISO(), std::nullopt});
}

std::int64_t CheckWork::resumeCheck(std::int64_t jobId, std::optional<std::int64_t> ofApp) {
    if (ofApp) facade::appThere(appRows_, *ofApp, "Nothing was started.");
    auto job = jobRows_.job(jobId);
    if (!job) throw MissingRowError("job", jobId, "Nothing was started.");
    // A run is resumed only as a run of the app it was asked for.
    if (ofApp && job->appId != ofApp) {
        // Whose run it is, so the caller can ask again for the right app.
        const std::string job_ = "Job " + std::to_string(jobId);
        const std::string asked = "app " + std::to_string(*ofApp);
        if (job->appId && job->kind == "check") {
            const std::string owner = "app " + std::to_string(*job->appId);
            if (!appRows_.app(*job->appId))
                throw RefusalError(job_ + " was a check run of " + owner + ", which was removed, not of " +
                                   asked + ". Nothing was started.");
            throw RefusalError(job_ + " is a check run of " + owner + ", not of " + asked +
                               ". Nothing was started.");
        }
        if (job->appId)
            throw RefusalError(job_ + " is a job of app " + std::to_string(*job->appId) +
                               ", not a check run of " + asked + ". Nothing was started.");
        throw RefusalError(job_ + " belongs to no app; it is not a check run of " + asked +
                           ". Nothing was started.");
    }
    if (!job->params || !job->appId || job->kind != "check") throw RefusalError("That run can't be resumed");
    if (job->isActive()) throw RefusalError("That run is still going");
    CellRunParams params = *job->params;
    params.resumeOf = jobId;
    return startCellRun(*job->appId, params);
}

std::int64_t CheckWork::startCellRun(std::int64_t appId, const CellRunParams& params) {
    // The app's row as the run reads it once: its markets, store id and
    // listing facts do not change what a run already listed.
    auto app = std::make_shared<const TrackedApp>(facade::appThere(appRows_, appId, "Nothing was started."));
    try {
        jobRows_.reapOrphanJobs();  // a vanished process's run must not count as going
    } catch (const std::exception& error) {
        // The run still starts; a vanished run left active may refuse it as going.
        Log::warn("Jobs of vanished processes not marked failed before a check of app " +
                  std::to_string(appId) + ": " + PlainError::describe(error));
    }
    auto pending = std::make_shared<PendingTargets>(pendingTargetsOf(*app, params));
    int count = int(pending->targets.size());
    int total = count + pending->skipped;
    std::string message = startMessage(params, count, pending->skipped);
    auto start = [&] {
        return background_.launchJob(appId, "check", total, message, params,
                                     [this, app, params, pending](std::int64_t jobId, std::stop_token stop) {
                                         return runCells(jobId, *app, params, *pending, stop);
                                     });
    };
    // A check of chosen keywords (a keyword just added) is not a run: it
    // checks its own few cells beside whatever runs, and never stands in for
    // a run nor is folded into one.
    if (params.keywordIds) return start();
    // One run per app: asking again for the same store and markets follows the
    // going run; any other run is refused while it goes. The test and the
    // insert share one immediate transaction, so two processes cannot both
    // start one.
    return db_->transaction([&]() -> std::int64_t {
        for (const Job& going : jobRows_.activeCheckJobs(appId)) {
            // Index probes (no cells) and keyword checks are not runs.
            if (!going.params || going.params->keywordIds) continue;
            if (sameCells(*going.params, params)) return going.id;
            throw RefusalError(goingRunSentence(going.id, *going.params));
        }
        return start();
    });
}

// ---- Readings as they are stored ------------------------------------------------

std::uint64_t CheckWork::addReadingSink(ReadingSink sink) {
    return readingSinks_.add(std::move(sink));
}

void CheckWork::removeReadingSink(std::uint64_t id) {
    readingSinks_.remove(id);
}

// ---- The run -------------------------------------------------------------------

std::optional<std::string> CheckWork::runCells(std::int64_t jobId, const TrackedApp& app,
                                               const CellRunParams& params, const PendingTargets& pending,
                                               std::stop_token stop) {
    const std::int64_t appId = app.id;
    const bool play = params.store == "play";
    // Read once for the whole run; a change made meanwhile applies to the
    // next one, but for the pace, which the store follows at every request.
    const WrenlowSettings settings = settingRows_.settingsOrDefaults();
    store_->setSpeed(settings.checkSpeed);
    // A Google Play reading is judged without the listings.
    const std::optional<RunReads> reads = play ? std::nullopt : RunReads::of(listingRows_, appId, settings);
    auto meter = std::make_shared<RunMeter>(runHintBudget);
    // The run's reservations of the shared pace reach the table with each
    // cell's commit (storeReading), not with a commit each.
    std::optional<SharedPace::Batch> paceBatch;
    if (store_->sharedPace()) paceBatch.emplace(store_->sharedPace());
    RunProgress progress(int(pending.targets.size()), pending.skipped, store_->time());
    const int total = progress.total() + progress.skipped();
    if (!play) {
        if (auto warning = prereadPopularity_(pending.targets, stop)) meter->warn(*warning);
    }
    try {
        writeRunProgress(jobId, pending.skipped, std::nullopt, runDetail(progress, *meter), false);
    } catch (const std::exception& error) {
        // The first cell's progress write sets the count again.
        Log::warn("job #" + std::to_string(jobId) + " progress " + std::to_string(pending.skipped) +
                  " (cells already done) not written: " + PlainError::describe(error));
    }
    // Every write of the run's progress carries its detail; the ticker
    // writes it only where no cell did for a while.
    Ticker ticker([&] { writeDetail(jobId, progress, *meter); });

    auto checkedSoFar = [&] { return std::to_string(progress.skipped() + progress.done()); };

    // A cell answered from today's reading asks the store nothing and stores
    // nothing: its progress and line wait, at most `progressPause`, for the
    // next write that goes anyway (a fresh reading's commit carries them), so
    // a run of such cells does not commit once for each.
    struct UnwrittenProgress {
        int handled;
        std::string line;
        bool lineMayFail;
    };
    std::optional<UnwrittenProgress> unwritten;
    auto progressWritten = std::chrono::steady_clock::now();
    auto writeProgress = [&](int handled, const std::string& line, bool lineMayFail) {
        lockWait_.outlast("job #" + std::to_string(jobId) + " progress", stop, [&] {
            writeRunProgress(jobId, handled, line, runDetail(progress, *meter), lineMayFail);
        });
        unwritten.reset();
        progressWritten = std::chrono::steady_clock::now();
        ticker.wrote();
    };
    // Where the run ends by an error, what waits is written if it can be.
    auto writeUnwritten = [&] {
        if (!unwritten) return;
        try {
            writeRunProgress(jobId, unwritten->handled, unwritten->line, runDetail(progress, *meter),
                             unwritten->lineMayFail);
        } catch (const std::exception& error) {
            Log::warn("job #" + std::to_string(jobId) + " progress " + std::to_string(unwritten->handled) +
                      " not written: " + PlainError::describe(error));
        }
        unwritten.reset();
    };
    // The ticker ends first, so that no write of it lands after the run's
    // last; the detail then rides with what waits, or alone.
    auto endByError = [&] {
        ticker.end();
        if (unwritten)
            writeUnwritten();
        else
            writeDetail(jobId, progress, *meter);
    };

    std::string package;
    std::optional<std::string> finalMessage;
    // Cells whose reading was not stored because the keyword changed.
    int dropped = 0;
    try {
        if (play) package = app.playPackage ? *app.playPackage : "";
        RunMeter::Scope bound(meter);
        bool offlineStreak = false;
        for (const auto& cell : pending.targets) {
            if (jobRows_.stopRequested(jobId) || stop.stop_requested()) {
                finalMessage = "Stopped after " + checkedSoFar() + " of " + std::to_string(total) +
                               ". Resume picks up from the next cell.";
                break;
            }
            std::string line = cell.phrase + " \u00b7 " + TextTools::asciiUpper(cell.storefront);
            // A fresh reading, the cell's progress and detail, and the pace
            // its requests reserved land in one commit. A failed progress
            // write is undone alone: the reading stays, and the failure is
            // thrown where the separate write would have thrown it.
            bool progressTried = false;
            bool lineMayFail = false;
            std::exception_ptr progressFailure;
            auto alongside = [&] {
                progressTried = true;
                try {
                    writeRunProgress(jobId, progress.skipped() + progress.done() + progress.failed() + 1,
                                     line, runDetail(progress, *meter, 1), false);
                } catch (...) {
                    progressFailure = std::current_exception();
                }
            };
            // Only once the reading's commit went through.
            bool readingStored = false;
            // Answered from today's reading: nothing asked, nothing stored.
            bool fromToday = false;
            // No later than the moment the reading is stored at.
            const std::string storedFrom = Clock::nowISO();
            try {
                CheckRecord record =
                    play ? checkPlayOne(appId, cell, package, params.force, stop, alongside)
                         : checkCell(app, cell, params.force, stop, alongside, RunReads::given(reads));
                readingStored = progressTried;
                fromToday = !progressTried;
                if (readingStored)
                    readingSinks_.tell(StoredReading{appId, jobId, cell.keyword.id, cell.storefront,
                                                     params.store, storedFrom, std::move(record)});
                progress.cellDone();
                offlineStreak = false;
            } catch (const CancellationError&) {
                throw;
            } catch (const LockOutlasted&) {
                // Not the cell's failure: the run ends, and a resume checks it.
                throw;
            } catch (const ReadingDiscarded&) {
                // The keyword went or changed during the run: its cell is
                // done with, and nothing is left for a resume to try again.
                progress.cellDone();
                dropped += 1;
                offlineStreak = false;
            } catch (const std::exception& error) {
                progress.cellFailed();
                auto storeError = dynamic_cast<const StoreError*>(&error);
                if (storeError && storeError->isConnectivity()) {
                    if (offlineStreak)
                        throw RunInterrupted(storeError->description() + " Stopped after " + checkedSoFar() +
                                             " of " + std::to_string(total) +
                                             "; Resume picks up from the next cell.");
                    offlineStreak = true;
                } else {
                    // The cell's progress write carries why it failed.
                    line = cell.phrase + " (" + TextTools::asciiUpper(cell.storefront) +
                           "): " + PlainError::describe(error);
                    lineMayFail = true;
                }
            }
            const int handled = progress.skipped() + progress.done() + progress.failed();
            if (readingStored) {
                unwritten.reset();  // the reading's commit wrote a later count
                progressWritten = std::chrono::steady_clock::now();
                if (!progressFailure) ticker.wrote();
                if (progressFailure) std::rethrow_exception(progressFailure);
            } else if (fromToday && std::chrono::steady_clock::now() - progressWritten < progressPause) {
                unwritten = UnwrittenProgress{handled, line, false};
            } else {
                writeProgress(handled, line, lineMayFail);
            }
        }
        if (unwritten) writeProgress(unwritten->handled, unwritten->line, unwritten->lineMayFail);
    } catch (const LockOutlasted& error) {
        endByError();
        lockWait_.noteGiveUp(jobId, error.lockError);
        // Not the run's failure: it waited on another program, and ends as
        // stopped, saying when it goes on.
        const std::string retry = lockWait_.retryClause();
        throw BackgroundWork::WorkStopped(std::string(error.what()) + ", so this run stopped after " +
                                          checkedSoFar() + " of " + std::to_string(total) + "; " + retry +
                                          ".");
    } catch (...) {
        endByError();
        throw;
    }

    if (!finalMessage) {
        // "Checked" counts the readings stored (a resumed run's earlier cells
        // included); a dropped reading is said apart, with why.
        std::string message = "Checked " + std::to_string(progress.skipped() + progress.done() - dropped) +
                              " of " + std::to_string(total);
        if (play) message += " on Google Play";
        if (progress.failed() > 0)
            message += " (" + std::to_string(progress.failed()) + " failed; Resume tries them again)";
        if (dropped == 1)
            message += "; 1 reading was dropped because its keyword changed or was removed during the run";
        else if (dropped > 1)
            message += "; " + std::to_string(dropped) +
                       " readings were dropped because their keywords changed or were removed during the run";
        if (meter->budgetSpent()) message += ". Hint budget used up, autocomplete skipped for some cells";
        finalMessage = message;
    }
    ticker.end();
    writeDetail(jobId, progress, *meter);

    if (!jobRows_.stopRequested(jobId) && !play && !stop.stop_requested() &&
        progress.skipped() + progress.done() >= 1) {
        try {
            lockWait_.outlast("app " + std::to_string(appId) + " marked checked", stop,
                              [&] { appRows_.updateApp(appId, {.lastChecked = Clock::nowISO()}); });
        } catch (const LockOutlasted& error) {
            // Every reading is stored; the app stays due, and its next check
            // finds today's readings and asks the store nothing again.
            lockWait_.noteGiveUp(jobId, error.lockError);
            throw BackgroundWork::WorkStopped(
                std::string(error.what()) + ", so the app was not marked checked; its readings are stored.");
        }
        try {
            judgeChanges_(appId);
        } catch (const std::exception& error) {
            // The readings are stored; the next run judges the changes again.
            Log::warn("Changes of app " + std::to_string(appId) + " not judged after job #" +
                      std::to_string(jobId) + ": " + PlainError::describe(error));
        }
    }
    if (progress.done() >= 1) {
        try {
            lockWait_.outlast("the rank alerts of job #" + std::to_string(jobId), stop, [&] {
                RankAlerts(*db_, appRows_, keywordRows_, readingRows_, settingRows_)
                    .finishRunAlerts(appId, params, alertSink_);
            });
        } catch (const LockOutlasted& error) {
            // The readings are stored; the next run's alerts take these in.
            Log::warn("Rank alerts of job #" + std::to_string(jobId) + " not judged: " + error.what());
        }
    }
    return finalMessage;
}

JobDetail CheckWork::runDetail(const RunProgress& progress, const RunMeter& meter, int moreDone) {
    JobDetail detail = progress.snapshot(moreDone);
    detail.hintCalls = meter.hintCalls();
    detail.hintCacheHits = meter.hintCacheHits();
    detail.throttles = meter.throttles();
    std::string hintsName = firstTwoLabels(Hosts::hostOf(store_->hosts().searchHints));
    for (const auto& state : store_->governorStates()) {
        if (state.name.find(hintsName) != std::string::npos) {
            detail.hintsLast15 = state.callsInWindow;
            break;
        }
    }
    for (const auto& state : store_->governorStates()) {
        if (state.line) {
            detail.throttleLine = state.line;
            break;
        }
    }
    detail.warnings = meter.warnings();
    if (meter.budgetSpent())
        detail.warnings.push_back("This run's search-hint budget is used up (" +
                                  std::to_string(runHintBudget) +
                                  " calls). Autocomplete is skipped for the remaining cells.");
    return detail;
}

void CheckWork::writeDetail(std::int64_t jobId, const RunProgress& progress, const RunMeter& meter) {
    const JobDetail detail = runDetail(progress, meter);
    try {
        jobRows_.setJobDetail(jobId, detail);
    } catch (const std::exception& error) {
        // The next progress write carries the detail again, and the run's
        // last write comes after its end.
        Log::warn("job #" + std::to_string(jobId) + " detail (" + detailFigures(detail) +
                  ") not written: " + PlainError::describe(error));
    }
}

void CheckWork::writeRunProgress(std::int64_t jobId, int handled, const std::optional<std::string>& line,
                                 const JobDetail& detail, bool lineMayFail) {
    std::exception_ptr refused;
    try {
        jobRows_.updateRunProgress(jobId, handled, line, detail);
        return;
    } catch (const DBError& error) {
        // Another process's lock refuses every part alike: the caller waits.
        if (error.isBusy()) throw;
        refused = std::current_exception();
    } catch (const std::exception&) {
        refused = std::current_exception();
    }
    // The row refused a part: the count goes in without the rest. The next
    // write carries a newer detail; a failed cell still counts as failed in
    // the detail and the final message, only its line is missing.
    const std::string why = PlainError::describe(refused);
    if (line) {
        try {
            jobRows_.updateJob(jobId, handled, std::nullopt, *line);
            Log::warn("job #" + std::to_string(jobId) + " detail (" + detailFigures(detail) +
                      ") not written: " + why);
            return;
        } catch (const DBError& error) {
            if (error.isBusy() || !lineMayFail) throw;
        } catch (const std::exception&) {
            if (!lineMayFail) throw;
        }
        Log::warn("job #" + std::to_string(jobId) + " message \"" + *line + "\" not written: " + why);
    }
    jobRows_.updateJob(jobId, handled);
    if (!line)
        Log::warn("job #" + std::to_string(jobId) + " detail (" + detailFigures(detail) +
                  ") not written: " + why);
}

}  // namespace stillbrook
