// The keyword export import at scale: 50,000 CSV rows imported, next to bare
// SQLite inserts of the same readings in the same run (goal: ratioToBareSQL
// at most 3, in processor time). Each pass starts from an empty readings
// table. Below, the wall time of imports from a file against sqlite3's
// .import of the same file.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/imports/Importers.h"
#include "stillbrook/imports/SafeFile.h"
#include "stillbrook/model/Enums.h"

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
            e.csv += phrase + "," + std::to_string(popularity) + ".4," + std::to_string(difficulty) + "," +
                     country + "\r\n";
            e.readings.push_back({"sleep phrase " + std::to_string(i), code, popularity, difficulty});
        }
        return e;
    }();
    return file;
}

struct Store {
    std::unique_ptr<Database> db;
    std::unique_ptr<RowStores> repo;
};

Store& store() {
    static Store s = [] {
        auto folder = std::filesystem::temp_directory_path() / "tessarine-imports-bench";
        std::filesystem::remove_all(folder);
        Store made;
        made.db = std::make_unique<Database>((folder / "wrenlow.sqlite").string());
        made.repo = std::make_unique<RowStores>(*made.db);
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
    sqlite3_prepare_v2(
        db,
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

// ---- Wall time against sqlite3's .import ------------------------------------
// What a user waits for: the export read from a file and imported into the
// program's database (its journal and sync settings), next to what sqlite3's
// .import does with the same file: one transaction of prepared inserts of the
// file's cells into a table of the same columns, in a fresh database beside
// it on the same file system. Goals: ratioToSqliteImport at most 10 for
// 100,000 lines, and 1.8 million lines at most 20 times the 100,000.

double wallMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

std::filesystem::path wallFolder() {
    static const std::filesystem::path folder = [] {
        auto made = std::filesystem::temp_directory_path() / "tessarine-imports-wall-bench";
        std::filesystem::remove_all(made);
        std::filesystem::create_directories(made);
        return made;
    }();
    return folder;
}

// An export of `lines` rows of about 20 bytes each ("phrase 123,45,62").
std::filesystem::path exportOfLines(int lines, const std::filesystem::path& folder = wallFolder()) {
    const auto path = folder / ("astro-" + std::to_string(lines) + ".csv");
    if (std::filesystem::exists(path)) return path;
    std::string text = "keyword,popularity,difficulty\n";
    text.reserve(std::size_t(lines) * 22);
    for (int i = 0; i < lines; ++i)
        text += "phrase " + std::to_string(i) + "," + std::to_string(5 + i % 90) + "," +
                std::to_string(10 + i % 80) + "\n";
    FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    return path;
}

// sqlite3's .import of a CSV file into a fresh table: the file read, cut into
// cells, and every record inserted through one prepared statement in one
// transaction; the shell's default journal and sync settings.
double sqliteImportMs(const std::filesystem::path& csv) {
    const auto dbPath = wallFolder() / "sqlite-import.sqlite";
    std::filesystem::remove(dbPath);
    const double start = wallMs();
    sqlite3* db = nullptr;
    sqlite3_open(dbPath.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE t(keyword TEXT, popularity TEXT, difficulty TEXT)", nullptr, nullptr,
                 nullptr);
    std::string text;
    {
        FILE* in = std::fopen(csv.c_str(), "rb");
        char buffer[65536];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, got);
        std::fclose(in);
    }
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,?,?)", -1, &insert, nullptr);
    std::size_t at = text.find('\n') + 1;  // the header names the columns
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        int column = 1;
        for (std::size_t cell = at; column <= 3; ++column) {
            std::size_t stop = text.find(',', cell);
            if (stop == std::string::npos || stop > end) stop = end;
            sqlite3_bind_text(insert, column, text.data() + cell, int(stop - cell), SQLITE_STATIC);
            cell = std::min(stop + 1, end);
        }
        if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
        sqlite3_reset(insert);
        at = end + 1;
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return wallMs() - start;
}

// The program's side: the file read the way import_astro reads it, then
// imported into the program's own database, emptied before each pass.
double astroImportMs(const std::filesystem::path& csv, int lines,
                     std::optional<std::int64_t> app = std::nullopt) {
    Store& s = store();
    const double start = wallMs();
    const std::string text = SafeFile::readText(csv.string(), SafeFile::maxBytes);
    const auto summary = Importers::astro(text, *s.repo, "us", "2025-06-01", app, false);
    const double took = wallMs() - start;
    if (summary.instruments != lines) std::abort();
    return took;
}

double& hundredThousandMs() {
    static double ms = 0;
    return ms;
}

void BM_AstroImportWall(benchmark::State& state) {
    const int lines = int(state.range(0));
    const auto csv = exportOfLines(lines);
    double importMs = 0, sqliteMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        store().db->exec("DELETE FROM instruments");
        state.ResumeTiming();
        const double took = astroImportMs(csv, lines);
        importMs += took;
        state.SetIterationTime(took / 1e3);
        state.PauseTiming();
        sqliteMs += sqliteImportMs(csv);
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["importMs"] = importMs / n;
    state.counters["sqliteImportMs"] = sqliteMs / n;
    state.counters["ratioToSqliteImport"] = importMs / sqliteMs;
    if (lines == 100000) hundredThousandMs() = importMs / n;
    if (lines != 100000 && hundredThousandMs() > 0)
        state.counters["ratioTo100000Lines"] = importMs / n / hundredThousandMs();
}

// With a target app, every phrase becomes a keyword: the first import adds
// them all, a repeat finds each one already there.
void BM_AstroImportIntoAppWall(benchmark::State& state) {
    const int lines = int(state.range(0));
    const auto csv = exportOfLines(lines);
    double firstMs = 0, repeatMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        store().db->exec("DELETE FROM instruments; DELETE FROM keywords; DELETE FROM apps");
        const std::int64_t app =
            store().repo->apps.insertApp("Sleepwell", std::nullopt, AppKind::mine, {"us"}, "");
        state.ResumeTiming();
        const double first = astroImportMs(csv, lines, app);
        const double repeat = astroImportMs(csv, lines, app);
        firstMs += first;
        repeatMs += repeat;
        state.SetIterationTime((first + repeat) / 1e3);
    }
    const double n = double(state.iterations());
    state.counters["firstMs"] = firstMs / n;
    state.counters["repeatMs"] = repeatMs / n;
}

// The 1.8 million line import alone, once, in a fresh database: the process
// to time from outside against `sqlite3 x.sqlite ".import --csv FILE t"` of
// the same file (made by the first run, at the path it names), run in turn,
// so that the ratio holds on a loaded machine. Goal: the whole process at
// most 4.5 times sqlite3's, in wall time, the median of the pairs.
void BM_AstroImportAlone(benchmark::State& state) {
    const int lines = int(state.range(0));
    // Kept between runs, so that a run times the import and not the making.
    const auto kept = std::filesystem::temp_directory_path() / "tessarine-imports-alone-bench";
    std::filesystem::create_directories(kept);
    const auto csv = exportOfLines(lines, kept);
    for (auto _ : state) {
        state.PauseTiming();
        store().db->exec("DELETE FROM instruments");
        state.ResumeTiming();
        state.SetIterationTime(astroImportMs(csv, lines) / 1e3);
    }
    state.SetLabel(csv.string());
}

// The 100,000-line import is the yardstick of the larger one: timed thrice.
BENCHMARK(BM_AstroImportWall)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_AstroImportWall)->Arg(1800000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_AstroImportAlone)->Arg(1800000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_AstroImportIntoAppWall)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
