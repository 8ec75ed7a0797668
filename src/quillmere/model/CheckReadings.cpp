// Bringing a running check's readings into the shown board: a poll's
// refresh reads the cells stored since the last look, the sink's readings
// are placed into their rows from what the board holds, a run's end reads
// the board's head; each comes to a patch the shown app's model applies.
#include "quillmere/model/CheckReadings.h"

#include <QCoreApplication>
#include <algorithm>
#include <set>
#include <tuple>
#include <utility>

#include "quillmere/model/AppDataCache.h"
#include "quillmere/model/Background.h"
#include "quillmere/model/Handover.h"
#include "quillmere/model/SelectionState.h"
#include "stillbrook/board/BoardAssembly.h"
#include "stillbrook/board/Opportunities.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/facade/reports/ReportWork.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/PlainError.h"

namespace quillmere {

using stillbrook::Wrenlow;

namespace {

// The shown history with the readings a run stored since: each replaces the
// reading of its id or goes where a whole read puts it (by day, then id).
struct HistoryWith {
    std::vector<stillbrook::CheckRecord> history;
    // Whether every shown reading kept its place (a run's readings of today
    // mostly come last, or replace the day's reading of their cell), and the
    // markets of the readings that took or replaced a place.
    bool kept = true;
    std::set<std::string> markets;
};
HistoryWith historyWith(const std::vector<stillbrook::CheckRecord>& shown,
                        std::vector<stillbrook::CheckRecord> stored) {
    auto order = [](const stillbrook::CheckRecord& a, const stillbrook::CheckRecord& b) {
        return std::tie(a.day, a.id) < std::tie(b.day, b.id);
    };
    std::sort(stored.begin(), stored.end(), order);
    HistoryWith with;
    auto& out = with.history;
    out.reserve(shown.size() + stored.size());
    auto next = shown.begin();
    for (auto& reading : stored) {
        while (next != shown.end() && order(*next, reading)) out.push_back(*next++);
        with.markets.insert(reading.storefront);
        if (next != shown.end() && next->id == reading.id) {
            // In its old place: the same cell and day, unless the id now
            // names another reading.
            if (next->keywordId != reading.keywordId || next->storefront != reading.storefront ||
                next->day != reading.day)
                with.kept = false;
            ++next;
        } else if (next != shown.end()) {
            with.kept = false;
        }
        out.push_back(std::move(reading));
    }
    out.insert(out.end(), next, shown.end());
    return with;
}

}  // namespace

void CheckReadings::placedRows(const stillbrook::BoardPatch& patch) {
    if (placedFor_.owner_before(data_) || data_.owner_before(placedFor_)) placedKeywords_.clear();
    placedFor_ = data_;
    for (const auto& [index, row] : patch.rows) placedKeywords_.insert(row.keyword.id);
}

CheckReadings::CheckReadings(Handover& work, SelectionState& selection, AppDataCache& cache, Shown shown)
    : work_(work),
      selection_(selection),
      cache_(cache),
      data_(shown.data),
      boardData_(std::move(shown.boardData)),
      loadGeneration_(shown.loadGeneration),
      loading_(std::move(shown.loading)),
      applyPatch_(std::move(shown.applyPatch)) {}

CheckReadings::~CheckReadings() {
    *alive_ = false;
    // Returns once no call of the sink is under way; none comes after.
    if (readingSink_) work_.wrenlow().checks().removeReadingSink(readingSink_);
}

std::string CheckReadings::cacheKey(std::int64_t appId) const {
    return cache_.key(appId);
}

void CheckReadings::place(stillbrook::BoardPatch patch, SharedData besides) {
    placedRows(patch);
    // Refused (another app or store is shown, or the board is not the one
    // it was made against): the whole app is read again.
    if (!applyPatch_(std::move(patch), std::move(besides))) selection_.reloadCurrent();
}

void CheckReadings::loadBack(bool reloading) {
    if (!reloading && !refreshingReadings_) {
        if (auto again = std::exchange(refreshReadingsAgain_, std::nullopt)) refreshReadings(*again);
    }
    bringInPosted();
}

void CheckReadings::listenForStoredReadings() {
    // Called on a check's worker just after its commit: the reading goes to
    // the GUI thread's queue, and is dropped there once the model is gone.
    readingSink_ = work_.wrenlow().checks().addReadingSink(
        [this, alive = alive_](const stillbrook::StoredReading& stored) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [this, alive, stored] {
                    if (*alive) takeStoredReading(stored);
                },
                Qt::QueuedConnection);
        });
}

