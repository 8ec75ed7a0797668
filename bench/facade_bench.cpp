// The write path and the CPU cost of check runs.
//
// BareSQLite and SaveCheckBatched write the same readings into the same
// schema with the same settings, side by side: the goal is SaveCheckBatched
// at most 1.5x BareSQLite (SaveCheckBatchedVsBare reports the ratio of one
// run in which both take turns). CheckRunPerCell runs whole check runs over a mock
// transport with fake time; its per-item CPU time is the run's own cost per
// cell (goal: at most 1 ms).
#include <sqlite3.h>
#include <time.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "FacadeStorage.h"
#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Job.h"
#include "stillbrook/secrets/MemorySecretStore.h"
#include "stillbrook/store/DayCache.h"
#include "stillbrook/store/HTTP.h"
#include "stillbrook/store/Hosts.h"
#include "stillbrook/store/StoreClient.h"
#include "stillbrook/store/TimeSource.h"

using namespace stillbrook;

namespace {

// Rows per transaction. The benchmarks multiply their iterations by it, so the item rate they
// report is rows, not batches.
constexpr int batch = 500;

// The process id keeps two running processes apart, but within one process the same name always
// gives the same path, and the call empties it. Two folders in use at once therefore need
// different names.
std::filesystem::path freshFolder(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() /
               ("tessarine-bench-" + name + "-" + std::to_string(::getpid()));
    // The benchmark library may call a benchmark function several times while it settles on an
    // iteration count, so an earlier folder must not leak into the next call.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error.
std::string readFixture(const std::string& name) {
    std::ifstream in(std::string(TESSARINE_FIXTURES) + "/store/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Only the day depends on i, which gives each row its own (keyword, storefront, store, day) key: 0
// is 2026-01-01, 31 is 2026-02-01 and 499 is 2027-05-15.
CheckRecord reading(int i) {
    CheckRecord r;
    // Relies on the Store constructor, whose single keyword is the first row of a new database.
    r.keywordId = 1;
    r.storefront = "us";
    r.day = Clock::addDays("2026-01-01", i);
    r.term = "photo editor";
    r.rank = 3;
    r.resultsSeen = 180;
    r.demand = 42;
    r.demandSource = DemandSource::autocomplete;
    r.autocomplete = 55;
    r.ratingsProxy = 61;
    r.difficulty = 48;
    r.verdict = Verdict::push;
    r.reason = "Ranked #3; demand 42 against difficulty 48";
    for (int k = 0; k < 10; ++k)
        r.topApps.push_back(
            StoreApp{"10000000" + std::to_string(k), "Photo Editor " + std::to_string(k),
                     std::string("Filters, crop & retouch"), std::string("Lumen Labs"), 1234 * k, 4.6,
                     std::string("https://is1-ssl.example/image/thumb/x/100x100bb.jpg"),
                     std::string("Photo & Video"), std::string("com.lumen.photo"),
                     std::string("https://apps.apple.com/us/app/x/id1000000001"), std::nullopt});
    r.autocompleteEstimate = 40;
    r.autocompleteNote = "suggested at 5 characters";
    return r;
}

// The order of the members matters, since they are built in it: the folder must exist before the
// database opens in it, and repo is built on the open database.
struct Store {
    std::filesystem::path dir;
    std::unique_ptr<Database> db;
    RowStores repo;
    explicit Store(const std::string& name = "db")
        : dir(freshFolder(name)),
          db(std::make_unique<Database>((dir / "wrenlow.sqlite").string())),
          repo(*db) {
        std::int64_t app = repo.apps.insertApp("Lumen", std::string("1"), AppKind::mine, {"us"}, "");
        repo.keywords.addKeyword(app, "photo editor");
    }
    ~Store() {
        // Members are destroyed only after this body has run, so the database is closed by hand
        // before the folder that holds it is deleted.
        db.reset();
        std::filesystem::remove_all(dir);
    }
};

// Built once by the callers, ahead of their timed loops, so making the rows is not part of the
// figures.
std::vector<CheckRecord> readings() {
    std::vector<CheckRecord> rows;
    for (int i = 0; i < batch; ++i) rows.push_back(reading(i));
    return rows;
}

// One batch through the product's path.
void saveBatch(Store& store, const std::vector<CheckRecord>& rows) {
    // One transaction around all the rows means one commit per batch, matching the BEGIN and
    // COMMIT in BareWriter::write.
    store.db->transaction([&] {
        for (const auto& row : rows) store.repo.readings.saveCheck(row, "check");
    });
}

// The same rows, statement and settings straight through SQLite: one prepared
// statement, values bound, top apps already text.
class BareWriter {
public:
    // The open flags do not include create, so the file and its checks table must be there
    // already: construct a Store on the same folder first.
    explicit BareWriter(const std::filesystem::path& path) {
        sqlite3_open_v2(path.c_str(), &raw_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
        // The Store keeps its own connection to this file open, so a lock held there is waited
        // for, up to 5 seconds, before a statement fails as busy.
        sqlite3_busy_timeout(raw_, 5000);
        // WAL mode is stored in the database file, but foreign key checks are a setting of each
        // connection and have to be turned on here.
        sqlite3_exec(raw_, "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
        // The first batch inserts its 500 rows. Later iterations hit the same keys and take the
        // update branch, so the table stops growing and most of a long run measures updates.
        const char* sql =
            "INSERT INTO checks(keyword_id,storefront,store,day,checked_at,term,rank,results_seen,demand,"
            "demand_source,autocomplete,ratings_proxy,difficulty,verdict,reason,top_apps,source,autocomplete_"
            "est,"
            "autocomplete_note,note) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) ON "
            "CONFLICT(keyword_id,storefront,store,day) DO UPDATE SET checked_at=excluded.checked_at, "
            "term=excluded.term, rank=excluded.rank, results_seen=excluded.results_seen, "
            "demand=excluded.demand, "
            "demand_source=excluded.demand_source, autocomplete=excluded.autocomplete, "
            "ratings_proxy=excluded.ratings_proxy, difficulty=excluded.difficulty, verdict=excluded.verdict, "
            "reason=excluded.reason, top_apps=excluded.top_apps, source=excluded.source, "
            "autocomplete_est=excluded.autocomplete_est, autocomplete_note=excluded.autocomplete_note, "
            "note=excluded.note";
        sqlite3_prepare_v2(raw_, sql, -1, &stmt_, nullptr);
    }
    ~BareWriter() {
        sqlite3_finalize(stmt_);
        sqlite3_close_v2(raw_);
    }
    // The object owns both raw handles, and a copy would finalize and close them a second time.
    BareWriter(const BareWriter&) = delete;
    BareWriter& operator=(const BareWriter&) = delete;

    // tops[i] must be the text for rows[i], so both lists need the same length and order. The
    // optional fields are read without a check, so each row must have them set, as reading() does.
    void write(const std::vector<CheckRecord>& rows, const std::vector<std::string>& tops) {
        // Takes the write lock at once, so any wait for it happens here and not at the first
        // insert.
        sqlite3_exec(raw_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const CheckRecord& r = rows[i];
            sqlite3_bind_int64(stmt_, 1, r.keywordId);
            text(2, r.storefront);
            text(3, r.store);
            text(4, r.day);
            text(5, Clock::nowISO());
            text(6, r.term);
            sqlite3_bind_int64(stmt_, 7, *r.rank);
            sqlite3_bind_int64(stmt_, 8, r.resultsSeen);
            sqlite3_bind_int64(stmt_, 9, *r.demand);
            // This literal and "push" below stand in for the enum values that reading() sets. If
            // those change there, change them here too, or the two writers store different rows.
            text(10, "autocomplete");
            sqlite3_bind_int64(stmt_, 11, *r.autocomplete);
            sqlite3_bind_int64(stmt_, 12, *r.ratingsProxy);
            sqlite3_bind_int64(stmt_, 13, *r.difficulty);
            text(14, "push");
            text(15, *r.reason);
            text(16, tops[i]);
            text(17, "check");
            sqlite3_bind_int64(stmt_, 18, *r.autocompleteEstimate);
            text(19, *r.autocompleteNote);
            sqlite3_bind_null(stmt_, 20);
            sqlite3_step(stmt_);
            // A stepped statement must be reset before it can be bound again. Reset keeps the old
            // bindings, which does no harm because all twenty are bound anew for each row.
            sqlite3_reset(stmt_);
        }
        sqlite3_exec(raw_, "COMMIT", nullptr, nullptr, nullptr);
    }

private:
    void text(int index, const std::string& value) {
        // SQLite has to take its own copy: the time text and the strings made from literals are
        // temporaries, gone before sqlite3_step reads them.
        sqlite3_bind_text(stmt_, index, value.c_str(), int(value.size()), SQLITE_TRANSIENT);
    }

    sqlite3* raw_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

std::vector<std::string> topTexts(const std::vector<CheckRecord>& rows) {
    std::vector<std::string> tops;
    for (const auto& row : rows) tops.push_back(StoreApp::listText(row.topApps));
    return tops;
}

// Counts the calling thread only, so sleeping, waiting for the disk and work on other threads are
// left out. Only the difference of two calls means anything; 2 s and 500000 ns give 2000.5.
double threadCPUms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void SaveCheckBatched(benchmark::State& state) {
    Store store;
    const auto rows = readings();
    for (auto _ : state) saveBatch(store, rows);
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(SaveCheckBatched)->Unit(benchmark::kMillisecond);

void BareSQLite(benchmark::State& state) {
    Store store;
    const auto rows = readings();
    const auto tops = topTexts(rows);
    // Declared after the store, so it opens once the schema exists and closes before the folder is
    // removed.
    BareWriter bare(store.dir / "wrenlow.sqlite");
    for (auto _ : state) bare.write(rows, tops);
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BareSQLite)->Unit(benchmark::kMillisecond);

// Both writers in turn in one loop, each into a database of its own, so that
// a busy machine slows both alike: ratioToBare is the product's processor
// time over the bare writer's (goal: at most 1.5).
void SaveCheckBatchedVsBare(benchmark::State& state) {
    // With one shared name, making the second store would wipe the folder of the first.
    Store mine("db-mine"), theirs("db-bare");
    const auto rows = readings();
    const auto tops = topTexts(rows);
    BareWriter bare(theirs.dir / "wrenlow.sqlite");
    // Summed over all iterations, so the ratio compares totals: 30 ms against 20 ms gives 1.5.
    double mineMs = 0, bareMs = 0;
    for (auto _ : state) {
        double start = threadCPUms();
        saveBatch(mine, rows);
        mineMs += threadCPUms() - start;
        start = threadCPUms();
        bare.write(rows, tops);
        bareMs += threadCPUms() - start;
    }
    // Each iteration writes the batch twice, once per writer, hence 1000 rows.
    state.SetItemsProcessed(state.iterations() * batch * 2);
    if (bareMs > 0) state.counters["ratioToBare"] = mineMs / bareMs;
}
BENCHMARK(SaveCheckBatchedVsBare)->Unit(benchmark::kMillisecond);

// Whole check runs of 20 cells, forced so that every cell reads and writes.
void CheckRunPerCell(benchmark::State& state) {
    constexpr int cells = 20;
    auto dir = freshFolder("run");
    // This is shared state outside the function, so it is reset at the end; otherwise benchmarks
    // run later would see a clock that stands still.
    Clock::fixedNow =
        Moment(std::chrono::sys_days{std::chrono::year{2026} / 12 / 15} + std::chrono::hours{12});
    Hosts table;
    table.appStoreWeb = "https://apps.example";
    table.searchAPI = "https://api.example";
    table.searchHints = "https://hints.example";
    table.googlePlay = "https://play.example";
    ScopedHosts hosts(table);
    std::string page = readFixture("appstore-search.html");
    std::string api = readFixture("search-api.json");
    std::string hints = readFixture("hints.xml");
    // The texts are captured by reference and must outlive the transport's use; they are declared
    // before w, so they are destroyed after it. The order of the tests matters: a URL with
    // "/iphone/search?" in it contains "/search?" too, and must get the page.
    auto transport = std::make_shared<MockTransport>([&](const HTTPRequest& request) {
        const std::string& url = request.url;
        if (url.find("/iphone/search") != std::string::npos) return HTTPResponse{200, {}, page};
        if (url.find("/search?") != std::string::npos) return HTTPResponse{200, {}, api};
        return HTTPResponse{200, {}, hints};
    });
    auto time = std::make_shared<FakeTime>(*Clock::fixedNow);
    auto client =
        std::make_shared<StoreClient>(transport, std::make_shared<DayCache>(dir / "cache"), 4, time, nullptr);
    // Answers every request with status 500, so nothing handed this transport reaches a network.
    auto nowhere = std::make_shared<MockTransport>([](const HTTPRequest&) {
        return HTTPResponse{500, {}, ""};
    });
    auto ai = std::make_shared<AIRunner>(nowhere, 1, nullptr, nullptr);
    Wrenlow w((dir / "wrenlow.sqlite").string(), client, ai, std::make_shared<MemorySecretStore>(), nowhere);
    std::int64_t app =
        rowsOf(w).apps.insertApp("Lumen", std::string("1000000001"), AppKind::mine, {"us"}, "");
    // The number makes 20 different keywords, and with the app's one storefront that makes the 20
    // cells.
    for (int i = 0; i < cells; ++i)
        w.keywords().addKeyword(app, "photo editor " + std::to_string(i), "all", "idea", {}, std::nullopt);
    for (auto _ : state) {
        // The call returns a job id while the run may still be going, so the iteration has to wait
        // for the job to end.
        std::int64_t job = w.checks().runCheck(app, std::nullopt, std::nullopt, true);
        // Looked at once a millisecond: the processor time counted is the
        // run's own, and a tighter wait would add this thread's wake-ups.
        while (w.background().runsJob(job)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    state.SetItemsProcessed(state.iterations() * cells);
    Clock::fixedNow.reset();
    std::filesystem::remove_all(dir);
}
// The run works on other threads while this one sleeps, so processor time is taken for the whole
// process, and wall time decides how many iterations to do.
BENCHMARK(CheckRunPerCell)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
