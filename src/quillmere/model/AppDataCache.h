#pragma once
// The shown app's model's cache of app loads: one entry per app, store,
// hidden-keyword setting and day, stamped with the database's change stamp;
// the look-ahead that loads the other apps' App Store data into it once, at
// low priority; and the window's own interface writes, which leave a cached
// copy current.
//
// Built from the work hand-over, the selection (whose store and switch name
// the entries) and the way an app is loaded; the shown app's model owns it
// and hands it out (ShownAppModel::cache()). Lives on the GUI thread; only
// OwnMoves is shared with the workers.
#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "quillmere/model/ShownAppData.h"

namespace stillbrook {
class Wrenlow;
}

namespace quillmere {

class Handover;
class SelectionState;

class AppDataCache : public QObject {
public:
    struct CacheEntry {
        std::int64_t stamp = 0;
        SharedAppData data;
        int generation = 0;  // of the load that stored it; 0 for the look-ahead
        // The holder of the board shown with the data: the data itself as
        // loaded, or the board a check's readings were brought into since.
        HeldAppData board{};
    };
    // The change stamp before and after each of the window's own interface
    // writes (the last few), shared with the workers: data read before such
    // a write is as current after it.
    struct OwnMoves {
        void add(std::int64_t before, std::int64_t after);
        void drop(std::int64_t before, std::int64_t after);
        // The stamp that data read at `stamp` is current at, as far as our
        // own writes go.
        std::int64_t follow(std::int64_t stamp);
        // Whether the two stamps are one, or lie on one chain of our own
        // writes (the data read at either is the data read at the other).
        bool sameData(std::int64_t a, std::int64_t b);
        std::mutex lock;
        std::map<std::int64_t, std::int64_t> moves;
    };
    // Reads one app's data in one store, on a worker.
    using Load = std::function<ShownAppData(stillbrook::Wrenlow&, std::int64_t appId,
                                            const std::string& store, bool showHidden)>;

    AppDataCache(Handover& work, SelectionState& selection, Load load);

    // The entries, by key().
    std::map<std::string, CacheEntry>& entries() { return dataCache_; }
    // The key of the app's data in the shown store and hidden switch, today.
    std::string key(std::int64_t appId) const;
    // Whether the app's App Store data of today is cached with the shown
    // hidden-keyword setting (tests read it to see the look-ahead).
    bool cached(std::int64_t appId) const;
    // Forgets every cached app load: the next load reads the database.
    void clearDataCache();
    // Loads the other apps' App Store data into the cache ahead, once, at
    // low priority; never shows it.
    void prewarm();
    // The window's own interface writes, which leave cached data current.
    const std::shared_ptr<OwnMoves>& ownMoves() const { return ownMoves_; }
    // One such write is back: the cached copies read just before it are as
    // current after it, unless another writer came between (`ok` false).
    void ownWriteBack(bool ok, bool told, std::int64_t before, std::int64_t expected, std::int64_t after);

private:
    void prewarmNext(std::vector<std::int64_t> ids, std::size_t index, bool showHidden, std::string day);
    Handover& work_;
    SelectionState& selection_;
    const Load load_;
    const bool snapshotMode_;
    std::shared_ptr<OwnMoves> ownMoves_ = std::make_shared<OwnMoves>();
    std::map<std::string, CacheEntry> dataCache_;
    bool prewarmed_ = false;
};

}  // namespace quillmere