void CheckReadings::seeJob(std::int64_t jobId) {
    if (seenJob_ == jobId) return;
    seenJob_ = jobId;
    seenKeywords_.clear();
}

void CheckReadings::followCheck(const stillbrook::Job& job, bool thenReload) {
    if (thenReload) {
        reloadAfterReadings_ = true;
        endedJob_ = job;
    }
    refreshReadings(job);
}

bool CheckReadings::followsCheck(std::int64_t jobId, std::int64_t appId) const {
    return readingsWatch_ && readingsWatch_->jobId == jobId && readingsWatch_->appId == appId;
}

void CheckReadings::refreshReadings(const stillbrook::Job& job) {
    const auto app = selection_.currentApp();
    if (!app || !job.appId || *job.appId != app->id || !job.params || !boardData_()->board ||
        selection_.store() != "ios") {
        reloadAfterReadings_ = false;
        selection_.reloadCurrent();
        return;
    }
    if (refreshingReadings_) {
        refreshReadingsAgain_ = job;
        return;
    }
    const std::string key = cacheKey(app->id);
    // A whole load on its way shows the readings stored before it began; the
    // ones stored since are brought in once it is back, not by a second
    // whole load (a large board's load takes most of a second).
    if (loading_(key)) {
        refreshReadingsAgain_ = job;
        return;
    }
    if (!readingsWatch_ || readingsWatch_->jobId != job.id || readingsWatch_->appId != app->id) {
        readingsWatch_ = ReadingsWatch{job.id, app->id, job.params->since};
        seeJob(job.id);
    }
    // The shown board is only read on the worker (see bringInRows): a row it
    // holds has only its cells stored since read again.
    bringInRows(
        [appId = app->id, hidden = selection_.showHidden(), since = readingsWatch_->since,
         params = *job.params](Wrenlow& core, const ShownAppData& shown) {
            return core.reports().boardPatchSince(appId, "ios", hidden, since, params.keywordIds,
                                                  params.storefronts, *shown.board,
                                                  shown.boardTally ? &*shown.boardTally : nullptr);
        },
        job.id, {});
}

void CheckReadings::takeStoredReading(const stillbrook::StoredReading& stored) {
    const auto app = selection_.currentApp();
    if (!app || stored.appId != app->id || stored.store != "ios" || selection_.store() != "ios" ||
        !boardData_()->board)
        return;
    postedJobs_.insert(stored.jobId);
    // The job's later refreshes (its end's) read from its newest reading on:
    // the ones before it were told here.
    if (!readingsWatch_ || readingsWatch_->jobId != stored.jobId || readingsWatch_->appId != app->id) {
        readingsWatch_ = ReadingsWatch{stored.jobId, app->id, stored.storedFrom};
        seeJob(stored.jobId);
    } else if (stored.storedFrom > readingsWatch_->since)
        readingsWatch_->since = stored.storedFrom;
    postedReadings_.push_back(stored.record);
    bringInPosted();
}

// Waits for a refresh or a whole load of the shown app on its way (either
// asks again once back): the one shows what was stored before it began.
void CheckReadings::bringInPosted() {
    if ((postedKeywords_.empty() && postedReadings_.empty()) || refreshingReadings_) return;
    const auto app = selection_.currentApp();
    if (!app || !boardData_()->board || selection_.store() != "ios") {
        postedKeywords_.clear();
        postedReadings_.clear();
        return;
    }
    const std::string key = cacheKey(app->id);
    if (loading_(key)) return;
    placePosted();
    if (postedKeywords_.empty()) return;
    std::vector<std::int64_t> ids(postedKeywords_.begin(), postedKeywords_.end());
    postedKeywords_.clear();
    bringInRows(
        [appId = app->id, hidden = selection_.showHidden(), ids](Wrenlow& core, const ShownAppData& shown) {
            return core.reports().boardPatchOf(appId, "ios", hidden, ids, *shown.board,
                                               shown.boardTally ? &*shown.boardTally : nullptr);
        },
        std::nullopt, ids);
}

