/*
 * Opens new database files and compares what SQLite reports about them with the format written out
 * here. Two maps hold the expected columns and references, and two helpers read the real ones in
 * the same shape. Each test works in its own temporary folder, so none depends on another. The
 * last test replays the migration steps one by one and uses the column map again to work out what
 * a newly made table brings along. A change to the format therefore has to be made in the
 * migrations and in these expectations together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "TempDir.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/Migrations.h"

// The stored format, column by column, as SQLite itself reports it: a file
// written by another build must read back the same, so every name, type,
// NOT NULL, default, key and reference is pinned here.

using namespace stillbrook;
using testsupport::TempDir;

namespace {

struct Column {
    std::string name;
    std::string type;
    bool notNull;
    std::string defaultValue;  // as written in SQL; empty when none
    int pk;                    // position in the primary key, 0 when not part of it

    bool operator==(const Column&) const = default;
};

// GoogleTest prints values through this operator when a comparison fails, for example kind TEXT
// NOT NULL DEFAULT 'mine' pk=0. Without it a mismatch would show as raw bytes.
std::ostream& operator<<(std::ostream& out, const Column& c) {
    return out << c.name << " " << c.type << (c.notNull ? " NOT NULL" : "")
               << (c.defaultValue.empty() ? "" : " DEFAULT " + c.defaultValue) << " pk=" << c.pk;
}

std::vector<Column> columnsOf(Database& db, const std::string& table) {
    std::vector<Column> found;
    for (const auto& row :
         db.query("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?) "
                  "ORDER BY cid",
                  {table}))
        found.push_back({row.str("name").value_or(""), row.str("type").value_or(""), row.bool_("notnull"),
                         row.str("dflt_value").value_or(""), static_cast<int>(row.int_("pk").value_or(0))});
    return found;
}

// "column -> table(column) ON DELETE action" for every reference of a table.
std::vector<std::string> referencesOf(Database& db, const std::string& table) {
    // from, table and to are SQL keywords, hence the quotes. Sorting by the column keeps the list
    // independent of the order in which SQLite reports the references.
    std::vector<std::string> found;
    for (const auto& row : db.query("SELECT \"from\", \"table\", \"to\", on_delete FROM "
                                    "pragma_foreign_key_list(?) ORDER BY \"from\"",
                                    {table}))
        found.push_back(row.str("from").value_or("") + " -> " + row.str("table").value_or("") + "(" +
                        row.str("to").value_or("") + ") ON DELETE " + row.str("on_delete").value_or(""));
    return found;
}

const char* const N = "";  // no default

// Columns stand in table order, since they are compared by position; one added with ALTER TABLE
// goes to the end, as pid_started does in jobs. The last number is the place in the primary key:
// terms has keyword_id 1 and storefront 2, so its key is that pair. An id marked false is not
// declared NOT NULL itself, and SQLite reports only what is declared. The map sorts the tables by
// name, which the first test relies on.
const std::map<std::string, std::vector<Column>> expectedTables = {
    {"folders",
     {{"id", "INTEGER", false, N, 1},
      {"name", "TEXT", true, N, 0},
      {"kind", "TEXT", true, "'mine'", 0},
      {"sort", "INTEGER", true, "0", 0}}},
    {"apps",
     {{"id", "INTEGER", false, N, 1},
      {"store_id", "TEXT", false, N, 0},
      {"name", "TEXT", true, N, 0},
      {"subtitle", "TEXT", false, N, 0},
      {"developer", "TEXT", false, N, 0},
      {"icon_url", "TEXT", false, N, 0},
      {"rating_count", "INTEGER", true, "0", 0},
      {"rating", "REAL", false, N, 0},
      {"category", "TEXT", false, N, 0},
      {"genre_id", "INTEGER", false, N, 0},
      {"kind", "TEXT", true, "'mine'", 0},
      {"folder_id", "INTEGER", false, N, 0},
      {"markets", "TEXT", true, "'[\"us\"]'", 0},
      {"brief", "TEXT", true, "''", 0},
      {"auto_check", "TEXT", true, "'default'", 0},
      {"sort", "INTEGER", true, "0", 0},
      {"created", "TEXT", true, N, 0},
      {"last_checked", "TEXT", false, N, 0},
      {"last_fetched", "TEXT", false, N, 0},
      {"bundle_id", "TEXT", false, N, 0},
      {"play_package", "TEXT", false, N, 0},
      {"asc_account_id", "INTEGER", false, N, 0},
      {"asc_app_id", "TEXT", false, N, 0},
      {"allow_mcp_publish", "INTEGER", true, "0", 0},
      {"revenuecat_key", "TEXT", false, N, 0},
      {"primary_locale", "TEXT", true, "'en-US'", 0},
      {"support_url", "TEXT", false, N, 0},
      {"privacy_url", "TEXT", false, N, 0},
      {"terms_url", "TEXT", false, N, 0}}},
    {"keywords",
     {{"id", "INTEGER", false, N, 1},
      {"app_id", "INTEGER", true, N, 0},
      {"label", "TEXT", true, N, 0},
      {"scope", "TEXT", true, "'all'", 0},
      {"section", "TEXT", true, "'idea'", 0},
      {"hidden", "INTEGER", true, "0", 0},
      {"why", "TEXT", false, N, 0},
      {"created", "TEXT", true, N, 0},
      {"sort", "INTEGER", true, "0", 0}}},
    {"terms",
     {{"keyword_id", "INTEGER", true, N, 1},
      {"storefront", "TEXT", true, N, 2},
      {"text", "TEXT", true, N, 0},
      {"source", "TEXT", true, "'manual'", 0},
      {"note", "TEXT", false, N, 0}}},
    {"checks",
     {{"id", "INTEGER", false, N, 1},
      {"keyword_id", "INTEGER", true, N, 0},
      {"storefront", "TEXT", true, N, 0},
      {"store", "TEXT", true, "'ios'", 0},
      {"day", "TEXT", true, N, 0},
      {"checked_at", "TEXT", true, N, 0},
      {"term", "TEXT", true, N, 0},
      {"rank", "INTEGER", false, N, 0},
      {"results_seen", "INTEGER", true, "0", 0},
      {"demand", "INTEGER", false, N, 0},
      {"demand_source", "TEXT", false, N, 0},
      {"autocomplete", "INTEGER", false, N, 0},
      {"ratings_proxy", "INTEGER", false, N, 0},
      {"difficulty", "INTEGER", false, N, 0},
      {"verdict", "TEXT", false, N, 0},
      {"reason", "TEXT", false, N, 0},
      {"top_apps", "TEXT", false, N, 0},
      {"source", "TEXT", true, "'check'", 0},
      {"autocomplete_est", "INTEGER", false, N, 0},
      {"autocomplete_note", "TEXT", false, N, 0},
      {"note", "TEXT", false, N, 0}}},
    {"instruments",
     {{"term", "TEXT", true, N, 1},
      {"storefront", "TEXT", true, N, 2},
      {"source", "TEXT", true, N, 3},
      {"day", "TEXT", true, N, 4},
      {"popularity", "INTEGER", false, N, 0},
      {"difficulty", "INTEGER", false, N, 0},
      {"extra", "TEXT", false, N, 0}}},
    {"listings",
     {{"app_id", "INTEGER", true, N, 1},
      {"locale", "TEXT", true, N, 2},
      {"source", "TEXT", true, N, 3},
      {"name", "TEXT", false, N, 0},
      {"subtitle", "TEXT", false, N, 0},
      {"keywords", "TEXT", false, N, 0},
      {"description", "TEXT", false, N, 0},
      {"promo", "TEXT", false, N, 0},
      {"fetched_at", "TEXT", true, N, 0}}},
    {"jobs",
     {{"id", "INTEGER", false, N, 1},
      {"app_id", "INTEGER", false, N, 0},
      {"kind", "TEXT", true, N, 0},
      {"status", "TEXT", true, "'queued'", 0},
      {"progress", "INTEGER", true, "0", 0},
      {"total", "INTEGER", true, "0", 0},
      {"message", "TEXT", false, N, 0},
      {"created", "TEXT", true, N, 0},
      {"started", "TEXT", false, N, 0},
      {"finished", "TEXT", false, N, 0},
      {"stop_requested", "INTEGER", true, "0", 0},
      {"pid", "INTEGER", false, N, 0},
      {"params", "TEXT", false, N, 0},
      {"detail", "TEXT", false, N, 0},
      {"pid_started", "INTEGER", false, N, 0}}},
    {"audits",
     {{"app_id", "INTEGER", false, N, 1}, {"data", "TEXT", true, N, 0}, {"updated", "TEXT", true, N, 0}}},
    {"chat",
     {{"id", "INTEGER", false, N, 1},
      {"app_id", "INTEGER", true, N, 0},
      {"scope", "TEXT", true, N, 0},
      {"role", "TEXT", true, N, 0},
      {"text", "TEXT", true, N, 0},
      {"actions", "TEXT", false, N, 0},
      {"created", "TEXT", true, N, 0}}},
    {"settings", {{"key", "TEXT", false, N, 1}, {"value", "TEXT", true, N, 0}}},
    {"asc_accounts",
     {{"id", "INTEGER", false, N, 1},
      {"name", "TEXT", true, N, 0},
      {"issuer_id", "TEXT", true, N, 0},
      {"key_id", "TEXT", true, N, 0},
      {"created", "TEXT", true, N, 0}}},
    {"changelog",
     {{"id", "INTEGER", false, N, 1},
      {"app_id", "INTEGER", true, N, 0},
      {"date", "TEXT", true, N, 0},
      {"store", "TEXT", true, "'ios'", 0},
      {"locale", "TEXT", false, N, 0},
      {"field", "TEXT", true, N, 0},
      {"old", "TEXT", false, N, 0},
      {"new", "TEXT", false, N, 0},
      {"tactic", "TEXT", false, N, 0},
      {"source", "TEXT", true, "'app'", 0},
      {"experiment_id", "INTEGER", false, N, 0},
      {"held_out", "INTEGER", true, "0", 0},
      {"verdict", "TEXT", false, N, 0},
      {"verdict_reason", "TEXT", false, N, 0},
      {"judged_at", "TEXT", false, N, 0},
      {"cells", "TEXT", false, N, 0}}},
    {"experiments",
     {{"id", "INTEGER", false, N, 1},
      {"app_id", "INTEGER", true, N, 0},
      {"created", "TEXT", true, N, 0},
      {"hypothesis", "TEXT", false, N, 0},
      {"seed", "TEXT", true, N, 0},
      {"treated", "TEXT", true, N, 0},
      {"control", "TEXT", true, N, 0},
      {"reading", "TEXT", false, N, 0}}},
    {"funnel",
     {{"app_id", "INTEGER", true, N, 1},
      {"date", "TEXT", true, N, 2},
      {"territory", "TEXT", true, N, 3},
      {"source_type", "TEXT", true, N, 4},
      {"impressions", "INTEGER", true, "0", 0},
      {"page_views", "INTEGER", true, "0", 0},
      {"page_views_after_impression", "INTEGER", true, "0", 0},
      {"downloads", "INTEGER", true, "0", 0}}},
    {"probes",
     {{"app_id", "INTEGER", true, N, 1},
      {"storefront", "TEXT", true, N, 2},
      {"locale", "TEXT", true, N, 3},
      {"probe", "TEXT", true, N, 0},
      {"rank", "INTEGER", false, N, 0},
      {"reads", "INTEGER", true, N, 0},
      {"measured", "TEXT", true, N, 0}}},
    {"probe_plans",
     {{"app_id", "INTEGER", false, N, 1}, {"data", "TEXT", true, N, 0}, {"created", "TEXT", true, N, 0}}},
    {"revenue",
     {{"app_id", "INTEGER", true, N, 1},
      {"storefront", "TEXT", true, N, 2},
      {"revenue", "REAL", true, N, 0},
      {"transactions", "REAL", false, N, 0},
      {"currency", "TEXT", false, N, 0},
      {"period_start", "TEXT", false, N, 0},
      {"period_end", "TEXT", false, N, 0},
      {"fetched", "TEXT", true, N, 0}}},
    {"funnel_src",
     {{"app_id", "INTEGER", true, N, 1},
      {"date", "TEXT", true, N, 2},
      {"report", "TEXT", true, N, 3},
      {"processed", "TEXT", true, N, 0}}},
    {"pace",
     {{"host", "TEXT", false, N, 1}, {"next_at", "REAL", true, N, 0}, {"window", "TEXT", false, N, 0}}},
    {"shot_sets",
     {{"id", "INTEGER", false, N, 1},
      {"app_id", "INTEGER", true, N, 0},
      {"name", "TEXT", true, "'Main'", 0},
      {"template", "TEXT", true, "'bold'", 0},
      {"options", "TEXT", true, "'{}'", 0},
      {"locales", "TEXT", true, "'[]'", 0},
      {"sizes", "TEXT", false, N, 0},
      {"created", "TEXT", true, N, 0},
      {"updated", "TEXT", true, N, 0}}},
    {"shots",
     {{"id", "INTEGER", false, N, 1},
      {"set_id", "INTEGER", true, N, 0},
      {"position", "INTEGER", true, N, 0},
      {"template", "TEXT", false, N, 0},
      {"options", "TEXT", true, "'{}'", 0}}},
    {"shot_texts",
     {{"shot_id", "INTEGER", true, N, 1},
      {"locale", "TEXT", true, N, 2},
      {"caption", "TEXT", true, "''", 0},
      {"subcaption", "TEXT", true, "''", 0},
      {"screen", "TEXT", false, N, 0},
      {"screen_ipad", "TEXT", false, N, 0},
      {"extra", "TEXT", true, "'{}'", 0}}},
    {"schema_version", {{"v", "INTEGER", true, N, 0}}},
};

// A table that is absent here must have no reference at all. So jobs.app_id, apps.asc_account_id
// and changelog.experiment_id are plain numbers that SQLite does not tie to a row. Deleting a
// folder keeps its apps and clears their folder_id, while the other references delete the rows
// along with their parent.
const std::map<std::string, std::vector<std::string>> expectedReferences = {
    {"apps", {"folder_id -> folders(id) ON DELETE SET NULL"}},
    {"keywords", {"app_id -> apps(id) ON DELETE CASCADE"}},
    {"terms", {"keyword_id -> keywords(id) ON DELETE CASCADE"}},
    {"checks", {"keyword_id -> keywords(id) ON DELETE CASCADE"}},
    {"listings", {"app_id -> apps(id) ON DELETE CASCADE"}},
    {"audits", {"app_id -> apps(id) ON DELETE CASCADE"}},
    {"chat", {"app_id -> apps(id) ON DELETE CASCADE"}},
    {"changelog", {"app_id -> apps(id) ON DELETE CASCADE"}},
    {"experiments", {"app_id -> apps(id) ON DELETE CASCADE"}},
    {"funnel", {"app_id -> apps(id) ON DELETE CASCADE"}},
    {"probes", {"app_id -> apps(id) ON DELETE CASCADE"}},
    {"probe_plans", {"app_id -> apps(id) ON DELETE CASCADE"}},
    {"revenue", {"app_id -> apps(id) ON DELETE CASCADE"}},
    {"funnel_src", {"app_id -> apps(id) ON DELETE CASCADE"}},
    {"shot_sets", {"app_id -> apps(id) ON DELETE CASCADE"}},
    {"shots", {"set_id -> shot_sets(id) ON DELETE CASCADE"}},
    {"shot_texts", {"shot_id -> shots(id) ON DELETE CASCADE"}},
};

}  // namespace

TEST(Schema, EveryTableHasExactlyItsColumnsTypesDefaultsAndKeys) {
    TempDir dir;
    Database db((dir / "wrenlow.sqlite").string());
    std::vector<std::string> tables;
    // The filter leaves out SQLite's own tables, such as sqlite_sequence, which exists because of
    // AUTOINCREMENT. The names come sorted, as the keys of the map do, so the two lists compare
    // directly.
    for (const auto& row : db.query(
             "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name"))
        tables.push_back(*row.str("name"));
    std::vector<std::string> expectedNames;
    for (const auto& [name, columns] : expectedTables) expectedNames.push_back(name);
    EXPECT_EQ(tables, expectedNames);

    for (const auto& [table, columns] : expectedTables) {
        auto found = columnsOf(db, table);
        // The counts have to match before the loop reads by index, or a missing column would read
        // past the end. ASSERT ends the test, so later tables and the references are not looked at
        // then.
        ASSERT_EQ(found.size(), columns.size()) << table;
        for (std::size_t i = 0; i < columns.size(); ++i) EXPECT_EQ(found[i], columns[i]) << table;
    }
    // Goes through all tables, not just those with references, so a reference that SQLite reports
    // and the map does not name fails as well.
    for (const auto& [table, columns] : expectedTables) {
        auto it = expectedReferences.find(table);
        auto expected = it == expectedReferences.end() ? std::vector<std::string>{} : it->second;
        EXPECT_EQ(referencesOf(db, table), expected) << table;
    }
}

TEST(Schema, AppAndKeywordIdsAreNeverHandedOutAgain) {
    TempDir dir;
    Database db((dir / "wrenlow.sqlite").string());
    std::set<std::string> counting;
    for (const auto& row : db.query("SELECT name, sql FROM sqlite_master WHERE type='table'"))
        if (row.str("sql").value_or("").find("AUTOINCREMENT") != std::string::npos)
            counting.insert(*row.str("name"));
    EXPECT_EQ(counting, (std::set<std::string>{"apps", "keywords"}));

    // Both tables hand out 1 and 2, then the rows with id 2 go. The largest id left in apps is 1,
    // so a plain INTEGER PRIMARY KEY would give 2 again; AUTOINCREMENT remembers the largest id
    // ever used and gives 3. An old id kept elsewhere thus cannot come to mean a new app.
    db.exec("INSERT INTO apps(name,created) VALUES('A','x'),('B','x')");
    db.exec("INSERT INTO keywords(app_id,label,created) VALUES(2,'one','x'),(2,'two','x')");
    db.run("DELETE FROM keywords WHERE id=2");
    db.run("DELETE FROM apps WHERE id=2");
    EXPECT_EQ(db.run("INSERT INTO apps(name,created) VALUES('C','x')"), 3);
    EXPECT_EQ(db.run("INSERT INTO keywords(app_id,label,created) VALUES(3,'three','x')"), 3);
}

TEST(Schema, IndexesAndTheUniqueReadingKeyCoverTheirColumnsInOrder) {
    TempDir dir;
    Database db((dir / "wrenlow.sqlite").string());
    // seqno is the place of a column in the index, so the result shows the order as well as the
    // names. It suits plain columns only: for an expression SQLite gives NULL as the name.
    auto indexColumns = [&](const std::string& index) {
        std::vector<std::string> names;
        for (const auto& row : db.query("SELECT name FROM pragma_index_info(?) ORDER BY seqno", {index}))
            names.push_back(*row.str("name"));
        return names;
    };
    auto tableOf = [&](const std::string& index) {
        return db.scalar("SELECT tbl_name FROM sqlite_master WHERE type='index' AND name=?", {index})
            .string()
            .value_or("");
    };
    struct Case {
        std::string index;
        std::string table;
        std::vector<std::string> columns;
    };
    // The order of the columns matters because an index is searched by its leading ones. checks_kw
    // serves a lookup by keyword, by keyword and storefront, or by both with a range of days, but
    // does not suit one by day alone.
    const Case cases[] = {
        {"keywords_app", "keywords", {"app_id"}},
        {"checks_kw", "checks", {"keyword_id", "storefront", "day"}},
        {"shot_sets_app", "shot_sets", {"app_id"}},
        {"shots_set", "shots", {"set_id", "position"}},
        {"instruments_src", "instruments", {"source", "storefront", "day"}},
        {"changelog_app", "changelog", {"app_id", "date"}},
        {"chat_app", "chat", {"app_id"}},
        {"jobs_app", "jobs", {"app_id", "status"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tableOf(c.index), c.table) << c.index;
        EXPECT_EQ(indexColumns(c.index), c.columns) << c.index;
    }

    // The one UNIQUE constraint of the format: a reading per keyword, storefront, store and day.
    std::vector<std::vector<std::string>> unique;
    // A UNIQUE constraint gets an index whose name SQLite makes up, so it is found by its origin:
    // u marks such a constraint, while an index made with CREATE INDEX, such as checks_kw, has the
    // origin c and stays out.
    for (const auto& row : db.query("SELECT name FROM pragma_index_list('checks') WHERE origin='u'"))
        unique.push_back(indexColumns(*row.str("name")));
    EXPECT_EQ(unique, (std::vector<std::vector<std::string>>{{"keyword_id", "storefront", "store", "day"}}));

    // One keyword per phrase of an app: the unique key on exactly what the
    // keyword lookup compares.
    EXPECT_EQ(tableOf("keywords_label"), "keywords");
    // Compared as text because the second column is an expression and has no name to list.
    // lower(label) makes Sleep and sleep of one app the same key, while two apps may both have the
    // phrase. SQLite keeps the spacing inside the statement, so a reformatted one would fail here
    // too.
    EXPECT_EQ(db.scalar("SELECT sql FROM sqlite_master WHERE name='keywords_label'").string(),
              "CREATE UNIQUE INDEX keywords_label ON keywords(app_id, lower(label))");

    // Count, order and text are all fixed, so an index added to the list needs its line here. IF
    // NOT EXISTS lets a statement run again on a file that already has the index.
    EXPECT_EQ(Indexes::statements.size(), 4u);
    EXPECT_EQ(Indexes::statements[0],
              "CREATE INDEX IF NOT EXISTS instruments_src ON instruments(source, storefront, day)");
    EXPECT_EQ(Indexes::statements[1], "CREATE INDEX IF NOT EXISTS changelog_app ON changelog(app_id, date)");
    EXPECT_EQ(Indexes::statements[2], "CREATE INDEX IF NOT EXISTS chat_app ON chat(app_id)");
    EXPECT_EQ(Indexes::statements[3], "CREATE INDEX IF NOT EXISTS jobs_app ON jobs(app_id, status)");
}

TEST(Schema, EachStepCreatesOnlyWhatItOwns) {
    // Step N applied on top of N-1 adds exactly the tables, columns and
    // indexes listed under it; the data steps (4 and 7) and the step that
    // makes apps and keywords anew (9) add none, the step that merges
    // duplicate keywords (10) only its unique key, and the step that writes
    // phrases in their compared form and merges again (11) none, nor the one
    // that writes the outside readings' terms in that form (12).
    struct Case {
        // Steps are counted from 1. newObjects names a table or an index plainly and a column as
        // table.column; the columns of a new table are left out, as they are filled in further
        // down.
        int step;
        std::vector<std::string> newObjects;
    };
    // Step 1 has no entry: it only serves as the base on which the others are replayed. A new step
    // needs a line here, with an empty list when it changes data only.
    const Case cases[] = {
        {2, {"revenue"}},
        {3, {"checks.autocomplete_est", "checks.autocomplete_note"}},
        {4, {}},
        {5, {"funnel_src", "jobs.detail", "jobs.params"}},
        {6, {"checks.note", "jobs.pid_started", "pace"}},
        {7, {}},
        {8, {"shot_sets", "shot_sets_app", "shot_texts", "shots", "shots_set"}},
        {9, {}},
        {10, {"keywords_label"}},
        {11, {}},
        {12, {}},
    };
    // The set keeps the names sorted, so the difference of two snapshots comes out in order.
    // Tables also give their columns, an index just its name.
    auto objects = [](Database& db) {
        std::set<std::string> found;
        for (const auto& row :
             db.query("SELECT name, type FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'")) {
            found.insert(*row.str("name"));
            if (row.str("type") == "table")
                for (const auto& column :
                     db.query("SELECT name FROM pragma_table_info(?)", {*row.str("name")}))
                    found.insert(*row.str("name") + "." + *column.str("name"));
        }
        return found;
    };
    for (const auto& c : cases) {
        TempDir fresh;
        // Opening the file already builds the full format, so the tables have to go again before
        // the replay. Foreign keys are switched off first: with them on, SQLite deletes the rows
        // of a dropped table and checks the references, and the drops follow no order of parent
        // and child.
        Database raw((fresh / "x.sqlite").string());
        // Start from a file without tables, then replay the steps before this one.
        raw.exec("PRAGMA foreign_keys=OFF");
        for (const auto& row :
             raw.query("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'"))
            raw.exec("DROP TABLE \"" + *row.str("name") + "\"");
        // sqlite_sequence belongs to SQLite and cannot be dropped, which is why the query above
        // passes it over. It is emptied instead, so that no id count is carried into the replay.
        raw.exec("DELETE FROM sqlite_sequence");
        // The list starts at 0 and the steps at 1. For step 5 this loop runs the entries 0 to 3,
        // and entry 4 then runs alone between the two snapshots.
        for (int step = 1; step < c.step; ++step)
            raw.exec(Migrations::steps[static_cast<std::size_t>(step - 1)]);
        auto before = objects(raw);
        raw.exec(Migrations::steps[static_cast<std::size_t>(c.step - 1)]);
        auto after = objects(raw);
        std::vector<std::string> added;
        for (const auto& name : after)
            if (!before.count(name)) added.push_back(name);
        // Step 8 names five objects, and its three tables bring 9, 5 and 7 columns, so 26 names
        // are expected. Indexes and names such as jobs.params are not keys of expectedTables and
        // bring nothing. As that map holds the final format, a later step that adds a column to a
        // table made in one of these steps would make the earlier expectation too long.
        std::vector<std::string> expected = c.newObjects;
        // A new table brings its columns along.
        for (const auto& name : c.newObjects)
            for (const auto& column :
                 expectedTables.count(name) ? expectedTables.at(name) : std::vector<Column>{})
                expected.push_back(name + "." + column.name);
        // The columns were appended behind the named objects, while added follows the order of the
        // set, so the two lists only compare once this one is sorted.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(added, expected) << "step " << c.step;
    }
}
