#pragma once
// The shown app's data, which every screen reads: its board, rivals, audit,
// chat, changes, history, funnel and digest, with one signal per field, the
// selected cell and the cells a reading just landed in. It loads the data
// for the selection, store and hidden switch (SelectionState.h):
// a cache per app, store, hidden-keyword setting and day, stamped with the
// database's change stamp, the look-ahead of other apps, and the readings a
// running check brings into the shown board without a whole load.
//
// Built from the work hand-over, the selection and the map's model (whose
// market it clears when the data lacks it); lives on the GUI thread.
#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quillmere/model/HistoryIndex.h"
#include "quillmere/model/Navigation.h"
#include "quillmere/model/StatusState.h"
#include "stillbrook/alerts/RankChange.h"
#include "stillbrook/audit/Audit.h"
#include "stillbrook/board/Board.h"
#include "stillbrook/facade/WrenlowAudit.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/facade/publishing/PublishWork.h"
#include "stillbrook/model/ChangeEntry.h"
#include "stillbrook/model/ChatMessage.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/Job.h"

namespace stillbrook {
class Wrenlow;
struct StoredReading;
}  // namespace stillbrook

namespace quillmere {

class Handover;
class MapModel;
class SelectionState;

class ShownAppModel : public QObject {
    Q_OBJECT
public:
    // One app's screen data in one store; every read that failed leaves its
    // field empty.
    struct AppData {
        std::optional<stillbrook::Board> board;
        // The board's summary and own-list markets, walked once with the load.
        std::optional<stillbrook::Board::Overview> boardOverview;
        std::vector<stillbrook::LosingTo> losing;
        stillbrook::Audit audit;
        // The audit with the phrases its measures lack taken from the latest
        // checks of the app's first market, as the listing writer reads them:
        // what the option cards weigh before anything was measured.
        stillbrook::Audit reachAudit;
        std::vector<stillbrook::ChatMessage> chat;
        std::vector<stillbrook::Opportunity> opportunities;
        std::vector<stillbrook::ChangeEntry> changes;
        std::vector<stillbrook::CheckRecord> history;
        // Where each market's readings stand in `history`, per keyword, so a
        // screen of one market's few phrases reads those phrases' readings only.
        std::map<std::string, PhrasePositions> historyByMarket;
        // The store funnel of the last 28 days by source, most impressions first.
        std::vector<stillbrook::PublishWork::FunnelSummary> funnel;
        std::optional<stillbrook::ChangeDigest> digest;
        bool digestSeen = false;

        bool operator==(const AppData&) const = default;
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

    ShownAppModel(Handover& work, SelectionState& selection, MapModel& map);
    ~ShownAppModel() override;

    // ---- The data ----
    const std::optional<stillbrook::Board>& board() const { return boardData_->board; }
    const std::optional<stillbrook::Board::Overview>& boardOverview() const {
        return boardData_->boardOverview;
    }
    // The keywords whose rows alone the last boardChanged replaced (a check's
    // readings brought in); none when the board changed as a whole.
    const std::optional<std::vector<std::int64_t>>& changedRows() const { return changedRows_; }
    const std::vector<stillbrook::LosingTo>& losing() const { return data_->losing; }
    const std::vector<stillbrook::Opportunity>& opportunities() const { return data_->opportunities; }
    const std::optional<stillbrook::ChangeDigest>& lastDigest() const { return data_->digest; }
    bool digestSeen() const { return data_->digestSeen; }
    const stillbrook::Audit& audit() const { return data_->audit; }
    const stillbrook::Audit& reachAudit() const { return data_->reachAudit; }
    const std::vector<stillbrook::ChatMessage>& chat() const {
        return chatShown_ ? *chatShown_ : data_->chat;
    }
    const std::vector<stillbrook::ChangeEntry>& changes() const { return data_->changes; }
    const std::vector<stillbrook::CheckRecord>& history() const { return data_->history; }
    const std::map<std::string, PhrasePositions>& historyByMarket() const { return data_->historyByMarket; }
    const std::vector<stillbrook::PublishWork::FunnelSummary>& funnel() const { return data_->funnel; }
    // Shows the chat with a question on its way; the next data applied
    // replaces it.
    void showChat(std::vector<stillbrook::ChatMessage> chat);
    std::optional<CellRef> selectedCell() const { return selectedCell_; }
    void setSelectedCell(const std::optional<CellRef>& cell);
    LandedState& landedState() { return landed_; }
    const LandedState::Cells& landed() const { return landed_.cells(); }
    // How long a landed cell stays marked.
    static constexpr std::chrono::milliseconds landedHold{4000};

    // ---- Loading ----
    // Publishes the shown app's data: the cached copy at once, then a fresh
    // load when the database changed since. The shared model's reloadCurrent
    // is the way in (it first settles the store).
    void reload();
    static AppData load(stillbrook::Wrenlow& wrenlow, std::int64_t appId, const std::string& store,
                        bool showHidden);
    // Loads the other apps' App Store data into the cache ahead, once, at
    // low priority; never shows it.
    void prewarm();
    // Judges the app's changes again, once per run, then reloads.
    void judge(std::int64_t appId);
    // A new selection: its first data marks no cell as landed.
    void forgetSeenCells() { lastSeenChecks_.clear(); }
    // Marks the board cells whose reading changed since the last apply, and
    // drops marks older than the hold.
    // Only the rows of those keywords are looked at when `rows` is given
    // (the others are as they were).
    void detectLanded(const std::vector<std::int64_t>* rows = nullptr);
    // How many loads ran (tests read it to see that nothing was reloaded).
    int loadCount() const { return loadCount_; }
    // Whether the app's App Store data of today is cached with the shown
    // hidden-keyword setting (tests read it to see the look-ahead).
    bool cached(std::int64_t appId) const;
    // Forgets every cached app load: the next load reads the database.
    void clearDataCache();
    // Whether a stale load of the shown app runs off the GUI thread; the
    // snapshot mode reads on the GUI thread, the bench mode times both.
    bool asyncLoads;
    // The window's own interface writes, which leave cached data current.
    const std::shared_ptr<OwnMoves>& ownMoves() const { return ownMoves_; }
    // One such write is back: the cached copies read just before it are as
    // current after it, unless another writer came between (`ok` false).
    void ownWriteBack(bool ok, bool told, std::int64_t before, std::int64_t expected, std::int64_t after);