void CheckReadings::bringInRows(std::function<stillbrook::BoardPatch(Wrenlow&, const ShownAppData&)> read,
                                std::optional<std::int64_t> sinceJob, std::vector<std::int64_t> posted) {
    const auto app = selection_.currentApp();
    const std::string key = cacheKey(app->id);
    refreshingReadings_ = true;
    // The rest of the data stays as its load left it, and so do the board's
    // other rows: only the rows concerned are read and compared, on the
    // worker, and the patch is applied on the GUI thread. The shown board is
    // only read there: the GUI thread changes it only once this refresh is
    // back (patches are made one at a time).
    const SharedData shown = data_;
    const SharedData shownBoard = boardData_();
    const int generation = loadGeneration_;
    const std::int64_t appId = app->id;
    work_.inBackground(
        [read = std::move(read), shownBoard](Wrenlow& core) {
            stillbrook::BoardPatch patch;
            try {
                if (shownBoard->board) patch = read(core, *shownBoard);
            } catch (...) {
                stillbrook::Log::warn("load: the new readings not read: " +
                                      stillbrook::PlainError::describe(std::current_exception()));
                patch = stillbrook::BoardPatch{.whole = true};
            }
            return patch;
        },
        [this, key, appId, shown, shownBoard, generation, sinceJob,
         posted = std::move(posted)](stillbrook::BoardPatch& patch) {
            refreshingReadings_ = false;
            const auto now = selection_.currentApp();
            const bool sameApp = now && now->id == appId && cacheKey(appId) == key;
            const bool current =
                sameApp && data_ == shown && boardData_() == shownBoard && generation == loadGeneration_;
            if (patch.whole) {
                reloadAfterReadings_ = false;
                selection_.reloadCurrent();
            } else if (current) {
                seenKeywords_.insert(patch.seen.begin(), patch.seen.end());
                if (patch.aheadMoved) aheadMoved_ = true;
                const auto newest = patch.newest;
                if (!patch.rows.empty() && boardData_()->board) place(std::move(patch));
                if (sinceJob && newest && readingsWatch_ && readingsWatch_->jobId == *sinceJob &&
                    *newest > readingsWatch_->since)
                    readingsWatch_->since = *newest;
            } else if (sameApp) {
                // The board changed under the refresh (a whole load came
                // back, perhaps read before these readings were stored):
                // they are read again against it.
                postedKeywords_.insert(posted.begin(), posted.end());
            }
            if (auto again = std::exchange(refreshReadingsAgain_, std::nullopt))
                refreshReadings(*again);
            else if (std::exchange(reloadAfterReadings_, false)) {
                if (auto job = std::exchange(endedJob_, std::nullopt); job && current && !patch.whole)
                    finishRun(*job);
                else
                    selection_.reloadCurrent();
            }
            bringInPosted();
        });
}

