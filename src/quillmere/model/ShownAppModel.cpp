// Loading the shown app's data through its cache (AppDataCache.h), whose
// copies are stamped with the database's change stamp. A cached copy is shown
// at once; a stale one is reloaded in the background, one load of the same
// data at a time, and a load that lost the race to a newer one is cached but
// not shown.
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
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/facade/data/DataWork.h"
#include "stillbrook/facade/publishing/PublishWork.h"
#include "stillbrook/facade/reports/ReportWork.h"
#include "stillbrook/facade/setup/SettingsWork.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TextTools.h"

namespace quillmere {

using stillbrook::Wrenlow;

namespace {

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
        [&] { return loadShownApp(core, appId, store, showHidden); });
}

}  // namespace

ShownAppModel::ShownAppModel(Handover& work, SelectionState& selection, MapModel& map)
    : asyncLoads(!work.snapshotMode()),
      work_(work),
      selection_(selection),
      map_(map),
      cache_(work, selection, measuredLoad),
      readings_(work, selection, cache_,
                CheckReadings::Shown{data_, [this] { return SharedData(boardData_); }, loadGeneration_,
                                     [this](const std::string& key) {
                                         for (const auto& [flying, flight] : inFlight_)
                                             if (flight.key == key) return true;
                                         return false;
                                     },
                                     [this](stillbrook::BoardPatch patch, SharedData besides) {
                                         return applyPatch(std::move(patch), std::move(besides));
                                     }}) {}

ShownAppModel::~ShownAppModel() = default;

void ShownAppModel::setSelectedCell(const std::optional<CellRef>& cell) {
    if (cell == selectedCell_) return;
    selectedCell_ = cell;
    Q_EMIT selectedCellChanged();
}

void ShownAppModel::showChat(std::vector<stillbrook::ChatMessage> chat) {
    chatShown_ = std::move(chat);
    Q_EMIT chatChanged();
    Q_EMIT dataChanged();
}

void loadBesideBoard(Wrenlow& wrenlow, std::int64_t appId, const std::string& store, ShownAppData& data) {
    attempt("the audit", [&] { data.audit = wrenlow.audits().audit(appId); });
    data.reachAudit = data.audit;
    attempt("the checked phrases", [&] {
        for (auto& measure : wrenlow.audits().measuredForAudit(appId, data.audit)) {
            std::string key = stillbrook::TextTools::norm(measure.phrase);
            if (!key.empty()) data.reachAudit.measures.emplace(std::move(key), std::move(measure));
        }
    });
    attempt("the chat", [&] { data.chat = wrenlow.audits().chat(appId); });
    attempt("the changes", [&] {
        for (auto& change : wrenlow.audits().changes(appId)) {
            if (change.store == store) data.changes.push_back(std::move(change));
        }
    });
    attempt("the funnel", [&] { data.funnel = wrenlow.publishing().funnelSummary(appId, 28, std::nullopt); });
    attempt("the last changes", [&] { data.digest = wrenlow.setup().lastChanges(appId, store); });
    if (data.digest)
        attempt("the changes seen mark",
                [&] { data.digestSeen = wrenlow.setup().changesSeen(appId, store, data.digest->checkedAt); });
}

ShownAppData loadShownApp(Wrenlow& wrenlow, std::int64_t appId, const std::string& store, bool showHidden) {
    // A broken part of the database empties one screen, not the window.
    ShownAppData data;
    // The board is always assembled from the App Store view; the Google Play
    // view refills it from the Play checks.
    attempt("the board", [&] { data.board = wrenlow.reports().board(appId, "ios", showHidden); });
    if (store == "play" && data.board) {
        std::map<std::int64_t, std::map<std::string, stillbrook::CheckRecord>> play;
        attempt("the Google Play checks", [&] { play = wrenlow.checks().latestChecks(appId, "play"); });
        data.board = data.board->playView(play);
    }
    if (data.board)
        attempt("the board overview", [&] {
            data.boardTally.emplace(*data.board);
            data.boardOverview = data.boardTally->overview();
        });
    attempt("the rivals ahead", [&] { data.losing = wrenlow.reports().losingTo(appId, store); });
    if (data.board)
        attempt("the opportunities",
                [&] { data.opportunities = wrenlow.reports().opportunities(*data.board); });
    attempt("the history", [&] { data.history = wrenlow.checks().historyForApp(appId, store, false); });
    data.historyByMarket = indexHistory(data.history);
    loadBesideBoard(wrenlow, appId, store, data);
    return data;
}