    // ---- A running check's readings ----
    // While a check of the shown app runs, a poll that finds only its
    // progress moved brings the cells it read since the last look (and the
    // board's head) up to date, without a whole reload; `thenReload` (the
    // check ended) reads the whole app again once they show.
    void followCheck(const stillbrook::Job& job, bool thenReload = false);
    // Whether the readings of that job of that app are being brought in.
    bool followsCheck(std::int64_t jobId, std::int64_t appId) const;
    // Whether this process's sink tells each reading the job stores (its
    // progress then needs no refresh of the poll's own); an ended job is
    // forgotten.
    bool postsReadingsOf(std::int64_t jobId) const { return postedJobs_.contains(jobId); }
    void forgetPosted(std::int64_t jobId) { postedJobs_.erase(jobId); }
    // The readings this process's check runs store are told by the facade's
    // sink at once, on the run's worker, and taken in here on the GUI thread:
    // the rows of their keywords are read on a worker and put in place, as a
    // poll's refresh puts them, without waiting for the poll.
    void listenForStoredReadings();

signals:
    // One signal per field of the shown app's data; dataChanged follows any of them.
    void boardChanged();
    void losingChanged();
    void auditChanged();
    void chatChanged();
    void opportunitiesChanged();
    void changesChanged();
    void historyChanged();
    void funnelChanged();
    void digestChanged();
    void dataChanged();
    void selectedCellChanged();

private:
    // One app's data is held once, however many places show or keep it: the
    // cache and the shown data share it (a large board's data is most of
    // the window's memory). Read only, but each is made as a plain AppData:
    // a check's readings go into the shown board in place, on the GUI thread.
    using SharedData = std::shared_ptr<const AppData>;
    struct CacheEntry {
        std::int64_t stamp = 0;
        SharedData data;
        int generation = 0;  // of the load that stored it; 0 for the look-ahead
        // The board shown for the data when a check's readings were brought
        // into it since its load (only its board and overview are set).
        SharedData board{};
    };
    struct InFlight {
        std::string key;
    };
    // Shows the data; `board`, when given, holds the board shown with it.
    void apply(SharedData data, SharedData board = nullptr);
    std::string cacheKey(std::int64_t appId) const;
    void publishLanded(LandedState::Cells cells);
    void prewarmNext(std::vector<std::int64_t> ids, std::size_t index, bool showHidden, std::string day);
    void refreshReadings(const stillbrook::Job& job);
    struct ReadingsWatch {
        std::int64_t jobId = 0;
        std::int64_t appId = 0;
        std::string since;
    };
    std::optional<ReadingsWatch> readingsWatch_;
    bool refreshingReadings_ = false;
    std::optional<stillbrook::Job> refreshReadingsAgain_;
    // One refresh: `read` (on a worker) gives the rows to bring in and the
    // newest storing moment among them; `sinceJob` names the job whose watch
    // moves on to that moment; `posted`, the keywords told by the sink, which
    // are asked again when the board changed under the refresh.
    struct RowsRead {
        std::vector<stillbrook::BoardRow> rows;
        std::optional<std::string> newest;
    };
    void bringInRows(std::function<RowsRead(stillbrook::Wrenlow&)> read, std::optional<std::int64_t> sinceJob,
                     std::vector<std::int64_t> posted);
    void takeStoredReading(const stillbrook::StoredReading& stored);
    void bringInPosted();
    std::uint64_t readingSink_ = 0;
    std::set<std::int64_t> postedJobs_;
    std::set<std::int64_t> postedKeywords_;
    // A check of the shown app ended: the readings it stored last are
    // brought in first (a large board's whole load takes most of a second),
    // then the whole app is read again for what its end changed.
    bool reloadAfterReadings_ = false;

    Handover& work_;
    SelectionState& selection_;
    MapModel& map_;
    const bool snapshotMode_;
    std::shared_ptr<OwnMoves> ownMoves_ = std::make_shared<OwnMoves>();
    SharedData data_ = std::make_shared<AppData>();
    // The data whose board the screens were last told of (boardChanged).
    // The board grid keeps pointers to its rows; a load whose board equals
    // the shown one tells no one, so the shown board must stay alive, and
    // stays the one board() gives, until a board that differs is applied.
    SharedData boardData_ = data_;
    std::optional<std::vector<std::int64_t>> changedRows_;
    // The chat as shown while a question is on its way (the loaded chat and
    // the question); the next data applied replaces it.
    std::optional<std::vector<stillbrook::ChatMessage>> chatShown_;
    std::optional<CellRef> selectedCell_;
    LandedState landed_;
    QTimer landedTimer_;
    std::map<CellRef, std::string> lastSeenChecks_;
    std::set<std::int64_t> judged_;
    bool prewarmed_ = false;
    // Loads on their way, by generation.
    std::map<int, InFlight> inFlight_;
    // A reload was asked while the same data was loading: it runs when a
    // load reports back.
    bool reloadWhenBack_ = false;
    std::map<std::string, CacheEntry> dataCache_;
    int loadGeneration_ = 0;
    int loadCount_ = 0;
    // Whether the sink's postings still find this model.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quillmere
