#pragma once
// A running check's readings, brought into the shown board without a whole
// load. Every source of readings comes to one patch of the shown board
// (stillbrook::BoardPatch: the rows that differ, the overview's counts, the
// head), made by the core against the board as shown, which the shown app's
// model applies (ShownAppModel::applyPatch):
// - the readings this process's own check runs store, told by the facade's
//   sink at once and placed into their rows from what the board holds
//   (ReportWork::boardPatchWith), without waiting for the poll;
// - a poll that finds only a running check's progress moved: the cells it
//   stored since the last look (ReportWork::boardPatchSince, on a worker);
// - a followed run's end: the board's head (ReportWork::boardHeadPatch, on a
//   worker) with the data besides the board that the run changed.
// The whole app is read again instead where no patch can be made: a reading
// of a keyword the board has no row of, a read that failed, a board whose
// keywords or markets moved by the run's end, a patch the model refuses
// (another app or store shown), or another app, store or board shown when
// a patch is back. One patch is made at a time; a whole load on its way
// holds them back until it is in (the load shows what was stored before
// it began, the patch what came since).
//
// Built from the work hand-over, the selection, the cache of app loads
// (whose keys name the shown data) and what it sees of the shown app's model
// (Shown); that model owns it and hands it out (ShownAppModel::readings()).
// Lives on the GUI thread.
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
#include "stillbrook/facade/reports/ReportRecords.h"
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
    // What the readings see of the shown app's model: the data shown, the
    // data whose board the screens were told of, the generation of its
    // newest load, whether a whole load of a cache key is on its way, and
    // the way a patch goes into the shown board (ShownAppModel::applyPatch;
    // `besides`, the data besides the board read at a run's end).
    struct Shown {
        const SharedAppData& data;
        std::function<SharedAppData()> boardData;
        const int& loadGeneration;
        std::function<bool(const std::string& key)> loading;
        std::function<bool(stillbrook::BoardPatch patch, SharedAppData besides)> applyPatch;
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
    // A patch made against the shown board, into it.
    void place(stillbrook::BoardPatch patch, SharedData besides = nullptr);
    void refreshReadings(const stillbrook::Job& job);
    struct ReadingsWatch {
        std::int64_t jobId = 0;
        std::int64_t appId = 0;
        std::string since;
    };
    std::optional<ReadingsWatch> readingsWatch_;
    bool refreshingReadings_ = false;
    std::optional<stillbrook::Job> refreshReadingsAgain_;
    // One refresh: `read` (on a worker) makes the patch of the shown board
    // (ReportWork's boardPatch... functions), `sinceJob` names the job whose
    // watch moves on to its newest storing moment; `posted`, the keywords
    // told by the sink, which are asked again when the board changed under
    // the refresh.
    void bringInRows(
        std::function<stillbrook::BoardPatch(stillbrook::Wrenlow&, const ShownAppData& shown)> read,
        std::optional<std::int64_t> sinceJob, std::vector<std::int64_t> posted);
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
    void placedRows(const stillbrook::BoardPatch& patch);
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
    const std::function<SharedData()> boardData_;
    const int& loadGeneration_;
    const std::function<bool(const std::string&)> loading_;
    const std::function<bool(stillbrook::BoardPatch, SharedData)> applyPatch_;
    // Whether the sink's postings still find this model.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quillmere
