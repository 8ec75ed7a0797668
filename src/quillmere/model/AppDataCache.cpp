// The cache of app loads: the key of each entry, the look-ahead of the other
// apps, and the stamps the window's own writes move.
#include "quillmere/model/AppDataCache.h"

#include <QTimer>
#include <utility>

#include "quillmere/model/Background.h"
#include "quillmere/model/Handover.h"
#include "quillmere/model/SelectionState.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/data/DataWork.h"
#include "stillbrook/model/Clock.h"

namespace quillmere {

using stillbrook::Wrenlow;

namespace {

std::string keyOf(std::int64_t appId, const std::string& store, bool showHidden, const std::string& day) {
    return std::to_string(appId) + "|" + store + "|" + (showHidden ? "true" : "false") + "|" + day;
}

}  // namespace

AppDataCache::AppDataCache(Handover& work, SelectionState& selection, Load load)
    : work_(work), selection_(selection), load_(std::move(load)), snapshotMode_(work.snapshotMode()) {}

void AppDataCache::clearDataCache() {
    dataCache_.clear();
}

std::string AppDataCache::key(std::int64_t appId) const {
    return keyOf(appId, selection_.store(), selection_.showHidden(), stillbrook::Clock::today());
}

bool AppDataCache::cached(std::int64_t appId) const {
    return dataCache_.contains(keyOf(appId, "ios", selection_.showHidden(), stillbrook::Clock::today()));
}

void AppDataCache::prewarm() {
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

void AppDataCache::prewarmNext(std::vector<std::int64_t> ids, std::size_t index, bool showHidden,
                               std::string day) {
    if (index >= ids.size()) return;
    const std::int64_t appId = ids[index];
    work_.readQuietly(
        [appId, showHidden, load = load_](Wrenlow& core) {
            const std::int64_t stamp = core.data().changeStamp();
            auto data = std::make_shared<ShownAppData>(load(core, appId, "ios", showHidden));
            return CacheEntry{stamp, data, 0, data};
        },
        [this, ids = std::move(ids), index, showHidden, day](CacheEntry& entry) mutable {
            // Never over what showing an app has stored meanwhile.
            dataCache_.try_emplace(keyOf(ids[index], "ios", showHidden, day), std::move(entry));
            prewarmNext(std::move(ids), index + 1, showHidden, std::move(day));
        },
        -1);
}

void AppDataCache::ownWriteBack(bool ok, bool told, std::int64_t before, std::int64_t expected,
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

void AppDataCache::OwnMoves::add(std::int64_t before, std::int64_t after) {
    std::lock_guard guard(lock);
    moves[before] = after;
    while (moves.size() > 16) moves.erase(moves.begin());
}

void AppDataCache::OwnMoves::drop(std::int64_t before, std::int64_t after) {
    std::lock_guard guard(lock);
    if (auto found = moves.find(before); found != moves.end() && found->second == after) moves.erase(found);
}

bool AppDataCache::OwnMoves::sameData(std::int64_t a, std::int64_t b) {
    // A move is told before its write lands: a stamp read meanwhile is one of
    // the chain's earlier points, while a cached copy may already name its
    // end. Both name the same data when they lead to the same end.
    return follow(a) == follow(b);
}

std::int64_t AppDataCache::OwnMoves::follow(std::int64_t stamp) {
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
