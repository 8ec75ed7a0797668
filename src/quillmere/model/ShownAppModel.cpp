// Loading the shown app's data: a cache per app, store, hidden-keyword
// setting and day, stamped with the database's change stamp. A cached copy is
// shown at once; a stale one is reloaded in the background, one load of the
// same data at a time, and a load that lost the race to a newer one is
// cached but not shown.
#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <map>
#include <memory>
#include <utility>

#include "quillmere/model/ShownAppModel.h"

#include "quillmere/model/Attempt.h"
#include "quillmere/model/Background.h"
#include "quillmere/model/Handover.h"
#include "quillmere/model/MapModel.h"
#include "quillmere/model/SelectionState.h"
#include "stillbrook/db/Perf.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/facade/data/DataWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/facade/reports/ReportWork.h"
#include "stillbrook/facade/setup/SettingsWork.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TextTools.h"

namespace quillmere {

using stillbrook::Wrenlow;

namespace {

std::string keyOf(std::int64_t appId, const std::string& store, bool showHidden, const std::string& day) {
    return std::to_string(appId) + "|" + store + "|" + (showHidden ? "true" : "false") + "|" + day;
}

// A read that fails leaves its field as it was and is logged with what it
// read; false then.
template <typename Read>
bool attempt(const char* what, Read read) {
    const auto done = quillmere::attempt(read);
    if (!done) stillbrook::Log::warn("load: " + std::string(what) + " not read: " + *done.failure());
    return bool(done);
}

ShownAppModel::AppData measuredLoad(Wrenlow& core, std::int64_t appId, const std::string& store,
                                    bool showHidden) {
    return stillbrook::Perf::measure(
        "app data load", [&] { return "app " + std::to_string(appId) + " " + store; },
        [&] { return ShownAppModel::load(core, appId, store, showHidden); });
}

}  // namespace

ShownAppModel::ShownAppModel(Handover& work, SelectionState& selection, MapModel& map)
    : asyncLoads(!work.snapshotMode()),
      work_(work),
      selection_(selection),
      map_(map),
      snapshotMode_(work.snapshotMode()) {
    // A coarse timer may fire early, and the hold is a promise to the eye.
    landedTimer_.setSingleShot(true);
    landedTimer_.setTimerType(Qt::PreciseTimer);
    connect(&landedTimer_, &QTimer::timeout, this, [this] { publishLanded(landed_.cells()); });
}

ShownAppModel::~ShownAppModel() {
    *alive_ = false;
    // Returns once no call of the sink is under way; none comes after.
    if (readingSink_) work_.wrenlow().checks().removeReadingSink(readingSink_);
}

void ShownAppModel::listenForStoredReadings() {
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

void ShownAppModel::setSelectedCell(const std::optional<CellRef>& cell) {
    if (cell == selectedCell_) return;
    selectedCell_ = cell;
    emit selectedCellChanged();
}

void ShownAppModel::showChat(std::vector<stillbrook::ChatMessage> chat) {
    chatShown_ = std::move(chat);
    emit chatChanged();
    emit dataChanged();
}

void ShownAppModel::clearDataCache() {
    dataCache_.clear();
}

std::string ShownAppModel::cacheKey(std::int64_t appId) const {
    return keyOf(appId, selection_.store(), selection_.showHidden(), stillbrook::Clock::today());
}

ShownAppModel::AppData ShownAppModel::load(Wrenlow& wrenlow, std::int64_t appId, const std::string& store,
                                           bool showHidden) {
    // A broken part of the database empties one screen, not the window.
    AppData data;
    // The board is always assembled from the App Store view; the Google Play
    // view refills it from the Play checks.
    attempt("the board", [&] { data.board = wrenlow.reports().board(appId, "ios", showHidden); });
    if (store == "play" && data.board) {
        std::map<std::int64_t, std::map<std::string, stillbrook::CheckRecord>> play;
        attempt("the Google Play checks", [&] { play = wrenlow.checks().latestChecks(appId, "play"); });
        data.board = data.board->playView(play);
    }
    if (data.board) attempt("the board overview", [&] { data.boardOverview = data.board->overview(); });
    attempt("the rivals ahead", [&] { data.losing = wrenlow.reports().losingTo(appId, store); });
    attempt("the audit", [&] { data.audit = wrenlow.audits().audit(appId); });
    data.reachAudit = data.audit;
    attempt("the checked phrases", [&] {
        for (auto& measure : wrenlow.audits().measuredForAudit(appId, data.audit)) {
            std::string key = stillbrook::TextTools::norm(measure.phrase);
            if (!key.empty()) data.reachAudit.measures.emplace(std::move(key), std::move(measure));
        }
    });
    attempt("the chat", [&] { data.chat = wrenlow.audits().chat(appId); });
    if (data.board)
        attempt("the opportunities",
                [&] { data.opportunities = wrenlow.reports().opportunities(*data.board); });
    attempt("the changes", [&] {
        for (auto& change : wrenlow.audits().changes(appId)) {
            if (change.store == store) data.changes.push_back(std::move(change));
        }
    });
    attempt("the history", [&] { data.history = wrenlow.checks().historyForApp(appId, store, false); });
    data.historyByMarket = indexHistory(data.history);
    attempt("the funnel", [&] { data.funnel = wrenlow.publishing().funnelSummary(appId, 28, std::nullopt); });
    attempt("the last changes", [&] { data.digest = wrenlow.setup().lastChanges(appId, store); });
    if (data.digest)
        attempt("the changes seen mark",
                [&] { data.digestSeen = wrenlow.setup().changesSeen(appId, store, data.digest->checkedAt); });
    return data;
}

void ShownAppModel::apply(SharedData next, SharedData board) {
    // Every field changes at once, before the first signal: a screen rebuilt
    // on one signal reads the others as they now are.
    const SharedData before = next ? std::exchange(data_, std::move(next)) : data_;
    const AppData& old = *before;
    const AppData& data = *data_;
    if (!board) board = data_;
    bool any = false;
    auto told = [&](bool changed, void (ShownAppModel::*signal)()) {
        if (!changed) return;
        any = true;
        (this->*signal)();
    };
    // A question shown before its answer gives way to the chat as loaded.
    const bool pendingChat = chatShown_.has_value();
    chatShown_.reset();
    if (before != data_ || board != boardData_) {
        if (!(boardData_->board == board->board)) {
            boardData_ = std::move(board);
            changedRows_.reset();
            told(true, &ShownAppModel::boardChanged);
        }
    }
    if (before != data_) {
        told(!(old.losing == data.losing), &ShownAppModel::losingChanged);
        told(!(old.audit == data.audit) || !(old.reachAudit == data.reachAudit),
             &ShownAppModel::auditChanged);
        told(!pendingChat && !(old.chat == data.chat), &ShownAppModel::chatChanged);
        told(!(old.opportunities == data.opportunities), &ShownAppModel::opportunitiesChanged);
        told(!(old.changes == data.changes), &ShownAppModel::changesChanged);
        told(!(old.history == data.history), &ShownAppModel::historyChanged);
        told(!(old.funnel == data.funnel), &ShownAppModel::funnelChanged);
        told(old.digest != data.digest || old.digestSeen != data.digestSeen, &ShownAppModel::digestChanged);
    }
    told(pendingChat, &ShownAppModel::chatChanged);
    if (any) emit dataChanged();
    if (auto app = selection_.currentApp(); app && map_.mapMarket()) {
        const std::string market = *map_.mapMarket();
        if (std::find(app->markets.begin(), app->markets.end(), market) == app->markets.end())
            map_.setMapMarket(std::nullopt);
    }
    detectLanded();
}

void ShownAppModel::reload() {
    auto app = selection_.currentApp();
    if (!app) {
        if (data_->board) {
            auto without = std::make_shared<AppData>(*data_);
            without->board.reset();
            without->boardOverview.reset();
            data_ = std::move(without);
            boardData_ = data_;
            changedRows_.reset();
            emit boardChanged();
            emit dataChanged();
        }
        return;
    }
    const std::string key = cacheKey(app->id);
    auto cached = dataCache_.find(key);
    std::optional<std::int64_t> cachedStamp;
    if (cached != dataCache_.end()) {
        apply(cached->second.data, cached->second.board);
        cachedStamp = cached->second.stamp;
    }
    const std::int64_t appId = app->id;
    const std::string store = selection_.store();
    const bool hidden = selection_.showHidden();
    if (!asyncLoads) {
        const std::int64_t stamp = work_.wrenlow().data().changeStamp();
        if (cachedStamp == stamp) return;
        const int generation = ++loadGeneration_;
        ++loadCount_;
        SharedData data = std::make_shared<AppData>(measuredLoad(work_.wrenlow(), appId, store, hidden));
        dataCache_[key] = {stamp, data, generation};
        apply(data);
        return;
    }
    // A reading of the same data is on its way: a second copy built beside
    // it would double the memory a large board takes and slow both. Asked
    // again once it is back, whatever changed since loads then.
    for (const auto& [flying, flight] : inFlight_) {
        if (flight.key == key) {
            reloadWhenBack_ = true;
            return;
        }
    }
    // Whether the data changed since the cached copy is the database's
    // answer too, so it is asked on the worker with the load.
    const int generation = ++loadGeneration_;
    inFlight_[generation] = InFlight{key};
    struct Loaded {
        std::int64_t stamp = 0;
        SharedData data;  // none when the cached copy is still current
    };
    work_.inBackground(
        [appId, store, hidden, cachedStamp, moves = ownMoves_](Wrenlow& core) {
            Loaded loaded;
            loaded.stamp = core.data().changeStamp();
            if (cachedStamp && moves->sameData(*cachedStamp, loaded.stamp)) return loaded;
            loaded.data = std::make_shared<AppData>(measuredLoad(core, appId, store, hidden));
            return loaded;
        },
        [this, key, generation, appId](Loaded& loaded) {
            inFlight_.erase(generation);
            if (loaded.data) {
                ++loadCount_;
                // Loads may report back out of order; an older one never
                // replaces what a newer one stored.
                auto& entry = dataCache_[key];
                if (entry.generation <= generation)
                    entry = {ownMoves_->follow(loaded.stamp), loaded.data, generation};
                auto now = selection_.currentApp();
                if (generation == loadGeneration_ && now && now->id == appId && cacheKey(appId) == key)
                    apply(loaded.data);
            }
            if (std::exchange(reloadWhenBack_, false)) {
                selection_.reloadCurrent();
            } else if (!refreshingReadings_) {
                if (auto again = std::exchange(refreshReadingsAgain_, std::nullopt)) refreshReadings(*again);
            }
            bringInPosted();
        });
}

void ShownAppModel::followCheck(const stillbrook::Job& job, bool thenReload) {
    if (thenReload) reloadAfterReadings_ = true;
    refreshReadings(job);
}

bool ShownAppModel::followsCheck(std::int64_t jobId, std::int64_t appId) const {
    return readingsWatch_ && readingsWatch_->jobId == jobId && readingsWatch_->appId == appId;
}

void ShownAppModel::refreshReadings(const stillbrook::Job& job) {
    const auto app = selection_.currentApp();
    if (!app || !job.appId || *job.appId != app->id || !job.params || !data_->board ||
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
    for (const auto& [flying, flight] : inFlight_) {
        if (flight.key == key) {
            refreshReadingsAgain_ = job;
            return;
        }
    }
    if (!readingsWatch_ || readingsWatch_->jobId != job.id || readingsWatch_->appId != app->id)
        readingsWatch_ = ReadingsWatch{job.id, app->id, job.params->since};
    bringInRows(
        [appId = app->id, hidden = selection_.showHidden(), since = readingsWatch_->since,
         params = *job.params](Wrenlow& core) {
            auto readings = core.reports().boardReadingsSince(appId, "ios", hidden, since, params.keywordIds,
                                                              params.storefronts);
            return RowsRead{std::move(readings.rows), std::move(readings.newest)};
        },
        job.id, {});
}

void ShownAppModel::takeStoredReading(const stillbrook::StoredReading& stored) {
    const auto app = selection_.currentApp();
    if (!app || stored.appId != app->id || stored.store != "ios" || selection_.store() != "ios" ||
        !data_->board)
        return;
    postedJobs_.insert(stored.jobId);
    // The job's later refreshes (its end's) read from its newest reading on:
    // the ones before it were told here.
    if (!readingsWatch_ || readingsWatch_->jobId != stored.jobId || readingsWatch_->appId != app->id)
        readingsWatch_ = ReadingsWatch{stored.jobId, app->id, stored.storedFrom};
    else if (stored.storedFrom > readingsWatch_->since)
        readingsWatch_->since = stored.storedFrom;
    postedKeywords_.insert(stored.keywordId);
    bringInPosted();
}

// Waits for a refresh or a whole load of the shown app on its way (either
// asks again once back): the one shows what was stored before it began.
void ShownAppModel::bringInPosted() {
    if (postedKeywords_.empty() || refreshingReadings_) return;
    const auto app = selection_.currentApp();
    if (!app || !data_->board || selection_.store() != "ios") {
        postedKeywords_.clear();
        return;
    }
    const std::string key = cacheKey(app->id);
    for (const auto& [flying, flight] : inFlight_)
        if (flight.key == key) return;
    std::vector<std::int64_t> ids(postedKeywords_.begin(), postedKeywords_.end());
    postedKeywords_.clear();
    bringInRows(
        [appId = app->id, hidden = selection_.showHidden(), ids](Wrenlow& core) {
            return RowsRead{core.reports().boardRowsOf(appId, "ios", hidden, ids), std::nullopt};
        },
        std::nullopt, ids);
}

void ShownAppModel::bringInRows(std::function<RowsRead(Wrenlow&)> read, std::optional<std::int64_t> sinceJob,
                                std::vector<std::int64_t> posted) {
    const auto app = selection_.currentApp();
    const std::string key = cacheKey(app->id);
    refreshingReadings_ = true;
    struct Refreshed {
        // The rows that differ from the shown board's, by their place in it,
        // and the overview the board has with them; none when nothing
        // changed since.
        std::vector<std::pair<std::size_t, stillbrook::BoardRow>> rows;
        std::optional<stillbrook::Board::Overview> overview;
        std::optional<std::string> newest;
        // A reading of a row the shown board lacks, or a read that failed:
        // the whole app is read again.
        bool reload = false;
    };
    // The rest of the data stays as its load left it, and so do the board's
    // other rows: only the rows that differ are read and compared, and they
    // are put in place on the GUI thread. A copy of a 500 x 52 board on
    // every reading cost more than the reading itself.
    const SharedData shown = data_;
    const SharedData shownBoard = boardData_;
    const int generation = loadGeneration_;
    const std::int64_t appId = app->id;
    work_.inBackground(
        [read = std::move(read), shownBoard](Wrenlow& core) {
            Refreshed out;
            try {
                auto readings = read(core);
                out.newest = std::move(readings.newest);
                if (readings.rows.empty() || !shownBoard->board) return out;
                // The shown board is only read here: the GUI thread changes
                // its rows only once this refresh is back (refreshes run one
                // at a time).
                const stillbrook::Board& before = *shownBoard->board;
                std::map<std::int64_t, std::size_t> rows;
                for (std::size_t i = 0; i < before.rows.size(); ++i)
                    rows.emplace(before.rows[i].keyword.id, i);
                for (auto& row : readings.rows) {
                    auto it = rows.find(row.keyword.id);
                    if (it == rows.end()) {
                        out.reload = true;
                        return out;
                    }
                    if (!(before.rows[it->second] == row)) out.rows.emplace_back(it->second, std::move(row));
                }
                if (out.rows.empty()) return out;
                std::map<std::size_t, const stillbrook::BoardRow*> replaced;
                for (const auto& [index, row] : out.rows) replaced[index] = &row;
                out.overview = before.overviewReplacing(replaced);
            } catch (...) {
                stillbrook::Log::warn("load: the new readings not read: " +
                                      stillbrook::PlainError::describe(std::current_exception()));
                out.reload = true;
            }
            return out;
        },
        [this, key, appId, shown, shownBoard, generation, sinceJob,
         posted = std::move(posted)](Refreshed& out) {
            refreshingReadings_ = false;
            const auto now = selection_.currentApp();
            const bool sameApp = now && now->id == appId && cacheKey(appId) == key;
            const bool current =
                sameApp && data_ == shown && boardData_ == shownBoard && generation == loadGeneration_;
            if (out.reload) {
                reloadAfterReadings_ = false;
                selection_.reloadCurrent();
            } else if (current) {
                if (!out.rows.empty() && boardData_->board) {
                    // The shown board takes the rows in place: every holder of
                    // it is on this thread, and the rows keep their places, so
                    // what points into it still points at its row. The cached
                    // copy (the same data) keeps its load's stamp, so the next
                    // reload still reads it all, and shows these cells
                    // meanwhile.
                    auto& data = const_cast<AppData&>(*boardData_);
                    std::vector<std::int64_t> changed;
                    for (auto& [index, row] : out.rows) {
                        changed.push_back(row.keyword.id);
                        data.board->rows[index] = std::move(row);
                    }
                    data.boardOverview = std::move(out.overview);
                    if (auto cached = dataCache_.find(key);
                        cached != dataCache_.end() && cached->second.data == shown)
                        cached->second.board = boardData_;
                    changedRows_ = std::move(changed);
                    emit boardChanged();
                    emit dataChanged();
                    detectLanded(&*changedRows_);
                }
                if (sinceJob && out.newest && readingsWatch_ && readingsWatch_->jobId == *sinceJob &&
                    *out.newest > readingsWatch_->since)
                    readingsWatch_->since = *out.newest;
            } else if (sameApp) {
                // The board changed under the refresh (a whole load came
                // back, perhaps read before these readings were stored):
                // they are read again against it.
                postedKeywords_.insert(posted.begin(), posted.end());
            }
            if (auto again = std::exchange(refreshReadingsAgain_, std::nullopt))
                refreshReadings(*again);
            else if (std::exchange(reloadAfterReadings_, false))
                selection_.reloadCurrent();
            bringInPosted();
        });
}

bool ShownAppModel::cached(std::int64_t appId) const {
    return dataCache_.contains(keyOf(appId, "ios", selection_.showHidden(), stillbrook::Clock::today()));
}

void ShownAppModel::prewarm() {
    if (snapshotMode_ || prewarmed_) return;
    prewarmed_ = true;
    auto current = selection_.currentApp();
    std::vector<std::int64_t> ids;
    for (const auto& app : selection_.apps()) {
        if (app.kind == stillbrook::AppKind::brainstorm || (current && current->id == app.id)) continue;
        ids.push_back(app.id);
    }
    // After the window has drawn; one app at a time, behind every other work.
    QTimer::singleShot(1500, this,
                       [this, ids = std::move(ids), hidden = selection_.showHidden(),
                        day = stillbrook::Clock::today()] { prewarmNext(ids, 0, hidden, day); });
}

void ShownAppModel::prewarmNext(std::vector<std::int64_t> ids, std::size_t index, bool showHidden,
                                std::string day) {
    if (index >= ids.size()) return;
    const std::int64_t appId = ids[index];
    work_.readQuietly(
        [appId, showHidden](Wrenlow& core) {
            const std::int64_t stamp = core.data().changeStamp();
            return CacheEntry{stamp, std::make_shared<AppData>(measuredLoad(core, appId, "ios", showHidden))};
        },
        [this, ids = std::move(ids), index, showHidden, day](CacheEntry& entry) mutable {
            // Never over what showing an app has stored meanwhile.
            dataCache_.try_emplace(keyOf(ids[index], "ios", showHidden, day), std::move(entry));
            prewarmNext(std::move(ids), index + 1, showHidden, std::move(day));
        },
        -1);
}

void ShownAppModel::detectLanded(const std::vector<std::int64_t>* only) {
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
void ShownAppModel::publishLanded(LandedState::Cells cells) {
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

// Each app's changes are judged again once per run; the shown data reloads
// afterwards whether judging worked or not.
void ShownAppModel::judge(std::int64_t id) {
    if (!judged_.insert(id).second) return;
    work_.readQuietly(
        [id](Wrenlow& core) {
            try {
                core.audits().judgeChanges(id);
            } catch (...) {
                // The changes stay as last judged; the next run judges again.
                stillbrook::Log::warn("judge: the changes of app " + std::to_string(id) + " not judged: " +
                                      stillbrook::PlainError::describe(std::current_exception()));
            }
            return true;
        },
        [this](bool) { selection_.reloadCurrent(); });
}

void ShownAppModel::ownWriteBack(bool ok, bool told, std::int64_t before, std::int64_t expected,
                                 std::int64_t after) {
    // Our own writes move the stamp by one each. A larger move means
    // another writer came between, and the cached data may be stale:
    // keep it stale so the next show reloads. A copy whose stamp was
    // carried ahead to the end of the move, which never came, names
    // the data before it again: a later write of anyone's could reach
    // that same number.
    for (auto& [key_, entry] : dataCache_) {
        if (ok && entry.stamp == before) entry.stamp = after;
        if (told && !ok && entry.stamp == expected) entry.stamp = before;
    }
}

void ShownAppModel::OwnMoves::add(std::int64_t before, std::int64_t after) {
    std::lock_guard guard(lock);
    moves[before] = after;
    while (moves.size() > 16) moves.erase(moves.begin());
}

void ShownAppModel::OwnMoves::drop(std::int64_t before, std::int64_t after) {
    std::lock_guard guard(lock);
    if (auto found = moves.find(before); found != moves.end() && found->second == after) moves.erase(found);
}

bool ShownAppModel::OwnMoves::sameData(std::int64_t a, std::int64_t b) {
    // A move is told before its write lands: a stamp read meanwhile is one of
    // the chain's earlier points, while a cached copy may already name its
    // end. Both name the same data when they lead to the same end.
    return follow(a) == follow(b);
}

std::int64_t ShownAppModel::OwnMoves::follow(std::int64_t stamp) {
    std::lock_guard guard(lock);
    // Bounded by the moves kept: each leads to a stamp read later.
    for (std::size_t step = 0; step <= moves.size(); ++step) {
        auto moved = moves.find(stamp);
        if (moved == moves.end()) break;
        stamp = moved->second;
    }
    return stamp;
}

}  // namespace quillmere
