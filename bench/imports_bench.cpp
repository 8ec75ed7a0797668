// The keyword export import at scale: 50,000 CSV rows imported, next to bare
// SQLite inserts of the same readings in the same run (goal: ratioToBareSQL
// at most 3). Each pass starts from an empty readings table.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "stillbrook/db/Database.h"
#include "stillbrook/db/Repo.h"
#include "stillbrook/imports/Importers.h"

namespace {

using namespace stillbrook;

constexpr int rowCount = 50000;

double threadCPUms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Reading {
    std::string term;
    std::string storefront;
    int popularity;
    int difficulty;
};

// The export and the readings it holds, made once.
struct Export {
    std::string csv;
    std::vector<Reading> readings;
};

const Export& exportFile() {
    static const Export file = [] {
        const std::pair<const char*, const char*> countries[] = {
            {"Germany", "de"}, {"United States", "us"}, {"fr", "fr"}, {"Japan", "jp"}, {"UK", "gb"}};
        Export e;
        e.csv = "Keyword,Popularity,Difficulty,Country\r\n";
        for (int i = 0; i < rowCount; ++i) {
            const auto& [country, code] = countries[i % 5];
            const int popularity = 5 + i % 90;
            const int difficulty = 10 + i % 80;
            const std::string phrase = "Sleep Phrase " + std::to_string(i);
            e.csv += phrase + "," + std::to_string(popularity) + ".4," + std::to_string(difficulty) + "," + country +
                     "\r\n";
            e.readings.push_back({"sleep phrase " + std::to_string(i), code, popularity, difficulty});
        }
        return e;
    }();
    return file;
}

struct Store {
    std::unique_ptr<Database> db;
    std::unique_ptr<Repo> repo;
};

Store& store() {
    static Store s = [] {
        auto folder = std::filesystem::temp_directory_path() / "tessarine-imports-bench";
        std::filesystem::remove_all(folder);
        Store made;
        made.db = std::make_unique<Database>((folder / "wrenlow.sqlite").string());
        made.repo = std::make_unique<Repo>(*made.db);
        return made;
    }();
    return s;
}

// The readings written straight through SQLite: one prepared upsert, one
// transaction, no parsing and no normalising.
void bareInserts(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "PRAGMA busy_timeout=5000; BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO instruments(term,storefront,source,day,popularity,difficulty,extra) "
                       "VALUES(?,?,'astro','2025-06-01',?,?,NULL) ON CONFLICT(term,storefront,source,day) DO UPDATE "
                       "SET popularity=excluded.popularity, difficulty=excluded.difficulty, extra=excluded.extra",
                       -1, &insert, nullptr);
    for (const auto& r : exportFile().readings) {
        sqlite3_bind_text(insert, 1, r.term.c_str(), int(r.term.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, r.storefront.c_str(), int(r.storefront.size()), SQLITE_STATIC);
        sqlite3_bind_int(insert, 3, r.popularity);
        sqlite3_bind_int(insert, 4, r.difficulty);
        if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void clear(benchmark::State& state) {
    state.PauseTiming();
    store().db->exec("DELETE FROM instruments");
    state.ResumeTiming();
}

// The import, and beside it (outside the timing) the bare inserts:
// ratioToBareSQL is the import's processor time over theirs.
void BM_AstroImport_50000rows(benchmark::State& state) {
    Store& s = store();
    const Export& file = exportFile();
    double importMs = 0, bareMs = 0;
    for (auto _ : state) {
        clear(state);
        double start = threadCPUms();
        auto summary = Importers::astro(file.csv, *s.repo, "us", "2025-06-01", std::nullopt, false);
        importMs += threadCPUms() - start;
        if (summary.instruments != rowCount) state.SkipWithError("not every row was imported");
        clear(state);
        state.PauseTiming();
        start = threadCPUms();
        bareInserts(s.db->path());
        bareMs += threadCPUms() - start;
        state.ResumeTiming();
    }
    state.counters["bareSQLms"] = bareMs / double(state.iterations());
    if (bareMs > 0) state.counters["ratioToBareSQL"] = importMs / bareMs;
}

void BM_BareInserts_50000rows(benchmark::State& state) {
    for (auto _ : state) {
        clear(state);
        bareInserts(store().db->path());
    }
}

BENCHMARK(BM_AstroImport_50000rows)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BareInserts_50000rows)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