void CheckReadings::finishRun(const stillbrook::Job& job) {
    const auto app = selection_.currentApp();
    if (!app || !job.params || !boardData_()->board) {
        selection_.reloadCurrent();
        return;
    }
    const std::string key = cacheKey(app->id);
    struct RunEnd {
        std::shared_ptr<ShownAppData> data;
        stillbrook::BoardPatch head;
        bool reload = false;
    };
    refreshingReadings_ = true;
    const SharedData shown = data_;
    const SharedData shownBoard = boardData_();
    const int generation = loadGeneration_;
    const std::int64_t appId = app->id;
    const bool readLosing = aheadMoved_;
    work_.inBackground(
        [appId, hidden = selection_.showHidden(), since = job.params->since, shown, shownBoard, readLosing,
         seen = seenKeywords_, placed = placedSince(shown)](Wrenlow& core) {
            RunEnd out;
            try {
                const stillbrook::Board& board = *shownBoard->board;
                out.head = core.reports().boardHeadPatch(appId, "ios");
                const stillbrook::Board& head = *out.head.head;
                // Keywords or markets that moved meanwhile move rows: the
                // whole app is read again.
                const auto keywords = core.keywords().keywords(appId, hidden);
                bool same = head.markets == board.markets && keywords.size() == board.rows.size();
                for (std::size_t i = 0; same && i < keywords.size(); ++i)
                    same = keywords[i] == board.rows[i].keyword;
                if (!same) {
                    out.reload = true;
                    return out;
                }
                auto stored = core.checks().checkedSince(appId, "ios", since);
                // A reading in no row brought in may have moved the rivals
                // ahead unseen.
                bool losing = readLosing;
                for (const auto& reading : stored)
                    if (!seen.contains(reading.keywordId) ||
                        std::find(board.markets.begin(), board.markets.end(), reading.storefront) ==
                            board.markets.end())
                        losing = true;
                auto data = std::make_shared<ShownAppData>();
                data->losing = losing ? core.reports().losingTo(appId, "ios") : shown->losing;
                // Only the rows put in place since the shown data was read
                // are scored again, with the shares the board was read with.
                if (board.revenueShare == head.revenueShare)
                    data->opportunities = stillbrook::Boards::opportunitiesReplacing(
                        shown->opportunities, board, head.revenueShare, placed);
                else
                    data->opportunities = stillbrook::Boards::opportunities(board, head.revenueShare);
                auto with = historyWith(shown->history, std::move(stored));
                data->history = std::move(with.history);
                // The markets the run stored nothing in keep their index.
                data->historyByMarket =
                    with.kept ? indexHistoryAgain(shown->historyByMarket, data->history, with.markets)
                              : indexHistory(data->history);
                loadBesideBoard(core, appId, "ios", *data);
                out.data = std::move(data);
            } catch (...) {
                stillbrook::Log::warn("load: the end of a check not read: " +
                                      stillbrook::PlainError::describe(std::current_exception()));
                out.reload = true;
            }
            return out;
        },
        [this, key, appId, shown, shownBoard, generation, readLosing](RunEnd& out) {
            refreshingReadings_ = false;
            const auto now = selection_.currentApp();
            const bool current = now && now->id == appId && cacheKey(appId) == key && data_ == shown &&
                                 boardData_() == shownBoard && generation == loadGeneration_;
            if (out.reload || !current) {
                selection_.reloadCurrent();
            } else {
                if (readLosing) aheadMoved_ = false;
                place(std::move(out.head), std::move(out.data));
            }
            if (auto again = std::exchange(refreshReadingsAgain_, std::nullopt)) refreshReadings(*again);
            bringInPosted();
        });
}

void CheckReadings::placePosted() {
    if (postedReadings_.empty()) return;
    std::vector<stillbrook::CheckRecord> readings = std::exchange(postedReadings_, {});
    const SharedData held = boardData_();
    const auto app = selection_.currentApp();
    if (!held->board || !app) {
        for (const auto& reading : readings) postedKeywords_.insert(reading.keywordId);
        return;
    }
    // A keyword read again anyway is shown as read, not as placed.
    std::erase_if(readings, [&](const stillbrook::CheckRecord& reading) {
        return postedKeywords_.contains(reading.keywordId);
    });
    // Placed here, on the GUI thread: it reads nothing, and a told reading
    // moves one cell of one row.
    auto patch = stillbrook::ReportWork::boardPatchWith(
        app->id, "ios", *held->board, held->boardTally ? &*held->boardTally : nullptr, readings);
    // Else read again; a row the board lacks brings the whole app in.
    postedKeywords_.insert(patch.unplaced.begin(), patch.unplaced.end());
    seenKeywords_.insert(patch.seen.begin(), patch.seen.end());
    if (patch.aheadMoved) aheadMoved_ = true;
    if (patch.rows.empty()) return;
    place(std::move(patch));
}

}  // namespace quillmere
