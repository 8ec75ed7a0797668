#pragma once
// A running check's readings, brought into the shown board without a whole
// load. While a check of the shown app runs, a poll that finds only its
// progress moved brings the cells it read since the last look (and the
// board's head) up to date; the readings this process's own check runs store
// are told by the facade's sink at once and put in place the same way,
// without waiting for the poll. Only the rows of those keywords are read (on
// a worker) and compared; a row the shown board lacks, or a read that
// failed, reads the whole app again.
//
// Built from the work hand-over, the selection, the cache of app loads
// (whose keys name the shown data) and what it sees of the shown app's model
// (Shown: its data, its loads, and the way rows go into its board); that
// model owns it and hands it out (ShownAppModel::readings()). Lives on the
// GUI thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "quillmere/model/ShownAppData.h"
#include "stillbrook/board/Board.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/Job.h"

namespace stillbrook {
class Wrenlow;
struct StoredReading;
}  // namespace stillbrook

namespace quillmere {

class AppDataCache;
class Handover;
class SelectionState;

class CheckReadings {
public:
    // Rows of the shown board to replace, by their index.
    using Rows = std::vector<std::pair<std::size_t, stillbrook::BoardRow>>;
    // What the readings see of the shown app's model: the data shown, the
    // data whose board the screens were told of, the generation of its
    // newest load, whether a whole load of a cache key is on its way, and
    // the way rows go into the shown board in place (with the overview the
    // board has with them; `shown` is the data they were read against).
    struct Shown {
        const SharedAppData& data;
        const SharedAppData& boardData;
        const int& loadGeneration;
        std::function<bool(const std::string& key)> loading;
        std::function<void(Rows rows, stillbrook::Board::OverviewTally tally, const SharedAppData& shown)>
            putRowsInPlace;
        // A followed run's end: the shown data anew but its board (unset),
        // and the board's head (everything but its rows).
        std::function<void(std::shared_ptr<ShownAppData> next, stillbrook::Board head)> takeRunEnd;
    };

    CheckReadings(Handover& work, SelectionState& selection, AppDataCache& cache, Shown shown);
    ~CheckReadings();
    CheckReadings(const CheckReadings&) = delete;
    CheckReadings& operator=(const CheckReadings&) = delete;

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
    // A whole load of the shown app is back: a refresh it held back runs
    // now, unless the app is read again anyway (`reloading`), and the told
    // readings go in.
    void loadBack(bool reloading);

private:
    using SharedData = SharedAppData;
    std::string cacheKey(std::int64_t appId) const;
    void putRowsInPlace(Rows rows, stillbrook::Board::OverviewTally tally, const SharedData& shown);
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
    // The told readings into their rows of the shown board, from what it
    // holds; a reading its row cannot tell is read again (postedKeywords_).
    void placePosted();
    std::uint64_t readingSink_ = 0;
    std::set<std::int64_t> postedJobs_;
    std::set<std::int64_t> postedKeywords_;
    std::vector<stillbrook::CheckRecord> postedReadings_;
    // A check of the shown app ended: the readings it stored last are
    // brought in first (a large board's whole load takes most of a second),
    // then the whole app is read again for what its end changed.
    bool reloadAfterReadings_ = false;
    std::optional<stillbrook::Job> endedJob_;
    // The run's end reads only what the run changed: the history gets the
    // readings it stored, the rivals ahead are read again only when a row
    // brought in moved them (or a reading it stored is in no row brought
    // in), and the board keeps its rows. Anything else read then is read
    // whole (it is small), and a board whose keywords or markets moved
    // reads the whole app again.
    void finishRun(const stillbrook::Job& job);
    // The keywords whose rows were brought in whole, and whether a cell's
    // rivals ahead moved with them (kept until a run's end reads the rivals).
    std::set<std::int64_t> seenKeywords_;
    std::int64_t seenJob_ = 0;
    bool aheadMoved_ = false;
    void seeJob(std::int64_t jobId);
    // The keywords whose rows were put in place since the shown data was
    // read (its opportunities are of the board before them).
    void placedRows(const Rows& rows);
    std::set<std::int64_t> placedSince(const SharedData& data) const {
        return placedFor_.owner_before(data) || data.owner_before(placedFor_) ? std::set<std::int64_t>{}
                                                                              : placedKeywords_;
    }
    std::weak_ptr<const ShownAppData> placedFor_;
    std::set<std::int64_t> placedKeywords_;

    Handover& work_;
    SelectionState& selection_;
    AppDataCache& cache_;
    const SharedData& data_;
    const SharedData& boardData_;
    const int& loadGeneration_;
    const std::function<bool(const std::string&)> loading_;
    const std::function<void(Rows, stillbrook::Board::OverviewTally, const SharedData&)> putRows_;
    const std::function<void(std::shared_ptr<ShownAppData>, stillbrook::Board)> takeRunEnd_;
    // Whether the sink's postings still find this model.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quillmere