void ShownAppModel::apply(SharedData next, HeldAppData board) {
    // Every field changes at once, before the first signal: a screen rebuilt
    // on one signal reads the others as they now are.
    const SharedData before = next ? std::exchange(data_, std::move(next)) : data_;
    const AppData& old = *before;
    const AppData& data = *data_;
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
        // The board shown itself needs no walk to be found equal.
        if (board != boardData_ && !(boardData_->board == board->board)) {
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
    if (any) Q_EMIT dataChanged();
    if (auto app = selection_.currentApp(); app && map_.mapMarket()) {
        const std::string market = *map_.mapMarket();
        if (std::find(app->markets.begin(), app->markets.end(), market) == app->markets.end())
            map_.setMapMarket(std::nullopt);
    }
    if (!landing_.sawWhole(boardData_)) {
        landing_.detect(boardData_->board);
        landing_.sawWholeIn(boardData_);
    }
}

void ShownAppModel::reload() {
    auto app = selection_.currentApp();
    if (!app) {
        if (data_->board || boardData_->board) {
            auto without = std::make_shared<AppData>(*data_);
            without->board.reset();
            without->boardOverview.reset();
            without->boardTally.reset();
            data_ = without;
            boardData_ = std::move(without);
            changedRows_.reset();
            Q_EMIT boardChanged();
            Q_EMIT dataChanged();
        }
        return;
    }
    const std::string key = cache_.key(app->id);
    auto cached = cache_.entries().find(key);
    std::optional<std::int64_t> cachedStamp;
    if (cached != cache_.entries().end()) {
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
        HeldAppData data = std::make_shared<AppData>(measuredLoad(work_.wrenlow(), appId, store, hidden));
        cache_.entries()[key] = {stamp, data, generation, data};
        apply(data, data);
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
        HeldAppData data;  // none when the cached copy is still current
    };
    work_.inBackground(
        [appId, store, hidden, cachedStamp, moves = cache_.ownMoves()](Wrenlow& core) {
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
                auto& entry = cache_.entries()[key];
                if (entry.generation <= generation)
                    entry = {cache_.ownMoves()->follow(loaded.stamp), loaded.data, generation, loaded.data};
                auto now = selection_.currentApp();
                if (generation == loadGeneration_ && now && now->id == appId && cache_.key(appId) == key)
                    apply(loaded.data, loaded.data);
            }
            const bool again = std::exchange(reloadWhenBack_, false);
            if (again) selection_.reloadCurrent();
            readings_.loadBack(again);
        });
}

bool ShownAppModel::applyPatch(stillbrook::BoardPatch patch, SharedData besides) {
    // The shown board is always the App Store's; a patch goes only into the
    // board of its own app, at rows that are the board's.
    const auto app = selection_.currentApp();
    AppData& held = *boardData_;
    if (patch.whole || !app || patch.appId != app->id || patch.store != "ios" ||
        selection_.store() != "ios" || !held.board || (!patch.rows.empty() && !patch.tally))
        return false;
    stillbrook::Board& board = *held.board;
    for (const auto& [index, row] : patch.rows)
        if (index >= board.rows.size() || board.rows[index].keyword.id != row.keyword.id) return false;
    std::vector<std::int64_t> changed;
    for (auto& [index, row] : patch.rows) {
        changed.push_back(row.keyword.id);
        board.rows[index] = std::move(row);
    }
    if (patch.tally) {
        held.boardOverview = patch.tally->overview();
        held.boardTally = std::move(patch.tally);
    }
    // The head (the app's last check, listings) takes what was read, as the
    // rows do; the rows stay.
    bool headMoved = false;
    if (auto& head = patch.head) {
        headMoved = !(board.app == head->app) || board.markets != head->markets ||
                    !(board.listingRows == head->listingRows) || board.lastChecked != head->lastChecked ||
                    !(board.waste == head->waste) || board.revenueShare != head->revenueShare;
        if (headMoved) {
            board.app = std::move(head->app);
            board.markets = std::move(head->markets);
            board.listingRows = std::move(head->listingRows);
            board.lastChecked = std::move(head->lastChecked);
            board.waste = std::move(head->waste);
            board.revenueShare = std::move(head->revenueShare);
        }
    }
    // The cached copy of the shown data shows this board (and the data read
    // besides); it keeps its load's stamp, so the next reload still reads
    // it all.
    for (auto& [key, entry] : cache_.entries())
        if (entry.data == data_) {
            if (besides) entry.data = besides;
            entry.board = boardData_;
        }
    if (besides) apply(std::move(besides), boardData_);
    if (changed.empty() && !headMoved) return true;
    if (headMoved)
        changedRows_.reset();
    else
        changedRows_ = changed;
    Q_EMIT boardChanged();
    Q_EMIT dataChanged();
    if (!changed.empty()) landing_.detect(boardData_->board, &changed);
    return true;
}

}  // namespace quillmere
